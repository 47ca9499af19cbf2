// The account service's request path without sockets: Api::handle for a login of an existing
// account with the full payload and for GetLeaderboardAroundPlayer, on a seeded SQLite file.
// Shows where a request's time goes apart from HTTP and thread hand-offs (see bench/backend/
// for the wrk load runs against the real service).
#include "Api.h"
#include "Core.h"
#include "RankIndex.h"
#include "Store.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>

using namespace mindi::backend;

namespace {

// Both the number of accounts seeded and the modulus that wraps the login loop's ids, so the two
// stay in step.
constexpr int64_t PLAYERS = 100000;

// The whole service in one process, built from the bottom up: the store first, then the rank index
// over it, then the core that is handed both, then the Api on top.
struct World {
    std::string dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<RankIndex> ranks;
    std::unique_ptr<TicketSigner> signer;
    Clock clock;
    std::unique_ptr<Core> core;
    std::unique_ptr<Api> api;
    std::string ticket;

    World()
    {
        char tmpl[] = "/tmp/mindi-backend-bench-XXXXXX";
        // mkdtemp writes the chosen name over the X's, which is why the template is a writable
        // array and not a literal.
        dir = mkdtemp(tmpl);
        store = std::move(*openStore(dir + "/b.db", 4));
        Settings settings;
        // The weekly scores are seeded under the version of the current week, taken from the same
        // clock the core is given.
        std::vector<StatKey> stats{{"HighScoreLeaderboard", 0}, {"WeeklyLeaderboard", weekVersion(clock.now())}};
        (void)store->seedPlayers(PLAYERS, "bench-", NewAccountTerms{"CN", 1000}, stats, clock.now());
        TicketSigner::Key key{};
        key.fill(1);
        signer = std::make_unique<TicketSigner>(key);
        ranks = std::make_unique<RankIndex>(*store);
        core = std::make_unique<Core>(*store, *ranks, *signer, clock, settings);
        api = std::make_unique<Api>(*core);
        // Asks for each current board once during setup, so that any work tied to the first access
        // falls outside the timed loops.
        for (const StatKey& k : core->currentStatistics())
            (void)ranks->board(k);
        // This login supplies the ticket that aroundPlayer sends with its requests.
        auto r = core->login("", "bench-4242", false);
        ticket = r->ticket;
    }
    ~World()
    {
        // Taken down in the reverse of the order of construction, users before what they use, and
        // the store is released before its directory is deleted.
        api.reset();
        core.reset();
        ranks.reset();
        store.reset();
        std::filesystem::remove_all(dir);
    }
};

// Built on the first call and then shared, so the 100,000 accounts are seeded once however often
// the library reruns a benchmark function.
World& world()
{
    static World w;
    return w;
}

void loginExisting(benchmark::State& state)
{
    World& w = world();
    int op = Api::operationIndex("/Client/LoginWithCustomID");
    int64_t i = 0;
    for (auto _ : state) {
        // The body is built and dumped inside the loop, so that JSON work is part of the measured
        // time. The ids run from bench-0 to bench-99999 and then start over.
        nlohmann::json body{{"TitleId", "MINDI"},
                            {"CustomId", "bench-" + std::to_string(i++ % PLAYERS)},
                            {"CreateAccount", true},
                            {"InfoRequestParameters",
                             {{"GetUserVirtualCurrency", true},
                              {"GetUserData", true},
                              {"GetPlayerProfile", true},
                              {"GetPlayerStatistics", true},
                              {"GetTitleData", true},
                              {"GetUserAccountInfo", true},
                              {"ProfileConstraints", {{"ShowAvatarUrl", true}, {"ShowDisplayName", true}}}}}};
        ApiResponse r = w.api->handle(op, body.dump(), "");
        if (!r.ok())
            state.SkipWithError("login failed");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(loginExisting);

// Unlike the login, body and ticket are fixed before the loop, so the time is that of handle
// alone, for the same player each time.
void aroundPlayer(benchmark::State& state)
{
    World& w = world();
    int op = Api::operationIndex("/Client/GetLeaderboardAroundPlayer");
    std::string body = R"({"StatisticName":"HighScoreLeaderboard","MaxResultsCount":10,)"
                       R"("ProfileConstraints":{"ShowDisplayName":true,"ShowAvatarUrl":true}})";
    for (auto _ : state) {
        ApiResponse r = w.api->handle(op, body, w.ticket);
        if (!r.ok())
            state.SkipWithError("around-player failed");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(aroundPlayer);

// Measures the in-memory board by itself, with a million entries and neither store nor JSON
// involved.
void rankBoardAround(benchmark::State& state)
{
    RankBoard board;
    std::vector<RankedValue> values;
    // 7919 shares no factor with 1000, so the scores cover 0 to 999 evenly, with 1000 players tied
    // on each: player 1 has 919, player 2 has 838.
    for (int64_t i = 0; i < 1000000; ++i)
        values.push_back({i, (i * 7919) % 1000});
    board.load(values);
    int64_t i = 0;
    for (auto _ : state) {
        bool listed = false;
        // The stride shares no factor with 1,000,000, so every player is asked for once before one
        // repeats, in scattered order: 0, 104729, 209458, and at i = 10 the product 1047290 wraps
        // to 47290.
        auto rows = board.around((i++ * 104729) % 1000000, 10, listed);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(rankBoardAround);

} // namespace

BENCHMARK_MAIN();
