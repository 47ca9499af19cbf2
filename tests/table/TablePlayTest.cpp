// Play at an offline table: which of the local player's cards may go down, the trump of cut
// and hide mode, taps, the stake, clearing between games and leaving.
#include "TableTestSupport.h"

#include "account/PlayerProfile.h"
#include "config/Game.h"
#include "config/LocalizationTable.h"
#include "engine/Drawables.h"
#include "engine/Input.h"
#include "table/GameBook.h"

using namespace mindi;
using namespace mindi::test;

namespace {

// Tests fix the pick cards and the hands, run the clock to the local player's turn, and then tap
// cards by name. tap calls the table's click handler directly; a separate test goes through the
// input.
struct TablePlay : TableFixture {
    // Everything of a trick on the way to the local player's first turn, then the local's
    // allowed cards.
    std::vector<std::string> playable()
    {
        // mSelected reads the other way round from what its name suggests: a card that has it set
        // may not be played, so the allowed cards are those without it.
        std::vector<std::string> out;
        for (Node* n : local().mCards)
            if (const Card* c = n->get<Card>(); !c->mSelected)
                out.push_back(c->toString());
        return out;
    }
    void tap(const std::string& name)
    {
        // Naming a card the hand does not hold is a mistake in the test's setup, so it is reported
        // here and no null node is passed on.
        Node* n = cardInHand(local(), name);
        ASSERT_NE(n, nullptr) << name << " is not in the local hand";
        table->onCardClicked(n);
    }
};

// Right (index 3) draws the ace and leads its highest card, the ace of spades (the other
// aces it could tie with go to left); the local player plays second.
const std::array<std::string, 4> RIGHT_FIRST{"C2", "C3", "C4", "H1"};

} // namespace

TEST_F(TablePlay, CutModeDimsOffSuitCardsOnlyWhileTheSuitCanBeFollowed)
{
    start(GamePlayManager::CUT_MODE);
    // Hands are listed by index: the local player gets a spade and a heart, left two aces, top
    // nothing fixed, right the ace of spades. completeHands fills in the rest.
    rig(RIGHT_FIRST, completeHands({{{"S5", "H13"}, {"C1", "D1"}, {}, {"S1"}}}));
    ASSERT_TRUE(advanceToLocalTurn());
    ASSERT_EQ(trickNames(), std::vector<std::string>{"S1"});
    // Both directions are checked: cards that are not spades are dimmed, and spades are not.
    for (const auto& name : handNames(local()))
        EXPECT_EQ(dimmed(local(), name), name[0] != 'S') << name;

    // A tap on a dimmed card does nothing; the spade goes down.
    tap("H13");
    EXPECT_EQ(table->mThrownCards.size(), 1u);
    tap("S5");
    EXPECT_EQ(trickNames(), (std::vector<std::string>{"S1", "S5"}));
    EXPECT_EQ(table->mHukumSuite, CardSymbols::None) << "following suit sets no trump";
    for (const auto& name : handNames(local()))
        EXPECT_FALSE(dimmed(local(), name)) << "dimming goes once the card is down";
}

TEST_F(TablePlay, CutModeVoidPlayerMayPlayAnyCardAndSetsTheTrump)
{
    start(GamePlayManager::CUT_MODE);
    // The S in the second argument keeps spades out of the cards filled into the local hand, which
    // makes it void in the suit right leads.
    rig(RIGHT_FIRST, completeHands({{{"H13"}, {"C1", "D1"}, {}, {"S1"}}}, {"S", "", "", ""}));
    ASSERT_TRUE(advanceToLocalTurn());
    // Counted before the tap: with no spade to follow, none of the thirteen cards may be barred.
    EXPECT_EQ(playable().size(), 13u);
    tap("H13");
    EXPECT_EQ(table->mHukumSuite, CardSymbols::Heart);
    // The table and its trick rule each hold the trump. Both must change, or the trick would be
    // judged without it.
    EXPECT_EQ(table->mindi.mTrumpSymbol, CardSymbols::Heart);
    // The trump is set at once, while its display follows 0.1 s later.
    advanceBy(0.1 + EPS);
    EXPECT_TRUE(table->mScene.trump->activeSelf());
    auto* suit = table->mScene.trumpSuiteImg->get<Sprite>();
    EXPECT_EQ(suit->image(), "svg/cards/suit_heart.svg");
}

TEST_F(TablePlay, CutModeLeadingNeverSetsTheTrump)
{
    start(GamePlayManager::CUT_MODE);
    rig({"H1", "C2", "C3", "C4"}, completeHands({}));
    ASSERT_TRUE(advanceToLocalTurn());
    EXPECT_EQ(playable().size(), 13u) << "the leader may play anything";
    // The card led defines the suit of the trick, so it cannot be a cut, whichever card is taken.
    tap(handNames(local()).back());
    EXPECT_EQ(table->mHukumSuite, CardSymbols::None);
}

TEST_F(TablePlay, HideModeFirstPlayerHidesATappedCardAndThenPlays)
{
    start(GamePlayManager::HIDE_MODE);
    const auto hands = completeHands({});
    rig({"H1", "C2", "C3", "C4"}, hands);
    ASSERT_TRUE(advanceToLocalTurn());
    // The hand is shuffled as dealt and face down at this point; it is sorted and turned up after
    // a card has been hidden.
    EXPECT_EQ(handNames(local()), hands[0]) << "the hider's hand stays in the order dealt";
    for (Node* n : local().mCards)
        EXPECT_FALSE(n->get<Card>()->face()->activeSelf()) << "and face down";
    ASSERT_NE(table->mScene.hideHint, nullptr);
    EXPECT_TRUE(table->mScene.hideHint->activeSelf()) << "the hider is told what to do";
    EXPECT_EQ(table->mScene.hideHint->child("Text")->get<Label>()->text(), Game::GetLocTxt(LKeys::HIDECARDHINT));

    // The sixth card dealt, so that the table must find the tapped card and not simply take the
    // first or last.
    const std::string hidden = hands[0][5];
    tap(hidden);
    EXPECT_FALSE(table->mScene.hideHint->activeSelf());
    ASSERT_NE(local().mHiddenCard, nullptr);
    EXPECT_EQ(local().mHiddenCard->get<Card>()->toString(), hidden);
    // The same tap handler serves both steps: in choose mode it hides the card, and then the mode
    // changes, so the next tap plays one.
    EXPECT_EQ(table->mCurrentMode, GamePlayManager::PLAY_MODE);
    EXPECT_EQ(local().mCards.size(), 12u);
    // Sorting a copy and finding it unchanged shows that the twelve cards left are already in
    // sorted order.
    auto sorted = local().mCards;
    sortByFirstOccurrence(sorted);
    EXPECT_EQ(sorted, local().mCards);
    for (Node* n : local().mCards)
        EXPECT_TRUE(n->get<Card>()->face()->activeSelf());
    EXPECT_TRUE(table->mThrownCards.empty()) << "hiding is not playing";

    tap(handNames(local()).front());
    EXPECT_EQ(table->mThrownCards.size(), 1u);
    // The spin starts some time after play begins, so the check waits until just past 0.41 s.
    advanceBy(0.41 + EPS);
    EXPECT_TRUE(ctx->tweens().hasTweens(local().mHiddenCard)) << "the hidden card spins";
}

TEST_F(TablePlay, HideModeRevealOnTheFirstVoidThenATrumpMustBePlayed)
{
    // The local player hides the two of diamonds and leads the two of clubs; left takes it
    // with its only club, the ace, and leads its king of spades. The local player holds no
    // spade: the hidden card is revealed, diamonds become trump, and only diamonds may go.
    start(GamePlayManager::HIDE_MODE);
    // One club, five diamonds and seven hearts: leading the club leaves a hand that can follow
    // neither clubs nor spades, and hiding D2 leaves four diamonds to owe.
    const std::vector<std::string> mine{"C2", "D2", "D3", "D4", "D5", "D6", "H2", "H3", "H4", "H5", "H6", "H7", "H8"};
    const std::vector<std::string> left{"C1",  "S13", "S2", "S3",  "D7",  "D8", "D9",
                                        "D11", "D12", "H9", "H11", "H12", "H13"};
    auto hands = completeHands({mine, left, {}, {}});
    // If top or right lacked a club or a spade, it would be the first void player, and the reveal
    // would come before the local player's turn. The filled hands are therefore checked, not taken
    // for granted.
    for (int i : {2, 3}) {
        bool club = false, spade = false;
        for (const auto& c : hands[i]) {
            club = club || c[0] == 'C';
            spade = spade || c[0] == 'S';
        }
        ASSERT_TRUE(club && spade) << "player " << i << " must follow both tricks";
    }
    rig({"H1", "C2", "C3", "C4"}, hands);
    ASSERT_TRUE(advanceToLocalTurn());
    // The first tap hides D2 and the second leads C2, since the mode changes between them.
    tap("D2");
    tap("C2");
    ASSERT_TRUE(advanceToLocalTurn());
    ASSERT_EQ(table->currentRecord().tricks.size(), 1u);
    EXPECT_EQ(table->currentRecord().tricks[0].winnerId, player(1).mID);
    // Left won and led, so the local player is last, with three cards already down.
    ASSERT_EQ(table->mThrownCards.size(), 3u);
    EXPECT_EQ(trickNames()[0], "S13");

    // The hidden card is back in the hand and its suit is trump.
    EXPECT_EQ(local().mHiddenCard, nullptr);
    // The revealed card is playable again at once and counts among the diamonds the player may
    // choose from.
    EXPECT_NE(cardInHand(local(), "D2"), nullptr);
    EXPECT_EQ(table->mHukumSuite, CardSymbols::Diamond);
    EXPECT_TRUE(table->mScene.trump->activeSelf());
    for (const auto& name : handNames(local()))
        EXPECT_EQ(dimmed(local(), name), name[0] != 'D') << name;
    EXPECT_FALSE(table->mTrumpSet) << "the obligation is worked out once, at this turn";

    // Worked out again in the same turn, the duty stands: the dimmed cards are exactly the ones
    // the rules refuse, so a card that shows playable is taken.
    table->selectEligibleCards(&local());
    // The trump flag has been used up by now, so this second pass must reach the same dimming
    // without it.
    for (const auto& name : handNames(local()))
        EXPECT_EQ(dimmed(local(), name), name[0] != 'D') << name;
    // The count of thrown cards stays at three for the heart and goes to four for the diamond.
    tap("H2");
    EXPECT_EQ(table->mThrownCards.size(), 3u) << "a dimmed card stays in hand";
    tap("D3");
    EXPECT_EQ(table->mThrownCards.size(), 4u);
    EXPECT_EQ(table->coreRefusals(), 0);
}

TEST_F(TablePlay, TapsAreIgnoredWhileDealingOutOfTurnAndBeforeTheTrickIsResolved)
{
    start(GamePlayManager::CUT_MODE);
    rig({"C2", "H1", "C3", "C4"}, completeHands({})); // left leads, the local player is last
    // Five seconds in, the hand already holds cards but dealing still goes on. The ASSERT makes
    // sure there is a card to tap, so the tap is ignored for the right reason.
    advanceTo(5.0);
    ASSERT_FALSE(local().mCards.empty());
    table->onCardClicked(local().mCards.front());
    EXPECT_TRUE(table->mThrownCards.empty()) << "dealing";
    // Half a second into the first turn, which is left's.
    advanceTo(FIRST_TURN + 0.5);
    table->onCardClicked(local().mCards.front());
    EXPECT_TRUE(table->mThrownCards.empty()) << "not the local player's turn";

    ASSERT_TRUE(advanceToLocalTurn());
    // The break is needed for more than speed: playing removes the card from mCards, the very list
    // this loop walks.
    for (Node* n : local().mCards)
        if (!n->get<Card>()->mSelected) {
            table->onCardClicked(n);
            break;
        }
    ASSERT_EQ(table->mThrownCards.size(), 4u);
    // The local card was the fourth, so 0.3 s later the trick still lies on the table waiting to
    // be resolved.
    advanceBy(0.3);
    const auto hand = handNames(local());
    table->onCardClicked(local().mCards.front());
    EXPECT_EQ(handNames(local()), hand) << "the trick is being resolved";
    EXPECT_EQ(table->mThrownCards.size(), 4u);
}

TEST_F(TablePlay, ATapReachesTheCardThroughTheInput)
{
    start(GamePlayManager::CUT_MODE);
    rig({"H1", "C2", "C3", "C4"}, completeHands({}));
    ASSERT_TRUE(advanceToLocalTurn());
    advanceBy(1.0); // the hand has settled in its slots
    Node* last = local().mCards.back();
    const std::string name = last->get<Card>()->toString();
    // The origin of the card's own space, taken to world coordinates, is a point on the card
    // wherever the hand layout has put it.
    Vec2 at = last->worldTransform().apply({0, 0});
    ctx->input().pointerDown(at);
    ctx->input().pointerUp(at);
    // Pointer events wait for a frame, so the card goes down here and not at the call to
    // pointerUp.
    ctx->frame();
    ASSERT_EQ(table->mThrownCards.size(), 1u);
    EXPECT_EQ(table->mThrownCards[0]->toString(), name);
    EXPECT_EQ(cardInHand(local(), name), nullptr);
}

TEST_F(TablePlay, ATapOnACardOfAClearedHandDoesNothing)
{
    start(GamePlayManager::CUT_MODE);
    rig({"H1", "C2", "C3", "C4"}, completeHands({}));
    ASSERT_TRUE(advanceToLocalTurn());
    // Kept from before the clear, this pointer stands for a tap that arrives late: the card is no
    // longer in the hand, so it must do nothing, as must a null node.
    Node* card = local().mCards.front();
    table->resetTable();
    EXPECT_TRUE(local().mCards.empty());
    table->onCardClicked(card);
    table->onCardClicked(nullptr);
    EXPECT_TRUE(table->mThrownCards.empty());
    Vec2 at{640, 630};
    // The same check by way of the input, in case something there would still pass a tap on to the
    // table.
    ctx->input().pointerDown(at);
    ctx->input().pointerUp(at);
    ctx->frame();
    EXPECT_TRUE(table->mThrownCards.empty());
}

TEST_F(TablePlay, StakeIsTakenAtTheFirstDealAndTheGameCounted)
{
    struct Tracker : AchievementTracker {
        std::vector<std::string> steps;
        void IncrementAchievement(const std::string& name, int count) override
        {
            // Finding the text at position 0 is a prefix test. It lets the achievements for games
            // played through and leaves out others that come by the same hook.
            if (name.rfind("play", 0) == 0)
                steps.push_back(name + " " + std::to_string(count));
        }
    } tracker;
    // Where the achievements handler connects itself: the one hook of the whole game.
    PlayerProfile::connectAchievements(&tracker);
    PlayerPreference::setCoins(1000);
    const int played = PlayerProfile::gamesPlayed();
    const int xp = PlayerProfile::playerXP();
    start(GamePlayManager::CUT_MODE, 200);
    // The tracker is a local of this test, so it is disconnected as soon as the start has been
    // booked; the checks below read what it collected.
    PlayerProfile::connectAchievements(nullptr);
    EXPECT_EQ(PlayerProfile::totalCoins(), 800);
    EXPECT_EQ(PlayerProfile::gamesPlayed(), played + 1);
    EXPECT_EQ(PlayerProfile::playerXP(), xp + 50);
    EXPECT_EQ(tracker.steps, (std::vector<std::string>{"play1game 1", "play25games 1", "play50games 1"}));
    ASSERT_TRUE(table->mScene.betPoolObject->activeSelf());
    // The pool shows all four stakes, 4 times 200. That it equals the coins left, 1000 less 200,
    // is chance.
    EXPECT_EQ(table->mScene.betPool->get<Label>()->text(), "800");
    advanceTo(FIRST_TURN + 1);
    // Dealing goes on in a further call after the pick cards, and that call must not book the
    // start again.
    EXPECT_EQ(PlayerProfile::totalCoins(), 800) << "the second deal call takes nothing";
}

TEST_F(TablePlay, TheResultIsBookedOnceAtTheTableAndHandedToTheInterfaceAsOneValue)
{
    FakeHud hud;
    TableHud::setCurrent(&hud);
    PlayerPreference::setCoins(1000);
    PlayerProfile::setPlayerXP(0);
    start(GamePlayManager::CUT_MODE, 200);
    // Long enough for the whole game; a result reported twice would show in the count.
    advanceTo(400);
    ASSERT_EQ(hud.results, 1);
    EXPECT_TRUE(hud.shown);
    EXPECT_EQ(hud.redBar, layout::RED_BAR_PICTURE);
    EXPECT_EQ(table->gameState(), GamePlayManager::GameState::Results);
    const GameResult& r = hud.last;
    // The interface and the table must hold equal results, so a later query at the table agrees
    // with what was shown.
    EXPECT_EQ(r, table->lastResult());
    const TeamScores& s = table->currentRecord().scores;
    EXPECT_EQ(r.scores, s);
    EXPECT_EQ(r.winningTeam, winningTeam(s));
    EXPECT_EQ(r.localTeam, 1);
    EXPECT_TRUE(r.seats[0].local);
    EXPECT_EQ(r.stake, 200);
    // The tens the tricks gave each team are the team's mindis.
    for (int team : {1, 2})
        EXPECT_EQ(std::count(r.mindiOwners.begin(), r.mindiOwners.end(), team), s.mindis[team - 1]) << team;
    const bool won = r.winningTeam == 1;
    EXPECT_EQ(r.payout, won ? 400 : 0);
    // The balance is payout less stake: 400 - 200 for a win, 0 - 200 for a loss. From 1000 coins
    // that leaves 1200 or 800, and experience is 50 for the start plus 50 for a win.
    EXPECT_EQ(r.coinBalance(), won ? 200 : -200);
    // Stake at the start, payout at the result, nothing twice.
    EXPECT_EQ(PlayerProfile::totalCoins(), won ? 1200 : 800);
    EXPECT_EQ(PlayerProfile::playerXP(), won ? 100 : 50);
    // With no stake held, leaving after the result cannot bring a refund.
    EXPECT_EQ(GameBook::current().stakeHeld(), 0);
    // A game may be decided before the thirteenth trick, so hands need not be empty by themselves.
    for (auto& p : table->mPlayers)
        EXPECT_TRUE(p->mCards.empty()) << "the cards left in hand go with the result";
    EXPECT_FALSE(hud.chatVisible);
}

TEST_F(TablePlay, NextGameKeepsTheTeamsAndResetsTheTable)
{
    FakeHud hud;
    TableHud::setCurrent(&hud);
    start(GamePlayManager::HIDE_MODE);
    advanceTo(400);
    ASSERT_EQ(hud.results, 1);
    // Bare pointers are kept to show that the next game uses the same player objects and does not
    // create new ones.
    std::vector<Player*> players;
    for (auto& p : table->mPlayers)
        players.push_back(p.get());
    // Teams are formed once per table; a next game must not form them again.
    player(1).mTeamId = 1;
    // The two teams are the wrong way round for these seats and a computer player is marked as
    // human, so the checks below can tell what a new game leaves alone (teams) from what it sets
    // again (the computer flag).
    player(2).mTeamId = 2;
    player(2).mIsAI = false;

    TableHudEvents::current().startNewGame.raise();
    EXPECT_FALSE(hud.shown);
    EXPECT_EQ(table->gameState(), GamePlayManager::GameState::NotYet);
    EXPECT_EQ(table->mHukumSuite, CardSymbols::None);
    // None of these counts can be negative, so a sum of 0 means that each one is 0.
    EXPECT_EQ(table->mTeam1Score + table->mTeam2Score + table->mTeam1MindiScore + table->mTeam2MindiScore, 0);
    EXPECT_EQ(table->mNumOfHands, 0);
    EXPECT_FALSE(table->mScene.trump->activeSelf());
    EXPECT_EQ(table->mCurrentMode, GamePlayManager::CHOOSE_MODE);
    EXPECT_TRUE(table->mThrownCards.empty());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(table->mPlayers[i].get(), players[i]);
        EXPECT_EQ(player(i).mIsAI, i != 0) << "everyone but the local player is a computer player";
        EXPECT_EQ(player(i).mHiddenCard, nullptr);
        EXPECT_FALSE(player(i).mMindiPanel->activeSelf());
        EXPECT_EQ(player(i).mHandsText->get<Label>()->text(), "Hands: 0");
    }
    EXPECT_EQ(player(1).mTeamId, 1);
    EXPECT_EQ(player(2).mTeamId, 2);
    // Measured from now, since the clock has already run through the first game.
    advanceTo(now() + FIRST_TURN);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(player(i).mCards.size(), 13u) << "a fresh deal";
}

TEST_F(TablePlay, ASecondNewGameRequestWhileOneIsSetUpDoesNothing)
{
    FakeHud hud;
    TableHud::setCurrent(&hud);
    start(GamePlayManager::CUT_MODE);
    advanceTo(400);
    ASSERT_EQ(hud.results, 1);
    const int coins = PlayerProfile::totalCoins();
    // Three different ways into a new game, one after another: the first sets it up, and the
    // others must see that and return without taking a second stake of 100.
    table->createNewGame();
    table->startNextGame();
    table->createOfflineGame();
    EXPECT_EQ(PlayerProfile::totalCoins(), coins - 100) << "one game, one stake";
}

TEST_F(TablePlay, QuittingTwiceLoadsTheIntroSceneOnce)
{
    int loads = 0;
    // Stands in for the intro scene and counts how often it is built.
    ctx->scenes().registerScene("IntroScene", [&](Node&) { ++loads; });
    start(GamePlayManager::CUT_MODE);
    advanceTo(FIRST_TURN + 2);
    // Both calls come before a frame has run, so the second must be stopped by the state the first
    // one left, not by the table having gone.
    table->quitGame();
    table->quitGame();
    EXPECT_TRUE(settings().mQuitting);
    EXPECT_FALSE(settings().mDealing);
    EXPECT_EQ(table->mHukumSuite, CardSymbols::None);
    // The scene change waits for a frame. Two are run, so a second load queued behind the first
    // would be counted too.
    ctx->manualClock()->advance(0.1);
    ctx->frame();
    ctx->manualClock()->advance(0.1);
    ctx->frame();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(GamePlayManager::instance(), nullptr) << "the table scene is gone";
}

TEST_F(TablePlay, MindiBurstShowsAtTheWinnersSeatsForThreeAndAHalfSeconds)
{
    start(GamePlayManager::CUT_MODE);
    // The deal is not fixed here, so play runs until a trick has just brought a mindi. A mindi cot
    // is passed over because it has a burst of its own.
    for (int guard = 0; guard < 20000; ++guard) {
        const auto& tricks = table->currentRecord().tricks;
        if (!tricks.empty() && tricks.back().mindiCount > 0 && !table->isMindiCot())
            break;
        advanceTo(*ctx->scheduler().nextDueTime());
    }
    const auto& trick = table->currentRecord().tricks.back();
    ASSERT_GT(trick.mindiCount, 0);
    Player* winner = table->playerById(trick.winnerId);
    // Mindis belong to the team, so the burst and its end are checked at the winner's seat and at
    // the partner's.
    Player* partner = table->partnerOf(winner);
    ASSERT_NE(partner, nullptr);
    EXPECT_TRUE(winner->mMindiAnim->activeSelf());
    EXPECT_TRUE(partner->mMindiAnim->activeSelf());
    EXPECT_TRUE(winner->mMindiPanel->activeSelf()) << "the badge shows the team's mindis";
    // trick refers into a list that grows as play goes on, so the time is copied out before the
    // clock moves.
    const double at = trick.resolvedAt;
    advanceTo(at + 3.5 - EPS);
    EXPECT_TRUE(winner->mMindiAnim->activeSelf());
    advanceTo(at + 3.5 + EPS);
    EXPECT_FALSE(winner->mMindiAnim->activeSelf());
    EXPECT_FALSE(partner->mMindiAnim->activeSelf());
}

TEST_F(TablePlay, TeamPanelsNameTheLocalPlayersOwnTeamFirstWhereverItSits)
{
    struct Case {
        int localIndex;
        const char* yours;
        const char* theirs;
    };
    // Team 1 (list indices 0 and 2) holds one ten, team 2 (1 and 3) holds three.
    for (const Case& c : {Case{0, "YOUR TEAM  1", "OPPONENTS  3"}, Case{1, "YOUR TEAM  3", "OPPONENTS  1"},
                          Case{3, "YOUR TEAM  3", "OPPONENTS  1"}}) {
        SCOPED_TRACE("local at index " + std::to_string(c.localIndex));
        RecordingNetwork net;
        openOnline(net, c.localIndex);
        // Guards the setup: the rest means nothing if the local player does not sit at the index
        // asked for.
        ASSERT_EQ(table->localPlayer(), &player(c.localIndex));
        // The scores are written directly and then shown. They are stored by team number, but the
        // first panel belongs to the local player's team: at index 1 that is team 2, so its 3
        // comes first.
        table->mTeam1MindiScore = 1;
        table->mTeam2MindiScore = 3;
        table->updateScores();
        EXPECT_EQ(table->mScene.team1Mindis->get<Label>()->text(), c.yours);
        EXPECT_EQ(table->mScene.team2Mindis->get<Label>()->text(), c.theirs);
        EXPECT_TRUE(table->mScene.team1MindiPanel->activeSelf());
        EXPECT_TRUE(table->mScene.team2MindiPanel->activeSelf());
        // net lives for one round of the loop, so the transport must let go of it before it is
        // destroyed.
        TableTransport::setCurrent(nullptr);
    }
}

TEST_F(TablePlay, ARepeatedEndOfGameTurnIsAcknowledgedEveryTime)
{
    RecordingNetwork net;
    openOnline(net, 0);
    // All thirteen tricks are played: the turn that follows ends the game.
    table->mNumOfHands = 13;
    // Eight and five tricks make the thirteen hands, and two mindis each leave the tricks to
    // decide, so the check gives an end after thirteen.
    table->mTeam1Score = 8;
    table->mTeam2Score = 5;
    table->mTeam1MindiScore = 2;
    table->mTeam2MindiScore = 2;
    table->setPlayerTurn(&player(1), false);
    EXPECT_EQ(net.count("ackSetTurnRPC"), 1);
    // A new master sends that turn again: it is answered again, and the game ends once.
    table->setPlayerTurn(&player(1), false);
    // Two repeats bring the count from 1 to 3: an acknowledgement is owed for each message, even
    // though the end itself has already been handled.
    table->setPlayerTurn(&player(1), false);
    EXPECT_EQ(net.count("ackSetTurnRPC"), 3);
}

TEST_F(TablePlay, AStakeTheCoinsCannotPayStartsNoGame)
{
    PlayerPreference::setCoins(150);
    const int played = PlayerProfile::gamesPlayed();
    start(GamePlayManager::CUT_MODE, 200);
    // Waiting shows that the start was refused and not just put off.
    advanceBy(5);
    EXPECT_EQ(PlayerProfile::totalCoins(), 150);
    EXPECT_EQ(PlayerProfile::gamesPlayed(), played);
    // A dealing flag left set would make the table look busy with a game that does not exist.
    EXPECT_FALSE(settings().mDealing);
    for (auto& p : table->mPlayers) {
        EXPECT_TRUE(p->mPickCards.empty());
        EXPECT_TRUE(p->mCards.empty());
    }
}

TEST_F(TablePlay, AtAnOnlineTableThePauseScreenStopsNothing)
{
    RecordingNetwork net;
    openOnline(net, 0);
    // The other players go on playing, so one player's pause screen may not hold the table's
    // clock.
    TableHudEvents::current().pauseChanged.raise(true);
    EXPECT_FALSE(table->clockHeld());
    // Turns the same table into an offline one, so the difference seen below comes from the kind
    // of table alone.
    TableTransport::setCurrent(nullptr);
    settings().mTableType = Constants::OFFLINE;
    TableHudEvents::current().pauseChanged.raise(true);
    EXPECT_TRUE(table->clockHeld());
    TableHudEvents::current().pauseChanged.raise(false);
    EXPECT_FALSE(table->clockHeld());
}

TEST_F(TablePlay, TheTablesOwnLabelsFollowTheLanguage)
{
    // Set before the game starts, so labels are checked that were filled in German from the
    // beginning.
    LocalizationTable::Init().SetLanguage(LanguageCode::de);
    start(GamePlayManager::CUT_MODE);
    ASSERT_TRUE(advanceToLocalTurn());
    auto text = [](Node* n) { return n->get<Label>()->text(); };
    const SeatRefs& me = table->mScene.seats[0];
    const SeatRefs& left = table->mScene.seats[1];
    EXPECT_EQ(text(me.tricks), "Stiche: 0");
    // The seat's own player and the others get different words for the same indicator, so both are
    // checked.
    EXPECT_EQ(text(me.turnIndicatorTop), "DU BIST DRAN");
    EXPECT_EQ(text(left.turnIndicatorTop), "AM ZUG");
    EXPECT_EQ(text(table->mScene.team1Mindis), "DEIN TEAM  0");
    EXPECT_EQ(text(table->mScene.team2Mindis), "GEGNER  0");
    EXPECT_EQ(text(me.mindiAnim->child("Text")), "MINDI!");
    // Hidden labels catch up when they are shown.
    LocalizationTable::Init().SetLanguage(LanguageCode::es);
    // The indicator is on show at this moment and changes without another turn having to begin.
    EXPECT_EQ(text(me.turnIndicatorTop), "TU TURNO");
    // Activated after the change of language, this label must show the new text and not the one it
    // had when it was hidden.
    me.mindiCotAnim->setActive(true);
    EXPECT_EQ(text(me.mindiCotAnim->child("Text")), "¡MINDI COT!");
    table->mScene.trump->setActive(true);
    table->mScene.trumpSuite->setActive(true);
    EXPECT_EQ(text(table->mScene.trumpSuite->child("Caption")), "TRIUNFO");
    // The caption is visible now, so it has to change on the spot.
    LocalizationTable::Init().SetLanguage(LanguageCode::en);
    EXPECT_EQ(text(table->mScene.trumpSuite->child("Caption")), "TRUMP");
}

TEST_F(TablePlay, AnOnlineMasterSendsEachStepAsItsTableMessage)
{
    RecordingNetwork net;
    openOnline(net, 0);
    // Seats 1 and 3 are computer players, which the master plays for.
    player(1).mIsAI = true;
    // Opening the table has already sent messages. Clearing the list before each step lets the
    // checks say exactly what that step sent.
    net.sent.clear();
    table->makeTeams();
    ASSERT_EQ(net.sent.size(), 1u);
    // Ids 11 and 13 belong to indices 0 and 2, the two seats of team 1.
    EXPECT_EQ(net.sent[0], TableMessage(msg::setTeamInfoRPC{1, {11, 13}, GamePlayManager::CUT_MODE, false}));
    // Buffered, so the teams also reach a player who joins after the message was sent.
    EXPECT_EQ(messageTarget(net.sent[0]), MessageTarget::AllBuffered);
    net.sent.clear();
    table->onTimeToShuffle();
    ASSERT_EQ(net.count("setCardIndices"), 1);
    // The same 56 as in a recorded game: four pick cards and the 52 cards of the deal.
    EXPECT_EQ(std::get<msg::setCardIndices>(net.sent[0]).indices.size(), 56u);
    // Passing the turn is the room's step: the next player's id goes out, nothing runs here.
    net.sent.clear();
    table->mTurn = &player(0);
    // Index 0 hands over to index 1, whose id is 12. The master sends this and waits for the
    // room's message before it starts the timer.
    table->changePlayerTurn();
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0], TableMessage(msg::setTurnRPC{12}));
    EXPECT_FALSE(timerOf(player(1))->coolingDown) << "the turn begins when the room says so";
}

TEST_F(TablePlay, ASpinningHiddenCardStaysClearOfItsSeatsTurnLabel)
{
    // The hidden card lies at a third of a card's size and spins about its centre: it sweeps
    // a circle of half its diagonal.
    const float reach = 0.35f * std::sqrt(CARD_SIZE.x * CARD_SIZE.x + CARD_SIZE.y * CARD_SIZE.y) / 2;
    // Needs no game: the seats are laid out with the scene, and each of the four is checked
    // because each has its own arrangement.
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("seat " + std::to_string(s));
        const SeatRefs& seat = table->mScene.seats[s];
        ASSERT_NE(seat.hidden, nullptr);
        ASSERT_NE(seat.turnIndicatorTop, nullptr);
        const Vec2 c = seat.hidden->worldTransform().apply({0, 0});
        const Vec2 l = seat.turnIndicatorTop->worldTransform().apply({0, 0});
        // The label's box is taken as its centre and half its size on each side.
        const Vec2 half = seat.turnIndicatorTop->size() * 0.5f;
        // Distance from the circle's centre to the label's box.
        const float dx = std::max(std::abs(c.x - l.x) - half.x, 0.0f);
        // Clamped at 0 where the centre lies within the label's extent on that axis: 30 off a
        // label with a half extent of 50 gives 0, not -20, and the other axis alone sets the
        // distance. A centre inside the box gives 0 on both axes and fails.
        const float dy = std::max(std::abs(c.y - l.y) - half.y, 0.0f);
        // Strictly greater, so a card whose corner just touches the label is already too close.
        EXPECT_GT(std::sqrt(dx * dx + dy * dy), reach);
    }
}
