/*
 * Follows the menu's link, news and share actions out to the platform. Each test brings a known
 * player to the main menu, taps a button or calls the controller, and then reads what the desktop
 * platform recorded and which dialog is up. The same action is then repeated with the network off,
 * where nothing may be added to the recorded pages or texts. The Facebook like is the exception
 * among the offline cases: it stays silent and still counts.
 */
#include "IntroFixture.h"

#include "framework/ExtensionUtils.h"

#include <map>

using namespace mindi;
using namespace mindi::test;

namespace {

const std::string MENU = "Canvas/MainMenuScreen/";

// Counts add up per name, and a name that was not raised reads as 0 because the map creates it on
// lookup.
struct RecordingAchievements : AchievementTracker {
    std::map<std::string, int> steps;
    void IncrementAchievement(const std::string& name, int count) override { steps[name] += count; }
};

struct MenuLinksTest : IntroFixture {
    RecordingAchievements achievements;
    // The services hold a plain pointer to this member, so the destructor clears it before the
    // member goes.
    MenuLinksTest() { IntroServices::current().achievements = &achievements; }
    ~MenuLinksTest() override { IntroServices::current().achievements = nullptr; }

    // The cast is unchecked: the fixture's context has to run on a DesktopPlatform.
    const std::vector<std::string>& opened() { return static_cast<DesktopPlatform&>(ctx.platform()).openedURLs(); }
    const std::vector<std::string>& shared() { return static_cast<DesktopPlatform&>(ctx.platform()).sharedTexts(); }
    void toMenu()
    {
        knownPlayer();
        launch();
    }
};

} // namespace

TEST_F(MenuLinksTest, TheTitlesPageIsLikedWithOrWithoutANetwork)
{
    toMenu();
    tap(MENU + "FacebookPageButton");
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], "https://mindi.example/community");
    EXPECT_EQ(achievements.steps["likefacebookpage"], 1);

    setNetwork(false);
    tap(MENU + "FacebookPageButton");
    EXPECT_EQ(opened().size(), 1u) << "no page opens without a network";
    EXPECT_EQ(achievements.steps["likefacebookpage"], 2) << "the like counts in every case";
    EXPECT_FALSE(dialogShown());
}

TEST_F(MenuLinksTest, TermsAndPrivacyOpenThePolicyPage)
{
    toMenu();
    tap(MENU + "SettingsButton", 1.0);
    tap("Canvas/SettingsScreen/Card/TermsOfUseButton");
    tap("Canvas/SettingsScreen/Card/PrivacyPolicyButton");
    ASSERT_EQ(opened().size(), 2u);
    EXPECT_EQ(opened()[0], "https://mindi.example/privacy");
    EXPECT_EQ(opened()[1], "https://mindi.example/privacy");

    // The settings screen is still open, so the button can be tapped again without going back
    // through the menu.
    setNetwork(false);
    tap("Canvas/SettingsScreen/Card/TermsOfUseButton");
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(dialogTitle(), ExtensionUtils::toUpper(Game::GetLocTxt(LKeys::NONET)));
    EXPECT_EQ(opened().size(), 2u);
}

TEST_F(MenuLinksTest, AnOfflineTitleHasNoNewsAndTheAlertClosesTheWindow)
{
    toMenu();
    tap(MENU + "NewsButton", 1.2);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(dialogBody(), Game::GetLocTxt(LKeys::NONEWS));
    EXPECT_FALSE(DialogBox::showingLoadingScreen());
    EXPECT_TRUE(active("Canvas/TitleNewsWindow"));
    answerDialog();
    run(0.8);
    EXPECT_FALSE(active("Canvas/TitleNewsWindow"));
    EXPECT_EQ(screenShown(), "MainMenuScreen");

    setNetwork(false);
    // Online the window opens beneath the alert; offline the connection alert comes instead of the
    // window.
    tap(MENU + "NewsButton", 1.2);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(dialogBody(), Game::GetLocTxt(LKeys::CHECKCONNECTION));
    EXPECT_FALSE(active("Canvas/TitleNewsWindow"));
}

TEST_F(MenuLinksTest, SharingRecordsTheEventAndSharesTheInvitation)
{
    toMenu();
    controller().ShareOnFacebook();
    ASSERT_EQ(shared().size(), 1u);
    const std::string& text = shared()[0];
    EXPECT_NE(text.find("Hi there,\nI want to play Mindi with you! \nPlease download and install the game now:\n"
                        "https://mindi.example/get/android\n\nThanks."),
              std::string::npos)
        << text;
    ASSERT_EQ(analytics.count("ShareGame"), 1);
    // The value is held as the string "true", not as a bool, and std::get would throw on another
    // type.
    EXPECT_EQ(std::get<std::string>(analytics.events.back().value), "true");

    setNetwork(false);
    controller().ShareOnFacebook();
    EXPECT_EQ(shared().size(), 1u);
    EXPECT_TRUE(dialogShown());
}
