// Reading the header fields, loading the input file into the content buffer
// and saving the buffer to the output file.
#include "pipeline.h"
#include "systeme.h"
#include "tableau.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

// Says on standard error which file `action` failed on and why, and fails the run.
static void signaler(const char* action, const char* nom, int erreur, const char* precision = "")
{
    std::fprintf(stderr, "%s %s : %s%s\n", action, nom, std::strerror(erreur), precision);
    codesortie = 1;
}

static void afficher_champ(const char* libelle, std::int32_t valeur)
{
    std::printf("%s%" PRId32 "\n", libelle, valeur);
    std::fflush(stdout);
}

// Two's complement reading of a 32-bit pattern, spelled out so that no
// conversion of an out-of-range value is involved.
static std::int32_t signe_32_bits(std::uint32_t valeur)
{
    if (valeur <= INT32_MAX)
        return static_cast<std::int32_t>(valeur);
    return -static_cast<std::int32_t>(~valeur) - 1;
}

std::int32_t lire_entete(int debut, int longueur)
{
    // Unsigned: every partial sum of at most four bytes lies below 2^32 and is
    // exact in a double, so each conversion back is in range.
    std::uint32_t resultat = 0;
    for (int i = debut; i < debut + longueur; ++i) {
        const double poids = std::pow(256.0, static_cast<double>(i - debut));
        resultat = static_cast<std::uint32_t>(poids * fileheader[i] + resultat);
    }
    return signe_32_bits(resultat);
}

// A missing input may only be misnamed: the folder is searched for the name
// in another case once the open has failed, never on the normal road.
static void signaler_ouverture(int erreur)
{
    char autre[256];
    char precision[400] = "";
    if (erreur == ENOENT && meme_nom_autre_casse(infilename, autre, sizeof autre))
        std::snprintf(precision, sizeof precision, " (le dossier contient %s, mais le nom doit etre exactement \"%s\")",
                      autre, infilename);
    signaler("impossible d'ouvrir", infilename, erreur, precision);
}

// Says, without failing the run, what a complete load found odd about the
// file: `lus` of the `taille` bytes the size field asks for were in it.
static void signaler_entete_douteux(std::size_t lus, std::size_t taille)
{
    if (fileheader[0] != 'B' || fileheader[1] != 'M')
        std::fprintf(stderr, "attention : %s ne commence pas par \"BM\", ce n'est sans doute pas une image BMP\n",
                     infilename);
    if (lus < taille) {
        std::fprintf(stderr, "attention : %s est plus court que sa taille de %llu octets : %llu octets nuls ajoutes\n",
                     infilename, static_cast<unsigned long long>(taille),
                     static_cast<unsigned long long>(taille - lus));
        return;
    }
    const long long sur_disque = taille_sur_disque(infilename);
    if (sur_disque > static_cast<long long>(taille))
        std::fprintf(
            stderr, "attention : %s est plus long que sa taille de %llu octets : %llu octets laisses de cote\n",
            infilename, static_cast<unsigned long long>(taille), static_cast<unsigned long long>(sur_disque - taille));
}

// A size field above 2^31 - 1 reads as negative: there is nothing to load, and
// the run fails rather than save an empty picture.
static void signaler_taille()
{
    std::fprintf(stderr, "taille hors limites dans %s : %" PRId32 " (image de 2 Gio ou plus, ou en-tete abime)\n",
                 infilename, taillefichier);
    codesortie = 1;
}

// Reads the whole file into a fresh buffer of the header's size, zero past
// what the file holds, and says what looks odd about it.
static void charger_contenu()
{
    const auto taille = static_cast<std::size_t>(taillefichier);
    filecontent = allouer_tableau(taille);
    if (filecontent == nullptr) {
        signaler("impossible de charger", infilename, ENOMEM);
        return;
    }
    errno = 0;
    const std::size_t lus = std::fread(filecontent, 1, taille, orgBMPfile);
    if (lus < taille && std::ferror(orgBMPfile)) {
        signaler("erreur de lecture de", infilename, cause());
        return;
    }
    std::memset(filecontent + lus, 0, taille - lus);
    signaler_entete_douteux(lus, taille);
}

// Reads the file header and goes back to the start. Returns 0, or the cause
// of the failure.
static int lire_fileheader()
{
    errno = 0;
    std::fread(fileheader, 1, sizeof fileheader, orgBMPfile);
    if (std::ferror(orgBMPfile))
        return cause();
    errno = 0;
    return std::fseek(orgBMPfile, 0, SEEK_SET) == 0 ? 0 : cause();
}

void mettre_donnees_dans_tableau()
{
    regler_signaux();
    errno = 0;
    orgBMPfile = std::fopen(infilename, "rb");
    if (orgBMPfile == nullptr) {
        const int erreur = cause();
        std::fputs("erreur", stdout);
        std::fflush(stdout);
        // Standard output stays as it is, line end and all; but on a terminal
        // that shows both, the line on standard error gets a line of its own.
        if (sortie_et_erreurs_sur_le_meme_terminal())
            std::fputc('\n', stderr);
        signaler_ouverture(erreur);
        return;
    }
    std::printf("fichier ouvert :%s\n", infilename);
    std::fflush(stdout);

    const int erreur = lire_fileheader();
    taillefichier = lire_entete(2, 4);
    offset = lire_entete(10, 4);
    afficher_champ("Taille du fichier = ", taillefichier);
    afficher_champ("Debut de l'image = ", offset);

    if (erreur != 0)
        signaler("erreur de lecture de", infilename, erreur);
    else if (taillefichier < 0)
        signaler_taille();
    else
        charger_contenu();
    std::fclose(orgBMPfile);
    orgBMPfile = nullptr;
}

// Writes the whole buffer into the stream, puts it on disk when `durable`,
// and closes it. Returns 0, or the cause of the failure.
static int ecrire_et_fermer(bool durable)
{
    const std::size_t taille = taille_tableau();
    errno = 0;
    const bool ecrit = taille == 0 || std::fwrite(filecontent, 1, taille, blueBMPfile) == taille;
    int erreur = ecrit ? 0 : cause();
    if (erreur == 0 && durable)
        erreur = synchroniser(blueBMPfile);
    // Closing flushes what the stream still holds, so it can fail on its own.
    errno = 0;
    if (std::fclose(blueBMPfile) != 0 && erreur == 0)
        erreur = cause();
    blueBMPfile = nullptr;
    return erreur;
}

// Opens, as `blueBMPfile`, a new file beside the output under a name that no
// other file has, with the permission bits `permissions`. Returns 0, or the
// cause of the failure.
static int creer_temporaire(char* nom, std::size_t taille, unsigned permissions)
{
    int erreur = EEXIST;
    for (int essai = 0; erreur == EEXIST && essai < 100; ++essai) {
        std::snprintf(nom, taille, "%s.%ld-%d.tmp", outfilename, numero_du_processus(), essai);
        errno = 0;
        blueBMPfile = creer_exclusif(nom, permissions);
        erreur = blueBMPfile == nullptr ? cause() : 0;
    }
    return erreur;
}

// Removes the temporary of a failed save, saying so if it stays.
static void abandonner(const char* temporaire)
{
    if (const int erreur = supprimer_temporaire(temporaire))
        signaler("impossible de supprimer", temporaire, erreur);
}

// The result is written into a temporary file beside the output and renamed
// over it only once complete: a failed or interrupted save leaves any
// earlier output as it was, and a link under the output's name is replaced,
// never written through. When something stands under that name, the result
// is on disk before it takes the name and the name is on disk before the run
// ends, so that a power cut at any moment leaves the earlier output or the
// new one, whole. A first run has nothing to lose and pays for neither.
void enregistrer_image_filtree()
{
    if (codesortie != 0) // a failed load has nothing worth saving
        return;
    unsigned permissions = permissions_d_un_nouveau_fichier();
    const bool remplace = entree_existe(outfilename, &permissions);
    char temporaire[64];
    if (const int erreur = creer_temporaire(temporaire, sizeof temporaire, permissions)) {
        signaler("impossible de creer", outfilename, erreur);
        return;
    }
    if (const int erreur = ecrire_et_fermer(remplace)) {
        signaler("erreur d'ecriture de", outfilename, erreur);
        abandonner(temporaire);
        return;
    }
    if (const int erreur = remplacer_par(temporaire, outfilename, remplace)) {
        signaler("impossible de remplacer", outfilename, erreur);
        abandonner(temporaire);
        return;
    }
    if (remplace) {
        if (const int erreur = synchroniser_dossier())
            signaler("erreur de synchronisation du dossier de", outfilename, erreur);
    }
}
