// The content buffer: how it is allocated and released, and how many of its
// bytes may be touched. For the steps, and for the tests and benchmarks that
// run them in process and set up a buffer as the load step would; not part
// of what a program's main uses.
#ifndef TABLEAU_H
#define TABLEAU_H

#include <cstddef>

// Returns a buffer of `taille` bytes, left uninitialised, or null when there
// is not enough memory. A zero size still gives a non-null buffer.
unsigned char* allouer_tableau(std::size_t taille);

// Releases a buffer from allouer_tableau; null is allowed.
void liberer_tableau(unsigned char* tableau);

// The number of bytes of `filecontent` that exist: 0 when there is no buffer
// or the size field is negative, `taillefichier` otherwise.
std::size_t taille_tableau();

#endif
