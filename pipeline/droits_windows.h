// The access list the output gets on Windows, as a rule of what was seen of
// the input's alone: no call to the system, so that a table of cases holds it
// to every case in process on any machine (test_etapes.cpp, DaclDeLaSortie).
// systeme_windows.cpp reads the input's list, calls this, and sets what it
// gives, protected, on the complete temporary, which until then lets its
// owner alone in.
#ifndef DROITS_WINDOWS_H
#define DROITS_WINDOWS_H

#include <cstddef>

// The largest an access list can be: its size is a 16-bit field.
constexpr std::size_t TAILLE_MAX_D_UNE_DACL = 65535;

// Writes into `sortie` the input's access list `dacl` (its `taille` bytes, as
// Windows lays one out) entry for entry, in the same order, each entry
// inherited from a folder made explicit: a protected list keeps only its
// explicit entries, and most of a file's are inherited. Returns the bytes
// written; 0 where the output keeps its owner's alone: no list (`dacl` null),
// or one whose fields do not hold together (an entry past its end, a size
// that is no whole number of words), which says nothing trustworthy of who
// may read.
std::size_t dacl_de_la_sortie(const unsigned char* dacl, std::size_t taille,
                              unsigned char (&sortie)[TAILLE_MAX_D_UNE_DACL]);

#endif
