// The system layer's calls of its own in the page (Emscripten), for
// systeme_posix.cpp (systeme_posix.h), in plain POSIX: links looked at by
// their names, no ACLs, getentropy, fsync, a second name and then the first
// removed. A POSIX system without Linux's calls (a Mac: F_FULLFSYNC) would
// take it too; CI compiles it so, with -U__linux__.
#include "appels.h"
#include "systeme.h"
#include "systeme_interne.h"
#include "systeme_posix.h"
#include "tableau.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// A folder on the way, opened only to walk through it: where the system has
// no O_PATH, one that may be searched but not read cannot be walked.
#ifdef O_SEARCH
extern const int pour_traverser = O_SEARCH;
#else
extern const int pour_traverser = O_RDONLY;
#endif

// Looks at `nom` in `dossier` as itself and, if it is a link, reads where it
// points into `cible`. Without O_PATH the link is looked at by its name and
// then read by its name: between the two, its entry can be swapped by
// whoever may replace it: in a sticky folder its owner, the folder's owner or
// root, whose links are followed anyway; in a folder others may write in that
// is not sticky, any of them.
Lien lire_le_lien(int dossier, const char* nom, char* cible, std::size_t taille)
{
    struct stat etat {};
    errno = 0;
    if (appels.fstatat(dossier, nom, &etat, AT_SYMLINK_NOFOLLOW) != 0)
        return Lien::echec;
    if (!S_ISLNK(etat.st_mode))
        return Lien::pas_un_lien;
    if (lien_plante(dossier, etat.st_uid))
        return Lien::plante;
    errno = 0;
    const ssize_t longueur = appels.readlinkat(dossier, nom, cible, taille - 1);
    if (longueur < 0)
        return Lien::echec;
    cible[longueur] = '\0';
    return Lien::lu;
}

// No ACLs: the mode bits say who may read.
void noter_l_acl(int /*fd*/)
{
}

void lire_les_lecteurs_de_l_acl(LecteursDeLEntree& /*lecteurs*/)
{
}

int donner_l_acl(int /*fd*/, unsigned /*bits*/, bool& gardee)
{
    gardee = true;
    return 0;
}

mode_t masque_de_creation()
{
#ifdef __EMSCRIPTEN__
    // Emscripten's umask() answers 0777, whatever it creates files with; in
    // a page there is no other user to keep out.
    return 022;
#else
    const mode_t masque = umask(0);
    umask(masque);
    return masque;
#endif
}

int tirer_au_hasard(unsigned char* octets, std::size_t taille)
{
    // At most 256 bytes a call, and the names need far fewer.
    errno = 0;
    if (taille > 256 || appels.getentropy(octets, taille) != 0)
        return cause();
    return 0;
}

// Puts what was written through `fd` on the disk itself: fsync, but on
// macOS, whose fsync leaves it in the drive's own cache, F_FULLFSYNC, which
// asks the drive to write it out; a file system that cannot (ENOTSUP,
// EINVAL) gets fsync's promise. Returns 0, or the cause of the failure.
int jusqu_au_disque(int fd)
{
#ifdef F_FULLFSYNC
    errno = 0;
    if (appels.fcntl(fd, F_FULLFSYNC) == 0)
        return 0;
    const int erreur = cause();
    if (erreur != ENOTSUP && erreur != EINVAL)
        return erreur;
#endif
    errno = 0;
    return appels.fsync(fd) == 0 ? 0 : cause();
}

int synchroniser_descripteur(int fd)
{
    return jusqu_au_disque(fd);
}

// A second name, which fails on anything standing there; then the first
// goes. Once the second exists the output is in place: a first name the
// page's in-memory file system failed to remove is one more name of the
// output, which nobody else sees.
int renommer_si_libre(const char* temporaire, const char* nom)
{
    errno = 0;
    int erreur = appels.link(temporaire, nom) == 0 ? 0 : cause();
    // ENOTSUP and EOPNOTSUPP are one number on some systems, two on others.
    // NOLINTNEXTLINE(misc-redundant-expression)
    if (erreur == EPERM || erreur == ENOTSUP || erreur == EOPNOTSUPP || erreur == EMLINK)
        erreur = EEXIST;
    if (erreur == 0)
        appels.unlink(temporaire);
    return erreur;
}

// The picture read straight into the program's buffer. The page's worker
// reads it, before main(), into a block of the file's size from the
// module's own malloc and hands that block over here; the load step's
// content buffer is that block when the size it asks for is the block's (the
// in-memory file system's reads then find each byte in place and copy
// nothing). For any other size (a size field that is not the file's) the
// buffer is allocated as anywhere, and the reads copy from the block, which
// goes with the worker, ended after its one run.
static unsigned char* bloc_lu = nullptr;
static std::size_t taille_du_bloc_lu = 0;

extern "C" void donner_le_bloc_lu(unsigned char* bloc, std::size_t taille)
{
    bloc_lu = bloc;
    taille_du_bloc_lu = taille;
}

unsigned char* prendre_le_bloc_lu(std::size_t taille)
{
    if (bloc_lu == nullptr || taille != taille_du_bloc_lu)
        return nullptr;
    unsigned char* bloc = bloc_lu;
    bloc_lu = nullptr;
    return bloc;
}
