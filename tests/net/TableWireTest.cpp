// Table messages on the relay's wire: every message travels and comes back equal, empty
// arrays travel as absent, and a frame that does not spell out a message exactly is refused.
#include "net/TableWire.h"

#include <gtest/gtest.h>

using namespace mindi;

namespace {

// Sample messages for the round trip, which covers just what is listed here, so a new message type
// needs its own entry. Types with arrays appear both filled and default-built, to take the present
// and the absent form over the wire.
std::vector<TableMessage> everyMessage()
{
    // The float 7.5 has an exact binary form, so comparing for equality after the trip is sound.
    return {
        msg::transferPlayersInfo{{"Bill", "Rosa"}, {"3", "17"}},
        msg::transferPlayersInfo{},
        msg::tableSetRPC{},
        msg::setTeamInfoRPC{1, {11, 13}, 201, true},
        msg::ackTeamInfoReceivedRPC{},
        msg::setCardIndices{{3, 1, 2, 0}},
        msg::acknowledgeCardShuffle{},
        msg::dealCards{},
        msg::onFirstTurnDecidedRPC{},
        msg::ackDealRPC{},
        msg::setTurnRPC{12},
        msg::discardCardRPC{12, "H10"},
        msg::playAICardRPC{14, "S1"},
        msg::ackPlayerDiscardRPC{},
        msg::decideTheWinnerRPC{},
        msg::setTrickWinner{13, 2},
        msg::ackSetTurnRPC{},
        msg::gameOverRPC{},
        msg::hideCardRPC{11, "D2"},
        msg::ackHideCardRPC{},
        msg::requestHiddenCardRPC{},
        msg::setPlayerAsAiRPC{-1, true},
        msg::requestCurrentStateRPC{12},
        msg::sendCurrentStateRPC{12, 13, 7.5f, false, {11, 12, 13, 14}, {1, 1, 1, 0}, {"10,s, 0", "1,h, 0", "13,c, 0"},
                                 {14}, {"10, d, 0"}, {"D10"}, 11, "2,d, 0", 6},
        msg::sendCurrentStateRPC{},
        msg::rematchRequest{12},
        msg::broadcastRematchRequest{12},
        msg::rematchResponse{false, 13},
        msg::cannotStartGame{},
    };
}

} // namespace

TEST(TableWire, EveryMessageTravelsAndComesBackEqual)
{
    for (const TableMessage& m : everyMessage()) {
        SCOPED_TRACE(std::string(messageName(m)));
        // Two types share this name: the game's typed message, and the relay's generic one with a
        // name and a list of values. The test goes typed, generic, bytes and back again.
        relay::TableMessage wire = toWire(m);
        EXPECT_EQ(wire.name, messageName(m));
        auto bytes = relay::encodeTableMessage(wire);
        auto back = relay::decodeTableMessage(bytes);
        ASSERT_TRUE(back);
        auto decoded = fromWire(*back.value);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, m);
    }
}

TEST(TableWire, TheSnapshotTravelsAsItsThirteenArgumentsAndEmptyArraysAsAbsent)
{
    relay::TableMessage wire = toWire(msg::sendCurrentStateRPC{});
    ASSERT_EQ(wire.args.size(), 13u);
    // Indexes 4 to 9 are the snapshot's six arrays; the four scalars before them and the three
    // after make up the thirteen. The size check above keeps the indexing in range.
    for (int i : {4, 5, 6, 7, 8, 9})
        EXPECT_TRUE(std::holds_alternative<std::monostate>(wire.args[static_cast<std::size_t>(i)])) << i;
    // Absent arrays still hold their places, so two empty arrays give two arguments rather than
    // none.
    EXPECT_EQ(toWire(msg::transferPlayersInfo{}).args,
              (std::vector<relay::Value>{std::monostate{}, std::monostate{}}));
}

TEST(TableWire, AFrameThatDoesNotSpellOutAMessageIsRefused)
{
    using V = relay::Value;
    struct Case {
        const char* why;
        relay::TableMessage wire;
    };
    // Each row breaks one rule. The unknown name is a real one with a letter added, so matching a
    // prefix is not enough, and the absent scalar shows that only arrays may be left out.
    const Case cases[] = {
        {"unknown name", {"setTurnRPCs", {V{std::int32_t{1}}}}},
        {"missing argument", {"discardCardRPC", {V{std::int32_t{1}}}}},
        {"extra argument", {"setTurnRPC", {V{std::int32_t{1}}, V{std::int32_t{2}}}}},
        {"argument of another type", {"setTurnRPC", {V{std::string("12")}}}},
        {"an absent scalar", {"setTurnRPC", {V{}}}},
        {"a string array for ids", {"setCardIndices", {V{std::vector<std::string>{"1"}}}}},
        {"an argument where none goes", {"dealCards", {V{true}}}},
    };
    // The frames go straight to fromWire, without being encoded first, so the refusal is its own
    // and not the byte decoder's.
    for (const Case& c : cases)
        EXPECT_FALSE(fromWire(c.wire).has_value()) << c.why;
}
