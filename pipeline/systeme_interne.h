// What the files of the system layer share among themselves, and nothing else.
#ifndef SYSTEME_INTERNE_H
#define SYSTEME_INTERNE_H

#include <atomic>
#include <cstdio>

// The temporary an interruption must remove. Its name is written before the
// file is created, and the flag says whether the file exists; both change
// only while the interruptions are held, so the handler reads nothing that is
// being changed and removes nothing it did not create.
extern char temporaire_a_supprimer[256];
extern std::atomic<bool> temporaire_present;

// Gives up a temporary just created whose stream could not be set up:
// closes `fd` and removes `nom`, keeping the cause in errno. Returns null.
std::FILE* renoncer(int fd, const char* nom);

#endif
