// The command line. The program reads no file name from it: it only asks for
// the usage or the version, and says of any other argument that it is not
// read, so that `azurpass photo.bmp` does not pass for having read photo.bmp.
#include "messages.h"
#include "pipeline.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

static bool est(const char* argument, const char* court, const char* long_)
{
    return std::strcmp(argument, court) == 0 || std::strcmp(argument, long_) == 0;
}

static void afficher_l_aide()
{
    std::printf("Usage : %s [-h | --help | -V | --version]\n"
                "Lit %s dans le dossier courant, met a 255 les octets %s de chaque\n"
                "groupe de trois octets de son image et ecrit le resultat dans\n"
                "%s, sans changer %s. Ne lit aucun autre argument.\n"
                "\n"
                "  -h, --help     affiche cette aide et termine\n"
                "  -V, --version  affiche la version et termine\n"
                "\n"
                "Manuel : man %s\n",
                nomprogramme, infilename, octetsprogramme, outfilename, infilename, nomprogramme);
}

// Standard output must have taken all of it (a full disk, a closed pipe):
// otherwise a line on standard error, and the run fails.
static void verifier_la_sortie()
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "%s : " ECHEC_SORTIE_STANDARD "\n", nomprogramme, std::strerror(errno != 0 ? errno : EIO));
        codesortie = 1;
    }
}

bool lire_la_ligne_de_commande(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (est(argv[i], "-h", "--help")) {
            afficher_l_aide();
            verifier_la_sortie();
            return false;
        }
        if (est(argv[i], "-V", "--version")) {
            std::printf("%s %s\n", nomprogramme, versionprogramme);
            verifier_la_sortie();
            return false;
        }
    }
    if (argc > 1) {
        char ignores[512] = "";
        for (int i = 1; i < argc; ++i) {
            const std::size_t pris = std::strlen(ignores);
            std::snprintf(ignores + pris, sizeof ignores - pris, "%s%s", i > 1 ? " " : "", argv[i]);
        }
        std::fprintf(stderr, "%s : " ATTENTION_ARGUMENTS_NON_LUS "\n", nomprogramme, infilename, ignores);
    }
    return true;
}
