// The filters against memcpy of the same size: both read and write every byte
// once, so memcpy's throughput is the mark to reach.
#include "pipeline.h"
#include "tableau.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

const char outfilename[] = "ballon_bench.BMP";

static void memcpy_meme_taille(benchmark::State& state)
{
    const auto taille = static_cast<std::size_t>(state.range(0));
    std::vector<unsigned char> source(taille, 1), destination(taille, 2);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), taille);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

template <void (*filtre)()>
static void filtre_sur_zone(benchmark::State& state)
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
BENCHMARK(filtre_sur_zone<filtrer_bleu>)->Name("filtrer_bleu")->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK(filtre_sur_zone<filtrer_jaune>)->Name("filtrer_jaune")->Arg(1 << 20)->Arg(64 << 20);

BENCHMARK_MAIN();
