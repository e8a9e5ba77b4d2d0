// What the steps need from the operating system beyond standard C++: creating
// a file that must not exist yet, replacing a file by another in one step, and
// knowing whether someone sits at the console. POSIX and Windows. For the
// steps alone.
//
// Every call that can fail is preceded by `errno = 0` and its failure read
// through cause(), so a library that leaves errno unset still gets the
// failure reported rather than a stale cause from an earlier call.
#ifndef SYSTEME_H
#define SYSTEME_H

#include <cstddef>
#include <cstdio>

// The cause of the failure just seen: errno, or EIO when the call set none.
int cause();

// Opens `nom` for writing as raw bytes, creating it; fails (EEXIST) when
// anything already stands under that name, a link included.
std::FILE* creer_exclusif(const char* nom);

// Gives `nom` the permission bits of `modele` when `modele` is a regular file.
// Returns 0, or the cause of the failure.
int copier_permissions(const char* modele, const char* nom);

// Puts the file `temporaire` under the name `nom` in one step, replacing
// whatever entry stood there (a link is replaced, not followed). Returns 0, or
// the cause of the failure.
int remplacer(const char* temporaire, const char* nom);

// The size of the regular file `nom`, or -1 when it cannot be told.
long long taille_sur_disque(const char* nom);

// Puts into `trouve` (of `taille` bytes) the name of an entry of the working
// folder that differs from `nom` only in case, and says whether there is one.
// Always false where names do not depend on case.
bool meme_nom_autre_casse(const char* nom, char* trouve, std::size_t taille);

// A number that tells this process from others running in the same folder.
long numero_du_processus();

// Whether someone can see a prompt on standard output and answer it on
// standard input: both are the console (an interactive terminal), and, where
// there is job control, this process is in the terminal's foreground, so
// that reading it neither hangs a redirected run nor stops a background job.
bool quelqu_un_peut_repondre();

#endif
