/*
 * Checks the wheel's plain helper functions (weighted draw, stop angles, countdown text, easing),
 * then plays the daily-reward window itself from the main menu. The fixture sets up a player, the
 * stored time of the last free spin and a fixed draw, and opens the window with a tap. The tests
 * press the spin buttons, move time on with run, and read back the saved balance, the card's texts
 * and buttons, and the wheel's state. Later checks build on the time used up by earlier taps and
 * runs, so changing one duration shifts the ones after it.
 */
#include "IntroFixture.h"

#include "account/PlayerProfile.h"
#include "engine/DeviceTime.h"
#include "framework/ExtensionUtils.h"
#include "framework/KeyframePlayer.h"
#include "framework/UIButton.h"
#include "ui/intro/FortuneWheel.h"

#include <cmath>

using namespace mindi;
using namespace mindi::test;

namespace {

const std::string WINDOW = "Canvas/DailyRewardWindow";
const std::string CARD = "Canvas/DailyRewardWindow/Card/";

struct DailyRewardTest : IntroFixture {
    // Goes through the controller on each call instead of keeping a reference, so a test that
    // launches more than once gets the wheel of the current controller.
    FortuneWheelManager& wheel() { return *controller().freeRewardManager; }

    // A known player on the main menu with the window open; the draw lands on `r`.
    // lastFreeSpinAgo: seconds since the last free spin, negative for none taken.
    void openWheel(int coins, int r = 1, double lastFreeSpinAgo = -1)
    {
        knownPlayer("Marta", coins);
        launch();
        // A negative value leaves the key unwritten, which is how a player without a free spin
        // looks. Otherwise the moment is stored as a decimal tick count: 3600 gives the present
        // ticks minus 3600 * TICKS_PER_SECOND.
        if (lastFreeSpinAgo >= 0)
            ctx.prefs().setString(
                FortuneWheelManager::LAST_FREE_TURN_TIME_NAME,
                std::to_string(DeviceTime::of(ctx).nowTicks() -
                               static_cast<std::int64_t>(lastFreeSpinAgo * DeviceTime::TICKS_PER_SECOND)));
        // Replaces the random draw and ignores its argument. r is captured by value because the
        // function is called long after openWheel has returned.
        wheel().drawNumber = [r](int) { return r; };
        tap("Canvas/MainMenuScreen/DailyRewardButton", 1.0);
        // A failed ASSERT returns from this helper only; the calling test still goes on to its
        // next line.
        ASSERT_TRUE(active(WINDOW));
    }
    // The click lands 0.2 s after the release.
    void spinWith(const std::string& button) { tap(CARD + button, 0.2); }
};

} // namespace

TEST(FortuneWheelDraw, WeightsDecideTheSector)
{
    const std::vector<int> weights{10, 20, 70};
    struct Case {
        int r, sector;
    } cases[] = {{1, 0}, {10, 0}, {11, 1}, {30, 1}, {31, 2}, {99, 2}, {100, 2}, {101, 0}, {0, 0}};
    // The weights add up to 10, 30 and 100, and a draw belongs to the first sum it does not
    // exceed: 10 is still sector 0, 11 is sector 1, 31 is sector 2. Draws outside 1 to 100, here 0
    // and 101, fall back to sector 0.
    for (const Case& c : cases)
        EXPECT_EQ(wheel::sectorForDraw(weights, c.r), c.sector) << "r = " << c.r;
}

TEST(FortuneWheelDraw, EightSectorsStopEveryFortyFiveDegrees)
{
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(wheel::stopAngle(8, i), 45 * i);
    // 360 / 7 is cut to 51 before multiplying, so the seventh stop is 357 and not 360.
    EXPECT_EQ(wheel::stopAngle(7, 7), 51 * 7) << "whole degrees";
}

TEST(FortuneWheelDraw, CountdownAndEase)
{
    EXPECT_EQ(wheel::countdownText(9), "00:00:09");
    EXPECT_EQ(wheel::countdownText(3600 + 2 * 60 + 3), "01:02:03");
    EXPECT_EQ(wheel::countdownText(24 * 3600), "24:00:00") << "a day's wait is not shown as nothing";
    EXPECT_EQ(wheel::countdownText(-5), "00:00:00");
    EXPECT_DOUBLE_EQ(wheel::spinEase(0), 0);
    EXPECT_DOUBLE_EQ(wheel::spinEase(0.5), 0.5);
    EXPECT_DOUBLE_EQ(wheel::spinEase(1), 1);
}

TEST_F(DailyRewardTest, ANewPlayersFirstSpinIsFreeAndTheNextOneADayLater)
{
    openWheel(1000);
    EXPECT_EQ(text(CARD + "CoinsPanel/Coins"), "1000");
    EXPECT_TRUE(active(CARD + "FreeTurnButton"));
    EXPECT_FALSE(active(CARD + "PaidTurnButton"));
    EXPECT_FALSE(ctx.prefs().hasKey(FortuneWheelManager::LAST_FREE_TURN_TIME_NAME));

    const std::int64_t spunAt = DeviceTime::of(ctx).nowTicks();
    spinWith("FreeTurnButton");
    ASSERT_TRUE(wheel().isSpinning());
    const std::string stored = ctx.prefs().getString(FortuneWheelManager::LAST_FREE_TURN_TIME_NAME);
    // The expected time is read before the tap, and the click comes about 0.2 s later, hence the
    // tolerance of half a second.
    EXPECT_NEAR(static_cast<double>(std::stoll(stored)), static_cast<double>(spunAt),
                0.5 * DeviceTime::TICKS_PER_SECOND);
    EXPECT_FALSE(active(CARD + "FreeTurnButton"));
    EXPECT_TRUE(active(CARD + "PaidTurnButton"));
    run(1.0);
    // A little over a second of the 24 hours has gone, so the text starts with 23:59; the seconds
    // are left out of the comparison.
    EXPECT_EQ(text(CARD + "NextTurnTimer/Time").substr(0, 5), "23:59");
    EXPECT_FALSE(active("Canvas/MainMenuScreen/DailyRewardButton/ReadyBadge"));
}

TEST_F(DailyRewardTest, TheSpinTurnsFourSecondsPaysAndRestsTwo)
{
    // Sector 3 of the wheel: its weight range starts after the first two sectors'.
    openWheel(1000, 26 + 4 + 1);
    const FortuneWheelSector& third = wheel().Sectors[2];
    spinWith("FreeTurnButton");
    // Five whole turns (1800 degrees) come before the stop at 3 * 45 = 135, which is why the
    // rotation modulo 360 is compared with 135 further down.
    EXPECT_FLOAT_EQ(wheel().finalAngle(), 3 * 45 + 1800);
    EXPECT_EQ(wheel().finalSector(), &third);
    Node& circle = at(CARD + "Circle");
    run(2.0);
    EXPECT_GT(circle.rotation(), 200.0f) << "half way the smooth ease has gone half the way";
    EXPECT_LT(circle.rotation(), 1800.0f);
    EXPECT_EQ(PlayerPreference::coins(), 1000) << "nothing is paid while the wheel turns";
    // Together with the run above this makes 4.1 s, just past the four-second turn.
    run(2.1);
    EXPECT_FALSE(wheel().isSpinning());
    EXPECT_FLOAT_EQ(std::fmod(circle.rotation(), 360.0f), 135.0f);
    EXPECT_EQ(PlayerPreference::coins(), 1000 + third.RewardValue);
    EXPECT_EQ(text(CARD + "DeltaCoins"), "+" + std::to_string(third.RewardValue));
    EXPECT_TRUE(at(CARD + "SpinComplete").get<KeyframePlayer>()->isPlaying());
    // The saved balance rises at once while the label counts up to it, so the label is read only
    // after this wait.
    run(0.6);
    EXPECT_EQ(text(CARD + "CoinsPanel/Coins"), std::to_string(1000 + third.RewardValue)) << "the count ends exactly";
    EXPECT_FALSE(wheel().isReady());
    // Now 2.2 s have passed since the check that found the wheel stopped, which is longer than the
    // two-second rest.
    run(1.6);
    EXPECT_FALSE(active(CARD + "DeltaCoins"));
    EXPECT_TRUE(wheel().isReady());
}

TEST_F(DailyRewardTest, TheTenSecondWaitCountsDownToReady)
{
    openWheel(1000);
    wheel().TimerMaxHours = 0;
    wheel().TimerMaxSeconds = 10;
    spinWith("FreeTurnButton");
    run(0.05);
    // Remaining time is cut to whole seconds: a fraction of a second after the click, 9 and a bit
    // are left and 9 is shown.
    EXPECT_EQ(text(CARD + "NextTurnTimer/Time"), "00:00:09");
    run(6.0);
    EXPECT_EQ(text(CARD + "NextTurnTimer/Time"), "00:00:03");
    EXPECT_FALSE(wheel().freeTurnAvailable());
    run(3.0);
    // Slightly more than nine seconds after the click less than one whole second remains, and the
    // turn already counts as available.
    EXPECT_TRUE(wheel().freeTurnAvailable());
    EXPECT_TRUE(active(CARD + "FreeTurnButton"));
    EXPECT_FALSE(active(CARD + "PaidTurnButton"));
    EXPECT_TRUE(active("Canvas/MainMenuScreen/DailyRewardButton/ReadyBadge"));
    EXPECT_EQ(text(CARD + "NextTurnTimer/Time"), Game::GetLocTxt(LKeys::READY));
}

TEST_F(DailyRewardTest, TheWaitSurvivesARestart)
{
    openWheel(1000, 1, 3600);
    EXPECT_FALSE(active(CARD + "FreeTurnButton"));
    // 24 hours less the stored one leave 23:00:00, and the second spent opening the window brings
    // that to 22:59.
    EXPECT_EQ(text(CARD + "NextTurnTimer/Time").substr(0, 5), "22:59");
}

TEST_F(DailyRewardTest, APaidSpinNeedsThreeHundredCoins)
{
    for (int balance : {300, 299}) {
        SCOPED_TRACE(balance);
        // A free spin a minute ago keeps the free turn away, so the paid button is the one on
        // show. Both balances run in one test, each with its own launch.
        openWheel(balance, 1, 60);
        ASSERT_TRUE(active(CARD + "PaidTurnButton"));
        UIButton& paid = *at(CARD + "PaidTurnButton").get<UIButton>();
        if (balance == 300) {
            EXPECT_EQ(paid.state(), UIButton::ButtonState::Enabled);
            spinWith("PaidTurnButton");
            EXPECT_TRUE(wheel().isSpinning());
            EXPECT_EQ(PlayerPreference::coins(), 0);
            EXPECT_EQ(text(CARD + "DeltaCoins"), "-300");
            run(4.2);
            // The price took the balance to 0, so after the turn it equals the prize alone; draw 1
            // lands in the first sector.
            EXPECT_EQ(PlayerPreference::coins(), wheel().Sectors[0].RewardValue);
            run(2.0);
            tap(CARD + "CloseButton", 1.0);
        } else {
            EXPECT_EQ(paid.state(), UIButton::ButtonState::Disabled);
            EXPECT_FLOAT_EQ(at(CARD + "PaidTurnButton").alpha(), 0.5f);
            // The button is inert; the click handler itself refuses too.
            wheel().TurnWheelButtonClick();
            run(0.5);
            ASSERT_TRUE(dialogShown());
            EXPECT_EQ(dialogTitle(), ExtensionUtils::toUpper(Game::GetLocTxt(LKeys::ALERT)));
            EXPECT_EQ(dialogBody(), Game::GetLocTxt(LKeys::NOTENOUGHCOINS));
            EXPECT_FALSE(wheel().isSpinning());
            EXPECT_EQ(PlayerPreference::coins(), 299);
        }
    }
}

TEST_F(DailyRewardTest, ClosingTheWindowMidSpinStillPaysThePrize)
{
    openWheel(1000, 99);
    const FortuneWheelSector& last = wheel().Sectors.back();
    spinWith("FreeTurnButton");
    run(1.0);
    // Guards the point of the test: if the turn were already over, closing the window would prove
    // nothing about an interrupted spin.
    ASSERT_TRUE(wheel().isSpinning());
    pressBack();
    run(1.0);
    ASSERT_FALSE(active(WINDOW));
    EXPECT_FALSE(wheel().isSpinning());
    EXPECT_EQ(PlayerPreference::coins(), 1000 + last.RewardValue) << "the free spin is spent, so its prize is paid";

    tap("Canvas/MainMenuScreen/DailyRewardButton", 1.0);
    EXPECT_TRUE(wheel().isReady());
    EXPECT_EQ(text(CARD + "CoinsPanel/Coins"), std::to_string(1000 + last.RewardValue));
    EXPECT_FALSE(active(CARD + "FreeTurnButton"));
    EXPECT_EQ(std::fmod(at(CARD + "Circle").rotation(), 360.0f), 0.0f) << "the last sector stops at 360 degrees";
}
