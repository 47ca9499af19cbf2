// Table throughput: whole games at the full table, headless on the manual clock skipping
// idle time. The rules core alone is measured by rules_bench.
#include "table/GamePlayManager.h"
#include "table/TableSimulation.h"

#include <benchmark/benchmark.h>

using namespace mindi;

namespace {

// Complete games with four computer-played seats; items are games.
void runGames(benchmark::State& state, int mode, bool cardArt)
{
    const int games = static_cast<int>(state.range(0));
    std::uint32_t seed = 1;
    for (auto _ : state) {
        SimOptions o;
        o.games = games;
        o.seed = seed++;
        o.gameMode = mode;
        o.cardArt = cardArt;
        TableSimulation sim(o);
        auto stats = sim.run();
        if (!stats) {
            state.SkipWithError(stats.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(stats->team1Wins);
    }
    state.SetItemsProcessed(state.iterations() * games);
}

void BM_SimGamesCut(benchmark::State& state) { runGames(state, GamePlayManager::CUT_MODE, false); }
void BM_SimGamesHide(benchmark::State& state) { runGames(state, GamePlayManager::HIDE_MODE, false); }
// The same with every card node built from the full card artwork.
void BM_SimGamesCardArt(benchmark::State& state) { runGames(state, GamePlayManager::CUT_MODE, true); }
BENCHMARK(BM_SimGamesCut)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimGamesHide)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimGamesCardArt)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
