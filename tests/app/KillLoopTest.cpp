// A scripted game killed with SIGKILL at random moments, again and again on one profile: the
// file always parses, the balance is always one the game really had, and a change older than
// a second is always on the disk. MINDI_KILL_ITERATIONS sets the count (bench/kill_loop runs
// 100); MINDI_KILL_SEED replays a run.
#include "app/ProgramRun.h"

#include <algorithm>
#include <cstdio>

#include <random>

using namespace mindi;
using namespace mindi::test;
namespace fs = std::filesystem;

namespace {

int envInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// "coins 5000 -> 4900" from the game's diagnostics: when the change was made in memory.
struct CoinChange {
    double at;
    int from;
    int to;
};

std::vector<CoinChange> coinChanges(const std::vector<ProgramLine>& lines)
{
    std::vector<CoinChange> out;
    for (const auto& l : lines) {
        int from = 0, to = 0;
        if (std::sscanf(l.text.c_str(), "[log] coins %d -> %d", &from, &to) == 2)
            out.push_back({l.at, from, to});
    }
    return out;
}

} // namespace

TEST(KillLoop, AKilledGameLosesAtMostTheLastSecond)
{
    const int iterations = envInt("MINDI_KILL_ITERATIONS", 6);
    const unsigned seed = static_cast<unsigned>(envInt("MINDI_KILL_SEED", 8));
    std::printf("kill loop: %d iterations, seed %u\n", iterations, seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> killAt(0.2, 4.0);

    const fs::path home = fs::temp_directory_path() / ("mindi-kill-" + std::to_string(std::random_device{}()));
    const fs::path profile = home / "mindi" / "default";
    const fs::path prefs = profile / "preferences.json";
    writeFile(prefs, R"({"format": 1, "values": {"1": {"type": "int", "value": 1},
        "coins": {"type": "int", "value": 1000000}}})");
    // A table in real time: the stake is taken about two seconds in, then the game goes on.
    writeFile(home / "game.txt", "wait 30\nquit\n");

    int balance = 1000000;
    int savedChanges = 0;
    for (int i = 0; i < iterations; ++i) {
        SCOPED_TRACE("iteration " + std::to_string(i) + " of seed " + std::to_string(seed));
        const double when = killAt(random);
        ProgramRun run({home, {"--offscreen", "--log", "--table", "offline", "--seed", "22", "--script",
                               (home / "game.txt").string()}});
        run.readUntil(when);
        const double killedAt = run.elapsed();
        run.kill();

        PreferenceStore s(prefs);
        auto loaded = s.load();
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        ASSERT_TRUE(s.hasKey("coins"));
        const int onDisk = s.getInt("coins");
        // Only what the game had: the balance before this run or after its stake.
        std::vector<int> valid = {balance};
        bool mustBeSaved = false;
        for (const CoinChange& c : coinChanges(run.lines())) {
            if (c.at > killedAt)
                continue;
            EXPECT_EQ(c.from, valid.back());
            valid.push_back(c.to);
            // Older than a second before the kill: it must be on the disk.
            mustBeSaved = killedAt - c.at > 1.0;
        }
        EXPECT_NE(std::find(valid.begin(), valid.end(), onDisk), valid.end()) << onDisk;
        if (mustBeSaved) {
            EXPECT_EQ(onDisk, valid.back()) << "a change from more than a second before the kill was lost";
        }
        if (onDisk != balance)
            ++savedChanges;
        balance = onDisk;
        for (auto& e : fs::directory_iterator(profile))
            EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos);
    }
    std::printf("kill loop: %d of %d runs had their stake on the disk; balance %d\n", savedChanges, iterations, balance);
    std::error_code ec;
    fs::remove_all(home, ec);
}
