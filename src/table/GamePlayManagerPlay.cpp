// Turns, the cards the local player may play, taps, laying cards down, passing the turn and
// resolving and clearing a trick.
#include "table/GamePlayManager.h"

#include "config/Game.h"
#include "engine/AppContext.h"
#include "protocol/TableTransport.h"
#include "rules/Cards.h"
#include "table/TableInput.h"
#include "table/Timer.h"

#include <algorithm>

namespace mindi {

namespace {
// Dims or clears one card; answers whether the card is dimmed now.
bool dim(Card* c, bool on)
{
    // A null card counts as not dimmed, so callers can pass the result of get<Card>() unchecked.
    if (!c)
        return false;
    // forceSelect runs only when the state changes; mSelected is then brought in line, since later
    // calls and the tap check read it as the dimmed flag.
    if (c->mSelected != on) {
        c->forceSelect(on);
        c->mSelected = on;
    }
    return on;
}
} // namespace

// --- turns ---------------------------------------------------------------------------------

void GamePlayManager::setPlayerTurn(Player* player)
{
    if (!player)
        return;
    mTimedOut = false;
    Timer* t = timerOf(player);
    // The player's own timer decides how the turn starts, and a missing timer counts as 0. At 0.4
    // the turn starts with delay, at 19.5 without it, and at 7 neither test holds, so the call
    // changes nothing but mTimedOut. The value is read once, so at most one setTurn follows.
    float elapsed = t ? t->onlineTimer : 0;
    if (elapsed <= 1)
        setTurn(player, true);
    if (elapsed >= 19)
        setTurn(player, false);
}

void GamePlayManager::setTurn(Player* player, bool delay)
{
    // Where the kind of game starts its turn timer at once, the caller's delay is dropped.
    setPlayerTurn(player, kind().turnTimerAtOnce ? false : delay);
}

void GamePlayManager::setPlayerTurn(Player* player, bool delay)
{
    if (!player)
        return;
    // End-of-game checks, before every turn.
    GameEnd end = endOfGameCheck(scores());
    if (end == GameEnd::None) {
        // This is the normal path; everything below runs only once an end condition holds, and
        // then no new turn begins.
        continueGame(player, delay);
        return;
    }
    if (mPendingEnd != GameEnd::None) {
        // Already on its way to the result. Online the turn is answered again all the same:
        // a master that sends it again (a new master, say) waits for that answer.
        if (kind().endAwaitsAcknowledgement)
            sendTableMessage(msg::ackSetTurnRPC{});
        return;
    }
    // Recorded before anything is scheduled, so a repeated turn message meets the check above and
    // cannot queue the results twice.
    mPendingEnd = end;
    switch (end) {
    case GameEnd::AfterThirteen:
        stopAllTimers();
        // Where the end has to be acknowledged, only the answer is sent and no local game over is
        // scheduled; otherwise onGameOver follows after 2.2 seconds.
        if (kind().endAwaitsAcknowledgement)
            sendTableMessage(msg::ackSetTurnRPC{});
        else
            mDirector.after(2.2, [this] { onGameOver(); });
        break;
    case GameEnd::MindiCot: mDirector.after(2.0, [this] { showResults(); }); break;
    case GameEnd::ByMindis:
    case GameEnd::ByTricks: mDirector.after(0.1, [this] { showResults(); }); break;
    case GameEnd::None: break;
    }
}

void GamePlayManager::continueGame(Player* player, bool delay)
{
    mTimedOut = false;
    // Timers stop before mTurn changes, so the previous player's clock does not run on into this
    // turn.
    stopAllTimers();
    mTurn = player;
    if (delay)
        startTimer(player->mID, 0);
    // With the room in authority, an AI seat is played by the master client alone; the other
    // clients just wait, otherwise several of them would play for the same seat. Hints and dimming
    // are reached only for the local player.
    if (kind().roomIsAuthority) {
        if (player != localPlayer()) {
            TableTransport* net = network();
            if (net && net->isMasterClient() && player->mIsAI)
                playTurn(player->mID, delay ? 0.5 : 0);
            return;
        }
        showHideHint(mCurrentMode == CHOOSE_MODE);
        selectEligibleCards(player);
        return;
    }
    // Without a room in authority the timer starts whatever delay says, and AI seats are played
    // from here after 0.5 seconds.
    startTimer(player->mID, 0);
    if (player->mIsAI) {
        playTurn(player->mID, 0.5);
        return;
    }
    showHideHint(player == localPlayer() && mCurrentMode == CHOOSE_MODE);
    selectEligibleCards(player);
}

void GamePlayManager::showHideHint(bool on)
{
    if (mScene.hideHint && mScene.hideHint->activeSelf() != on)
        mScene.hideHint->setActive(on);
}

void GamePlayManager::selectEligibleCards(Player* player)
{
    // Both tap locks open here. A path that needs the trump revealed first closes mTimedOut again
    // before it returns.
    mTimedOut = false;
    mCardClicked = false;
    // With nothing on the table this player leads, so no suit has to be followed and no card is
    // dimmed.
    if (!player || mThrownCards.empty())
        return;
    const int seat = seatOf(player);
    // The core is asked only when it agrees whose turn it is; otherwise the suit rules further
    // down decide.
    if (mCoreLive && mCore.turn() == seat) {
        // The core says which cards may go down; the dimmed ones are the others.
        if (mCore.mustReveal(seat)) {
            sendTableMessage(msg::requestHiddenCardRPC{});
            // No card may go down until the reveal is done and the cards are worked out again.
            mTimedOut = true;
            return;
        }
        // The mask holds one bit per card id, and a card whose bit is clear gets dimmed. A card
        // that yields no id stays undimmed.
        const std::uint64_t playable = mCore.playableMask(seat);
        for (Node* n : player->mCards) {
            Card* c = n->get<Card>();
            auto id = c ? rules::idOf(c->cardValue()) : std::nullopt;
            const bool off = id && (playable & rules::bitOf(*id)) == 0;
            // dim stands left of the || on purpose: the other way round, the first dimmed card
            // would short-circuit the rest and leave them untouched. mLocalDimmed ends up true if
            // at least one card was dimmed, which is what deselectAllCards looks at.
            mLocalDimmed = dim(c, off) || mLocalDimmed;
        }
        mTrumpSet = false;
        return;
    }
    // The first card thrown sets the suit to follow.
    const CardSymbols led = mThrownCards.front()->mSymbol;
    auto cards = Player::getCardComponents(player->mCards);
    bool hasLed = false, hasOff = false, hasTrump = false;
    for (const Card* c : cards) {
        if (!c)
            continue;
        (c->mSymbol == led ? hasLed : hasOff) = true;
        hasTrump = hasTrump || (mHukumSuite != CardSymbols::None && c->mSymbol == mHukumSuite);
    }
    auto followSuit = [&] {
        for (Card* c : cards)
            mLocalDimmed = dim(c, c && c->mSymbol != led) || mLocalDimmed;
    };

    if (!isHideMode()) {
        // Dimming is needed only for a mixed hand. With hearts led, a hand of hearts and spades
        // gets its spades dimmed; a hand of hearts alone, or one without hearts, stays fully
        // playable.
        if (hasLed && hasOff)
            followSuit();
        if (mTrumpSet)
            mTrumpSet = false;
        return;
    }
    if (hasLed) {
        followSuit();
        return;
    }
    // The player cannot follow suit and no trump is known yet, so the hidden card has to be
    // revealed before a choice is possible.
    if (mHukumSuite == CardSymbols::None) {
        sendTableMessage(msg::requestHiddenCardRPC{});
        // No card may go down until the reveal is done and the cards are worked out again.
        mTimedOut = true;
        return;
    }
    // The trump was already known before this turn, so a player without the led suit may lay down
    // any card.
    if (!mTrumpSet) {
        for (Card* c : cards)
            dim(c, false);
        return;
    }
    // The trump came out during this turn: a trump must be played if there is one.
    if (hasTrump)
        for (Card* c : cards)
            mLocalDimmed = dim(c, c && c->mSymbol != mHukumSuite) || mLocalDimmed;
    mTrumpSet = false;
}

// --- taps and cards laid down ----------------------------------------------------------------

void GamePlayManager::onCardClicked(Node* cardObject)
{
    Card* card = cardObject ? cardObject->get<Card>() : nullptr;
    if (!card || !card->mIsPlayerCard)
        return;
    Player* local = localPlayer();
    // A card that has left the hand (played, hidden, or cleared with the table) takes no tap.
    if (!local || !handContains(*local, cardObject))
        return;
    // Taps are ignored during the deal, while an earlier tap is being handled, and while mTimedOut
    // is set, which also covers waiting for a reveal.
    if (cfg().mDealing || mCardClicked || mTimedOut)
        return;
    // Whether the card may go down is the rules core's to say.
    bool allowed = !card->mSelected;
    if (mCoreLive) {
        auto id = rules::idOf(card->cardValue());
        // With the core live its answer replaces the dimmed flag, and a card without an id is
        // refused.
        allowed = id && cardTap(mCore, seatOf(local), *id).action.has_value();
    }
    if (mCurrentMode == CHOOSE_MODE) {
        if (mTurn != local || !allowed)
            return;
        // In this mode the tap hides the card instead of playing it. The lock covers the hand
        // being rearranged and is lifted afterwards, because no card has been played.
        mTimedOut = true;
        hideCard(local, cardObject);
        sendTableMessage(msg::hideCardRPC{local->mID, card->toString()});
        sort();
        sortAndSwapCardPositions();
        mTimedOut = false;
        mCardClicked = false;
        return;
    }
    if (!mTurn || mTurn->mID != local->mID)
        return;
    if (allowed) {
        // Unlike mCardClicked, this lock stays set after the play, so a second tap cannot lay down
        // another card in the same turn. It opens again when a turn is next set up.
        mTimedOut = true;
        mCardClicked = true;
        std::string name = card->toString();
        discardCard(cardObject);
        stopTimer(local->mID);
        sendTableMessage(msg::discardCardRPC{local->mID, name});
        sort();
        sortAndSwapCardPositions();
    }
    mCardClicked = false;
}

void GamePlayManager::discardCard(Node* cardObj)
{
    Card* card = cardObj ? cardObj->get<Card>() : nullptr;
    // A dimmed card stays in hand; with the core in play the core decided at the tap.
    if (!card || (!mCoreLive && card->mSelected) || !card->mIsPlayerCard || !mTurn)
        return;
    Player& player = *mTurn;
    // The core takes the play before the table changes. A card without an id skips this step but
    // is still laid down.
    if (auto id = rules::idOf(card->cardValue()))
        stepCore(rules::Action::play(seatOf(&player), *id));
    // The owner is stamped before the card joins the pile, because recordPlay copies it there and
    // onChangeTurn later searches the thrown cards for it.
    card->mPlayerId = player.mID;
    // The pile size before the push is this card's place in the trick: 0 for the lead, 2 for the
    // third card.
    mView.flyToDiscard(*cardObj, player, static_cast<int>(mThrownCards.size()));
    removeFromHand(player, cardObj);
    addToDiscardPile(cardObj);
    playSound(CARD_DROP_SOUND);
    stopTimer(player.mID);
    if (!player.mCards.empty())
        sortAndSwapCardPositions();
    // Cut: the first card off the led suit fixes the trump.
    if (mHukumSuite == CardSymbols::None && mThrownCards.front()->mSymbol != card->mSymbol) {
        // A lead never gets here: it is already the front of mThrownCards and so is compared with
        // itself.
        setTrumpSuite(*card);
        showTrumpSetAnimation(0.1, false);
    }
    deselectAllCards();
}

void GamePlayManager::throwAICard(Node* cardObj)
{
    Card* card = cardObj ? cardObj->get<Card>() : nullptr;
    if (!card || !mTurn)
        return;
    Player& player = *mTurn;
    // AI plays pass an extra true to the core's play action, and neither the dimmed flag nor
    // mIsPlayerCard is checked on this path.
    if (auto id = rules::idOf(card->cardValue()))
        stepCore(rules::Action::play(seatOf(&player), *id, true));
    cardObj->setActive(true);
    if (mCardsDeck)
        mCardsDeck->turnFaceUp(*cardObj);
    cardObj->setRotationY(0);
    mView.flyToDiscard(*cardObj, player, static_cast<int>(mThrownCards.size()));
    addToDiscardPile(cardObj);
    playSound(CARD_DROP_SOUND);
    removeFromHand(player, cardObj);
    sort(player);
}

void GamePlayManager::addToDiscardPile(Node* cardObj)
{
    Card* card = cardObj ? cardObj->get<Card>() : nullptr;
    if (!card)
        return;
    // The two lists grow together, so the same index means the same card in both, as a node here
    // and as its Card below.
    mDiscardPile.push_back(cardObj);
    mThrownCards.push_back(card);
    recordPlay(*card);
}

void GamePlayManager::recordPlay(const Card& card)
{
    // The card must already be in mThrownCards, as its index is the last one. On an empty list the
    // subtraction wraps to a huge value, which the bounds check rejects.
    std::size_t i = mThrownCards.size() - 1;
    if (i < mOpenTrick.plays.size())
        mOpenTrick.plays[i] = {card.mPlayerId, card.toString()};
}

void GamePlayManager::deselectAllCards()
{
    Player* local = localPlayer();
    // Nothing was dimmed since the last time: nothing to clear.
    if (!local || !mLocalDimmed)
        return;
    for (Node* n : local->mCards)
        dim(n->get<Card>(), false);
    mLocalDimmed = false;
}

// --- passing the turn and resolving the trick -------------------------------------------------

void GamePlayManager::onChangeTurn()
{
    // A full trick goes to the winner decision instead of the next seat, since the winner leads
    // next.
    if (static_cast<int>(mThrownCards.size()) == NUM_OF_PLAYERS) {
        sendTableMessage(msg::decideTheWinnerRPC{});
        return;
    }
    if (!mTurn)
        return;
    // The turn moves on only once its player has a card on the table. A repeated call after the
    // turn has passed finds no card from the new player and does nothing.
    bool played = std::any_of(mThrownCards.begin(), mThrownCards.end(),
                              [this](const Card* c) { return c->mPlayerId == mTurn->mID; });
    if (played)
        changePlayerTurn();
}

void GamePlayManager::changePlayerTurn()
{
    if (mPlayers.empty() || !mTurn)
        return;
    std::size_t i = 0;
    while (i < mPlayers.size() && mPlayers[i].get() != mTurn)
        ++i;
    // The modulo wraps the last seat to the first: with four players, index 3 is followed by 0.
    Player* next = mPlayers[(i + 1) % mPlayers.size()].get();
    mTurn = next;
    sendTableMessage(msg::setTurnRPC{next->mID});
}

RoutineHandle GamePlayManager::decideTheWinner() { return run(decideTheWinnerRoutine()); }

void GamePlayManager::decideWinner() { decideTheWinner(); }

Routine GamePlayManager::decideTheWinnerRoutine()
{
    if (static_cast<int>(mThrownCards.size()) != NUM_OF_PLAYERS)
        co_return;
    co_await wait(0.6);
    // Checked again because the table may have been cleared during the wait.
    if (static_cast<int>(mThrownCards.size()) != NUM_OF_PLAYERS)
        co_return;
    int mindiCount = 0;
    Player* winner = nullptr;
    if (mCoreLive) {
        // The rules core decides; it is told when the trick is collected (setTrickWinner).
        rules::Table probe = mCore;
        // The collect runs on a copy, so the live core still holds the trick and setTrickWinner
        // can collect it there.
        auto collected = probe.apply(rules::Action::collect());
        for (const rules::Event& e : collected.events())
            if (e.kind == rules::EventKind::TrickWon && e.seat >= 0 && e.seat < static_cast<int>(mPlayers.size())) {
                winner = mPlayers[static_cast<std::size_t>(e.seat)].get();
                mindiCount = e.mindis;
            }
    } else {
        std::vector<Card*> mindis;
        // Without the core, the winning card is worked out from the thrown cards, and its
        // mPlayerId names the winner.
        Card* winning = mindi.decideWinningCard(std::span<Card* const>(mThrownCards), mindiCount, mindis);
        winner = winning ? playerById(winning->mPlayerId) : nullptr;
    }
    if (!winner)
        co_return;
    const int id = winner->mID;
    // The winner goes out before the turn, with a pause between, so the trick can be scored and
    // cleared first: setting a turn begins with an end-of-game check on the scores.
    sendTableMessage(msg::setTrickWinner{id, mindiCount});
    co_await wait(0.3);
    sendTableMessage(msg::setTurnRPC{id});
}

void GamePlayManager::setTrickWinner(int winnerID, int mindiCount)
{
    Player* winner = playerById(winnerID);
    if (!winner)
        return;
    if (mCoreLive && mCore.canCollect()) {
        auto collected = applyToCore(rules::Action::collect());
        // A disagreement with the core is counted and logged, but the winner and count passed in
        // are still the ones recorded and scored.
        for (const rules::Event& e : collected.events())
            if (e.kind == rules::EventKind::TrickWon && (e.seat != seatOf(winner) || e.mindis != mindiCount)) {
                ++mCoreRefusals;
                Game::Log("the trick's winner differs from the rules core's", LogType::Error);
            }
    }
    mOpenTrick.winnerId = winnerID;
    mOpenTrick.mindiCount = mindiCount;
    mOpenTrick.trumpAfter = mHukumSuite;
    mOpenTrick.resolvedAt = sched().now();
    // The finished trick is stored, then replaced by an empty one so the next trick's plays start
    // from a fresh record.
    mRecord.tricks.push_back(mOpenTrick);
    mOpenTrick = TrickRecord{};

    clearDiscardPile(winner, mindiCount);
    setScore(winner, mindiCount);
    if (isMindiCot())
        showMindiCotAnimation(winner);
    else if (mindiCount > 0)
        showMindiAnimation(winner, mindiCount);
}

void GamePlayManager::clearDiscardPile(Player* player, int /*mindiCount*/)
{
    if (!player)
        return;
    Node* spot = player->mTeamLocation;
    for (Node* c : mDiscardPile) {
        // The card stays in mCollected until its flight ends and the callback removes it, so
        // mDiscardPile can be emptied at once while cards are still moving.
        mCollected.push_back(c);
        mView.collectCard(*c, spot, [this, c] {
            mCollected.erase(std::remove(mCollected.begin(), mCollected.end(), c), mCollected.end());
        });
    }
    if (mMindiCards.empty())
        createMindiCards();
    for (const Card* t : mThrownCards) {
        // Only tens are tracked. If team 1 takes the ten of a suit, that suit's slot in
        // mMindiOwners becomes 1, and the matching display card carries the team id, not a player
        // id, in mPlayerId.
        if (t->mRank != 10)
            continue;
        mMindiOwners[static_cast<std::size_t>(suitIndex(t->mSymbol))] = player->mTeamId;
        for (Node* m : mMindiCards)
            if (Card* mc = m->get<Card>(); mc && mc->mSymbol == t->mSymbol)
                mc->mPlayerId = player->mTeamId;
    }
    // Emptied only after the loops above have read them, and both together to keep their indexes
    // matched. An empty mThrownCards is also what makes the next player a leader in
    // selectEligibleCards.
    mThrownCards.clear();
    mDiscardPile.clear();
    mTrumpSet = false;
    stopAllTimers();
}

} // namespace mindi
