// The computer player's turn: the lead-in, the timed play and the table's side of the card
// choice. The choice itself is computer::* over the hand's card values.
#include "table/GamePlayManager.h"

#include "engine/AppContext.h"
#include "table/ComputerPlayer.h"
#include "protocol/TableTransport.h"
#include "table/Timer.h"

namespace mindi {

std::span<const CardValue> GamePlayManager::trickValues()
{
    mTrickBuffer.clear();
    for (const Card* c : mThrownCards)
        mTrickBuffer.push_back(c->cardValue());
    return mTrickBuffer;
}

std::span<const CardValue> GamePlayManager::handOf(const Player& player)
{
    mHandBuffer.clear();
    for (Node* n : player.mCards)
        if (const Card* c = Player::getCardComponent(n))
            mHandBuffer.push_back(c->cardValue());
    return mHandBuffer;
}

Node* GamePlayManager::cardAt(Player* player, int index) const
{
    if (!player || index < 0 || index >= static_cast<int>(player->mCards.size()))
        return nullptr;
    return player->mCards[index];
}

Node* GamePlayManager::pickBestProbableCard()
{
    return mThrownCards.empty() ? pickLeadingCard() : pickFollowingCard();
}

Node* GamePlayManager::pickLeadingCard()
{
    if (!mTurn)
        return nullptr;
    return cardAt(mTurn, computer::pickLeadingCard(handOf(*mTurn), mHukumSuite));
}

Node* GamePlayManager::pickFollowingCard()
{
    if (!mTurn)
        return nullptr;
    auto trick = trickValues();
    return cardAt(mTurn, computer::pickFollowingCard(handOf(*mTurn), trick));
}

Node* GamePlayManager::getHighestCard(Player* player)
{
    return player ? cardAt(player, computer::getHighestCard(handOf(*player), mHukumSuite)) : nullptr;
}

Node* GamePlayManager::getLowestCard(Player* player)
{
    return player ? cardAt(player, computer::getLowestCard(handOf(*player))) : nullptr;
}

Node* GamePlayManager::pickHukumCard()
{
    if (!mTurn)
        return nullptr;
    return cardAt(mTurn, computer::pickHukumCard(handOf(*mTurn), mHukumSuite));
}

void GamePlayManager::playTurn(int mID, double interval)
{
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
    Node* card = pickBestProbableCard();
    mTrumpSet = false;
    mTimedOut = !(player->mIsAI || player->mPaused);

    const bool hide = isHideMode();
    if (!card && mHukumSuite == CardSymbols::None) {
        if (!hide) {
            // Cut: the computer player's card off the led suit becomes the trump.
            card = pickTrumpCard();
            mTrumpSet = true;
            if (const Card* c = card ? card->get<Card>() : nullptr)
                setTrumpSuite(*c);
        } else {
            if (isOnlineTable()) {
                if (TableTransport* net = network())
                    net->send(msg::requestHiddenCardRPC{});
            } else {
                requestForHiddenCard();
            }
            co_await wait(1.25);
        }
    }
    if (!card)
        card = pickHukumCard();
    if (!hide && mTrumpSet)
        showTrumpSetAnimation(0.01, true);
    if (!card)
        co_return; // an empty hand: nothing to play

    if (isOnlineTable()) {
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
