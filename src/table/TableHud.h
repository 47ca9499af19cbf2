// What the table needs from the interface drawn over it, and the interface's requests to the
// table. The table sits below the interface, so it owns this contract; the game-scene
// controller implements TableHud and registers itself when it starts.
#pragma once

#include "engine/Event.h"
#include "table/GameResult.h"

#include <string>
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
    Event<bool> pauseChanged;     // the pause screen opened (true) or closed

    // The current device's record.
    static TableHudEvents& current();
};

class TableHud {
public:
    virtual ~TableHud() = default;

    // The result of a game, once per game, already booked: the interface only shows it. The
    // players are the table's, in list order (their seat pictures come back into view); the
    // interface keeps no pointer to them or to any node of the table.
    virtual void showResults(const GameResult& result, const std::vector<Player*>& players) = 0;
    // The picture of the rival team's name band on the result card.
    virtual void setRedBarSprite(const std::string& picture) = 0;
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
    // Seconds left on the result card's countdown to the next game (0 without one), and
    // setting it (a client back from an absence lowers it by the time away).
    virtual float resultCountdown() const { return 0; }
    virtual void setResultCountdown(float /*seconds*/) {}

    // The device's registered interface, or null (headless tables: the simulator, tests).
    static TableHud* current();
    static void setCurrent(TableHud* hud);
};

} // namespace mindi
