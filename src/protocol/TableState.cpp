/*
 * Names the table states as text and gives access to the one state record held by the AppContext,
 * created as NotYet on first use.
 */
#include "protocol/TableState.h"

#include "engine/AppContext.h"

namespace mindi {

std::string_view table::gameStateName(GameState s)
{
    switch (s) {
    case GameState::NotYet: return "NotYet";
    case GameState::TableReady: return "TableReady";
    case GameState::TeamsPicked: return "TeamsPicked";
    case GameState::DealerDecided: return "DealerDecided";
    case GameState::TrumpPicked: return "TrumpPicked";
    case GameState::Dealing: return "Dealing";
    case GameState::GameOn: return "GameOn";
    case GameState::Results: return "Results";
    }
    // A number cast to GameState from outside the enumeration, such as 8, ends here.
    return "?";
}

SharedTableState& SharedTableState::current() { return AppContext::require().getOrCreate<SharedTableState>(); }

} // namespace mindi
