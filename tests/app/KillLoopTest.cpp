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

bool onDiskIs(const fs::path& prefs, int coins)
{
    PreferenceStore s(prefs);
    return s.load().ok() && s.getInt("coins", coins + 1) == coins;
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
    int changed = 0;       // runs whose stake was taken before the kill
    int saved = 0;         // ... and found on the disk
    int oldEnough = 0;     // ... made more than a second before the kill
    double latestLost = 0; // the oldest change (seconds before the kill) that was not on the disk
    for (int i = 0; i < iterations; ++i) {
        SCOPED_TRACE("iteration " + std::to_string(i) + " of seed " + std::to_string(seed));
        const double when = killAt(random);
        ProgramRun run(
            {home,
             {"--offscreen", "--log", "--table", "offline", "--seed", "22", "--script", (home / "game.txt").string()}});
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
        double age = 0;
        for (const CoinChange& c : coinChanges(run.lines())) {
            if (c.at > killedAt)
                continue;
            EXPECT_EQ(c.from, valid.back());
            valid.push_back(c.to);
            age = killedAt - c.at;
            // Older than a second before the kill: it must be on the disk.
            mustBeSaved = age > 1.0;
        }
        if (valid.size() > 1) {
            ++changed;
            oldEnough += mustBeSaved;
            if (onDiskIs(prefs, valid.back()))
                ++saved;
            else
                latestLost = std::max(latestLost, age);
        }
        EXPECT_NE(std::find(valid.begin(), valid.end(), onDisk), valid.end()) << onDisk;
        if (mustBeSaved) {
            EXPECT_EQ(onDisk, valid.back()) << "a change from more than a second before the kill was lost";
        }
        balance = onDisk;
        for (auto& e : fs::directory_iterator(profile))
            EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos);
    }
    std::printf("kill loop: %d runs killed after their stake (%d of them more than a second after it); %d had it on "
                "the disk; the oldest change lost was %.3f s old; final balance %d\n",
                changed, oldEnough, saved, latestLost, balance);
    std::error_code ec;
    fs::remove_all(home, ec);
}
