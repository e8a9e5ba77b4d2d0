// What the files of the system layer share among themselves, and nothing
// else: each system's calls that the temporary's transitions
// (temporaire.cpp) make, the first three while the interruptions are held.
#ifndef SYSTEME_INTERNE_H
#define SYSTEME_INTERNE_H

#include <cstddef>
#include <cstdio>

// Creates `nom` new, nothing followed, for its owner alone, and opens it for
// writing as raw bytes. Returns the stream, or null with errno holding the
// cause; on a failure nothing is left under the name.
std::FILE* creer_pour_soi_seul(const char* nom);

// Renames `temporaire` to `nom` if nothing stands there: 0, EEXIST (also
// when the file system cannot tell), or the cause.
int renommer_si_libre(const char* temporaire, const char* nom);

// Renames `temporaire` to `nom` over whatever stands there: 0, or the cause.
int renommer_par_dessus(const char* temporaire, const char* nom);

// Fills `octets` with `taille` bytes from the system's random generator.
// Returns 0, or the cause of the failure.
int tirer_au_hasard(unsigned char* octets, std::size_t taille);

// Gives the file open as `flux` the input's group where it may, the input's
// access ACL, or none when the input has none (not one inherited from the
// folder), then the permission bits `permissions`, which cap the ACL's mask;
// in an order that only ever narrows who may read it, so that at no moment
// may anyone read it whom the input or the final bits refuse; and so that
// nobody the input refuses may read it: where its group stays
// another, others read only if the input's group may and its group only if
// others may; where the input's ACL cannot be kept (a file system without
// ACLs, which is no failure), its group may not read and others only if
// every entry of that ACL lets read. Returns 0, or the cause of the failure.
int donner_permissions(std::FILE* flux, unsigned permissions);

// A second descriptor on the file open as `flux`, which outlives the
// stream's close, or -1 with errno holding the cause.
int garder_descripteur(std::FILE* flux);

// Puts on disk the data of the file open as descriptor `fd`. Returns 0, or
// the cause of the failure.
int synchroniser_descripteur(int fd);

// Closes a descriptor from garder_descripteur whose file has been closed, or
// synced, without error: nothing is left for its close to report.
void fermer_descripteur(int fd);

#endif
