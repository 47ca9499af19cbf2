/*
 * Runs a row of gates and, once they all pass, hands one card to the table's onCardClicked, the
 * same entry a real tap reaches through CardTapTarget. A false answer means that no card was
 * handed over, so the caller can ask again later.
 */
#include "table/AutoPerson.h"

#include "config/TableSettings.h"
#include "protocol/TableTransport.h"
#include "rules/Computer.h"
#include "table/GamePlayManager.h"
#include "table/Timer.h"

namespace mindi {

bool tapAsComputerWould(GamePlayManager& t, double thinkSeconds)
{
    Player* me = t.localPlayer();
    if (!me || t.mTurn != me || TableTransport::current() == nullptr)
        return false;
    Timer* timer = me->mTimer ? me->mTimer->get<Timer>() : nullptr;
    if (!timer || !timer->coolingDown || timer->totalSecs < thinkSeconds)
        return false;
    if (t.mTimedOut || t.mCardClicked || TableSettings::current().mDealing)
        return false;
    if (t.mCurrentMode == GamePlayManager::CHOOSE_MODE) {
        if (me->mCards.empty())
            return false;
        t.onCardClicked(me->mCards.front());
        return true;
    }
    if (!t.coreLive())
        return false;
    const int seat = t.seatOf(me);
    if (t.core().turn() != seat || t.core().mustReveal(seat))
        return false;
    rules::Action a = rules::computerPlay(t.core(), seat);
    if (a.kind != rules::ActionKind::PlayCard)
        return false;
    // The rules core answers with a card id, but the table expects the node that was tapped, so
    // the hand is searched for the node whose value has that id.
    for (Node* n : me->mCards)
        if (const Card* c = n->get<Card>(); c && rules::idOf(c->cardValue()) == a.card) {
            t.onCardClicked(n);
            return true;
        }
    return false;
}

} // namespace mindi
