// The temporary and its transitions (temporaire.h), above each system's
// narrow calls (systeme_interne.h): every step that makes, moves or removes
// the file runs with the interruptions held, so that the handler's view and
// the file agree whenever an interruption can act.
#include "temporaire.h"

#include "appels.h"
#include "pipeline.h"
#include "systeme.h"
#include "systeme_interne.h"

#include <cerrno>
#include <cstdio>

Temporaire le_temporaire{{{}, {false}}, blueBMPfile, -1};
static_assert(std::atomic<bool>::is_always_lock_free, "the interruption's handler reads the flag");

// Letters that no system takes for others (names may not depend on case),
// 32 of them so that each random byte gives one without bias.
constexpr char lettres[] = "abcdefghijklmnopqrstuvwxyz234567";
constexpr int lettres_au_hasard = 8;

// Creates the file `nom` new, for its owner alone, as the temporary: its
// name is in the view before the file exists, and the flag set once it does.
static int creer_sous(const char* nom)
{
    retenir_les_interruptions();
    std::snprintf(le_temporaire.vue.nom, sizeof le_temporaire.vue.nom, "%s", nom);
    errno = 0;
    le_temporaire.flux = creer_pour_soi_seul(nom);
    const int erreur = le_temporaire.flux != nullptr ? 0 : cause();
    le_temporaire.vue.present = le_temporaire.flux != nullptr;
    relacher_les_interruptions();
    return erreur;
}

// Beside the output, under a name ending in random letters, so that nobody
// can plant anything under it beforehand; a name taken already is drawn
// again.
int creer_le_temporaire()
{
    le_temporaire.garde = -1;
    int erreur = EEXIST;
    for (int essai = 0; erreur == EEXIST && essai < 100; ++essai) {
        unsigned char hasard[lettres_au_hasard];
        if ((erreur = tirer_au_hasard(hasard, sizeof hasard)) != 0)
            return erreur;
        char suffixe[lettres_au_hasard + 1] = {};
        for (int i = 0; i < lettres_au_hasard; ++i)
            suffixe[i] = lettres[hasard[i] % 32];
        char nom[sizeof le_temporaire.vue.nom];
        std::snprintf(nom, sizeof nom, "%s.%s.tmp", outfilename, suffixe);
        erreur = creer_sous(nom);
    }
    return erreur;
}

int ecrire_et_fermer_le_temporaire(const unsigned char* octets, std::size_t taille, unsigned permissions)
{
    std::FILE* const flux = le_temporaire.flux;
    errno = 0;
    const bool ecrit = taille == 0 || appels.fwrite(octets, 1, taille, flux) == taille;
    int erreur = ecrit ? 0 : cause();
    errno = 0;
    if (erreur == 0 && appels.fflush(flux) != 0)
        erreur = cause();
    if (erreur == 0)
        erreur = donner_permissions(flux, permissions);
    int garde = erreur == 0 ? garder_descripteur(flux) : -1;
    if (erreur == 0 && garde < 0)
        erreur = cause();
    // Closing can report what the system did not say at the write.
    errno = 0;
    if (appels.fclose(flux) != 0 && erreur == 0)
        erreur = cause();
    le_temporaire.flux = nullptr;
    if (erreur != 0 && garde >= 0) {
        fermer_descripteur(garde);
        garde = -1;
    }
    le_temporaire.garde = garde;
    return erreur;
}

// The kept descriptor, if any, closed: nothing is left for its close to report.
static void lacher_la_garde()
{
    if (le_temporaire.garde >= 0)
        fermer_descripteur(le_temporaire.garde);
    le_temporaire.garde = -1;
}

int placer_le_temporaire(const char* nom)
{
    retenir_les_interruptions();
    const int erreur = renommer_si_libre(le_temporaire.vue.nom, nom);
    if (erreur == 0)
        le_temporaire.vue.present = false;
    relacher_les_interruptions();
    if (erreur == EEXIST)
        return erreur;
    lacher_la_garde();
    return erreur;
}

int synchroniser_le_temporaire()
{
    const int erreur = synchroniser_descripteur(le_temporaire.garde);
    lacher_la_garde();
    return erreur;
}

int remplacer_par_le_temporaire(const char* nom)
{
    retenir_les_interruptions();
    const int erreur = renommer_par_dessus(le_temporaire.vue.nom, nom);
    if (erreur == 0)
        le_temporaire.vue.present = false;
    relacher_les_interruptions();
    return erreur;
}

int abandonner_le_temporaire()
{
    lacher_la_garde();
    retenir_les_interruptions();
    errno = 0;
    int erreur = appels.remove(le_temporaire.vue.nom) == 0 ? 0 : cause();
    // Gone already (its folder removed, say): nothing is left to report.
    if (erreur == ENOENT)
        erreur = 0;
    le_temporaire.vue.present = false;
    relacher_les_interruptions();
    return erreur;
}
