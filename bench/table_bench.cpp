// Table throughput: whole games at the full table, headless on the manual clock skipping
// idle time, and the rules alone (the trick rule and the computer player on card values).
#include "table/ComputerPlayer.h"
#include "table/GamePlayManager.h"
#include "table/RulesGame.h"
#include "table/TableSimulation.h"

#include <benchmark/benchmark.h>

#include <random>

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

// The rules alone: deal, computer choices and the trick rule; items are tricks.
void runRules(benchmark::State& state, int mode)
{
    std::mt19937 rng(1);
    long long tricks = 0;
    for (auto _ : state) {
        auto result = playRulesGame(rng, mode);
        tricks += result.scores.hands;
        benchmark::DoNotOptimize(result.winningTeam);
    }
    state.SetItemsProcessed(tricks);
}
void BM_RulesTricksCut(benchmark::State& state) { runRules(state, GamePlayManager::CUT_MODE); }
void BM_RulesTricksHide(benchmark::State& state) { runRules(state, GamePlayManager::HIDE_MODE); }
BENCHMARK(BM_RulesTricksCut);
BENCHMARK(BM_RulesTricksHide);

// One computer choice on a following hand.
void BM_ComputerFollowingChoice(benchmark::State& state)
{
    std::vector<CardValue> hand, trick;
    for (const char* n : {"C3", "C11", "D10", "D4", "S2", "S10", "S13", "H5", "H1"})
        hand.push_back(*parseCardName(n));
    for (const char* n : {"S9", "S4", "H2"})
        trick.push_back(*parseCardName(n));
    for (auto _ : state)
        benchmark::DoNotOptimize(computer::pickBestProbableCard(hand, trick, CardSymbols::Heart));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputerFollowingChoice);

} // namespace

BENCHMARK_MAIN();
