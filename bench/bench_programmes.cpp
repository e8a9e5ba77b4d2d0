// Whole runs of the programs against a streaming copy of the same file (dd
// with a 1 MiB buffer), taken in turns so that the machine's noise falls on
// all alike, in two cases: a first run, with no earlier output,
// against a copy into a new file; and a replacing run, which syncs its result
// before it takes the name, against a copy synced over an earlier one. Then
// first runs against a plain C program doing the same job and nothing else
// (programme_c.c), and, at the smallest size, where such a run's time goes:
// starting a process and its C library (an empty C program), the C++
// runtime the programs are linked with (an empty C++ program linked as they
// are), the program's own start (a run that finds no picture) and the job.
// Prints median wall times with their quartiles, the ratios and peak
// resident memory, with the targets each size and case must meet.
//
//   bench_programmes DESSINER_BALLON PROGRAMME_C VIDE_C VIDE_CXX PROGRAM OUTPUT [PROGRAM OUTPUT]...
//
// (each program with the name of the file it writes; the build passes them
// all, from the table of programs).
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

// Runs `arguments` in `dossier` with its standard streams on /dev/null.
static Mesure mesurer(const std::vector<std::string>& arguments, const fs::path& dossier)
{
    Lancement l;
    l.arguments = arguments;
    l.dossier = dossier.string();
    l.erreurs = "/dev/null";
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

constexpr int passes = 30;      // timed runs of each command, at every size and in each case
constexpr double marge_mio = 4; // the most a program may hold beyond the file

struct Taille {
    const char* nom;
    long largeur, hauteur;
    double premiere_max, remplacement_max; // the slowest a program may be against the copy, in each case
    double c_max;                          // and against the plain C program, in a first run
};

// A command of a case: its words, its name in the table, what it writes and
// the exit status it must end with.
struct Commande {
    std::vector<std::string> mots;
    std::string nom;
    std::string sortie;
    int statut = 0;
};

// A case: its commands in turn, the programs first and the copy last, and
// whether each finds its output from the run before in place (a replacing
// run) or none (a first run).
struct Serie {
    const char* nom;
    std::vector<Commande> commandes;
    bool remplace;
};

struct Temps {
    std::vector<std::vector<double>> secondes; // sorted, for each command
    std::vector<long> memoire_kio;
};

// Which command runs `tour`-th in pass `passe`, of `n`: the passes go through
// the n rotations of the commands and the n of their reverse, in turn. A run
// pays for what the one before it left behind (pages to write back, memory
// handed back to the host), so each must follow each of the others as often.
static std::size_t ordre(int passe, std::size_t tour, std::size_t n)
{
    const auto k = static_cast<std::size_t>(passe + 2) % (2 * n);
    if (k < n)
        return (k + tour) % n;
    return (2 * n - (k - n) - tour) % n;
}

// Runs the commands of `serie` in `dossier`, two passes to warm the page
// cache and memory and then `passes` timed ones; nullopt, said on standard
// error, when a run failed.
static std::optional<Temps> mesurer_serie(const Serie& serie, const fs::path& dossier)
{
    const std::size_t n = serie.commandes.size();
    Temps t{std::vector<std::vector<double>>(n), std::vector<long>(n, 0)};
    for (int passe = -2; passe < passes; ++passe)
        for (std::size_t tour = 0; tour < n; ++tour) {
            const std::size_t p = ordre(passe, tour, n);
            const Commande& c = serie.commandes[p];
            std::error_code ignoree;
            if (!serie.remplace) // outside the timing
                fs::remove(dossier / c.sortie, ignoree);
            const Mesure m = mesurer(c.mots, dossier);
            if (m.statut != c.statut) {
                std::fprintf(stderr, "%s failed with status %d\n", c.nom.c_str(), m.statut);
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

// Prints where a small first run's time goes, from the medians of the
// start-up series (`t_debut`: an empty C program, an empty C++ program, then
// each program finding no picture) and of the first runs against the plain C
// program (`contre_c`, the programs then the C program).
static void afficher_ou_va_le_temps(const Temps& t_debut, const Serie& contre_c, const Temps& t_contre_c)
{
    const auto mediane = [](const Temps& t, std::size_t i) { return quantile(t.secondes[i], 0.5) * 1000; };
    const double vide_c = mediane(t_debut, 0), vide_cxx = mediane(t_debut, 1);
    const std::size_t c = contre_c.commandes.size() - 1;
    std::printf("\nwhere a first run of the smallest picture goes (medians, ms; strace -c and LD_DEBUG=statistics "
                "show the calls and the loader's share):\n");
    std::printf("  %-44s %8.3f\n", "a process and its C library (empty C program)", vide_c);
    std::printf("  %-44s %8.3f\n", "the C++ runtime as linked (empty C++, less)", vide_cxx - vide_c);
    for (std::size_t p = 0; p < c; ++p) {
        const std::string& nom = contre_c.commandes[p].nom;
        const double sans_image = mediane(t_debut, 2 + p), entier = mediane(t_contre_c, p);
        std::printf("  %-44s %8.3f\n", (nom + "'s own start (no picture, less)").c_str(), sans_image - vide_cxx);
        std::printf("  %-44s %8.3f\n", (nom + "'s job (whole run, less)").c_str(), entier - sans_image);
        std::printf("  %-44s %8.3f\n", (nom + "'s whole run").c_str(), entier);
    }
    std::printf("  %-44s %8.3f  (its job: %.3f)\n\n", "the plain C program's whole run", mediane(t_contre_c, c),
                mediane(t_contre_c, c) - vide_c);
}

// Prints the rows of one size and case, and says whether the programs met
// `rapport_max` and the memory margin.
static bool afficher(const Taille& taille, const Serie& serie, const Temps& t, double taille_mio, double rapport_max)
{
    bool atteint = true;
    const std::size_t copie_en = serie.commandes.size() - 1;
    const double copie = quantile(t.secondes[copie_en], 0.5);
    for (std::size_t p = 0; p <= copie_en; ++p) {
        const double mediane = quantile(t.secondes[p], 0.5), rapport = mediane / copie;
        const double q1 = quantile(t.secondes[p], 0.25), q3 = quantile(t.secondes[p], 0.75);
        const double pic = static_cast<double>(t.memoire_kio[p]) / 1024;
        std::string verdict;
        if (p < copie_en) {
            const bool ici = rapport <= rapport_max && pic <= taille_mio + marge_mio;
            atteint = atteint && ici;
            char cible[80];
            std::snprintf(cible, sizeof cible, "%s (targets: ratio <= %.2f, over file <= %.0f)",
                          ici ? "  met" : "  MISSED", rapport_max, marge_mio);
            verdict = cible;
        }
        std::printf("%-8s %-7s %-25s %10.2f %9.2f %9.2f %7.2f %9.1f %9.1f%s\n", taille.nom, serie.nom,
                    serie.commandes[p].nom.c_str(), mediane * 1000, q1 * 1000, q3 * 1000, rapport, pic,
                    pic - taille_mio, verdict.c_str());
    }
    return atteint;
}

int main(int argc, char** argv)
{
    if (argc < 7 || argc % 2 != 1) {
        std::fprintf(stderr,
                     "usage: %s DESSINER_BALLON PROGRAMME_C VIDE_C VIDE_CXX PROGRAM OUTPUT [PROGRAM OUTPUT]...\n",
                     argv[0]);
        return 2;
    }
    const Taille tailles[] = {
        {"1 MiB", 512, 683, 1.2, 1.5, 1.15},
        {"64 MiB", 4096, 5461, 1.5, 2.0, 1.0},
        {"512 MiB", 8192, 21845, 2.5, 2.0, 1.0},
    };
    DossierTemporaire temporaire;
    try {
        temporaire.chemin = nouveau_dossier("ballon-bench-");
    } catch (const std::runtime_error& erreur) {
        std::fprintf(stderr, "%s\n", erreur.what());
        return 1;
    }
    const fs::path& dossier = temporaire.chemin;
    std::vector<Commande> programmes;
    for (int i = 5; i + 1 < argc; i += 2) {
        const fs::path programme = fs::absolute(argv[i]);
        programmes.push_back({{programme.string()}, programme.filename().string(), argv[i + 1]});
    }
    // A first run against a copy into a new file; a replacing run, which must
    // not lose the earlier file, against the least such a save costs: a copy
    // over the earlier one, synced.
    Serie series[] = {{"first", programmes, false}, {"replace", programmes, true}};
    series[0].commandes.push_back(
        {{"dd", "if=ballon.BMP", "of=copie.BMP", "bs=1M", "status=none"}, "dd bs=1M", "copie.BMP"});
    series[1].commandes.push_back({{"dd", "if=ballon.BMP", "of=copie.BMP", "bs=1M", "conv=fdatasync", "status=none"},
                                   "dd bs=1M conv=fdatasync",
                                   "copie.BMP"});
    // A first run against the plain C program doing the same job, on two
    // bytes of each group (any two cost the same).
    Serie contre_c{"vs C", programmes, false};
    contre_c.commandes.push_back(
        {{fs::absolute(argv[2]).string(), "copie_c.BMP", "0", "1"}, "plain C program", "copie_c.BMP"});
    // Start-up alone, in a folder without a picture: the programs fail at the
    // open, as they must.
    Serie debut{"start",
                {{{fs::absolute(argv[3]).string()}, "empty C program", ""},
                 {{fs::absolute(argv[4]).string()}, "empty C++ program", ""}},
                true};
    for (const Commande& c : programmes)
        debut.commandes.push_back({c.mots, c.nom + " without a picture", "", 1});
    const fs::path sans_image = dossier / "sans_image";
    fs::create_directory(sans_image);
    bool tout_atteint = true;

    // The quartiles show how much the machine moved during the passes;
    // the verdict uses the medians alone.
    std::printf("%-8s %-7s %-25s %10s %9s %9s %7s %9s %9s\n", "size", "case", "run", "median ms", "q1 ms", "q3 ms",
                "ratio", "peak MiB", "over file");
    for (const Taille& t : tailles) {
        const fs::path image = dossier / "ballon.BMP";
        if (mesurer(
                {fs::absolute(argv[1]).string(), "ballon.BMP", std::to_string(t.largeur), std::to_string(t.hauteur)},
                dossier)
                .statut != 0) {
            std::fprintf(stderr, "%s could not draw the %s picture\n", argv[1], t.nom);
            return 1;
        }
        const double taille_mio = static_cast<double>(fs::file_size(image)) / (1 << 20);
        for (const Serie& serie : series) {
            const std::optional<Temps> temps = mesurer_serie(serie, dossier);
            if (!temps)
                return 1;
            const double rapport_max = serie.remplace ? t.remplacement_max : t.premiere_max;
            tout_atteint = afficher(t, serie, *temps, taille_mio, rapport_max) && tout_atteint;
        }
        const std::optional<Temps> temps_c = mesurer_serie(contre_c, dossier);
        if (!temps_c)
            return 1;
        tout_atteint = afficher(t, contre_c, *temps_c, taille_mio, t.c_max) && tout_atteint;
        if (&t == &tailles[0]) {
            const std::optional<Temps> temps_debut = mesurer_serie(debut, sans_image);
            if (!temps_debut)
                return 1;
            afficher_ou_va_le_temps(*temps_debut, contre_c, *temps_c);
        }
    }
    std::printf(tout_atteint ? "All targets met.\n" : "Some targets MISSED.\n");
    return tout_atteint ? 0 : 1;
}
