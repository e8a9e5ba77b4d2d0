// What the files of the system layer share among themselves, and nothing else.
#ifndef SYSTEME_INTERNE_H
#define SYSTEME_INTERNE_H

#include <cstdio>

// Gives up a temporary just created whose stream could not be set up:
// closes `fd` and removes `nom`, keeping the cause in errno. Returns null.
std::FILE* renoncer(int fd, const char* nom);

#endif
