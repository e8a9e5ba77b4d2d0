// What the system layer does alike on every system: the cause of a failure,
// and the temporary's bookkeeping, its name, its flag and the hold around
// each step that makes, moves or removes it, above each system's narrow
// calls.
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

std::FILE* creer_exclusif(const char* nom)
{
    retenir_les_interruptions();
    std::snprintf(temporaire_a_supprimer, sizeof temporaire_a_supprimer, "%s", nom);
    errno = 0;
    std::FILE* flux = creer_pour_soi_seul(nom);
    const int erreur = flux != nullptr ? 0 : cause();
    temporaire_present = flux != nullptr;
    relacher_les_interruptions();
    errno = erreur;
    return flux;
}

int placer_si_libre(const char* temporaire, const char* nom, int& reste)
{
    retenir_les_interruptions();
    reste = 0;
    const int erreur = renommer_si_libre(temporaire, nom, reste);
    // A name left behind is one more name of the output: removing it costs
    // nothing.
    if (erreur == 0 && reste == 0)
        temporaire_present = false;
    relacher_les_interruptions();
    return erreur;
}

int remplacer_par(const char* temporaire, const char* nom)
{
    retenir_les_interruptions();
    const int erreur = renommer_par_dessus(temporaire, nom);
    if (erreur == 0)
        temporaire_present = false;
    relacher_les_interruptions();
    return erreur;
}

int supprimer_temporaire(const char* nom)
{
    retenir_les_interruptions();
    errno = 0;
    int erreur = std::remove(nom) == 0 ? 0 : cause();
    // Gone already (its folder removed, say): nothing is left to report.
    if (erreur == ENOENT)
        erreur = 0;
    temporaire_present = false;
    relacher_les_interruptions();
    return erreur;
}
