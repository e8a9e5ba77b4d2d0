// What the system layer does alike on every system.
#include "systeme.h"
#include "systeme_interne.h"

#include <cerrno>

int cause()
{
    return errno != 0 ? errno : EIO;
}

std::FILE* renoncer(int fd, const char* nom)
{
    const int erreur = cause();
    fermer_descripteur(fd);
    supprimer_temporaire(nom);
    errno = erreur;
    return nullptr;
}
