// What the files of the system layer share among themselves, and nothing else.
#ifndef SYSTEME_INTERNE_H
#define SYSTEME_INTERNE_H

#include <atomic>
#include <cstdio>

// The temporary an interruption must remove. Its name is written before the
// file is created, and the flag says whether the file exists; both change
// only while the interruptions are held (systeme_commun.cpp), so each
// system's handler reads nothing that is being changed and removes nothing
// it did not create.
extern char temporaire_a_supprimer[256];
extern std::atomic<bool> temporaire_present;

// ---- Each system's narrow calls, made while the interruptions are held -------

// Creates `nom` new, nothing followed, for its owner alone, and opens it for
// writing as raw bytes. Returns the stream, or null with errno holding the
// cause; on a failure nothing is left under the name.
std::FILE* creer_pour_soi_seul(const char* nom);

// Renames `temporaire` to `nom` if nothing stands there: 0, EEXIST (also
// when the file system cannot tell), or the cause. `reste` as for
// placer_si_libre.
int renommer_si_libre(const char* temporaire, const char* nom, int& reste);

// Renames `temporaire` to `nom` over whatever stands there: 0, or the cause.
int renommer_par_dessus(const char* temporaire, const char* nom);

#ifdef _WIN32
// A copy of the access list `dacl` in which every entry is explicit, none
// marked inherited, in the same order (LocalFree releases it), or null when
// it cannot be made: what the output gets of the input's. Also for the
// Windows layer's test, as Wine keeps no access list it is given.
struct _ACL* dacl_explicite(struct _ACL* dacl);
#endif

#endif
