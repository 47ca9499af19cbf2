// A headless device that plays complete offline games at the full table: the table scene,
// the GamePlayManager, four computer-played seats and no interface, on a manual clock. The
// local seat is played for on time-out, exactly as when a person lets the turn timer run out.
//
// Two ways to move the clock: skipping idle time (each frame goes straight to the next moment
// something is due; nothing is drawn, so running tweens need no frames in between), or fixed
// frames of `frameStep` seconds. The table's waits are scheduler entries, so both give the
// same games from the same seed.
#pragma once

#include "engine/Result.h"
#include "table/GameRecord.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace mindi {

class AppContext;
class GamePlayManager;
class Node;

// A bare card node without sides or artwork, for runs that draw nothing.
Node& buildHeadlessCardObject(Node& parent);

// The shortest fixed frame a run takes.
inline constexpr double MIN_FRAME_STEP = 0.001;

struct SimOptions {
    int games = 1;
    std::uint32_t seed = 1;
    int gameMode = 101;   // CUT_MODE or HIDE_MODE
    double frameStep = 0; // 0: skip idle time; else at least MIN_FRAME_STEP
    int bets = 100;
    // The seats' turn length; the local seat plays when it runs out.
    float turnSeconds = 20;
    // A game that has not ended after this much table time counts as stuck.
    double maxGameSeconds = 600;
    // Cards with their full artwork, as the game draws them. Off, a card is one bare node with
    // its Card: nothing is drawn here, so sides, dimming and badges live in the Card alone.
    bool cardArt = false;
};

struct SimStats {
    int games = 0;
    int team1Wins = 0;
    int team2Wins = 0;
    int mindiCots = 0;
    int byMindis = 0; // mindi cots included
    int byTricks = 0;
    int afterThirteen = 0;
    double tableSeconds = 0;  // the offline table's time for all the games
    std::uint64_t frames = 0; // full table only

    // Counts one finished game.
    void add(int winningTeam, const TeamScores& scores, GameEnd end);
};

class TableSimulation {
public:
    explicit TableSimulation(SimOptions options);
    ~TableSimulation();
    TableSimulation(const TableSimulation&) = delete;
    TableSimulation& operator=(const TableSimulation&) = delete;

    using GameObserver = std::function<void(int gameIndex, const GameRecord& record)>;

    // Plays until `games` results have been shown. Fails when the table stops (nothing due,
    // or a game outlasts maxGameSeconds).
    Result<SimStats> run(const GameObserver& onGame = {});

    AppContext& context() { return *mCtx; }
    GamePlayManager* table() { return mTable; }

private:
    SimOptions mOptions;
    std::unique_ptr<AppContext> mCtx;
    GamePlayManager* mTable = nullptr;
};

} // namespace mindi
