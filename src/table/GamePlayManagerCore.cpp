// The table over the rules core: the core's game is made from the dealt hands when the deal
// ends, and every step of the game flow goes through it.
#include "table/GamePlayManager.h"

#include "config/Game.h"
#include "protocol/TableTransport.h"
#include "rules/Cards.h"

#include <type_traits>

#include <string>

namespace mindi {

namespace {
rules::CardId idOfCard(const Node* n)
{
    const Card* c = n ? n->get<Card>() : nullptr;
    if (!c)
        return rules::NO_CARD_ID;
    auto id = rules::idOf(c->cardValue());
    return id ? *id : rules::NO_CARD_ID;
}

rules::CardId idOfName(const std::string& name)
{
    auto v = parseCardName(name);
    if (!v.ok())
        return rules::NO_CARD_ID;
    auto id = rules::idOf(*v);
    return id ? *id : rules::NO_CARD_ID;
}
} // namespace

int GamePlayManager::seatOf(const Player* player) const
{
    for (std::size_t i = 0; i < mPlayers.size(); ++i)
        if (mPlayers[i].get() == player)
            return static_cast<int>(i);
    return -1;
}

void GamePlayManager::buildCore()
{
    mCoreLive = false;
    if (mPlayers.size() != 4)
        return;
    rules::DealtCards dealt{};
    for (int s = 0; s < 4; ++s) {
        dealt[static_cast<std::size_t>(s)] = idOfName(mRecord.pickCards[static_cast<std::size_t>(s)]);
        const auto& cards = mPlayers[static_cast<std::size_t>(s)]->mCards;
        if (cards.size() != static_cast<std::size_t>(NUM_OF_CARDS))
            return;
        for (int r = 0; r < NUM_OF_CARDS; ++r)
            dealt[static_cast<std::size_t>(4 + 4 * r + s)] = idOfCard(cards[static_cast<std::size_t>(r)]);
    }
    // The pick cards only decide the first player; a table whose first player came another way
    // (a restored game) still deals its hands.
    for (int s = 0; s < 4; ++s)
        if (dealt[static_cast<std::size_t>(s)] == rules::NO_CARD_ID)
            return;
    if (!rules::Table::isValidDeal(dealt)) {
        Game::Log("the dealt hands are not one deck", LogType::Error);
        return;
    }
    rules::TableRules r;
    r.mode = isHideMode() ? rules::GameMode::Hide : rules::GameMode::Cut;
    r.personSeat = seatOf(localPlayer());
    r.trumpDutyPassesOn = kind().trumpDutyPassesOn;
    for (int s = 0; s < 4; ++s)
        r.playerIds[static_cast<std::size_t>(s)] = mPlayers[static_cast<std::size_t>(s)]->mID;
    mCore = rules::Table::deal(dealt, r);
    mCoreLive = true;
    if (mCore.firstSeat() != seatOf(mFirstTurn)) {
        Game::Log("the rules core names another first player", LogType::Error);
        ++mCoreRefusals;
    }
}

void GamePlayManager::sendTableMessage(const TableMessage& message)
{
    if (kind().roomIsAuthority) {
        if (TableTransport* net = network())
            net->send(message);
        return;
    }
    // Offline the device is the room and its only authority: the message's step runs here at
    // once, as a sender's own handler does online.
    std::visit(
        [this](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, msg::requestHiddenCardRPC>) {
                requestForHiddenCard();
            } else if constexpr (std::is_same_v<M, msg::discardCardRPC>) {
                onChangeTurn();
            } else if constexpr (std::is_same_v<M, msg::decideTheWinnerRPC>) {
                decideTheWinner();
            } else if constexpr (std::is_same_v<M, msg::onFirstTurnDecidedRPC>) {
                // The pick cards stay in view a while before the deal.
                mDirector.after(2.5, [this] { dealCards(); });
            } else if constexpr (std::is_same_v<M, msg::setTrickWinner>) {
                setTrickWinner(m.winnerID, m.mindiCount);
            } else if constexpr (std::is_same_v<M, msg::setTurnRPC>) {
                if (Player* p = playerById(m.player))
                    setTurn(p, true);
            }
            // The rest (a hidden card shown to the others, ...) has nobody else to reach.
        },
        message);
}

rules::ApplyResult GamePlayManager::applyToCore(const rules::Action& action)
{
    if (!mCoreLive)
        return rules::ApplyResult(rules::RuleError::WrongPhase);
    rules::ApplyResult result = mCore.apply(action);
    if (!result.ok()) {
        ++mCoreRefusals;
        Game::Log(std::string("the rules core refused a step: ") + rules::ruleErrorName(result.error()),
                  LogType::Error);
    }
    return result;
}

} // namespace mindi
