// Whole runs of azurpass and ocrepass against a streaming copy of the same
// file (dd with a 1 MiB buffer), taken in turns so that the machine's noise
// falls on all three alike. Prints median wall times with their quartiles,
// the ratios to the copy and peak resident memory, with the targets each size
// must meet.
//
//   bench_programmes AZURPASS OCREPASS DESSINER_BALLON
#include "lanceur.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

constexpr int passes = 30;      // timed runs of each of the three, at every size
constexpr double marge_mio = 4; // the most a program may hold beyond the file

struct Taille {
    const char* nom;
    long largeur, hauteur;
    double rapport_max; // the slowest a program may be against the copy
};

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s AZURPASS OCREPASS DESSINER_BALLON\n", argv[0]);
        return 2;
    }
    const Taille tailles[] = {
        {"1 MiB", 512, 683, 1.3},
        {"64 MiB", 4096, 5461, 1.3},
        {"512 MiB", 8192, 21845, 1.5},
    };
    std::string modele = (fs::temp_directory_path() / "ballon-bench-XXXXXX").string();
    if (mkdtemp(modele.data()) == nullptr) {
        std::perror(modele.c_str());
        return 1;
    }
    const DossierTemporaire temporaire{modele};
    const fs::path& dossier = temporaire.chemin;
    const std::vector<std::string> programmes[] = {
        {fs::absolute(argv[1]).string()},
        {fs::absolute(argv[2]).string()},
        {"dd", "if=ballon.BMP", "of=copie.BMP", "bs=1M", "status=none"},
    };
    const char* noms[] = {"azurpass", "ocrepass", "dd bs=1M"};
    bool tout_atteint = true;

    // The quartiles show how much the machine moved during the passes;
    // the verdict uses the medians alone.
    std::printf("%-8s %-9s %10s %9s %9s %8s %10s %10s\n", "size", "run", "median ms", "q1 ms", "q3 ms", "ratio",
                "peak MiB", "over file");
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
        std::vector<double> temps[3];
        long memoire[3] = {};
        for (int passe = -2; passe < passes; ++passe) // two passes to warm the page cache and memory
            for (int tour = 0; tour < 3; ++tour) {
                // The passes go through the six orders of the three in turn:
                // a run pays for what the one before it left behind (pages to
                // write back, memory handed back to the host), so each must
                // follow each of the others as often.
                static const int ordres[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
                const int p = ordres[(passe + 2) % 6][tour];
                const Mesure m = mesurer(programmes[p], dossier);
                if (m.statut != 0) {
                    std::fprintf(stderr, "%s failed with status %d\n", noms[p], m.statut);
                    return 1;
                }
                if (passe >= 0) {
                    temps[p].push_back(m.secondes);
                    memoire[p] = std::max(memoire[p], m.memoire_kio);
                }
            }
        for (auto& valeurs : temps)
            std::sort(valeurs.begin(), valeurs.end());
        const double copie = quantile(temps[2], 0.5);
        for (int p = 0; p < 3; ++p) {
            const double mediane = quantile(temps[p], 0.5), rapport = mediane / copie;
            const double q1 = quantile(temps[p], 0.25), q3 = quantile(temps[p], 0.75);
            const double pic = static_cast<double>(memoire[p]) / 1024;
            std::string verdict;
            if (p < 2) {
                const bool atteint = rapport <= t.rapport_max && pic <= taille_mio + marge_mio;
                tout_atteint = tout_atteint && atteint;
                verdict = atteint ? "  met" : "  MISSED";
                char cible[64];
                std::snprintf(cible, sizeof cible, " (targets: ratio <= %.1f, over file <= %.0f)", t.rapport_max,
                              marge_mio);
                verdict += cible;
            }
            std::printf("%-8s %-9s %10.2f %9.2f %9.2f %8.2f %10.1f %10.1f%s\n", t.nom, noms[p], mediane * 1000,
                        q1 * 1000, q3 * 1000, rapport, pic, pic - taille_mio, verdict.c_str());
        }
    }
    std::printf(tout_atteint ? "All targets met.\n" : "Some targets MISSED.\n");
    return tout_atteint ? 0 : 1;
}
