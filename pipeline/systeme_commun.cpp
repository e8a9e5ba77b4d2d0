// What the system layer does alike on every system.
#include "systeme.h"
#include "systeme_interne.h"

#include <cerrno>
#include <cstdio>

char temporaire_a_supprimer[256];
std::atomic<bool> temporaire_present{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the interruption's handler reads the flag");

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

int supprimer_temporaire(const char* nom)
{
    retenir_les_interruptions();
    errno = 0;
    const int erreur = std::remove(nom) == 0 ? 0 : cause();
    temporaire_present = false;
    relacher_les_interruptions();
    return erreur;
}
