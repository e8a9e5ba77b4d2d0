// libFuzzer target: arbitrary bytes as the content of ballon.BMP, run through
// the load step, each filter and the save step in process, and the output
// checked against the plain model of what it must hold.
#include "fichiers.h"
#include "filtres_du_tableau.h"
#include "fixtures.h"
#include "pipeline.h"
#include "remise_a_zero.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern const char nomprogramme[] = "fuzz_ballon";
extern const char outfilename[] = "ballon_fuzz.BMP";

// Claimed sizes above this are skipped: they only cost memory and time, and
// the bounds logic they would go through is the same as for smaller ones.
constexpr std::int32_t taille_max = 64 << 10;

static std::FILE* rapport = nullptr; // the real standard error, once the steps' own is silenced

static void verifier(bool condition, const char* quoi)
{
    if (!condition) {
        std::fprintf(rapport != nullptr ? rapport : stderr, "fuzz: %s\n", quoi);
        std::abort();
    }
}

static Octets lire_sortie()
{
    std::error_code erreur;
    Octets sortie(std::filesystem::file_size(outfilename, erreur));
    std::FILE* f = std::fopen(outfilename, "rb");
    verifier(!erreur && f != nullptr, "no output file");
    verifier(std::fread(sortie.data(), 1, sortie.size(), f) == sortie.size(), "cannot read the output");
    std::fclose(f);
    return sortie;
}

static std::string dossier_prive;  // where each run finds ballon.BMP
static int dossier_du_fuzzer = -1; // libFuzzer's own working directory, for its relative paths

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // In memory where there is a tmpfs: a run is mostly file system calls.
    const std::filesystem::path tmpfs = "/dev/shm";
    std::error_code erreur;
    const bool en_memoire = std::filesystem::is_directory(tmpfs, erreur);
    dossier_prive = nouveau_dossier("ballon-fuzz-", en_memoire ? tmpfs : std::filesystem::temp_directory_path());
    dossier_du_fuzzer = open(".", O_RDONLY | O_DIRECTORY);
    const int nul = open("/dev/null", O_WRONLY);
    if (dossier_du_fuzzer < 0 || nul < 0 || dup2(nul, STDOUT_FILENO) < 0)
        std::abort();
    // What the steps say about odd headers would drown the fuzzer's own
    // report; the sanitizers write to the descriptor, not to this stream.
    rapport = stderr;
    stderr = std::fopen("/dev/null", "w");
    if (stderr == nullptr)
        std::abort();
    std::atexit([] {
        std::error_code ignoree;
        std::filesystem::remove_all(dossier_prive, ignoree);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const Octets entree(donnees, donnees + taille);
    if (champ(entree, 2) > taille_max)
        return 0;
    verifier(chdir(dossier_prive.c_str()) == 0, "cannot enter the private directory");
    verifier(ecrire_octets(infilename, entree), "cannot write the input");
    for (const FiltreDuTableau& f : filtres_du_tableau) {
        remettre_a_zero();
        std::remove(outfilename);
        mettre_donnees_dans_tableau();
        f.filtre();
        enregistrer_image_filtree();
        verifier(taillefichier == champ(entree, 2) && offset == champ(entree, 10), "header fields misread");
        // Another format's first bytes: refused, whatever its length and size field.
        if (d_un_autre_format(entree)) {
            verifier(codesortie == 1, "another format renamed did not fail the run");
            verifier(!std::filesystem::exists(outfilename), "a refused picture saved an output");
            continue;
        }
        if (taillefichier < 0) {
            // A size field of 2 GiB or more fails the run, and nothing is saved.
            verifier(codesortie == 1, "a negative size did not fail the run");
            verifier(!std::filesystem::exists(outfilename), "a failed run saved an output");
            continue;
        }
        // Another picture renamed, or no picture: not empty, without "BM", shorter than its size field.
        const bool bm = taille >= 2 && donnees[0] == 'B' && donnees[1] == 'M';
        if (taille > 0 && !bm && static_cast<std::int64_t>(taille) < taillefichier) {
            verifier(codesortie == 1, "another picture renamed did not fail the run");
            verifier(!std::filesystem::exists(outfilename), "a refused picture saved an output");
            continue;
        }
        verifier(codesortie == 0, "a run on a readable file failed");
        verifier(lire_sortie() == sortie_attendue(entree, f.premier, f.second), "the output differs from the model");
    }
    remettre_a_zero();
    verifier(fchdir(dossier_du_fuzzer) == 0, "cannot go back to the fuzzer's directory");
    return 0;
}
