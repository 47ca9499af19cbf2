// The table messages between the clients of a room, as typed values: one struct per message,
// named as the message is named on the wire, with its arguments and the target it travels to.
// Cards travel as card names ("H10", "S1"), players as their ids; the snapshot carries the
// table state of a client catching up. A relay client turns these into its own frames and
// back; nothing here knows a wire format.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mindi {

// Who a message is delivered to. All and AllBuffered run the sender's own handler at once,
// inside the send; the buffered targets are kept in the room for clients that join later.
enum class MessageTarget {
    All,
    AllBuffered,
    OthersBuffered,
};

namespace msg {

// Seating and set-up.
struct transferPlayersInfo {
    static constexpr MessageTarget TARGET = MessageTarget::OthersBuffered;
    std::vector<std::string> names, urls;
    bool operator==(const transferPlayersInfo&) const = default;
};
struct tableSetRPC {
    static constexpr MessageTarget TARGET = MessageTarget::All;
    bool operator==(const tableSetRPC&) const = default;
};
struct setTeamInfoRPC {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    int teamID = 0;
    std::vector<int> playerIds;
    int gameMode = 0;
    bool rematch = false;
    bool operator==(const setTeamInfoRPC&) const = default;
};
struct ackTeamInfoReceivedRPC {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    bool operator==(const ackTeamInfoReceivedRPC&) const = default;
};
struct setCardIndices {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    std::vector<int> indices; // the shuffled dealing order
    bool operator==(const setCardIndices&) const = default;
};
struct acknowledgeCardShuffle {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    bool operator==(const acknowledgeCardShuffle&) const = default;
};
struct dealCards {
    static constexpr MessageTarget TARGET = MessageTarget::All;
    bool operator==(const dealCards&) const = default;
};
struct onFirstTurnDecidedRPC {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    bool operator==(const onFirstTurnDecidedRPC&) const = default;
};
struct ackDealRPC {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    bool operator==(const ackDealRPC&) const = default;
};

// Turns, plays and tricks.
struct setTurnRPC {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    int player = 0;
    bool operator==(const setTurnRPC&) const = default;
};
struct discardCardRPC {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    int player = 0;
    std::string card;
    bool operator==(const discardCardRPC&) const = default;
};
struct playAICardRPC {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    int player = 0;
    std::string card;
    bool operator==(const playAICardRPC&) const = default;
};
struct ackPlayerDiscardRPC {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    bool operator==(const ackPlayerDiscardRPC&) const = default;
};
struct decideTheWinnerRPC {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    bool operator==(const decideTheWinnerRPC&) const = default;
};
struct setTrickWinner {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    int winnerID = 0;
    int mindiCount = 0;
    bool operator==(const setTrickWinner&) const = default;
};
struct ackSetTurnRPC {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    bool operator==(const ackSetTurnRPC&) const = default;
};
struct gameOverRPC {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    bool operator==(const gameOverRPC&) const = default;
};

// Hide mode.
struct hideCardRPC {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    int playerID = 0;
    std::string cardName;
    bool operator==(const hideCardRPC&) const = default;
};
struct ackHideCardRPC {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    bool operator==(const ackHideCardRPC&) const = default;
};
struct requestHiddenCardRPC {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    bool operator==(const requestHiddenCardRPC&) const = default;
};

// Pause, catching up, rematch.
struct setPlayerAsAiRPC {
    static constexpr MessageTarget TARGET = MessageTarget::OthersBuffered;
    int playerID = 0;
    bool state = false; // paused
    bool operator==(const setPlayerAsAiRPC&) const = default;
};
struct requestCurrentStateRPC {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    int playerID = 0;
    bool operator==(const requestCurrentStateRPC&) const = default;
};
struct sendCurrentStateRPC {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    int playerID = 0;
    int currentTurn = -1;
    float turnTime = 0;
    bool resultShown = false;
    std::vector<int> players;
    std::vector<int> playerCardCount;
    std::vector<std::string> cardStrings;
    std::vector<int> discardPlayers;
    std::vector<std::string> discardCards;
    std::vector<std::string> discardCardNames;
    int hiddenPlayer = -1;
    std::string hiddenCard;
    int gameState = 0;
    bool operator==(const sendCurrentStateRPC&) const = default;
};
struct rematchRequest {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    int playerID = 0;
    bool operator==(const rematchRequest&) const = default;
};
struct broadcastRematchRequest {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    int playerID = 0;
    bool operator==(const broadcastRematchRequest&) const = default;
};
struct rematchResponse {
    static constexpr MessageTarget TARGET = MessageTarget::AllBuffered;
    bool response = false;
    int playerID = 0;
    bool operator==(const rematchResponse&) const = default;
};
struct cannotStartGame {
    static constexpr MessageTarget TARGET = MessageTarget::All;
    bool operator==(const cannotStartGame&) const = default;
};

} // namespace msg

using TableMessage = std::variant<
    msg::transferPlayersInfo, msg::tableSetRPC, msg::setTeamInfoRPC, msg::ackTeamInfoReceivedRPC, msg::setCardIndices,
    msg::acknowledgeCardShuffle, msg::dealCards, msg::onFirstTurnDecidedRPC, msg::ackDealRPC, msg::setTurnRPC,
    msg::discardCardRPC, msg::playAICardRPC, msg::ackPlayerDiscardRPC, msg::decideTheWinnerRPC, msg::setTrickWinner,
    msg::ackSetTurnRPC, msg::gameOverRPC, msg::hideCardRPC, msg::ackHideCardRPC, msg::requestHiddenCardRPC,
    msg::setPlayerAsAiRPC, msg::requestCurrentStateRPC, msg::sendCurrentStateRPC, msg::rematchRequest,
    msg::broadcastRematchRequest, msg::rematchResponse, msg::cannotStartGame>;

// The message's name on the wire ("setTurnRPC").
std::string_view messageName(const TableMessage& message);
MessageTarget messageTarget(const TableMessage& message);

} // namespace mindi
