// The computer player's turn: the lead-in, the timed play and the table's side of the card
// choice. The choice itself is the rules core's computer player (rules/Computer.h): over the
// core's table when it has the game, over the hand's and trick's cards otherwise.
#include "table/GamePlayManager.h"

#include "engine/AppContext.h"
#include "protocol/TableTransport.h"
#include "rules/Computer.h"
#include "table/Timer.h"

namespace mindi {

std::span<const rules::CardId> GamePlayManager::trickIds()
{
    mTrickBuffer.clear();
    for (const Card* c : mThrownCards)
        if (auto id = rules::idOf(c->cardValue()))
            mTrickBuffer.push_back(*id);
    return mTrickBuffer;
}

std::span<const rules::CardId> GamePlayManager::handOf(const Player& player)
{
    mHandBuffer.clear();
    mHandNodes.clear();
    for (Node* n : player.mCards)
        if (const Card* c = Player::getCardComponent(n))
            if (auto id = rules::idOf(c->cardValue())) {
                mHandBuffer.push_back(*id);
                mHandNodes.push_back(n);
            }
    return mHandBuffer;
}

Node* GamePlayManager::cardWithId(Player& player, rules::CardId id) const
{
    for (Node* n : player.mCards)
        if (const Card* c = Player::getCardComponent(n))
            if (auto own = rules::idOf(c->cardValue()); own && *own == id)
                return n;
    return nullptr;
}

Node* GamePlayManager::handCardAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(mHandNodes.size()))
        return nullptr;
    return mHandNodes[static_cast<std::size_t>(index)];
}

Node* GamePlayManager::pickBestProbableCard() { return mThrownCards.empty() ? pickLeadingCard() : pickFollowingCard(); }

Node* GamePlayManager::pickLeadingCard()
{
    if (!mTurn)
        return nullptr;
    auto hand = handOf(*mTurn);
    return handCardAt(rules::computer::leadingCard(hand, mHukumSuite));
}

Node* GamePlayManager::pickFollowingCard()
{
    if (!mTurn)
        return nullptr;
    auto trick = trickIds();
    auto hand = handOf(*mTurn);
    return handCardAt(rules::computer::followingCard(hand, trick));
}

Node* GamePlayManager::getHighestCard(Player* player)
{
    if (!player)
        return nullptr;
    auto hand = handOf(*player);
    return handCardAt(rules::computer::highCard(hand, mHukumSuite));
}

Node* GamePlayManager::getLowestCard(Player* player)
{
    if (!player)
        return nullptr;
    auto hand = handOf(*player);
    return handCardAt(rules::computer::lowestCard(hand));
}

Node* GamePlayManager::pickHukumCard()
{
    if (!mTurn)
        return nullptr;
    auto hand = handOf(*mTurn);
    return handCardAt(rules::computer::hukumCard(hand, mHukumSuite));
}

void GamePlayManager::playTurn(int mID, double interval)
{
    if (kind().roomIsAuthority) {
        // One computer play a turn, however often the room says whose turn it is.
        if (mAiTurnPending == mID)
            return;
        mAiTurnPending = mID;
    }
    const auto [lead, r] = TableDirector::thinkDelay(cfg().mTableType, interval, mRandomGen);
    if (mCurrentMode != CHOOSE_MODE) {
        // Nothing happens at the end of the lead-in but the start of the turn's own wait, so
        // the two waits run as one.
        playAITurn(lead + r);
        return;
    }
    // The first player of hide mode hides its card as the lead-in ends.
    mDirector.after(lead, [this, mID, r] {
        if (mTurn && mTurn->mID == mID)
            playAITurn(r);
    });
}

RoutineHandle GamePlayManager::playAITurn(double delay) { return run(playAITurnRoutine(delay)); }

Routine GamePlayManager::playAITurnRoutine(double delay)
{
    if (mCurrentMode == CHOOSE_MODE) {
        // The first player of hide mode hides a card first; its first card follows.
        hideTrumpCard();
        playAITurn(mTimedOut ? 2.0 : 6.0);
        co_return;
    }
    // A zero wait would resume on the next frame, which would tie the game to frame times.
    if (delay > 0)
        co_await wait(delay);
    Player* player = mTurn;
    if (!player)
        co_return;
    const int seat = seatOf(player);
    // The choice is the rules core's, a pure function of the table, whenever the core has the
    // game; the table's own reading of its nodes is the fallback.
    const bool byCore = mCoreLive && mCore.turn() == seat;
    rules::Action choice;
    if (byCore)
        choice = rules::computerPlay(mCore, seat);
    Node* card = byCore ? (choice.kind == rules::ActionKind::PlayCard ? cardWithId(*player, choice.card) : nullptr)
                        : pickBestProbableCard();
    mTrumpSet = false;
    mTimedOut = !(player->mIsAI || player->mPaused);

    const bool hide = isHideMode();
    const bool offSuit = card && !mThrownCards.empty() && card->get<Card>() &&
                         card->get<Card>()->mSymbol != mThrownCards.front()->mSymbol;
    const bool cutting = byCore ? !hide && mHukumSuite == CardSymbols::None && offSuit
                                : !card && mHukumSuite == CardSymbols::None && !hide;
    const bool revealing = byCore ? choice.kind == rules::ActionKind::RevealHidden
                                  : !card && mHukumSuite == CardSymbols::None && hide;
    if (cutting) {
        // Cut: the computer player's card off the led suit becomes the trump.
        if (!byCore)
            card = pickTrumpCard();
        mTrumpSet = true;
        if (const Card* c = card ? card->get<Card>() : nullptr)
            setTrumpSuite(*c);
    } else if (revealing) {
        sendTableMessage(msg::requestHiddenCardRPC{});
        co_await wait(1.25);
        if (byCore && mCoreLive && mCore.turn() == seat && !mCore.mustReveal(seat)) {
            choice = rules::computerPlay(mCore, seat);
            if (choice.kind == rules::ActionKind::PlayCard)
                card = cardWithId(*player, choice.card);
        }
    }
    if (!card)
        card = pickHukumCard();
    if (!hide && mTrumpSet)
        showTrumpSetAnimation(0.01, true);
    if (!card)
        co_return; // an empty hand: nothing to play

    if (kind().roomIsAuthority) {
        TableTransport* net = network();
        const Card* c = card->get<Card>();
        std::string name = c ? c->toString() : std::string();
        if (!mTimedOut) {
            if (net && net->isMasterClient())
                net->send(msg::playAICardRPC{player->mID, name});
        } else if (player == localPlayer()) {
            Timer* t = timerOf(player);
            float elapsed = t ? t->onlineTimer : 0;
            if (elapsed >= 19 || elapsed == 0) {
                if (net)
                    net->send(msg::playAICardRPC{player->mID, name});
                deselectAllCards();
            } else {
                mTimedOut = false;
                mCardClicked = false;
            }
        }
        co_return;
    }

    throwAICard(card);
    if (player == localPlayer() && !player->mCards.empty()) {
        sort();
        sortAndSwapCardPositions();
    }
    deselectAllCards();
    co_await wait(0.5);
    onChangeTurn();
}

} // namespace mindi
