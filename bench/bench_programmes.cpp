// Whole runs of azurpass and ocrepass against a streaming copy of the same
// file (dd with a 1 MiB buffer), taken in turns so that the machine's noise
// falls on all three alike, in two cases: a first run, with no earlier output,
// against a copy into a new file; and a replacing run, which syncs its result
// before it takes the name, against a copy synced over an earlier one. Prints
// median wall times with their quartiles, the ratios to the copy and peak
// resident memory, with the targets each size and case must meet.
//
//   bench_programmes AZURPASS OCREPASS DESSINER_BALLON
#include "fichiers.h"
#include "lanceur.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

struct Mesure {
    double secondes;
    long memoire_kio; // peak resident set
    int statut;
};

// Runs `arguments` in `dossier` with standard input and output on /dev/null.
static Mesure mesurer(const std::vector<std::string>& arguments, const fs::path& dossier)
{
    Lancement l;
    l.arguments = arguments;
    l.dossier = dossier.string();
    rusage usage{};
    const auto debut = std::chrono::steady_clock::now();
    const int statut = lancer(l, &usage);
    const std::chrono::duration<double> duree = std::chrono::steady_clock::now() - debut;
    return {duree.count(), usage.ru_maxrss, statut};
}

// The value below which `part` of the sorted values lie (0.5 for the median).
static double quantile(const std::vector<double>& tries, double part)
{
    return tries[static_cast<std::size_t>(std::lround(part * static_cast<double>(tries.size() - 1)))];
}

// Removes the temporary folder however the benchmark ends.
struct DossierTemporaire {
    fs::path chemin;
    ~DossierTemporaire()
    {
        std::error_code ignoree;
        fs::remove_all(chemin, ignoree);
    }
};

constexpr int passes = 30;      // timed runs of each of the three, at every size and in each case
constexpr double marge_mio = 4; // the most a program may hold beyond the file

struct Taille {
    const char* nom;
    long largeur, hauteur;
    double premiere_max, remplacement_max; // the slowest a program may be against the copy, in each case
};

// A case: the three commands in turn, and whether each finds its output from
// the run before in place (a replacing run) or none (a first run).
struct Serie {
    const char* nom;
    std::vector<std::string> programmes[3];
    bool remplace;
};

// What each of the three writes.
const char* const sorties[3] = {"ballon_bleu.BMP", "ballon_jaune.BMP", "copie.BMP"};

struct Temps {
    std::vector<double> secondes[3]; // sorted
    long memoire_kio[3];
};

// Runs the three of `serie` in `dossier`, two passes to warm the page cache
// and memory and then `passes` timed ones; nullopt, said on standard error,
// when a run failed.
static std::optional<Temps> mesurer_serie(const Serie& serie, const char* const (&noms)[3], const fs::path& dossier)
{
    Temps t{};
    for (int passe = -2; passe < passes; ++passe)
        for (int tour = 0; tour < 3; ++tour) {
            // The passes go through the six orders of the three in turn: a
            // run pays for what the one before it left behind (pages to write
            // back, memory handed back to the host), so each must follow each
            // of the others as often.
            static const int ordres[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
            const int p = ordres[(passe + 2) % 6][tour];
            std::error_code ignoree;
            if (!serie.remplace) // outside the timing
                fs::remove(dossier / sorties[p], ignoree);
            const Mesure m = mesurer(serie.programmes[p], dossier);
            if (m.statut != 0) {
                std::fprintf(stderr, "%s failed with status %d\n", noms[p], m.statut);
                return std::nullopt;
            }
            if (passe >= 0) {
                t.secondes[p].push_back(m.secondes);
                t.memoire_kio[p] = std::max(t.memoire_kio[p], m.memoire_kio);
            }
        }
    for (auto& valeurs : t.secondes)
        std::sort(valeurs.begin(), valeurs.end());
    return t;
}

// Prints the rows of one size and case, and says whether the programs met
// `rapport_max` and the memory margin.
static bool afficher(const Taille& taille, const Serie& serie, const char* const (&noms)[3], const Temps& t,
                     double taille_mio, double rapport_max)
{
    bool atteint = true;
    const double copie = quantile(t.secondes[2], 0.5);
    for (int p = 0; p < 3; ++p) {
        const double mediane = quantile(t.secondes[p], 0.5), rapport = mediane / copie;
        const double q1 = quantile(t.secondes[p], 0.25), q3 = quantile(t.secondes[p], 0.75);
        const double pic = static_cast<double>(t.memoire_kio[p]) / 1024;
        std::string verdict;
        if (p < 2) {
            const bool ici = rapport <= rapport_max && pic <= taille_mio + marge_mio;
            atteint = atteint && ici;
            char cible[80];
            std::snprintf(cible, sizeof cible, "%s (targets: ratio <= %.1f, over file <= %.0f)",
                          ici ? "  met" : "  MISSED", rapport_max, marge_mio);
            verdict = cible;
        }
        std::printf("%-8s %-7s %-25s %10.2f %9.2f %9.2f %7.2f %9.1f %9.1f%s\n", taille.nom, serie.nom, noms[p],
                    mediane * 1000, q1 * 1000, q3 * 1000, rapport, pic, pic - taille_mio, verdict.c_str());
    }
    return atteint;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s AZURPASS OCREPASS DESSINER_BALLON\n", argv[0]);
        return 2;
    }
    const Taille tailles[] = {
        {"1 MiB", 512, 683, 1.2, 1.5},
        {"64 MiB", 4096, 5461, 1.5, 2.0},
        {"512 MiB", 8192, 21845, 2.5, 2.0},
    };
    DossierTemporaire temporaire;
    try {
        temporaire.chemin = nouveau_dossier("ballon-bench-");
    } catch (const std::runtime_error& erreur) {
        std::fprintf(stderr, "%s\n", erreur.what());
        return 1;
    }
    const fs::path& dossier = temporaire.chemin;
    const std::string azurpass = fs::absolute(argv[1]).string(), ocrepass = fs::absolute(argv[2]).string();
    // A first run against a copy into a new file; a replacing run, which must
    // not lose the earlier file, against the least such a save costs: a copy
    // over the earlier one, synced.
    const Serie series[] = {
        {"first", {{azurpass}, {ocrepass}, {"dd", "if=ballon.BMP", "of=copie.BMP", "bs=1M", "status=none"}}, false},
        {"replace",
         {{azurpass}, {ocrepass}, {"dd", "if=ballon.BMP", "of=copie.BMP", "bs=1M", "conv=fdatasync", "status=none"}},
         true},
    };
    const char* const noms[2][3] = {{"azurpass", "ocrepass", "dd bs=1M"},
                                    {"azurpass", "ocrepass", "dd bs=1M conv=fdatasync"}};
    bool tout_atteint = true;

    // The quartiles show how much the machine moved during the passes;
    // the verdict uses the medians alone.
    std::printf("%-8s %-7s %-25s %10s %9s %9s %7s %9s %9s\n", "size", "case", "run", "median ms", "q1 ms", "q3 ms",
                "ratio", "peak MiB", "over file");
    for (const Taille& t : tailles) {
        const fs::path image = dossier / "ballon.BMP";
        if (mesurer(
                {fs::absolute(argv[3]).string(), "ballon.BMP", std::to_string(t.largeur), std::to_string(t.hauteur)},
                dossier)
                .statut != 0) {
            std::fprintf(stderr, "%s could not draw the %s picture\n", argv[3], t.nom);
            return 1;
        }
        const double taille_mio = static_cast<double>(fs::file_size(image)) / (1 << 20);
        for (int s = 0; s < 2; ++s) {
            const Serie& serie = series[s];
            const std::optional<Temps> temps = mesurer_serie(serie, noms[s], dossier);
            if (!temps)
                return 1;
            const double rapport_max = serie.remplace ? t.remplacement_max : t.premiere_max;
            tout_atteint = afficher(t, serie, noms[s], *temps, taille_mio, rapport_max) && tout_atteint;
        }
    }
    std::printf(tout_atteint ? "All targets met.\n" : "Some targets MISSED.\n");
    return tout_atteint ? 0 : 1;
}
