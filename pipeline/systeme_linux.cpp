// The system layer's calls of its own on Linux, for systeme_posix.cpp
// (systeme_posix.h): links read through O_PATH descriptors, the input's
// access ACL, getrandom, fdatasync and renameat2.
#include "appels.h"
#include "systeme.h"
#include "systeme_interne.h"
#include "systeme_posix.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// A folder on the way, opened only to walk through it.
extern const int pour_traverser = O_PATH;

// Looks at `nom` in `dossier` as itself and, if it is a link, reads where it
// points into `cible`. The link is opened first and then judged and read
// through that descriptor: what is judged is what is read, whatever stands
// under its name by then.
Lien lire_le_lien(int dossier, const char* nom, char* cible, std::size_t taille)
{
    errno = 0;
    const int lien = appels.openat(dossier, nom, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (lien < 0)
        return Lien::echec;
    struct stat etat {};
    Lien vu = Lien::echec;
    errno = 0;
    if (appels.fstat(lien, &etat) != 0)
        vu = Lien::echec;
    else if (!S_ISLNK(etat.st_mode))
        vu = Lien::pas_un_lien;
    else if (lien_plante(dossier, etat.st_uid))
        vu = Lien::plante;
    else {
        errno = 0;
        const ssize_t longueur = appels.readlinkat(lien, "", cible, taille - 1);
        if (longueur >= 0) {
            cible[longueur] = '\0';
            vu = Lien::lu;
        }
    }
    const int erreur = errno;
    appels.close(lien); // O_PATH: its close has nothing to report
    errno = erreur;
    return vu;
}

// The input's access ACL, as the system stores it, when it has one: who may
// read it beyond its mode bits, which then hold the ACL's mask.
static const char nom_de_l_acl[] = "system.posix_acl_access";
static unsigned char acl_de_l_entree[65536]; // the largest an attribute can be
static ssize_t taille_de_l_acl = -1;         // -1: it has none
static bool acl_inconnue = false;            // it may have one, which could not be read

void noter_l_acl(int fd)
{
    errno = 0;
    taille_de_l_acl = appels.fgetxattr(fd, nom_de_l_acl, acl_de_l_entree, sizeof acl_de_l_entree);
    const int erreur = taille_de_l_acl < 0 ? cause() : 0;
    // No ACL, or a file system without them: the mode bits say it all.
    acl_inconnue = erreur != 0 && erreur != ENODATA && erreur != ENOTSUP;
}

// An ACL entry's tags, as Linux stores them, that it takes here.
constexpr unsigned acl_groupe_proprietaire = 0x04;
constexpr unsigned acl_masque = 0x10;
constexpr unsigned acl_lecture = 4;

// Whether every entry of the input's ACL that has the tag `etiquette` (0:
// any tag) lets read. The attribute is a 4-byte version, then 8 bytes an
// entry: its tag and its bits in 16 bits each, its user or group in 32,
// little-endian whatever the machine.
static bool l_acl_laisse_lire(unsigned etiquette)
{
    for (ssize_t i = 4; i + 8 <= taille_de_l_acl; i += 8) {
        const unsigned tag = acl_de_l_entree[i] | acl_de_l_entree[i + 1] << 8U;
        const unsigned bits = acl_de_l_entree[i + 2] | acl_de_l_entree[i + 3] << 8U;
        if ((etiquette == 0 || tag == etiquette || (tag == acl_masque && etiquette == acl_groupe_proprietaire)) &&
            (bits & acl_lecture) == 0)
            return false;
    }
    return true;
}

void lire_les_lecteurs_de_l_acl(LecteursDeLEntree& lecteurs)
{
    lecteurs.connus = lecteurs.connus && !acl_inconnue;
    lecteurs.acl = taille_de_l_acl >= 0;
    lecteurs.acl_refuse_son_groupe = lecteurs.acl && !l_acl_laisse_lire(acl_groupe_proprietaire);
    lecteurs.acl_refuse_quelqu_un = lecteurs.acl && !l_acl_laisse_lire(0);
}

// The tags of the entries a change of the bits rewrites.
constexpr unsigned acl_proprietaire = 0x01;
constexpr unsigned acl_autres = 0x20;

// The input's ACL as the output is to have it: its owner's entry, its mask
// (its owning group's entry where it has no mask) and its others' entry
// those of `permissions`, as a change of the bits to `permissions` would
// leave them, so that once set it opens the file to nobody the final bits
// will not. Its named users and groups stay, under that mask.
static const unsigned char* acl_aux_droits_finaux(unsigned permissions)
{
    static unsigned char acl[sizeof acl_de_l_entree];
    std::memcpy(acl, acl_de_l_entree, static_cast<std::size_t>(taille_de_l_acl));
    bool masquee = false;
    for (ssize_t i = 4; i + 8 <= taille_de_l_acl; i += 8)
        masquee = masquee || (acl[i] | acl[i + 1] << 8U) == acl_masque;
    for (ssize_t i = 4; i + 8 <= taille_de_l_acl; i += 8) {
        const unsigned tag = acl[i] | acl[i + 1] << 8U;
        int decalage = -1;
        if (tag == acl_proprietaire)
            decalage = 6;
        else if (tag == acl_masque || (tag == acl_groupe_proprietaire && !masquee))
            decalage = 3;
        else if (tag == acl_autres)
            decalage = 0;
        if (decalage >= 0) {
            acl[i + 2] = static_cast<unsigned char>((permissions >> static_cast<unsigned>(decalage)) & 7U);
            acl[i + 3] = 0;
        }
    }
    return acl;
}

// The input's ACL at the final bits, or none where the input has none (a
// new file takes one from its folder's default ACL, whose readers the input
// may refuse; under the file's owner-only bits that one lets nobody read
// yet). A file system without ACLs is no failure.
int donner_l_acl(int fd, unsigned bits, bool& gardee)
{
    errno = 0;
    int resultat = -1;
    if (taille_de_l_acl >= 0)
        resultat = appels.fsetxattr(fd, nom_de_l_acl, acl_aux_droits_finaux(bits),
                                    static_cast<std::size_t>(taille_de_l_acl), 0);
    // Most folders hand down no ACL: a look, which changes nothing, says
    // whether there is one to take off (ENODATA: none).
    else if (appels.fgetxattr(fd, nom_de_l_acl, nullptr, 0) >= 0)
        resultat = appels.fremovexattr(fd, nom_de_l_acl);
    const int erreur = resultat == 0 ? 0 : cause();
    gardee = erreur != ENOTSUP;
    return erreur == ENOTSUP || erreur == ENODATA ? 0 : erreur;
}

mode_t masque_de_creation()
{
    const mode_t masque = umask(0);
    umask(masque);
    return masque;
}

int tirer_au_hasard(unsigned char* octets, std::size_t taille)
{
    while (taille > 0) {
        errno = 0;
        const ssize_t tires = appels.getrandom(octets, taille, 0);
        if (tires < 0 && errno == EINTR)
            continue;
        if (tires <= 0)
            return cause();
        octets += tires;
        taille -= static_cast<std::size_t>(tires);
    }
    return 0;
}

int jusqu_au_disque(int fd)
{
    errno = 0;
    return appels.fsync(fd) == 0 ? 0 : cause();
}

int synchroniser_descripteur(int fd)
{
    errno = 0;
    return appels.fdatasync(fd) == 0 ? 0 : cause();
}

int renommer_si_libre(const char* temporaire, const char* nom)
{
    errno = 0;
    int erreur = appels.renameat2(AT_FDCWD, temporaire, AT_FDCWD, nom, RENAME_NOREPLACE) == 0 ? 0 : cause();
    // A file system (or a kernel) without this rename cannot tell: replace durably.
    if (erreur == EINVAL || erreur == ENOSYS || erreur == ENOTSUP)
        erreur = EEXIST;
    return erreur;
}
