#include "config/Game.h"

#include "config/LocalizationTable.h"
#include "config/PlayerPreference.h"
#include "engine/AppContext.h"

namespace mindi {

namespace {

constexpr int levelStepCost(long long level) { return static_cast<int>(50 + 25 * level); }

// Points needed to be at level: C(0) = 0, C(L) = C(L - 1) + 50 + 25 * (L - 1).
long long cumulativePoints(long long level) { return 50 * level + 25 * level * (level - 1) / 2; }

int clampToInt(long long v) { return v > INT32_MAX ? INT32_MAX : static_cast<int>(v); }

} // namespace

GameState& Game::state() { return AppContext::require().getOrCreate<GameState>(); }

void Game::SetUIState(UIScreens screen)
{
    GameState& s = state();
    s._prevUIScreen = s._uiScreen;
    s._uiScreen = screen;
    s.onUIStateChangedEvent.raise(screen);
}

bool Game::isConnectedToInternet()
{
    return AppContext::require().platform().internetReachability() != NetworkReachability::NotReachable;
}

bool Game::isPortrait()
{
    // The canvas the device draws on stands in for the main camera.
    AppContext* ctx = AppContext::current();
    const Rect area = ctx ? ctx->platform().safeArea() : Rect{};
    if (area.w <= 0 || area.h <= 0) {
        Log("Set at least one camera tag as main camera in every scene", LogType::Error);
        return false;
    }
    return area.w / area.h < 1.0f;
}

std::string Game::GetLocTxt(LKeys key) { return LocalizationTable::Init().GetText(lkeyName(key)); }

int Game::FindMyLevel(int xp, int& levelMin, int& nextLevelMax)
{
    long long level = 0;
    if (xp > 0) {
        long long remaining = xp;
        do {
            remaining -= levelStepCost(level);
            if (remaining >= 0)
                ++level;
        } while (remaining > 0);
    }
    levelMin = clampToInt(cumulativePoints(level));
    nextLevelMax = clampToInt(cumulativePoints(level + 1));
    return static_cast<int>(level);
}

void Game::GetPlayerLevel(const OnPlayerXPUpdated& callback)
{
    GameState& s = state();
    const int xp = s.playerXPSource ? s.playerXPSource() : PlayerPreference::playerXP();
    int levelMin = 0;
    int nextLevelMax = 0;
    s.curLevel = FindMyLevel(xp, levelMin, nextLevelMax);
    // 0 stands for a level not seen yet, so the first reading never counts as a level-up.
    if (s.prevLevel == 0)
        s.prevLevel = s.curLevel;
    const bool didLevelup = s.prevLevel < s.curLevel;
    if (didLevelup)
        s.prevLevel = s.curLevel;
    s.normalizedXP = static_cast<float>(static_cast<double>(xp - levelMin) /
                                        static_cast<double>(nextLevelMax - levelMin));
    if (callback)
        callback(s.curLevel, s.normalizedXP, didLevelup);
}

void Game::Log(std::string_view message, LogType type, std::string_view color)
{
    // Colours only mattered to an editor console; the text is what is kept.
    (void)color;
    if (!Log::enabled())
        return;
    Log::write(type, message);
}

} // namespace mindi
