// What the table needs from the interface drawn over it, and the interface's requests to the
// table. The table sits below the interface, so it owns this contract; the game-scene
// controller implements TableHud and registers itself when it starts.
#pragma once

#include "engine/Event.h"

#include <vector>

namespace mindi {

class Node;
class Player;

// Requests from the interface to the table (raised by the interface, handled by the table).
struct TableHudEvents {
    Event<> initApp;              // the interface is up: start the table
    Event<> startNewGame;         // countdown over or new-game pressed
    Event<> onRematchRequest;     // private table rematch
    Event<> onContinueToMainMenu; // the player leaves for the menu

    // The current device's record.
    static TableHudEvents& current();
};

class TableHud {
public:
    virtual ~TableHud() = default;

    // The result of a game, once per game: all four players, the winning team id (1 or 2),
    // the eight mindi result cards, the tricks won by the winners and by the losers, and the
    // template for a result entry (may be null: the interface has its own).
    virtual void showResults(const std::vector<Player*>& players, int winningTeam,
                             const std::vector<Node*>& mindiCardObjects, int winningHands, int losingHands,
                             Node* playerTemplate) = 0;
    // A result card was shown for this game (set by showResults, cleared by the table's reset).
    virtual bool resultShown() const = 0;
    virtual void setResultShown(bool shown) = 0;
    virtual void prepareTableForNextMatch() = 0;
    virtual void hideCurrentScreen() = 0;
    virtual void TogglePauseScreen() = 0;
    virtual bool gamePaused() const = 0;
    virtual void HideChatWindow() = 0;
    virtual void setChatButtonVisible(bool visible) = 0;
    // The table is being left: hide every screen of the interface.
    virtual void hideAllScreens() {}

    // The device's registered interface, or null (headless tables: the simulator, tests).
    static TableHud* current();
    static void setCurrent(TableHud* hud);
};

} // namespace mindi
