// mindi-sim: its command line, and the same games from one seed on the rules core alone and
// at the full table.
#include "SimOptions.h"
#include "SimRun.h"
#include "table/TableSimulation.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace mindi;
using namespace mindi::sim;

namespace {

// Puts a program name in front, as in argv, so the tests list the arguments alone. The list is
// taken by value, so the insertion leaves the caller's copy as it was.
Result<Options> parse(std::vector<std::string_view> args)
{
    args.insert(args.begin(), "mindi-sim");
    return parseOptions(args);
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer slows the run down, so it gets fewer seeds: 200 seeds, 2 modes and 2 games make
// 800 games for each driver, against 6000 in the other branch.
constexpr int SEEDS = 200;
#else
constexpr int SEEDS = 1500;
#endif
// More than one, so the second game also shows that both drivers left the generator in the same
// state after the first.
constexpr int GAMES_PER_SEED = 2;

} // namespace

TEST(SimOptions, ReadsEveryOption)
{
    // The seed is 2^32 - 1, the largest that fits 32 bits; one more is in the refused list below.
    auto o = parse({"--games", "7", "--seed", "4294967295", "--mode", "hide", "--json", "--log", "out.jsonl", "--scene",
                    "--frame-step", "0.016"});
    ASSERT_TRUE(o.ok()) << o.error();
    EXPECT_EQ(o->games, 7);
    EXPECT_EQ(o->seed, 4294967295u);
    EXPECT_EQ(o->mode, HIDE);
    EXPECT_TRUE(o->json);
    EXPECT_TRUE(o->scene);
    EXPECT_DOUBLE_EQ(o->frameStep, 0.016);
    EXPECT_EQ(o->logFile, "out.jsonl");

    auto d = parse({});
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d->games, 100);
    EXPECT_FALSE(d->scene);
    // The default of 0 cannot be typed: "--frame-step 0" is refused even with --scene.
    EXPECT_EQ(d->frameStep, 0);
    EXPECT_TRUE(parse({"--help"})->help);
}

TEST(SimOptions, RefusesBadArguments)
{
    // Near misses stand beside the gross errors: 0.0009 is just under the 0.001 floor and 11 is
    // over the ceiling of 10. A nan compares false with both bounds, so a plain less-than or
    // greater-than check would let it through.
    const std::vector<std::vector<std::string_view>> bad = {
        {"--games"},
        {"--games", "0"},
        {"--games", "-3"},
        {"--games", "12x"},
        {"--games", "999999999999999999999"},
        {"--seed", "4294967296"},
        {"--seed", "-1"},
        {"--seed", " 5"},
        {"--mode", "Cut"},
        {"--mode"},
        {"--frame-step", "0.016"}, // without --scene
        {"--scene", "--frame-step", "1e-300"},
        {"--scene", "--frame-step", "0.0009"},
        {"--scene", "--frame-step", "0"},
        {"--scene", "--frame-step", "-1"},
        {"--scene", "--frame-step", "nan"},
        {"--scene", "--frame-step", "inf"},
        {"--scene", "--frame-step", "1e400"},
        {"--scene", "--frame-step", "11"},
        {"--scene", "--frame-step", ""},
        {"--log"},
        {"--log", ""},
        {"--fast"},
        {""},
    };
    for (const auto& args : bad) {
        auto o = parse(args);
        std::string text;
        for (auto a : args)
            text += std::string(a) + " ";
        EXPECT_FALSE(o.ok()) << text;
        // The EXPECT above does not end the test, so error() is read only when there is one.
        if (!o.ok()) {
            EXPECT_FALSE(o.error().empty()) << text;
        }
    }
    // Both limits are themselves allowed.
    EXPECT_TRUE(parse({"--scene", "--frame-step", "0.001"}).ok());
    EXPECT_TRUE(parse({"--scene", "--frame-step", "10"}).ok());
}

// Per seed, a run of games on one generator: dealing order, picks, plays, tricks and results
// agree game by game; only the table time differs.
TEST(SimRuns, TheCoreAndTheFullTablePlayTheSameGames)
{
    for (int mode : {CUT, HIDE})
        for (std::uint32_t seed = 1; seed <= SEEDS; ++seed) {
            Options o;
            o.games = GAMES_PER_SEED;
            // Spreads the seeds out: 1 becomes 7919 and 1500 becomes 11878500, which still fits 32
            // bits, so no two values of the loop share a generator seed.
            o.seed = seed * 7919u;
            o.mode = mode;
            std::vector<nlohmann::json> core, scene;
            auto a = runCore(o, [&](const nlohmann::json& g) { core.push_back(g); });
            o.scene = true;
            auto b = runScene(o, [&](const nlohmann::json& g) { scene.push_back(g); });
            // These two have to be ASSERTs: a and b are dereferenced below, and scene is indexed
            // up to the size of core.
            ASSERT_TRUE(a.ok() && b.ok()) << "seed " << o.seed;
            ASSERT_EQ(core.size(), scene.size()) << "seed " << o.seed;
            for (std::size_t i = 0; i < core.size(); ++i) {
                EXPECT_NEAR(core[i]["gameTime"].get<double>(), scene[i]["gameTime"].get<double>(), 1e-6)
                    << "seed " << o.seed << " game " << i + 1;
                // The time was compared with a tolerance above. It is removed from both because
                // JSON equality is exact and would fail on a difference in the last bit.
                core[i].erase("gameTime");
                scene[i].erase("gameTime");
                ASSERT_EQ(core[i], scene[i])
                    << "seed " << o.seed << (mode == HIDE ? " hide" : " cut") << " game " << i + 1
                    << "\ncore:  " << core[i].dump() << "\nscene: " << scene[i].dump();
            }
            EXPECT_EQ(a->team1Wins, b->team1Wins);
            EXPECT_EQ(a->mindiCots, b->mindiCots);
            EXPECT_EQ(a->byMindis, b->byMindis);
            EXPECT_EQ(a->byTricks, b->byTricks);
            EXPECT_EQ(a->afterThirteen, b->afterThirteen);
            EXPECT_NEAR(a->tableSeconds, b->tableSeconds, 1e-3) << "seed " << o.seed;
        }
}

// The full table's driver refuses frames it could never get through, instead of hanging.
TEST(SimRuns, TheFullTableRefusesAFrameStepBelowAMillisecond)
{
    for (double step :
         {1e-300, 0.0005, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // This is the table driver's own option struct, not the sim::Options that parse() fills,
        // so the driver has to refuse these steps without the command line's help.
        mindi::SimOptions o;
        o.frameStep = step;
        TableSimulation sim(o);
        auto r = sim.run();
        EXPECT_FALSE(r.ok()) << step;
    }
    mindi::SimOptions o;
    o.frameStep = 0.05;
    TableSimulation sim(o);
    EXPECT_TRUE(sim.run().ok());
}
