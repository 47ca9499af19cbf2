// The table's state machine value and the play phases. The state is one value per device,
// kept outside the table scene so that the relay client reads and writes the same value the
// table does, and so that it survives the table's scene.
//
// The enumeration lives in its own namespace because the name GameState is already taken at
// the top level by the record of the game's process-wide flags (config/Game.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace mindi {

namespace table {

enum class GameState : std::int32_t {
    NotYet = 0,
    TableReady = 1,
    TeamsPicked = 2, // never entered; a state below it means the table was not yet ready
    DealerDecided = 3,
    TrumpPicked = 4, // never entered
    Dealing = 5,
    GameOn = 6,
    Results = 7,
};

std::string_view gameStateName(GameState s);

} // namespace table

// The device's table state.
struct SharedTableState {
    table::GameState mGameState = table::GameState::NotYet;

    static SharedTableState& current();
};

} // namespace mindi
