// The free-coins button over a stand-in advertising controller: its two animations by
// readiness, the offer and the reward dialogs, 500 coins credited on OK whatever the title
// announces (and nothing on the back key or a view not watched to the end), the launch
// advertisement after an app-open load, and the not-enough-coins dialog pointing at it.
#include "IntroFixture.h"

#include "framework/ExtensionUtils.h"
#include "framework/KeyframePlayer.h"

using namespace mindi;
using namespace mindi::test;

namespace {

// Replaces the advertising service with switches the tests set and counters they read. Credited
// amounts are only recorded in a list, so the tests check that list and not the player's balance.
struct StandInAds : AdvertisingService {
    bool ready = true;
    bool completes = true;
    bool launchDue = false;
    int shown = 0;
    int appOpenShown = 0;
    std::vector<int> credited;
    void StartAdManager() override {}
    bool goodTimeToShowInterstitial() override { return false; }
    void ShowInterstitial(bool) override {}
    bool rewardVideoReady() override { return ready; }
    void ShowRewardVideo(RewardAdCallback handler) override
    {
        // The view is counted even when it is not completed. The handler runs inside this call
        // with 500 coins; with completes off it is not called at all, not even with false.
        ++shown;
        if (completes)
            handler(true, 500);
    }
    void CreditReward(int amount, std::function<void(bool)> done) override
    {
        credited.push_back(amount);
        // Reports success straight away, so code waiting for the credit continues within the same
        // call.
        if (done)
            done(true);
    }
    bool goodTimeToShowAppOpenAd() override { return launchDue; }
    void showAppOpenAd() override { ++appOpenShown; }
};

struct FreeCoinsTest : IntroFixture {
    StandInAds ads;
    // Installed in the constructor so that the service is in place before a test calls launch. The
    // destructor takes the pointer out again while ads still exists, since members are destroyed
    // after its body.
    FreeCoinsTest() { IntroServices::current().ads = &ads; }
    ~FreeCoinsTest() override { IntroServices::current().ads = nullptr; }
    std::string sequence() { return controller().freeChipsAnimation->currentSequence(); }
    void offer()
    {
        tap("Canvas/MainMenuScreen/FreeCoinsButton", 0.8);
        ASSERT_TRUE(dialogShown());
        EXPECT_EQ(dialogBody(), "Watch Video Ad to get 100 coins.");
        answerDialog("YesButton");
    }
};

} // namespace

TEST_F(FreeCoinsTest, TheButtonsAnimationFollowsReadinessOnTheMainMenu)
{
    knownPlayer();
    launch();
    EXPECT_EQ(sequence(), IntroScreenUIController::FREE_CHIPS_SEQUENCE);
    EXPECT_TRUE(controller().freeChipsAnimation->isPlaying()) << "looped";
    // ready is still true here, so the change of sequence comes from the value carried by the
    // event. The tap further down covers the other way: no event is raised, and the button finds
    // out by itself that nothing is ready.
    ads.OnRewardAdLoadedEvent.raise(false);
    EXPECT_EQ(sequence(), IntroScreenUIController::DISABLE_FREE_CHIPS_SEQUENCE);
    ads.OnRewardAdLoadedEvent.raise(true);
    EXPECT_EQ(sequence(), IntroScreenUIController::FREE_CHIPS_SEQUENCE);
    // Without an advertisement a tap only dims the button.
    ads.ready = false;
    tap("Canvas/MainMenuScreen/FreeCoinsButton", 0.8);
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(ads.shown, 0);
    EXPECT_EQ(sequence(), IntroScreenUIController::DISABLE_FREE_CHIPS_SEQUENCE);
}

TEST_F(FreeCoinsTest, AWatchedAdvertisementCreditsFiveHundredOnOk)
{
    knownPlayer();
    launch();
    offer();
    EXPECT_EQ(ads.shown, 1);
    run(0.5);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(dialogTitle(), ExtensionUtils::toUpper(Game::GetLocTxt(LKeys::FREECOINS)));
    EXPECT_EQ(dialogBody(), Game::GetLocTxt(LKeys::YOUGOT) + " 500 " + Game::GetLocTxt(LKeys::COINS));
    EXPECT_TRUE(ads.credited.empty()) << "nothing before OK";
    answerDialog();
    EXPECT_EQ(ads.credited, std::vector<int>{500});
}

TEST_F(FreeCoinsTest, TheBackKeyOnTheRewardDialogAndAnUnfinishedViewCreditNothing)
{
    knownPlayer();
    launch();
    offer();
    run(1.0);
    ASSERT_TRUE(dialogShown());
    pressBack();
    run(1.0);
    EXPECT_FALSE(dialogShown());
    EXPECT_TRUE(ads.credited.empty());
    ads.completes = false;
    // The offer can be made again after the dismissed reward, and the count of 2 below shows that
    // the second video did start, so the missing dialog is due to the unfinished view.
    offer();
    run(1.0);
    EXPECT_EQ(ads.shown, 2);
    EXPECT_FALSE(dialogShown()) << "an unfinished view shows nothing";
    EXPECT_TRUE(ads.credited.empty());
}

TEST_F(FreeCoinsTest, TheLaunchAdvertisementComesAfterTheLoadingTextWhenItsLaunchIsDue)
{
    knownPlayer();
    launch();
    ads.onAppOpenAdLoaded.raise();
    // Longer than the roughly 1.5 s a due advertisement takes to appear below, so a count of 0
    // means it was refused and not merely late.
    run(2);
    EXPECT_EQ(ads.appOpenShown, 0) << "not due";
    ads.launchDue = true;
    ads.onAppOpenAdLoaded.raise();
    step();
    EXPECT_TRUE(DialogBox::showingLoadingScreen());
    EXPECT_EQ(DialogBox::messageBox()->loadingText->text(), "Loading Ad...");
    // The two runs bracket the delay: nothing is shown after 1.4 s, and by 1.6 s the advertisement
    // is up and the loading screen gone.
    run(1.4);
    EXPECT_EQ(ads.appOpenShown, 0);
    run(0.2);
    EXPECT_EQ(ads.appOpenShown, 1);
    EXPECT_FALSE(DialogBox::showingLoadingScreen());
}

TEST_F(FreeCoinsTest, NotEnoughCoinsPointsAtTheFreeCoinsWhenAnAdvertisementIsReady)
{
    // 100 coins are too few for the table chosen below, so pressing play leads to the dialog and
    // tableLoads stays 0.
    knownPlayer("Marta", 100);
    launch();
    tap("Canvas/MainMenuScreen/PlayButton", 1.0);
    tap("Canvas/TableTypeScreen/Card/PlayButton", 0.6);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(dialogBody(), Game::GetLocTxt(LKeys::NOENOUGHCOINSMSG) + "\n" + Game::GetLocTxt(LKeys::CHANCETOEARNCOINS));
    // Yes does two things that need the longer wait: it goes back from the table screen to the
    // main menu and opens the free-coins offer there.
    answerDialog("YesButton");
    run(1.5);
    EXPECT_EQ(screenShown(), "MainMenuScreen");
    ASSERT_TRUE(dialogShown()) << "the free-coins offer";
    EXPECT_EQ(dialogBody(), "Watch Video Ad to get 100 coins.");
    EXPECT_EQ(tableLoads, 0);
    // With none ready the dialog is the plain one.
    answerDialog("NoButton");
    ads.ready = false;
    tap("Canvas/MainMenuScreen/PlayButton", 1.0);
    tap("Canvas/TableTypeScreen/Card/PlayButton", 0.6);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(dialogBody(), Game::GetLocTxt(LKeys::NOENOUGHCOINSMSG));
}
