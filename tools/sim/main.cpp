// mindi-sim: plays N complete offline games with four computer players and prints how they
// went and how fast they ran.
//
//   mindi-sim --games N --seed S [--mode cut|hide] [--json] [--log FILE] [--scene [--frame-step SECONDS]]
//
// By default the games run on the rules core alone. --scene runs the full table instead (the
// table scene, its director and tweens on a manual clock); there the clock skips idle time,
// or with --frame-step moves in fixed frames. The same seed gives the same games every way.
// --log writes one JSON line per game.
#include "SimOptions.h"
#include "SimRun.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>

using namespace mindi;

int main(int argc, char** argv)
{
    auto parsed = sim::parseOptions(argc, argv);
    if (!parsed) {
        std::cerr << "mindi-sim: " << parsed.error() << "\n" << sim::USAGE;
        return 2;
    }
    const sim::Options& o = *parsed;
    if (o.help) {
        std::cout << sim::USAGE;
        return 0;
    }

    std::ofstream log;
    if (!o.logFile.empty()) {
        log.open(o.logFile, std::ios::out | std::ios::trunc);
        if (!log) {
            std::cerr << "mindi-sim: cannot write the log file \"" << o.logFile << "\"\n";
            return 2;
        }
    }

    auto start = std::chrono::steady_clock::now();
    sim::GameSink sink;
    if (log.is_open())
        sink = [&](const nlohmann::json& game) { log << game.dump() << '\n'; };
    auto stats = sim::run(o, sink);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!stats) {
        std::cerr << "mindi-sim: " << stats.error() << " (seed " << o.seed << ")\n";
        return 1;
    }
    if (log.is_open() && !log.flush()) {
        std::cerr << "mindi-sim: writing the log file \"" << o.logFile << "\" failed\n";
        return 1;
    }
    double gamesPerSecond = seconds > 0 ? stats->games / seconds : 0;

    if (o.json) {
        nlohmann::json j = {{"games", stats->games},
                            {"team1Wins", stats->team1Wins},
                            {"team2Wins", stats->team2Wins},
                            {"mindiCots", stats->mindiCots},
                            {"byMindis", stats->byMindis},
                            {"byTricks", stats->byTricks},
                            {"afterThirteen", stats->afterThirteen},
                            {"gamesPerSecond", gamesPerSecond}};
        std::cout << j.dump() << "\n";
        return 0;
    }
    std::printf("games            %d\n", stats->games);
    std::printf("team 1 wins      %d\n", stats->team1Wins);
    std::printf("team 2 wins      %d\n", stats->team2Wins);
    std::printf("mindi cots       %d\n", stats->mindiCots);
    std::printf("by mindis        %d\n", stats->byMindis);
    std::printf("by tricks        %d\n", stats->byTricks);
    std::printf("after thirteen   %d\n", stats->afterThirteen);
    if (o.scene)
        std::printf("table time       %.1f s in %llu frames\n", stats->tableSeconds,
                    static_cast<unsigned long long>(stats->frames));
    else
        std::printf("table time       %.1f s (by the table's waits; the core has no frames)\n", stats->tableSeconds);
    std::printf("games per second %.0f\n", gamesPerSecond);
    return 0;
}
