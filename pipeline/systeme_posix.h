// What the POSIX system layer (systeme_posix.cpp) takes from the file of
// the system it is built for: Linux's (systeme_linux.cpp) or the page's
// (systeme_page.cpp, Emscripten). Each also defines, for the temporary's
// transitions (systeme_interne.h), tirer_au_hasard,
// synchroniser_descripteur and renommer_si_libre.
#ifndef SYSTEME_POSIX_H
#define SYSTEME_POSIX_H

#include "droits_posix.h"

#include <sys/types.h>

#include <cstddef>

// How a folder on the input's way is opened, only to walk through it.
extern const int pour_traverser;

// What lire_le_lien found under a name.
enum class Lien { lu, pas_un_lien, plante, echec };

// Whether a link of the user `proprietaire` in the folder open as `dossier`
// (AT_FDCWD: the working folder) may be one that someone else planted there
// (systeme_posix.cpp).
bool lien_plante(int dossier, uid_t proprietaire);

// Looks at `nom` in `dossier` as itself and, if it is a link that was not
// planted (lien_plante), reads where it points into `cible` (of `taille`
// bytes, the target ended by a NUL).
Lien lire_le_lien(int dossier, const char* nom, char* cible, std::size_t taille);

// Notes the access ACL of the input open as `fd`, where the system has them.
void noter_l_acl(int fd);

// Adds to `lecteurs` what the ACL noted says: whether there is one, whom it
// refuses; an ACL that may be there and could not be read makes the
// readers unknown.
void lire_les_lecteurs_de_l_acl(LecteursDeLEntree& lecteurs);

// Gives the temporary open as `fd` the input's access ACL as the bits `bits`
// leave it, or takes off one it inherited where the input has none;
// `gardee` says whether the file system keeps ACLs. Returns 0, or the cause.
int donner_l_acl(int fd, unsigned bits, bool& gardee);

// The mask under which new files are created.
mode_t masque_de_creation();

// Puts what was written through `fd` (a file, or a folder's entries) on the
// disk itself. Returns 0, or the cause of the failure.
int jusqu_au_disque(int fd);

#endif
