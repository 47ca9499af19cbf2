// The rules core's throughput: whole games of four computer players on the core alone (the
// simulator's default loop), and its parts: the shuffle, one computer choice, one action.
#include "rules/Computer.h"
#include "rules/Game.h"
#include "rules/Snapshot.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace mindi;
using namespace mindi::rules;

namespace {

// Whole games, each from where the last left the generator; items are games.
template <typename Rng = Mt19937>
void runGames(benchmark::State& state, GameMode mode, bool withLog)
{
    SimTable table;
    table.rules.mode = mode;
    Rng rng(1);
    GameLog log;
    for (auto _ : state) {
        GameResult r = playComputerGame(rng, table, withLog ? &log : nullptr);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_CoreGamesCut(benchmark::State& state) { runGames(state, GameMode::Cut, false); }
void BM_CoreGamesHide(benchmark::State& state) { runGames(state, GameMode::Hide, false); }
void BM_CoreGamesCutLogged(benchmark::State& state) { runGames(state, GameMode::Cut, true); }
BENCHMARK(BM_CoreGamesCut);
BENCHMARK(BM_CoreGamesHide);
BENCHMARK(BM_CoreGamesCutLogged);
// The same on the standard library's generator (the same numbers, drawn more slowly).
void BM_CoreGamesCutStdMt(benchmark::State& state) { runGames<std::mt19937>(state, GameMode::Cut, false); }
BENCHMARK(BM_CoreGamesCutStdMt);

void BM_Mt19937Draw(benchmark::State& state)
{
    Mt19937 rng(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(rng());
    state.SetItemsProcessed(state.iterations());
}
void BM_StdMt19937Draw(benchmark::State& state)
{
    std::mt19937 rng(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(rng());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Mt19937Draw);
BENCHMARK(BM_StdMt19937Draw);

void BM_ShuffleDeck(benchmark::State& state)
{
    Mt19937 rng(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(shuffleDeck(rng));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShuffleDeck);

void BM_HiddenCardDraw(benchmark::State& state)
{
    std::mt19937 rng(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(drawHiddenCardIndex(rng, 13));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HiddenCardDraw);

// One computer choice for the first player's lead, and legalActions on it.
void BM_ComputerLead(benchmark::State& state)
{
    std::mt19937 rng(3);
    Table t = Table::deal(dealtCards(shuffleDeck(rng)), {});
    for (auto _ : state)
        benchmark::DoNotOptimize(computerPlay(t, t.turn()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputerLead);

void BM_LegalActions(benchmark::State& state)
{
    std::mt19937 rng(3);
    Table t = Table::deal(dealtCards(shuffleDeck(rng)), {});
    for (auto _ : state)
        benchmark::DoNotOptimize(t.legalActions(t.turn()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LegalActions);

// A snapshot taken and rebuilt (the catching-up path; strings allocate here by design).
void BM_SnapshotRoundTrip(benchmark::State& state)
{
    std::mt19937 rng(3);
    Table t = Table::deal(dealtCards(shuffleDeck(rng)), {});
    for (auto _ : state) {
        auto r = rebuildTable(makeSnapshot(t, GameState::GameOn), tableFacts(t));
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnapshotRoundTrip);

} // namespace

BENCHMARK_MAIN();
