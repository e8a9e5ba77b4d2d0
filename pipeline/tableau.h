// The content buffer: how it is allocated and released, and how many of its
// bytes may be touched. For the steps, and for the tests and benchmarks that
// run them in process and set up a buffer as the load step would; not part
// of what a program's main uses.
#ifndef TABLEAU_H
#define TABLEAU_H

#include <cstddef>
#include <cstdint>

// Returns a buffer of `taille` bytes, left uninitialised, or null when there
// is not enough memory. A zero size still gives a non-null buffer.
unsigned char* allouer_tableau(std::size_t taille);

// The page's alone (systeme_page.cpp), which allouer_tableau asks first
// there: the block its worker read the picture into, taken as the buffer
// when it is of `taille` bytes; null otherwise.
unsigned char* prendre_le_bloc_lu(std::size_t taille);

// Releases a buffer from allouer_tableau; null is allowed.
void liberer_tableau(unsigned char* tableau);

// The number of bytes of the buffer `tableau`, allocated for the size field
// `taille`, that exist: 0 when there is no buffer or the size is negative,
// `taille` otherwise. The steps ask it of filecontent and taillefichier.
std::size_t taille_tableau(const unsigned char* tableau, std::int32_t taille);

#endif
