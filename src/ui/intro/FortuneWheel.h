// The daily reward's prize wheel. A free spin comes once per waiting time (a day in this
// title; the time of the last one is kept in the preferences, so the wait survives restarts)
// and a paid spin costs TurnCost coins at any time. A spin draws its sector by weight, turns
// the wheel five full turns and on to the sector's stop angle over 4 s with a smooth ease,
// credits the sector's coins, plays the completion flourish and is ready again 2 s later. The
// window shows the balance counting to its new value and the last change with its sign.
//
// The draw, the stop angles and the countdown text are free functions, so they can be checked
// on their own; the manager is the component on the window's content.
#pragma once

#include "engine/Drawables.h"
#include "engine/Node.h"
#include "engine/Scheduler.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mindi {

class KeyframePlayer;
class UIButton;
class UIController;

struct FortuneWheelSector {
    Label* ValueTextObject = nullptr;
    int RewardValue = 0;
    int Probability = 0;
    std::function<void()> RewardCallback;
};

namespace wheel {

// The sector (0-based) a draw r lands on: the first whose running sum of weights reaches r;
// the first sector when none does.
int sectorForDraw(const std::vector<int>& weights, int r);
// Stop angle in whole degrees of the sector numbered i from 1, of n: (360 div n) x i.
int stopAngle(int sectorCount, int sectorNumber);
// "hh:mm:ss" of a whole number of seconds; hours go past 24 rather than wrap.
std::string countdownText(std::int64_t seconds);
// The smooth ease of the spin: p^3 (p (6p - 15) + 10).
double spinEase(double p);

} // namespace wheel

class FortuneWheelManager : public Component {
public:
    static constexpr const char* LAST_FREE_TURN_TIME_NAME = "LastFreeTurnTimeTicks";
    static constexpr double SPIN_TIME = 4.0;
    static constexpr double REST_TIME = 2.0;
    static constexpr double DELTA_SHOW_TIME = 1.5;
    static constexpr double COUNT_TIME = 0.5;
    static constexpr int FULL_TURNS_DEGREES = 1800;

    UIButton* PaidTurnButton = nullptr;
    UIButton* FreeTurnButton = nullptr;
    Node* Circle = nullptr;
    Label* DeltaCoinsText = nullptr;
    Label* CurrentCoinsText = nullptr;
    Node* NextTurnTimerWrapper = nullptr;
    Label* NextFreeTurnTimerText = nullptr;
    UIController* uiController = nullptr;
    Node* fortuneWheelWindow = nullptr;
    KeyframePlayer* SpinCompleteAnimation = nullptr;
    // The menu's mark that a free spin is waiting.
    Node* readyBadge = nullptr;

    int TurnCost = 300;
    int TimerMaxHours = 24;
    int TimerMaxMinutes = 0;
    int TimerMaxSeconds = 0;
    bool IsPaidTurnEnabled = true;
    bool IsFreeTurnEnabled = true;
    std::vector<FortuneWheelSector> Sectors;

    // Picks r for a draw from 1 to S - 1; tests put in their own.
    std::function<int(int sumOfWeights)> drawNumber;

    void Init();
    void ShowPanel();
    void ClosePanel();
    void TurnWheelButtonClick();
    void TurnWheel(bool isFree);
    void TurnWheelForFree() { TurnWheel(true); }
    void TurnWheelForCoins() { TurnWheel(false); }
    void RewardCoins(int awardCoins);
    void SetNextFreeTime();
    bool freeSpinIsReady();
    void ShowTurnButtons();
    void UpdateFreeTurnTimer();
    void ResetSpin() { _isReady = true; }
    void ResetTimer();

    bool isSpinning() const { return _isStarted; }
    bool isReady() const { return _isReady; }
    bool freeTurnAvailable() const { return _isFreeTurnAvailable; }
    int shownCoins() const { return _currentCoinsAmount; }
    const FortuneWheelSector* finalSector() const { return _finalSector; }
    float finalAngle() const { return _finalAngle; }
    // The device's date now, in ticks.
    std::int64_t nowTicks();

protected:
    void update(double dt) override;
    // A spin still turning when the window closes ends at once: its prize is paid, never lost.
    void onDisable() override;

private:
    void finishSpin();
    void setButton(UIButton* button, bool shown, bool enabled);
    void showDelta(const std::string& text);
    void countCoins();
    void showCoins(int coins);
    std::int64_t waitingTicks() const;

    bool _isStarted = false;
    bool _isReady = false;
    float _finalAngle = 0;
    float _startAngle = 0;
    double _currentLerpRotationTime = 0;
    int _currentCoinsAmount = 1000;
    int _previousCoinsAmount = 1000;
    std::int64_t _nextFreeTurnTime = 0;
    bool _isFreeTurnAvailable = false;
    FortuneWheelSector* _finalSector = nullptr;
    TimerId mDeltaTimer = 0;
    double mCountElapsed = -1; // the balance count's time, negative when none runs
};

} // namespace mindi
