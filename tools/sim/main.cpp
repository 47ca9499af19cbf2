// mindi-sim: plays N complete offline games with four computer players at the full table, on
// a manual clock, and prints how they went and how fast they ran.
//
//   mindi-sim --games N --seed S [--mode cut|hide] [--json] [--frame-step SECONDS] [--log FILE]
//
// Without --frame-step the clock skips idle time; with it, the clock moves in fixed frames.
// The same seed gives the same games either way. --log writes one JSON line per game.
#include "cards/CardValue.h"
#include "table/GamePlayManager.h"
#include "table/TableSimulation.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

using namespace mindi;

namespace {

struct Args {
    int games = 100;
    std::uint32_t seed = 1;
    int mode = GamePlayManager::CUT_MODE;
    bool json = false;
    double frameStep = 0;
    std::string logFile;
};

const char* USAGE =
    "usage: mindi-sim --games N --seed S [--mode cut|hide] [--json] [--frame-step SECONDS] [--log FILE]\n";

std::optional<long long> readInt(const std::string& text)
{
    try {
        std::size_t used = 0;
        long long v = std::stoll(text, &used);
        if (used == text.size())
            return v;
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<double> readNumber(const std::string& text)
{
    try {
        std::size_t used = 0;
        double v = std::stod(text, &used);
        if (used == text.size())
            return v;
    } catch (...) {
    }
    return std::nullopt;
}

// Fills `args`; on a bad argument prints why and answers false.
bool parse(int argc, char** argv, Args& args)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* what) -> std::optional<std::string> {
            if (i + 1 >= argc) {
                std::cerr << "mindi-sim: " << a << " needs " << what << "\n";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (a == "--games") {
            auto v = value("a number of games");
            if (!v)
                return false;
            auto n = readInt(*v);
            if (!n || *n < 1 || *n > 100000000) {
                std::cerr << "mindi-sim: --games wants a whole number from 1 up, not \"" << *v << "\"\n";
                return false;
            }
            args.games = static_cast<int>(*n);
        } else if (a == "--seed") {
            auto v = value("a seed");
            if (!v)
                return false;
            auto n = readInt(*v);
            if (!n || *n < 0 || *n > 0xFFFFFFFFLL) {
                std::cerr << "mindi-sim: --seed wants a whole number from 0 to 4294967295, not \"" << *v << "\"\n";
                return false;
            }
            args.seed = static_cast<std::uint32_t>(*n);
        } else if (a == "--mode") {
            auto v = value("cut or hide");
            if (!v)
                return false;
            if (*v == "cut")
                args.mode = GamePlayManager::CUT_MODE;
            else if (*v == "hide")
                args.mode = GamePlayManager::HIDE_MODE;
            else {
                std::cerr << "mindi-sim: --mode is cut or hide, not \"" << *v << "\"\n";
                return false;
            }
        } else if (a == "--json") {
            args.json = true;
        } else if (a == "--frame-step") {
            auto v = value("a frame length in seconds");
            if (!v)
                return false;
            auto n = readNumber(*v);
            if (!n || !(*n > 0) || *n > 10) {
                std::cerr << "mindi-sim: --frame-step wants seconds above 0 and at most 10, not \"" << *v << "\"\n";
                return false;
            }
            args.frameStep = *n;
        } else if (a == "--log") {
            auto v = value("a file name");
            if (!v)
                return false;
            args.logFile = *v;
        } else if (a == "--help" || a == "-h") {
            std::cout << USAGE;
            std::exit(0);
        } else {
            std::cerr << "mindi-sim: unknown argument \"" << a << "\"\n" << USAGE;
            return false;
        }
    }
    return true;
}

nlohmann::json suitJson(CardSymbols s)
{
    if (s == CardSymbols::None)
        return nullptr;
    return std::string(1, suitInitial(s));
}

nlohmann::json recordJson(int index, const Args& args, const GameRecord& r)
{
    nlohmann::json j;
    j["game"] = index + 1;
    j["seed"] = args.seed;
    j["mode"] = r.gameMode == GamePlayManager::HIDE_MODE ? "hide" : "cut";
    j["dealingOrder"] = r.dealingOrder;
    auto picks = nlohmann::json::array();
    for (std::size_t i = 0; i < r.pickCards.size(); ++i)
        picks.push_back({{"playerId", r.pickPlayerIds[i]}, {"card", r.pickCards[i]}});
    j["pickCards"] = picks;
    j["firstPlayer"] = r.firstPlayerId;
    if (r.gameMode == GamePlayManager::HIDE_MODE)
        j["hiddenCard"] = {{"playerId", r.hiderId}, {"card", r.hiddenCard}};
    auto tricks = nlohmann::json::array();
    for (const TrickRecord& t : r.tricks) {
        auto plays = nlohmann::json::array();
        for (const auto& [id, card] : t.plays)
            plays.push_back({{"playerId", id}, {"card", card}});
        tricks.push_back({{"plays", plays}, {"trump", suitJson(t.trumpAfter)}, {"winner", t.winnerId}, {"mindis", t.mindiCount}});
    }
    j["tricks"] = tricks;
    j["team1"] = {{"tricks", r.scores.tricks[0]}, {"mindis", r.scores.mindis[0]}};
    j["team2"] = {{"tricks", r.scores.tricks[1]}, {"mindis", r.scores.mindis[1]}};
    j["winningTeam"] = r.winningTeam;
    j["end"] = gameEndName(r.end);
    j["gameTime"] = r.gameTime();
    return j;
}

} // namespace

int main(int argc, char** argv)
{
    Args args;
    if (!parse(argc, argv, args))
        return 2;

    std::ofstream log;
    if (!args.logFile.empty()) {
        log.open(args.logFile, std::ios::out | std::ios::trunc);
        if (!log) {
            std::cerr << "mindi-sim: cannot write the log file \"" << args.logFile << "\"\n";
            return 2;
        }
    }

    SimOptions options;
    options.games = args.games;
    options.seed = args.seed;
    options.gameMode = args.mode;
    options.frameStep = args.frameStep;

    TableSimulation sim(options);
    auto start = std::chrono::steady_clock::now();
    auto stats = sim.run([&](int index, const GameRecord& r) {
        if (log)
            log << recordJson(index, args, r).dump() << '\n';
    });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!stats) {
        std::cerr << "mindi-sim: " << stats.error() << " (seed " << args.seed << ")\n";
        return 1;
    }
    if (log && !log.flush()) {
        std::cerr << "mindi-sim: writing the log file \"" << args.logFile << "\" failed\n";
        return 1;
    }
    double gamesPerSecond = seconds > 0 ? stats->games / seconds : 0;

    if (args.json) {
        nlohmann::json j = {{"games", stats->games},         {"team1Wins", stats->team1Wins},
                            {"team2Wins", stats->team2Wins}, {"mindiCots", stats->mindiCots},
                            {"byMindis", stats->byMindis},   {"byTricks", stats->byTricks},
                            {"afterThirteen", stats->afterThirteen}, {"gamesPerSecond", gamesPerSecond}};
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
    std::printf("table time       %.1f s in %llu frames\n", stats->tableSeconds,
                static_cast<unsigned long long>(stats->frames));
    std::printf("games per second %.0f\n", gamesPerSecond);
    return 0;
}
