// Reading the header fields, loading the input file into the content buffer
// and saving the buffer to the output file.
#include "pipeline.h"
#include "tableau.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

// Says on standard error which file `action` failed on and why, and fails the run.
static void signaler(const char* action, const char* nom, int erreur)
{
    std::fprintf(stderr, "%s %s : %s\n", action, nom, std::strerror(erreur));
    codesortie = 1;
}

// The cause of the stream error just seen; a library that left errno unset
// still gets the failure reported.
static int cause()
{
    return errno != 0 ? errno : EIO;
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

// Reads the whole file into a fresh buffer of the header's size, zero past
// what the file holds. Returns the cause of a read error, or 0.
static int charger_contenu()
{
    const std::size_t taille = taillefichier > 0 ? static_cast<std::size_t>(taillefichier) : 0;
    filecontent = allouer_tableau(taille);
    if (filecontent == nullptr) {
        signaler("impossible de charger", infilename, ENOMEM);
        return 0;
    }
    if (taille == 0)
        return 0;
    const std::size_t lus = std::fread(filecontent, 1, taille, orgBMPfile);
    const int erreur = lus < taille && std::ferror(orgBMPfile) ? cause() : 0;
    std::memset(filecontent + lus, 0, taille - lus);
    return erreur;
}

void mettre_donnees_dans_tableau()
{
    orgBMPfile = std::fopen(infilename, "rb");
    if (orgBMPfile == nullptr) {
        const int erreur = cause();
        std::fputs("erreur", stdout);
        std::fflush(stdout);
        codesortie = 1;
        if (erreur != ENOENT) // a missing input is said by "erreur" alone
            signaler("impossible d'ouvrir", infilename, erreur);
        return;
    }
    std::printf("fichier ouvert :%s\n", infilename);
    std::fflush(stdout);

    std::fread(fileheader, 1, sizeof fileheader, orgBMPfile);
    int erreur = std::ferror(orgBMPfile) ? cause() : 0;
    if (std::fseek(orgBMPfile, 0, SEEK_SET) != 0 && erreur == 0)
        erreur = cause();

    taillefichier = lire_entete(2, 4);
    offset = lire_entete(10, 4);
    afficher_champ("Taille du fichier = ", taillefichier);
    afficher_champ("Debut de l'image = ", offset);

    const int erreurcontenu = charger_contenu();
    if (erreur == 0)
        erreur = erreurcontenu;
    std::fclose(orgBMPfile);
    orgBMPfile = nullptr;
    if (erreur != 0)
        signaler("erreur de lecture de", infilename, erreur);
}

void enregistrer_image_filtree()
{
    // No buffer for a positive size means the allocation failed: any earlier
    // output is left as it was rather than replaced by an empty file.
    if (filecontent == nullptr && taillefichier > 0)
        return;
    blueBMPfile = std::fopen(outfilename, "wb");
    if (blueBMPfile == nullptr) {
        signaler("impossible de creer", outfilename, cause());
        return;
    }
    const std::size_t taille = taille_tableau();
    bool ecrit = taille == 0 || std::fwrite(filecontent, 1, taille, blueBMPfile) == taille;
    int erreur = ecrit ? 0 : cause();
    // Closing flushes what the stream still holds, so it can fail on its own.
    if (std::fclose(blueBMPfile) != 0 && ecrit) {
        ecrit = false;
        erreur = cause();
    }
    blueBMPfile = nullptr;
    if (!ecrit)
        signaler("erreur d'ecriture de", outfilename, erreur);
}
