// The table's interface where nothing is drawn: the multi-device tests and the headless
// players sit tables on it. It remembers what the table handed it (the results, the red bar,
// the pause screen, the chat button) and keeps the result card's countdown.
#pragma once

#include "table/GameResult.h"
#include "table/TableHud.h"

#include <string>
#include <vector>

namespace mindi {

struct HeadlessHud : TableHud {
    int results = 0;
    GameResult last;
    std::string redBar;
    bool shown = false;
    bool paused = false;
    bool chatVisible = true;
    float countdown = 0;

    void showResults(const GameResult& result, const std::vector<Player*>&) override
    {
        ++results;
        last = result;
    }
    void setRedBarSprite(const std::string& picture) override { redBar = picture; }
    bool resultShown() const override { return shown; }
    void setResultShown(bool s) override { shown = s; }
    void prepareTableForNextMatch() override {}
    void hideCurrentScreen() override {}
    void TogglePauseScreen() override { paused = !paused; }
    bool gamePaused() const override { return paused; }
    void HideChatWindow() override {}
    void setChatButtonVisible(bool visible) override { chatVisible = visible; }
    float resultCountdown() const override { return countdown; }
    void setResultCountdown(float seconds) override { countdown = seconds; }
};

} // namespace mindi
