// What the files of the system layer share among themselves, and nothing else.
#ifndef SYSTEME_INTERNE_H
#define SYSTEME_INTERNE_H

#include <cstdio>

// ---- Each system's narrow calls, made by the temporary's transitions
// (temporaire.cpp) while the interruptions are held -------------------------

// Creates `nom` new, nothing followed, for its owner alone, and opens it for
// writing as raw bytes. Returns the stream, or null with errno holding the
// cause; on a failure nothing is left under the name.
std::FILE* creer_pour_soi_seul(const char* nom);

// Renames `temporaire` to `nom` if nothing stands there: 0, EEXIST (also
// when the file system cannot tell), or the cause. Where this takes a second
// name and then removes the first, a removal that fails leaves the file
// under both: `reste` then holds its cause.
int renommer_si_libre(const char* temporaire, const char* nom, int& reste);

// Renames `temporaire` to `nom` over whatever stands there: 0, or the cause.
int renommer_par_dessus(const char* temporaire, const char* nom);

#ifdef _WIN32
#include <windows.h>

// A copy of the access list `dacl` in which every entry is explicit, none
// marked inherited, in the same order (LocalFree releases it), or null when
// it cannot be made: what the output gets of the input's. Also for the
// Windows layer's test, as Wine keeps no access list it is given.
PACL dacl_explicite(PACL dacl);
#endif

#endif
