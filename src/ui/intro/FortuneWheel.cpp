/*
 * Drives the prize wheel frame by frame and keeps its balance and free-spin bookkeeping. Init
 * loads the balance and the stored spin time into the members the rest works from, so it comes
 * before any spin. TurnWheel settles the result before the wheel moves, choosing sector and final
 * angle; update only animates towards that angle, and finishSpin then runs the sector's callback.
 * _isStarted is true while the wheel turns, whereas _isReady stays false through the rest after it
 * too. _currentCoinsAmount is a working copy of the profile's balance, so a spend or reward has to
 * change both.
 */
#include "ui/intro/FortuneWheel.h"

#include "account/PlayerProfile.h"
#include "config/Game.h"
#include "engine/AppContext.h"
#include "engine/DeviceTime.h"
#include "framework/DialogBox.h"
#include "framework/ExtensionUtils.h"
#include "framework/KeyframePlayer.h"
#include "framework/UIButton.h"
#include "framework/UIController.h"
#include "services/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace mindi {

namespace wheel {

// Walks the running sum of the weights. With weights 10, 20 and 70, draws 1 to 10 give index 0, 11
// to 30 give 1 and 31 to 100 give 2. A sector of weight 0 adds nothing to the sum, so no draw from
// 1 to the total lands on it.
int sectorForDraw(const std::vector<int>& weights, int r)
{
    int sum = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        sum += weights[i];
        if (r <= sum)
            return static_cast<int>(i);
    }
    return 0;
}

// The division drops the fraction: 8 sectors are 45 degrees each and the third stops at 135, but 7
// sectors are 51 each and the last stops at 357, not 360.
int stopAngle(int sectorCount, int sectorNumber)
{
    if (sectorCount <= 0)
        return 0;
    return (360 / sectorCount) * sectorNumber;
}

// A negative time reads as 00:00:00, and 90061 seconds read as 25:01:01.
std::string countdownText(std::int64_t seconds)
{
    seconds = std::max<std::int64_t>(seconds, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with zero slope at both ends, so the wheel starts and stops
// without a jerk.
double spinEase(double p) { return p * p * p * (p * (6 * p - 15) + 10); }

} // namespace wheel

namespace {

void playTap()
{
    if (SoundManager* sound = SoundManager::instance())
        sound->PlayOneShot(AudioClips::ButtonTap, 1.0f);
}

int randomDraw(int sum)
{
    // Seeded once and kept between draws. The upper bound below is held at 1 or more because the
    // distribution needs its low end not above its high end, which a sum of 0 or 1 would break.
    static std::mt19937 engine{std::random_device{}()};
    // 1 to S - 1: S itself is never drawn.
    std::uniform_int_distribution<int> pick(1, std::max(1, sum - 1));
    return pick(engine);
}

} // namespace

std::int64_t FortuneWheelManager::nowTicks() { return DeviceTime::of(context()).nowTicks(); }

std::int64_t FortuneWheelManager::waitingTicks() const
{
    // Widened before multiplying, so a long wait cannot overflow an int.
    const std::int64_t seconds = static_cast<std::int64_t>(TimerMaxHours) * 3600 +
                                 static_cast<std::int64_t>(TimerMaxMinutes) * 60 + TimerMaxSeconds;
    return seconds * DeviceTime::TICKS_PER_SECOND;
}

void FortuneWheelManager::Init()
{
    _isReady = true;
    context().tweens().cancelTarget(this);
    mCountElapsed = -1;
    _currentCoinsAmount = _previousCoinsAmount = PlayerProfile::totalCoins();
    showCoins(_currentCoinsAmount);
    for (FortuneWheelSector& sector : Sectors)
        if (sector.ValueTextObject)
            sector.ValueTextObject->setText(std::to_string(sector.RewardValue));
    if (DeltaCoinsText && !_isStarted)
        DeltaCoinsText->node().setActive(false);
    if (IsFreeTurnEnabled) {
        // A player who never spun has a free spin waiting: the first day's reward is there at
        // once rather than a day after the first launch.
        SetNextFreeTime();
        freeSpinIsReady();
    } else if (NextTurnTimerWrapper) {
        NextTurnTimerWrapper->setActive(false);
    }
    Game::Log("DateTime.Now " + std::to_string(nowTicks()) + " _nextFreeTurnTime " + std::to_string(_nextFreeTurnTime) +
              " " + (nowTicks() > _nextFreeTurnTime ? "True" : "False"));
    ShowTurnButtons();
    UpdateFreeTurnTimer();
}

// Sets the next free time to the last spin plus the wait and clears the ready flag, which
// freeSpinIsReady or UpdateFreeTurnTimer raises again. With no stored spin the last one is taken
// as one whole wait ago, so the sum comes out as the present moment and the spin is due at once.
void FortuneWheelManager::SetNextFreeTime()
{
    PreferenceStore& prefs = context().prefs();
    std::int64_t last = nowTicks();
    if (prefs.hasKey(LAST_FREE_TURN_TIME_NAME)) {
        // A stored text that is not a tick count counts as no spin taken.
        const std::string stored = prefs.getString(LAST_FREE_TURN_TIME_NAME);
        char* end = nullptr;
        const long long parsed = std::strtoll(stored.c_str(), &end, 10);
        // An empty text also leaves end at the terminator, hence the separate test for it;
        // "123abc" stops at the "a" and is refused.
        last = (!stored.empty() && end && *end == '\0') ? parsed : nowTicks() - waitingTicks();
    } else {
        last = nowTicks() - waitingTicks();
    }
    _nextFreeTurnTime = last + waitingTicks();
    _isFreeTurnAvailable = false;
}

bool FortuneWheelManager::freeSpinIsReady()
{
    SetNextFreeTime();
    _isFreeTurnAvailable = nowTicks() >= _nextFreeTurnTime;
    return _isFreeTurnAvailable;
}

void FortuneWheelManager::setButton(UIButton* button, bool shown, bool enabled)
{
    if (!button)
        return;
    button->node().setActive(shown);
    if (!shown)
        return;
    button->ChangeButtonState(enabled ? UIButton::ButtonState::Enabled : UIButton::ButtonState::Disabled);
    button->node().setAlpha(enabled ? 1.0f : 0.5f);
}

// Shows one of the two buttons: the free one while a free spin waits, otherwise the paid one,
// greyed out when the balance is below TurnCost. With neither on offer the free button stays
// visible but disabled. update calls this every frame, so changed flags or coins show without
// further calls.
void FortuneWheelManager::ShowTurnButtons()
{
    if (readyBadge)
        readyBadge->setActive(IsFreeTurnEnabled && _isFreeTurnAvailable);
    if (IsFreeTurnEnabled && _isFreeTurnAvailable) {
        setButton(FreeTurnButton, true, !_isStarted);
        setButton(PaidTurnButton, false, false);
    } else if (IsPaidTurnEnabled) {
        setButton(PaidTurnButton, true, !_isStarted && _currentCoinsAmount >= TurnCost);
        setButton(FreeTurnButton, false, false);
    } else {
        setButton(FreeTurnButton, true, false);
        setButton(PaidTurnButton, false, false);
    }
}

void FortuneWheelManager::UpdateFreeTurnTimer()
{
    if (!IsFreeTurnEnabled)
        return;
    // Without a window set, the wheel counts as visible. While the window is hidden, neither the
    // text nor the flag changes here.
    const bool visible = !fortuneWheelWindow || fortuneWheelWindow->activeInHierarchy();
    if (NextTurnTimerWrapper)
        NextTurnTimerWrapper->setActive(!_isFreeTurnAvailable);
    if (!visible || _isFreeTurnAvailable)
        return;
    // Whole seconds only: with 0.9 s left this is 0, so the spin becomes available up to a second
    // before the exact time freeSpinIsReady compares with.
    const std::int64_t remaining = (_nextFreeTurnTime - nowTicks()) / DeviceTime::TICKS_PER_SECOND;
    if (remaining < 1) {
        if (NextFreeTurnTimerText)
            NextFreeTurnTimerText->setText(Game::GetLocTxt(LKeys::READY));
        _isFreeTurnAvailable = true;
        if (NextTurnTimerWrapper)
            NextTurnTimerWrapper->setActive(false);
        return;
    }
    if (NextFreeTurnTimerText)
        NextFreeTurnTimerText->setText(wheel::countdownText(remaining));
}

void FortuneWheelManager::update(double dt)
{
    ShowTurnButtons();
    UpdateFreeTurnTimer();
    if (mCountElapsed >= 0) {
        mCountElapsed += dt;
        if (mCountElapsed < COUNT_TIME) {
            // The factor 2 brings t to 1 just as COUNT_TIME ends. From 1000 to 700 coins, 0.25 s
            // gives t = 0.5 and shows 850.
            const double t = std::min(1.0, 2 * mCountElapsed);
            showCoins(
                static_cast<int>(std::floor(_previousCoinsAmount + (_currentCoinsAmount - _previousCoinsAmount) * t)));
        } else {
            mCountElapsed = -1;
            _previousCoinsAmount = _currentCoinsAmount;
            showCoins(_currentCoinsAmount);
        }
    }
    if (!_isStarted || !Circle)
        return;
    _currentLerpRotationTime += dt;
    // Ends on time or as soon as the angle is reached; a frame that oversteps SPIN_TIME is put
    // right by finishSpin, which sets the exact angle.
    if (_currentLerpRotationTime <= SPIN_TIME && Circle->rotation() != _finalAngle) {
        const double e = wheel::spinEase(_currentLerpRotationTime / SPIN_TIME);
        Circle->setRotation(static_cast<float>(_startAngle + (_finalAngle - _startAngle) * e));
        return;
    }
    // The spin is over.
    finishSpin();
}

void FortuneWheelManager::finishSpin()
{
    _currentLerpRotationTime = SPIN_TIME;
    if (Circle)
        Circle->setRotation(_finalAngle);
    if (SpinCompleteAnimation && SpinCompleteAnimation->node().activeInHierarchy())
        SpinCompleteAnimation->play("SpinComplete");
    // _isReady comes back only after the rest, although _isStarted drops right away; in between
    // TurnWheel still refuses a new spin.
    ExtensionUtils::InvokeDelayed(
        *this, [this] { ResetSpin(); }, REST_TIME);
    _isStarted = false;
    // Brings the angle back within one turn: 1935 becomes 135, the same position on screen.
    _startAngle = std::fmod(_finalAngle, 360.0f);
    // The wheel rests at its stop angle, so the next spin starts where this one ended.
    if (Circle)
        Circle->setRotation(_startAngle);
    _finalAngle = _startAngle;
    // Runs last, when the angles and _isStarted are already those of a finished spin.
    if (_finalSector && _finalSector->RewardCallback)
        _finalSector->RewardCallback();
}

void FortuneWheelManager::onDisable()
{
    // Only the window's closing counts; while the scene is torn down the window itself is
    // still open and the wheel's parts may already be gone.
    if (!_isStarted || !fortuneWheelWindow || fortuneWheelWindow->activeSelf())
        return;
    ContextScope scope(context());
    finishSpin();
    // With the window closed there is no rest to wait for and no count to show, so the state goes
    // straight to its settled values.
    _isReady = true;
    mCountElapsed = -1;
    _previousCoinsAmount = _currentCoinsAmount;
}

// A waiting free spin is used before any coins are spent. A balance equal to TurnCost is enough
// for a paid one.
void FortuneWheelManager::TurnWheelButtonClick()
{
    playTap();
    if (IsFreeTurnEnabled && _isFreeTurnAvailable) {
        TurnWheelForFree();
    } else if (IsPaidTurnEnabled && _currentCoinsAmount >= TurnCost) {
        TurnWheelForCoins();
    } else if (IsPaidTurnEnabled) {
        Game::Log("TurnWheelButtonClick No enough coins ");
        DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::NOTENOUGHCOINS),
                        Game::GetLocTxt(LKeys::OK), [](bool, bool) { Game::Log("ShowRewardAd"); });
    }
}

void FortuneWheelManager::TurnWheel(bool isFree)
{
    Game::Log(std::string("TurnWheel _isReady ") + (_isReady ? "True" : "False"));
    if (!_isReady || Sectors.empty())
        return;
    // A paid spin the balance no longer covers (coins spent elsewhere since) does not start.
    if (!isFree && _currentCoinsAmount < TurnCost)
        return;
    _currentLerpRotationTime = 0;
    std::vector<int> weights;
    int sum = 0;
    for (const FortuneWheelSector& s : Sectors) {
        weights.push_back(s.Probability);
        sum += s.Probability;
    }
    const int r = drawNumber ? drawNumber(sum) : randomDraw(sum);
    const int index = wheel::sectorForDraw(weights, r);
    // The target is absolute, not added to the start angle. With 8 sectors, index 2 gives 135 +
    // 1800 = 1935; a following spin to index 0 runs from 135 to 1845, which is 1710 degrees.
    _finalAngle = static_cast<float>(wheel::stopAngle(static_cast<int>(Sectors.size()), index + 1) +
                                     FULL_TURNS_DEGREES);
    // Points into Sectors, so the vector must not be resized while finishSpin still has to read
    // it.
    _finalSector = &Sectors[static_cast<std::size_t>(index)];
    _isStarted = true;
    _isReady = false;
    _previousCoinsAmount = _currentCoinsAmount;
    if (isFree) {
        // Stored before SetNextFreeTime, which reads it back; the other way round the next time
        // would be worked out from the previous spin. The wait therefore runs from the start of
        // the spin.
        context().prefs().setString(LAST_FREE_TURN_TIME_NAME, std::to_string(nowTicks()));
        SetNextFreeTime();
    } else {
        _currentCoinsAmount -= TurnCost;
        PlayerProfile::SubtractCoins(TurnCost);
        showDelta("-" + std::to_string(TurnCost));
        countCoins();
    }
    ShowTurnButtons();
}

// Leaves _previousCoinsAmount alone, as the count-up starts from it. The count for a paid spin's
// cost takes 0.5 s of the 4 s spin, so by a normal finish that value is the balance after the
// cost.
void FortuneWheelManager::RewardCoins(int awardCoins)
{
    Game::Log("RewardCoins " + std::to_string(awardCoins));
    _currentCoinsAmount += awardCoins;
    showDelta("+" + std::to_string(awardCoins));
    countCoins();
    PlayerProfile::AddCoins(awardCoins);
}

void FortuneWheelManager::showDelta(const std::string& text)
{
    if (!DeltaCoinsText)
        return;
    DeltaCoinsText->setText(text);
    DeltaCoinsText->node().setActive(true);
    // An earlier change's timer would otherwise hide the new text before its own time is up.
    context().scheduler().cancel(mDeltaTimer);
    Label* label = DeltaCoinsText;
    mDeltaTimer = ExtensionUtils::InvokeDelayed(
        *this, [label] { label->node().setActive(false); }, DELTA_SHOW_TIME);
}

// Zero starts the count at the next update. It runs from _previousCoinsAmount to
// _currentCoinsAmount, so the latter has to hold the new balance.
void FortuneWheelManager::countCoins() { mCountElapsed = 0; }

void FortuneWheelManager::showCoins(int coins)
{
    if (CurrentCoinsText)
        CurrentCoinsText->setText(std::to_string(coins));
}

void FortuneWheelManager::ShowPanel()
{
    Game::Log("FortuneWheelManager Show Daily Rewards");
    _isReady = true;
    if (uiController)
        uiController->ShowWindow(UIWindows::DailyRewardWindow);
}

void FortuneWheelManager::ClosePanel()
{
    Game::Log("FortuneWheelManager Hide Daily Rewards");
    if (uiController)
        uiController->HideWindow(UIWindows::DailyRewardWindow);
}

void FortuneWheelManager::ResetTimer()
{
    // With the key gone, the next SetNextFreeTime treats the player as one who never spun.
    context().prefs().deleteKey(LAST_FREE_TURN_TIME_NAME);
    ShowPanel();
}

} // namespace mindi
