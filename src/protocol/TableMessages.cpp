/*
 * Answers two questions about a table message from its type alone: its name, looked up by
 * position, and its target, read from the struct.
 */
#include "protocol/TableMessages.h"

#include <array>

namespace mindi {

namespace {
// In the variant's order.
constexpr std::array<std::string_view, std::variant_size_v<TableMessage>> NAMES = {
    "transferPlayersInfo",
    "tableSetRPC",
    "setTeamInfoRPC",
    "ackTeamInfoReceivedRPC",
    "setCardIndices",
    "acknowledgeCardShuffle",
    "dealCards",
    "onFirstTurnDecidedRPC",
    "ackDealRPC",
    "setTurnRPC",
    "discardCardRPC",
    "playAICardRPC",
    "ackPlayerDiscardRPC",
    "decideTheWinnerRPC",
    "setTrickWinner",
    "ackSetTurnRPC",
    "gameOverRPC",
    "hideCardRPC",
    "ackHideCardRPC",
    "requestHiddenCardRPC",
    "setPlayerAsAiRPC",
    "requestCurrentStateRPC",
    "sendCurrentStateRPC",
    "rematchRequest",
    "broadcastRematchRequest",
    "rematchResponse",
    "cannotStartGame",
};
} // namespace

// The variant's index picks the name: setTurnRPC is alternative 9 and NAMES[9] is "setTurnRPC".
// Reordering one list without the other would give messages wrong names.
std::string_view messageName(const TableMessage& message) { return NAMES[message.index()]; }

MessageTarget messageTarget(const TableMessage& message)
{
    // The visitor receives a const reference, so decay_t strips it to reach the struct's static
    // TARGET.
    return std::visit([](const auto& m) { return std::decay_t<decltype(m)>::TARGET; }, message);
}

} // namespace mindi
