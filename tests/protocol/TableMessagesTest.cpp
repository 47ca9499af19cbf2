// The table messages' names and targets, as the wire knows them.
#include "protocol/TableMessages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace mindi;

// Pins the wire name and the delivery target of the table messages. The first test compares
// sixteen filled-in messages with the expected values; the second builds each alternative of the
// variant and checks that no two share a name. Targets are covered only by the first test, so a
// new message needs a row there to have its target checked.
TEST(TableMessages, EachTravelsUnderItsOwnNameToItsTarget)
{
    struct Case {
        TableMessage message;
        const char* name;
        MessageTarget target;
    };
    const Case cases[] = {
        {msg::transferPlayersInfo{{"a"}, {"1"}}, "transferPlayersInfo", MessageTarget::OthersBuffered},
        {msg::tableSetRPC{}, "tableSetRPC", MessageTarget::All},
        {msg::setTeamInfoRPC{1, {1, 3}, 201, false}, "setTeamInfoRPC", MessageTarget::AllBuffered},
        {msg::setCardIndices{{0, 1}}, "setCardIndices", MessageTarget::AllBuffered},
        {msg::dealCards{}, "dealCards", MessageTarget::All},
        {msg::setTurnRPC{3}, "setTurnRPC", MessageTarget::AllBuffered},
        {msg::discardCardRPC{3, "H10"}, "discardCardRPC", MessageTarget::AllBuffered},
        {msg::playAICardRPC{5, "S1"}, "playAICardRPC", MessageTarget::AllBuffered},
        {msg::setTrickWinner{5, 2}, "setTrickWinner", MessageTarget::AllBuffered},
        {msg::ackSetTurnRPC{}, "ackSetTurnRPC", MessageTarget::AllBuffered},
        {msg::gameOverRPC{}, "gameOverRPC", MessageTarget::AllBuffered},
        {msg::hideCardRPC{1, "D8"}, "hideCardRPC", MessageTarget::AllBuffered},
        {msg::setPlayerAsAiRPC{2, true}, "setPlayerAsAiRPC", MessageTarget::OthersBuffered},
        {msg::sendCurrentStateRPC{}, "sendCurrentStateRPC", MessageTarget::AllBuffered},
        {msg::rematchResponse{true, 2}, "rematchResponse", MessageTarget::AllBuffered},
        {msg::cannotStartGame{}, "cannotStartGame", MessageTarget::All},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageName(c.message), c.name);
        EXPECT_EQ(messageTarget(c.message), c.target) << c.name;
    }
}

TEST(TableMessages, EveryMessageHasANameOfItsOwn)
{
    std::set<std::string> names;
    for (std::size_t i = 0; i < std::variant_size_v<TableMessage>; ++i) {
        // Each alternative, default-built.
        TableMessage m = [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            // Starts as the first alternative; the fold below then assigns the one whose position
            // equals i, which turns a run-time index into a compile-time type. Each alternative
            // must therefore be default-constructible.
            TableMessage out;
            ((i == I ? (out = std::variant_alternative_t<I, TableMessage>{}, 0) : 0), ...);
            return out;
        }
        (std::make_index_sequence<std::variant_size_v<TableMessage>>{});
        const std::string name(messageName(m));
        EXPECT_FALSE(name.empty());
        // insert answers false in its second member when the name is already in the set.
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
    }
    // The count is written out, so adding or removing a message means changing it here too.
    EXPECT_EQ(names.size(), 27u);
}
