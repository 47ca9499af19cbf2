/*
 * Shows finished games on the result card and checks what the card's nodes then hold: outcome
 * line, names, scores, rows of tens and animations. A result goes in either as a winning team with
 * eight marked cards or as a ready GameResult, and showResults fills the card from it. Which
 * player counts as local decides both the wording and the band colours, so that choice is tested
 * for several kinds of table. Where a test shows more than one result, onNewGame and settle come
 * in between, to clear the card and let the screen change end.
 */
#include "HudFixture.h"

#include "account/PlayerProfile.h"
#include "config/LocalizationTable.h"
#include "engine/Drawables.h"
#include "framework/UIButton.h"

using namespace mindi;
using namespace mindi::test;

namespace {

// The recorders are connected after the HUD has loaded, so they hold what a test causes and
// nothing from the start-up.
struct ResultRewards : HudFixture {
    RecordingStatistics statistics;
    RecordingAchievements achievements;
    void SetUp() override
    {
        loadHud();
        GameBook::current().statistics = &statistics;
        PlayerProfile::connectAchievements(&achievements);
    }
    std::string outcome() { return node("Canvas/GameOverScreen/OutcomeText").get<Label>()->text(); }
};

TEST_F(ResultRewards, ShowingAResultBooksNothingAndSaysWhatTheGameBroughtOrCost)
{
    struct Case {
        int winners;
        const char* line;
    };
    // Offline the local player is the first of the list, in team 1, so the same table gives a win
    // when team 1 wins and a loss when team 2 does.
    for (const Case& c : {Case{1, "You won! +500 coins"}, Case{2, "You lost. -500 coins"}}) {
        SCOPED_TRACE("winning team " + std::to_string(c.winners));
        setTable(Constants::OFFLINE, 500, 1000);
        PlayerProfile::setPlayerXP(0);
        showResult(c.winners);
        // The table's book did the booking before the card came.
        EXPECT_EQ(PlayerProfile::totalCoins(), 1000);
        EXPECT_EQ(PlayerProfile::playerXP(), 0);
        EXPECT_TRUE(statistics.submitted.empty());
        EXPECT_TRUE(achievements.steps.empty());
        EXPECT_TRUE(node("Canvas/GameOverScreen/OutcomeText").activeSelf());
        EXPECT_EQ(outcome(), c.line);
        EXPECT_TRUE(hud().resultShown());
        // Takes the card down, so that the second case starts from an empty one on the gameplay
        // screen.
        hud().onNewGame();
        settle();
    }
}

TEST_F(ResultRewards, TheOutcomeLineFollowsTheLanguageAndIsHiddenWithoutALocalSeat)
{
    GameResult r;
    r.winningTeam = 2;
    r.localTeam = 2;
    r.stake = 100;
    // The payout includes the stake: 200 paid out on a stake of 100 must read as a gain of 100.
    r.payout = 200;
    LocalizationTable::Init().SetLanguage(LanguageCode::fr);
    EXPECT_EQ(GameSceneUIController::outcomeLine(r), "Tu as gagné ! +100 pièces");
    LocalizationTable::Init().SetLanguage(LanguageCode::en);
    // Team 0 means that no seat belongs to this device. The line is then empty, and the card hides
    // the label's node as well.
    r.localTeam = 0;
    EXPECT_EQ(GameSceneUIController::outcomeLine(r), "");
    setTable(Constants::OFFLINE, 100, 1000);
    hud().showResults(r, playerList());
    EXPECT_FALSE(node("Canvas/GameOverScreen/OutcomeText").activeSelf());
}

TEST_F(ResultRewards, AtAnOnlineTableTheDevicesOwnSeatDecides)
{
    // The device's player sits at list index 1, in team 2.
    players[1].mPhotonPlayer = NetworkIdentity{7, "Lily", true};
    // The last field marks the device's own player. It is false for Alexandra and true for Lily,
    // so the choice cannot fall on the first player of the list as it does offline.
    players[0].mPhotonPlayer = NetworkIdentity{3, "Alexandra", false};
    setTable(Constants::MULTIPLAYER, 200, 1000);
    showResult(2);
    EXPECT_EQ(hud().mLocalPlayer, &players[1]);
    EXPECT_EQ(outcome(), "You won! +200 coins");
}

TEST_F(ResultRewards, TheTablesLocalSeatDecidesWhateverTheRelayFlags)
{
    // The table's result names the seat; the relay's flag on another player does not count.
    players[1].mPhotonPlayer = NetworkIdentity{7, "Lily", true};
    setTable(Constants::MULTIPLAYER, 200, 1000);
    // Seat index 2, Thomas of team 1, is marked local while the relay flag sits on Lily of team 2.
    // Team 2 wins, so following the flag would wrongly announce a win.
    GameResult r;
    for (int i = 0; i < 4; ++i)
        r.seats[i] = {players[i].mID, players[i].mName, "", players[i].mTeamId, i == 2};
    r.winningTeam = 2;
    r.localTeam = 1;
    r.stake = 200;
    hud().showResults(r, playerList());
    EXPECT_EQ(hud().mLocalPlayer, &players[2]);
    EXPECT_EQ(outcome(), "You lost. -200 coins");
    // The rivals wear the red band with the table's bar picture.
    Node& rival = node("Canvas/GameOverScreen/Card/WinningSide/WinningTeam/Entry1");
    // The local team lost, so the rivals stand on the winning side. The red band goes with the
    // rival team, not with the losing one.
    EXPECT_TRUE(rival.child("namebgred")->activeSelf());
    EXPECT_FALSE(rival.find("namebgred/bar")->activeSelf()) << "no picture handed over yet";
    hud().onNewGame();
    settle();
    // The picture is handed over before the second result, because the entries take it up when the
    // card is filled.
    hud().setRedBarSprite("svg/ui/red_bar.svg");
    hud().showResults(r, playerList());
    // Looked up again, since the new game removed the earlier entries and the second result built
    // others.
    Node& again = node("Canvas/GameOverScreen/Card/WinningSide/WinningTeam/Entry1");
    EXPECT_TRUE(again.find("namebgred/bar")->activeSelf());
    EXPECT_EQ(again.find("namebgred/bar")->get<Sprite>()->image(), "svg/ui/red_bar.svg");
}

TEST_F(ResultRewards, OfflineTheFirstPlayerOfTheListIsTheLocalOne)
{
    // The relay flag on Lily must not count at an offline table. If it did, team 2's win would
    // read as a win here.
    players[1].mPhotonPlayer = NetworkIdentity{7, "Lily", true};
    setTable(Constants::OFFLINE, 200, 1000);
    showResult(2);
    EXPECT_EQ(hud().mLocalPlayer, &players[0]);
    EXPECT_EQ(outcome(), "You lost. -200 coins");
}

TEST_F(ResultRewards, TheCelebrationPlaysCrownsAfterOneSecondAndTheTrophyAfterTwo)
{
    setTable(Constants::OFFLINE, 100, 1000);
    showResult(1);
    auto& c = hud();
    // The checks fall at 0.9, 1.1, 2.1 and 4.1 s after the result, just before or after each start
    // and then well past the fade-in.
    run(0.9);
    EXPECT_FALSE(c.mWinningCrownAnimation1->isPlaying());
    // A waiting crown is kept out of sight by its alpha, so that is what is checked here.
    EXPECT_EQ(node("Canvas/GameOverScreen/Card/WinningSide/Crown1").alpha(), 0.0f);
    run(0.2);
    EXPECT_TRUE(c.mWinningCrownAnimation1->isPlaying());
    EXPECT_TRUE(c.mWinningCrownAnimation2->isPlaying());
    EXPECT_FALSE(c.mWinningTrophy->isPlaying());
    run(1.0);
    EXPECT_TRUE(c.mWinningTrophy->isPlaying());
    // The blast belongs to the trophy's step, two seconds in, and not to the crowns'.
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
    // The card is laid out by outcome, not by team number: team 2 stands under WinningSide when it
    // wins.
    static const char* side(bool winners) { return winners ? "WinningSide/WinningTeam" : "DefeatedSide/DefeatedTeam"; }
    // Entries count from 1 within a side, in the order the team's players have in the list. For
    // team 1 that is Alexandra, then Thomas.
    Node& entry(bool winners, int i)
    {
        return node(std::string("Canvas/GameOverScreen/Card/") + side(winners) + "/Entry" + std::to_string(i));
    }
};

TEST_F(ResultScoreCard, NamesAreUpperCaseAndCutToSevenCharacters)
{
    // Nine letters are cut to seven; a shorter name such as Lily is neither cut nor padded.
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
    // A side's two entries sit mirrored about its middle, 125 to the left and 125 to the right.
    EXPECT_EQ(first.position(), (Vec2{-125, 0}));
    EXPECT_EQ(first.scale(), (Vec2{1.5f, 1.5f}));
    EXPECT_EQ(entry(true, 2).position(), (Vec2{125, 0}));
    EXPECT_EQ(first.find("namebg/NAME")->get<Label>()->text(), "ALEXAND");
    EXPECT_EQ(entry(true, 2).find("namebg/NAME")->get<Label>()->text(), "THOMAS");
    // A team's two figures are shared out over its entries: the first carries the tricks, the
    // second the tens.
    EXPECT_EQ(first.find("scorebg/score")->get<Label>()->text(), "HANDS: 8");
    // Team 1 owns six of the eight cards. Each ten is in the list twice, so the figure is 6 / 2 =
    // 3.
    EXPECT_EQ(entry(true, 2).find("scorebg/score")->get<Label>()->text(), "MINDIS: 3");
    EXPECT_EQ(entry(false, 1).find("scorebg/score")->get<Label>()->text(), "HANDS: 5");
    EXPECT_EQ(entry(false, 2).find("scorebg/score")->get<Label>()->text(), "MINDIS: 1");

    // The local player's team wears its own colour, the rivals red.
    EXPECT_TRUE(first.child("namebg")->activeSelf());
    EXPECT_FALSE(first.child("namebgred")->activeSelf());
    Node& rival = entry(false, 1);
    EXPECT_FALSE(rival.child("namebg")->activeSelf());
    EXPECT_TRUE(rival.child("namebgred")->activeSelf());
    // Each band has a NAME label of its own, so a rival's name is read from the red band, the one
    // that is switched on.
    EXPECT_EQ(rival.find("namebgred/NAME")->get<Label>()->text(), "LILY");
}

TEST_F(ResultScoreCard, EachTeamsRowShowsTheTensThatTeamTookAndTheCallersCardsStayTheirs)
{
    setTable(Constants::OFFLINE, 100, 1000);
    struct Case {
        std::array<int, 4> owners;
        int winners;
        std::vector<std::string> winnersRow, losersRow;
    };
    // Owners are given in the order clubs, diamonds, spades, hearts, and a row keeps that order.
    // In the last case team 2 took diamonds and spades, so the winners' row reads D10, S10.
    const std::vector<Case> cases{
        {{1, 1, 1, 2}, 1, {"C10", "D10", "S10"}, {"H10"}},
        // A mindi cot: the losers' row stays empty.
        {{2, 2, 2, 2}, 2, {"C10", "D10", "S10", "H10"}, {}},
        {{1, 2, 2, 1}, 2, {"D10", "S10"}, {"C10", "H10"}},
    };
    for (const Case& c : cases) {
        // Eight cards go in, but a row shows each ten once, so the two rows together hold four.
        auto cards = mindiCards(c.owners);
        hud().showResults(playerList(), c.winners, cards, 8, 5, nullptr);
        Node& losersRow = node("Canvas/GameOverScreen/Card/DefeatedSide/DefeatedMindiPanel/mindiCards");
        Node& winnersRow = node("Canvas/GameOverScreen/Card/WinningSide/WinningMindiPanel/mindiCards");
        // Both panels are expected even after a cot, when the losers' row has no card in it.
        EXPECT_TRUE(node("Canvas/GameOverScreen/Card/DefeatedSide/DefeatedMindiPanel").activeSelf());
        EXPECT_TRUE(node("Canvas/GameOverScreen/Card/WinningSide/WinningMindiPanel").activeSelf());
        // Returns a row's card names in order and on the way checks that each card is ready to be
        // seen: active, at row size, face up, counted and drawn.
        auto names = [](Node& row) {
            std::vector<std::string> out;
            for (const auto& child : row.children()) {
                EXPECT_TRUE(child->activeSelf());
                EXPECT_EQ(child->scale(), (Vec2{0.9f, 0.9f}));
                Card* card = child->get<Card>();
                // The card pointer is tested first, so a child without a Card is reported as a
                // failure and not followed.
                EXPECT_TRUE(card && card->face()->activeSelf() && !card->back()->activeSelf());
                EXPECT_TRUE(card && card->groupColor()->activeSelf()) << "every card of a row is counted";
                // Drawn with the card art: the face carries its suit picture.
                bool art = false;
                if (card)
                    for (const auto& part : card->face()->children())
                        if (const Sprite* sp = part->get<Sprite>();
                            sp && sp->image().find("suit_") != std::string::npos)
                            art = true;
                EXPECT_TRUE(art) << child->name();
                out.push_back(child->name());
            }
            return out;
        };
        EXPECT_EQ(names(winnersRow), c.winnersRow);
        EXPECT_EQ(names(losersRow), c.losersRow);
        // The caller's cards must still hang under the table, so the cards in the rows have to be
        // nodes of their own.
        for (Node* n : cards)
            EXPECT_EQ(n->parent(), tableRoot) << "the card stays with its owner";
        hud().onNewGame();
        settle();
        // The reference taken earlier can be used again because a new game empties the row but
        // leaves the row itself in place.
        EXPECT_EQ(winnersRow.childCount(), 0u);
    }
}

TEST_F(ResultScoreCard, MindiCountsHalveTheListAndAnEmptyListCountsNone)
{
    auto cards = mindiCards({2, 2, 1, 2});
    // Owners 2, 2, 1, 2 mark six cards for team 2 and two for team 1. Halved, that is 3 and 1.
    EXPECT_EQ(GameSceneUIController::countWinningMindis(cards, 2), 3);
    EXPECT_EQ(GameSceneUIController::countWinningMindis(cards, 1), 1);
    EXPECT_EQ(GameSceneUIController::countWinningMindis({}, 1), 0);

    setTable(Constants::OFFLINE, 100, 1000);
    hud().showResults(playerList(), 1, {}, 7, 6, nullptr);
    EXPECT_EQ(entry(true, 2).find("scorebg/score")->get<Label>()->text(), "MINDIS: 0");
    // The losers get what the winners leave of the four tens. With no cards the winners count 0,
    // so the losers show 4.
    EXPECT_EQ(entry(false, 2).find("scorebg/score")->get<Label>()->text(), "MINDIS: 4");
}

TEST_F(ResultScoreCard, ANewGameClearsTheCard)
{
    setTable(Constants::OFFLINE, 100, 1000);
    // Stands in for a player's picture at the table. It starts hidden, and the result is expected
    // to switch it on.
    auto& seatPicture = tableRoot->addChild("SeatPicture");
    seatPicture.setActive(false);
    players[2].mProfile = &seatPicture;
    showResult(1);
    settle();
    EXPECT_TRUE(seatPicture.activeSelf());
    EXPECT_EQ(Game::uiScreen(), UIScreens::GameOverScreen);
    // Goes through the button itself, so its wiring to the HUD and on to the table's event is
    // tested too.
    node("Canvas/GameOverScreen/NewGameButton").get<UIButton>()->TriggerClick();
    // One frame is enough for the entries and cards to go. The change of screen takes longer,
    // which is why settle comes only after these checks.
    step();
    for (const char* path :
         {"Card/WinningSide/WinningTeam", "Card/DefeatedSide/DefeatedTeam",
          "Card/WinningSide/WinningMindiPanel/mindiCards", "Card/DefeatedSide/DefeatedMindiPanel/mindiCards"})
        EXPECT_EQ(node(std::string("Canvas/GameOverScreen/") + path).childCount(), 0u) << path;
    settle();
    EXPECT_EQ(Game::uiScreen(), UIScreens::GameplayScreen);
    // The click must reach the table exactly once.
    EXPECT_EQ(table.startNewGame, 1);
}

} // namespace
