// Scoring a trick, the seat labels, the end of a game and the hand-over to the result
// screen, the mindi animations and what a game counts for the profile.
#include "table/GamePlayManager.h"

#include "config/Game.h"
#include "engine/AppContext.h"
#include "engine/Drawables.h"

#include "protocol/TableTransport.h"
#include "table/GameBook.h"
#include "table/TableHud.h"
#include <algorithm>

namespace mindi {

namespace {
// A missing node and a node without a Label are both passed over, so scores can be written when
// the scene has no such text.
void setText(Node* n, const std::string& text)
{
    if (n)
        if (auto* l = n->get<Label>())
            l->setText(text);
}

} // namespace

// Team 1 goes to index 0 and team 2 to index 1, the order that GameResult relies on when it reads
// the scores with team - 1.
TeamScores GamePlayManager::scores() const
{
    TeamScores s;
    s.tricks = {mTeam1Score, mTeam2Score};
    s.mindis = {mTeam1MindiScore, mTeam2MindiScore};
    s.hands = mNumOfHands;
    return s;
}

// Has two sources for the count. With live rules the totals are copied from the core and
// mindiCount is ignored, so a repeated call changes nothing. Without them each call adds one trick
// and its mindis, so it has to be made once per trick. A null winner leaves everything as it was.
void GamePlayManager::setScore(Player* winner, int mindiCount)
{
    if (!winner)
        return;
    if (mCoreLive) {
        // The core counted the trick when it was collected; the seat labels show its count.
        const rules::Scores& s = mCore.scores();
        mNumOfHands = s.hands;
        // Team 1 is list indices 0 and 2, as in the core.
        mTeam1Score = s.tricks[0];
        mTeam2Score = s.tricks[1];
        mTeam1MindiScore = s.mindis[0];
        mTeam2MindiScore = s.mindis[1];
        updateScores();
        return;
    }
    ++mNumOfHands;
    if (winner->mTeamId == 1) {
        mTeam1Score += 1;
        mTeam1MindiScore += mindiCount;
    } else {
        // Any team ID other than 1 is counted for team 2, the same split updateScores uses for the
        // labels.
        mTeam2Score += 1;
        mTeam2MindiScore += mindiCount;
    }
    updateScores();
}

// Both partners show their team's totals, not their own tricks. The two panels are ordered from
// the local player's side: with 1 mindi for team 1 and 3 for team 2, a local player in team 2 sees
// 3 in the first panel and 1 in the second.
void GamePlayManager::updateScores()
{
    const std::string hands = Game::GetLocTxt(LKeys::HANDSCOUNT) + " ";
    for (auto& p : mPlayers) {
        bool team1 = p->mTeamId == 1;
        int tricks = team1 ? mTeam1Score : mTeam2Score;
        int mindis = team1 ? mTeam1MindiScore : mTeam2MindiScore;
        setText(p->mHandsText, hands + std::to_string(tricks));
        setText(p->mMindiText, std::to_string(mindis));
        // A badge left from the last game goes with the new game's first count.
        if (p->mMindiPanel)
            p->mMindiPanel->setActive(mindis > 0);
    }
    // The first panel is the local player's team, wherever it sits in the list.
    const Player* local = localPlayer();
    const bool localInTeam2 = local && local->mTeamId == 2;
    const int own = localInTeam2 ? mTeam2MindiScore : mTeam1MindiScore;
    const int rivals = localInTeam2 ? mTeam1MindiScore : mTeam2MindiScore;
    setText(mScene.team1Mindis, Game::GetLocTxt(LKeys::YOURTEAM) + "  " + std::to_string(own));
    setText(mScene.team2Mindis, Game::GetLocTxt(LKeys::OPPONENTS) + "  " + std::to_string(rivals));
    // The panels are switched on here but not off, unlike the seat badges, which follow the count
    // both ways.
    if (mScene.team1MindiPanel && own > 0)
        mScene.team1MindiPanel->setActive(true);
    if (mScene.team2MindiPanel && rivals > 0)
        mScene.team2MindiPanel->setActive(true);
}

// Does nothing unless the room is the authority for this kind of table. The last trick ends the
// game after one second; a game decided earlier ends after one and a half. The return between them
// keeps a last trick that also decides the game from scheduling the end twice.
void GamePlayManager::verifyGameFinished()
{
    if (!kind().roomIsAuthority)
        return;
    TeamScores s = scores();
    if (s.hands == NUM_OF_CARDS) {
        stopAllTimers();
        mDirector.after(1.0, [this] { gameOver(); });
        return;
    }
    // Both finished checks answer -1 while the game is still open, so any other value ends it.
    if (mindi::isMindiCot(s) || mindi::isGameFinishedByMindis(s) != -1 || mindi::isGameFinishedByHands(s) != -1)
        mDirector.after(1.5, [this] { gameOver(); });
}

void GamePlayManager::gameOver()
{
    // The message reaches every client, this one included, which then runs onGameOver.
    if (TableTransport* net = network()) {
        net->send(msg::gameOverRPC{});
        return;
    }
    onGameOver();
}

void GamePlayManager::showResults()
{
    stopAllTimers();
    // Where the end waits for an acknowledgement, this client just sends its own and sets no
    // timer. Otherwise the result follows by itself after 2.5 seconds, which leaves the last trick
    // in view.
    if (kind().endAwaitsAcknowledgement) {
        sendTableMessage(msg::ackSetTurnRPC{});
        return;
    }
    mDirector.after(2.5, [this] { onGameOver(); });
}

void GamePlayManager::onGameOver()
{
    stopAllTimers();
    showScoreCard();
}

GameResult GamePlayManager::makeResult() const
{
    GameResult r;
    Player* local = localPlayer();
    // Bounded by both lists: with fewer than four players the remaining seats keep their defaults,
    // ID 0 and no team.
    for (std::size_t i = 0; i < mPlayers.size() && i < r.seats.size(); ++i) {
        const Player& p = *mPlayers[i];
        r.seats[i] = {p.mID, p.mPhotonPlayer ? p.mPhotonPlayer->nickName : p.mName, p.mAvatarUrl, p.mTeamId,
                      &p == local};
    }
    r.scores = scores();
    r.mindiOwners = mMindiOwners;
    // A negative answer, given when no team has all the tens, becomes 0, the value GameResult uses
    // for none.
    r.mindiCotTeam = std::max(0, mindi::getMindiCot(r.scores));
    // An end already noted by the table takes precedence; the scores are asked for one only when
    // none is pending.
    r.end = mPendingEnd != GameEnd::None ? mPendingEnd : endOfGameCheck(r.scores);
    r.winningTeam = winningTeam(r.scores);
    r.localTeam = local ? local->mTeamId : 0;
    r.stake = cfg().mBets;
    // With a stake of 100 a win pays out 200, a balance of +100. A loss keeps the payout at 0 and
    // the balance at -100. Without a local player the team is 0 and localWon is false, so a
    // watched table pays nothing.
    if (r.localWon()) {
        r.payout = 2 * r.stake;
        r.experience = GameResult::WIN_EXPERIENCE;
    }
    return r;
}

void GamePlayManager::showScoreCard()
{
    TableHud* h = hud();
    if (h)
        h->setRedBarSprite(layout::RED_BAR_PICTURE);
    // The end can be reported more than once, and this test is what keeps the game from being
    // booked and counted again. The HUD remembers that the result is shown; without one the
    // table's own flag does. The flag has to be cleared for the next game.
    if (h ? h->resultShown() : mResultShownHere)
        return;
    setGameState(GameState::Results);
    stopAllTimers();
    hideAllCards();

    // Taken once and stored before anything can start a new game and clear the scores; the record,
    // the book and the HUD then read the same value.
    mResult = makeResult();
    mRecord.scores = mResult.scores;
    mRecord.end = mResult.end;
    mRecord.winningTeam = mResult.winningTeam;
    mRecord.resultAt = sched().now();
    ++mGamesFinished;
    // Booked here and only here; the interface shows what was booked.
    GameBook::current().bookResult(mResult);

    if (h) {
        // Plain pointers for the HUD to read; mPlayers keeps the ownership.
        std::vector<Player*> players;
        for (auto& p : mPlayers)
            players.push_back(p.get());
        h->showResults(mResult, players);
        h->setResultShown(true);
        h->HideChatWindow();
    } else {
        mResultShownHere = true;
    }
    // Raised after the record is filled and the game booked, and before createNewGame, so
    // listeners see the finished game and not the next one.
    onGameFinished.raise(mRecord);
    // Without an interface nobody offers the next game: the table starts it itself.
    if (!h && !cfg().mQuitting)
        createNewGame();
}

void GamePlayManager::createMindiCards()
{
    if (!mCardsDeck)
        return;
    // The suits stand in the order of GameResult::mindiOwners: clubs, diamonds, spades, hearts.
    // Two rounds make eight cards, so in a list that starts empty the second ten of spades lies at
    // 4 + 2 = 6.
    static constexpr const char* CODES[] = {"10, c, 0", "10, d, 0", "10, s, 0", "10, h, 0"};
    Node* holder = mScene.mindiCards ? mScene.mindiCards : mScene.deckNode;
    for (int copy = 0; copy < 2; ++copy)
        for (const char* code : CODES) {
            auto value = parseCardCode(code);
            // A card from the pool is preferred; a new one is made and given its values only when
            // the code can't be parsed or the pool has none.
            Node* card = value ? mView.takeFromPool(*value) : nullptr;
            if (card) {
                card->setParent(*holder);
            } else {
                card = &mCardsDeck->getEmptyCard(holder);
                mCardsDeck->setCardValues(*card, code);
            }
            // A card from the pool may still carry the ID of the player who held it; 0 makes it
            // nobody's.
            if (Card* c = card->get<Card>())
                c->mPlayerId = 0;
            mMindiCards.push_back(card);
        }
}

void GamePlayManager::hideAllCards()
{
    for (auto& p : mPlayers) {
        for (Node* c : p->mCards)
            mView.recycleCard(c);
        // The hands are gone; nothing may point at their cards any more.
        p->mCards.clear();
        if (p->mHiddenCard) {
            // The pointer is dropped along with the card, because a recycled card can be handed
            // out again for another place.
            mView.recycleCard(p->mHiddenCard);
            p->mHiddenCard = nullptr;
        }
    }
}

// Plays on the seats of both partners, as the tens count for the team. Without a player or a mindi
// the handle returned is empty and no sound is played.
RoutineHandle GamePlayManager::showMindiAnimation(Player* player, int mindiCount)
{
    if (!player || mindiCount <= 0)
        return {};
    Player* partner = partnerOf(player);
    return run(mView.teamBurst(player->mMindiAnim, partner ? partner->mMindiAnim : nullptr, 0, 3.5,
                               [this] { playSound(MINDI_SOUND); }));
}

RoutineHandle GamePlayManager::showMindiCotAnimation(Player* player)
{
    if (!player)
        return {};
    Player* partner = partnerOf(player);
    return run(mView.teamBurst(player->mMindiCotAnim, partner ? partner->mMindiCotAnim : nullptr, 0.75, 4.5,
                               [this] { playSound(MINDI_SOUND); }));
}

// Books the start with the current stake. makeResult reads the same setting at the end, so it has
// to stay unchanged while the game runs for the balance to be right.
bool GamePlayManager::TriggerPlayGameAchievements() { return GameBook::current().bookStart(cfg().mBets); }

} // namespace mindi
