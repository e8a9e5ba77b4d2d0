// The filters against memcpy of the same size: both read and write every byte
// once, so memcpy's throughput is the mark to reach.
#include "pipeline.h"
#include "tableau.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern const char nomprogramme[] = "bench_filtres";
extern const char outfilename[] = "ballon_bench.BMP";

static void memcpy_meme_taille(benchmark::State& state)
{
    const auto taille = static_cast<std::size_t>(state.range(0));
    std::vector<unsigned char> source(taille, 1), destination(taille, 2);
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop idiom
        std::memcpy(destination.data(), source.data(), taille);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

template <void (*filtre)()> static void filtre_sur_zone(benchmark::State& state)
{
    const auto taille = static_cast<std::size_t>(state.range(0));
    filecontent = allouer_tableau(taille);
    std::memset(filecontent, 1, taille);
    taillefichier = static_cast<std::int32_t>(taille);
    offset = 54;
    for (auto _ : state) {
        filtre();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    liberer_tableau(filecontent);
    filecontent = nullptr;
}

BENCHMARK(memcpy_meme_taille)->Arg(1 << 20)->Arg(64 << 20);
// Every filter of the table of programs, by its name.
#define FILTRE(nom, premier, second) #nom,
const char* const filtres[] = {
#include "filtres_des_programmes.h"
};
#undef FILTRE
#define FILTRE(nom, premier, second) BENCHMARK(filtre_sur_zone<nom>)->Name(#nom)->Arg(1 << 20)->Arg(64 << 20);
#include "filtres_des_programmes.h"
#undef FILTRE

// Keeps the median time of each benchmark as well as printing it as usual.
class Medianes : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> temps; // seconds per iteration

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                temps[run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

// The median of one benchmark; a benchmark that did not run is an error,
// not a time of zero.
static bool mediane(const Medianes& medianes, const std::string& nom, double& temps)
{
    const auto trouve = medianes.temps.find(nom);
    if (trouve == medianes.temps.end() || !(trouve->second > 0)) {
        std::fprintf(stderr, "no median time for %s: was it filtered out?\n", nom.c_str());
        return false;
    }
    temps = trouve->second;
    return true;
}

// The slowest a filter may be against memcpy of the same size, on a buffer
// too large for the caches.
constexpr double rapport_min = 0.9;

int main(int argc, char** argv)
{
    std::vector<char*> arguments(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=9";
    char entrelacer[] = "--benchmark_enable_random_interleaving=true";
    char agreges[] = "--benchmark_report_aggregates_only=true";
    arguments.insert(arguments.begin() + 1, {repetitions, entrelacer, agreges});
    int nombre = static_cast<int>(arguments.size());
    benchmark::Initialize(&nombre, arguments.data());
    Medianes medianes;
    benchmark::RunSpecifiedBenchmarks(&medianes);
    benchmark::Shutdown();

    std::printf("\n%-14s %8s %12s %12s %10s\n", "filter", "size", "GB/s", "memcpy GB/s", "ratio");
    bool atteint = true;
    for (const char* taille : {"1048576", "67108864"}) {
        const double octets = std::stod(taille);
        double memcpy_s = 0;
        if (!mediane(medianes, "memcpy_meme_taille/" + std::string(taille), memcpy_s))
            return 1;
        for (const char* filtre : filtres) {
            double t = 0;
            if (!mediane(medianes, std::string(filtre) + "/" + taille, t))
                return 1;
            const double rapport = memcpy_s / t;
            const bool cible = octets >= (64 << 20);
            atteint = atteint && (!cible || rapport >= rapport_min);
            char verdict[48] = "";
            if (cible)
                std::snprintf(verdict, sizeof verdict, "  %s (target >= %.1f)",
                              rapport >= rapport_min ? "met" : "MISSED", rapport_min);
            std::printf("%-14s %5.0f MiB %12.2f %12.2f %10.2f%s\n", filtre, octets / (1 << 20), octets / t / 1e9,
                        octets / memcpy_s / 1e9, rapport, verdict);
        }
    }
    std::printf(atteint ? "Filter target met.\n\n" : "Filter target MISSED.\n\n");
    return atteint ? 0 : 1;
}
