#include "HudFixture.h"

#include "account/PlayerProfile.h"
#include "framework/UIButton.h"

using namespace mindi;
using namespace mindi::test;

namespace {

struct ResultRewards : HudFixture {
    RecordingStatistics statistics;
    RecordingAchievements achievements;
    void SetUp() override
    {
        loadHud();
        HudServices::current().statistics = &statistics;
        HudServices::current().achievements = &achievements;
    }
};

TEST_F(ResultRewards, AWinPaysTwiceTheStakeAndCountsTheWinAndALossPaysNothing)
{
    struct Case {
        int winners;
        int coinsAfter;
        int experienceAfter;
        bool counted;
    };
    for (const Case& c : {Case{1, 2000, 50, true}, Case{2, 1000, 0, false}}) {
        SCOPED_TRACE("winning team " + std::to_string(c.winners));
        setTable(Constants::OFFLINE, 500, 1000);
        PlayerProfile::setPlayerXP(0);
        statistics.submitted.clear();
        achievements.steps.clear();
        showResult(c.winners);
        EXPECT_EQ(PlayerProfile::totalCoins(), c.coinsAfter);
        EXPECT_EQ(PlayerProfile::playerXP(), c.experienceAfter);
        if (c.counted) {
            EXPECT_EQ(statistics.submitted, (std::vector<std::pair<std::string, int>>{{"WeeklyLeaderboard", 1},
                                                                                      {"HighScoreLeaderboard", 1}}));
            EXPECT_EQ(achievements.steps, (std::vector<std::pair<std::string, int>>{
                                              {"win1game", 1}, {"win5games", 1}, {"win10games", 1}, {"win20games", 1}}));
        } else {
            EXPECT_TRUE(statistics.submitted.empty());
            EXPECT_TRUE(achievements.steps.empty());
        }
        EXPECT_TRUE(hud().resultShown());
        hud().onNewGame();
        settle();
    }
}

TEST_F(ResultRewards, AtAnOnlineTableTheDevicesOwnSeatDecides)
{
    // The device's player sits at list index 1, in team 2.
    players[1].mPhotonPlayer = NetworkIdentity{7, "Lily", true};
    players[0].mPhotonPlayer = NetworkIdentity{3, "Alexandra", false};
    setTable(Constants::MULTIPLAYER, 200, 1000);
    showResult(2);
    EXPECT_EQ(PlayerProfile::totalCoins(), 1400);
    EXPECT_EQ(hud().mLocalPlayer, &players[1]);
}

TEST_F(ResultRewards, OfflineTheFirstPlayerOfTheListIsTheLocalOne)
{
    players[1].mPhotonPlayer = NetworkIdentity{7, "Lily", true};
    setTable(Constants::OFFLINE, 200, 1000);
    showResult(2);
    EXPECT_EQ(PlayerProfile::totalCoins(), 1000);
    EXPECT_EQ(hud().mLocalPlayer, &players[0]);
}

TEST_F(ResultRewards, TheCelebrationPlaysCrownsAfterOneSecondAndTheTrophyAfterTwo)
{
    setTable(Constants::OFFLINE, 100, 1000);
    showResult(1);
    auto& c = hud();
    run(0.9);
    EXPECT_FALSE(c.mWinningCrownAnimation1->isPlaying());
    EXPECT_EQ(node("Canvas/GameOverScreen/Card/WinningSide/Crown1").alpha(), 0.0f);
    run(0.2);
    EXPECT_TRUE(c.mWinningCrownAnimation1->isPlaying());
    EXPECT_TRUE(c.mWinningCrownAnimation2->isPlaying());
    EXPECT_FALSE(c.mWinningTrophy->isPlaying());
    run(1.0);
    EXPECT_TRUE(c.mWinningTrophy->isPlaying());
    EXPECT_TRUE(c.mWinBlast->isPlaying());
    run(2.0);
    EXPECT_EQ(node("Canvas/GameOverScreen/Card/WinningSide/Trophy").alpha(), 1.0f);

    // Clearing the card puts every animation back on its first frame, out of sight.
    c.destroyAllUnwantedThings();
    EXPECT_FALSE(c.mWinningTrophy->isPlaying());
    EXPECT_EQ(node("Canvas/GameOverScreen/Card/WinningSide/Trophy").alpha(), 0.0f);
    EXPECT_EQ(node("Canvas/GameOverScreen/Card/WinningSide/Crown1").alpha(), 0.0f);
}

struct ResultScoreCard : HudFixture {
    void SetUp() override { loadHud(); }
    Label& label(std::string_view path) { return *node(path).get<Label>(); }
    static const char* side(bool winners) { return winners ? "WinningSide/WinningTeam" : "DefeatedSide/DefeatedTeam"; }
    Node& entry(bool winners, int i)
    {
        return node(std::string("Canvas/GameOverScreen/Card/") + side(winners) + "/Entry" + std::to_string(i));
    }
};

TEST_F(ResultScoreCard, NamesAreUpperCaseAndCutToSevenCharacters)
{
    EXPECT_EQ(GameSceneUIController::entryName("Alexandra"), "ALEXAND");
    EXPECT_EQ(GameSceneUIController::entryName("Lily"), "LILY");
    // Letters are counted, not bytes.
    EXPECT_EQ(GameSceneUIController::entryName("Éléonore-Zoé"), "ÉLÉONOR");
    EXPECT_EQ(GameSceneUIController::entryName(""), "");
}

TEST_F(ResultScoreCard, TeamsShowTheirPlayersTricksAndMindis)
{
    setTable(Constants::OFFLINE, 100, 1000);
    // Clubs, diamonds and spades to team 1, hearts to team 2.
    hud().showResults(playerList(), 1, mindiCards({1, 1, 1, 2}), 8, 5, nullptr);

    Node& first = entry(true, 1);
    EXPECT_EQ(first.position(), (Vec2{-125, 0}));
    EXPECT_EQ(first.scale(), (Vec2{1.5f, 1.5f}));
    EXPECT_EQ(entry(true, 2).position(), (Vec2{125, 0}));
    EXPECT_EQ(first.find("namebg/NAME")->get<Label>()->text(), "ALEXAND");
    EXPECT_EQ(entry(true, 2).find("namebg/NAME")->get<Label>()->text(), "THOMAS");
    EXPECT_EQ(first.find("scorebg/score")->get<Label>()->text(), "HANDS: 8");
    EXPECT_EQ(entry(true, 2).find("scorebg/score")->get<Label>()->text(), "MINDIS: 3");
    EXPECT_EQ(entry(false, 1).find("scorebg/score")->get<Label>()->text(), "HANDS: 5");
    EXPECT_EQ(entry(false, 2).find("scorebg/score")->get<Label>()->text(), "MINDIS: 1");

    // The local player's team wears its own colour, the rivals red.
    EXPECT_TRUE(first.child("namebg")->activeSelf());
    EXPECT_FALSE(first.child("namebgred")->activeSelf());
    Node& rival = entry(false, 1);
    EXPECT_FALSE(rival.child("namebg")->activeSelf());
    EXPECT_TRUE(rival.child("namebgred")->activeSelf());
    EXPECT_EQ(rival.find("namebgred/NAME")->get<Label>()->text(), "LILY");
}

TEST_F(ResultScoreCard, TheFirstFourMindiCardsGoToTheLosersRowTheRestToTheWinners)
{
    setTable(Constants::OFFLINE, 100, 1000);
    auto cards = mindiCards({1, 1, 1, 2});
    hud().showResults(playerList(), 1, cards, 8, 5, nullptr);

    Node& losersRow = node("Canvas/GameOverScreen/Card/DefeatedSide/DefeatedMindiPanel/mindiCards");
    Node& winnersRow = node("Canvas/GameOverScreen/Card/WinningSide/WinningMindiPanel/mindiCards");
    EXPECT_TRUE(node("Canvas/GameOverScreen/Card/DefeatedSide/DefeatedMindiPanel").activeSelf());
    EXPECT_TRUE(node("Canvas/GameOverScreen/Card/WinningSide/WinningMindiPanel").activeSelf());
    ASSERT_EQ(losersRow.childCount(), 4u);
    ASSERT_EQ(winnersRow.childCount(), 4u);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(cards[i]->name());
        Node& n = *cards[i];
        EXPECT_EQ(n.parent(), i < 4 ? &losersRow : &winnersRow);
        EXPECT_TRUE(n.activeSelf());
        EXPECT_EQ(n.rotation(), 0.0f);
        EXPECT_EQ(n.scale(), (Vec2{0.9f, 0.9f}));
        Card* card = n.get<Card>();
        EXPECT_TRUE(card->face()->activeSelf());
        EXPECT_FALSE(card->back()->activeSelf());
        // Marked: in the losers' row the tens the winners did not take, in the winners' row theirs.
        const bool heart = card->mSymbol == CardSymbols::Heart;
        EXPECT_EQ(card->groupColor()->activeSelf(), i < 4 ? heart : !heart);
    }
}

TEST_F(ResultScoreCard, MindiCountsHalveTheListAndAnEmptyListCountsNone)
{
    auto cards = mindiCards({2, 2, 1, 2});
    EXPECT_EQ(GameSceneUIController::countWinningMindis(cards, 2), 3);
    EXPECT_EQ(GameSceneUIController::countWinningMindis(cards, 1), 1);
    EXPECT_EQ(GameSceneUIController::countWinningMindis({}, 1), 0);

    setTable(Constants::OFFLINE, 100, 1000);
    hud().showResults(playerList(), 1, {}, 7, 6, nullptr);
    EXPECT_EQ(entry(true, 2).find("scorebg/score")->get<Label>()->text(), "MINDIS: 0");
    EXPECT_EQ(entry(false, 2).find("scorebg/score")->get<Label>()->text(), "MINDIS: 4");
}

TEST_F(ResultScoreCard, ANewGameClearsTheCard)
{
    setTable(Constants::OFFLINE, 100, 1000);
    auto& seatPicture = tableRoot->addChild("SeatPicture");
    seatPicture.setActive(false);
    players[2].mProfile = &seatPicture;
    showResult(1);
    settle();
    EXPECT_TRUE(seatPicture.activeSelf());
    EXPECT_EQ(Game::uiScreen(), UIScreens::GameOverScreen);
    node("Canvas/GameOverScreen/NewGameButton").get<UIButton>()->TriggerClick();
    step();
    for (const char* path : {"Card/WinningSide/WinningTeam", "Card/DefeatedSide/DefeatedTeam",
                             "Card/WinningSide/WinningMindiPanel/mindiCards",
                             "Card/DefeatedSide/DefeatedMindiPanel/mindiCards"})
        EXPECT_EQ(node(std::string("Canvas/GameOverScreen/") + path).childCount(), 0u) << path;
    settle();
    EXPECT_EQ(Game::uiScreen(), UIScreens::GameplayScreen);
    EXPECT_EQ(table.startNewGame, 1);
}

} // namespace
