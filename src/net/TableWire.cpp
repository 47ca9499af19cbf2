/*
 * Turns typed table messages into the relay's name-and-arguments form and back. Both directions
 * take a message's arguments from the same fields() overload, so the order written and the order
 * read cannot drift apart. Going out, toWire() visits the held message and passes each field
 * through toValue(). Coming in, fromWire() finds the message type by its name, then readAs()
 * checks the argument count and fills the fields through fromValue(). No state is kept between
 * calls.
 */
#include "net/TableWire.h"

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace mindi {

namespace {

// The arguments of each message, in the order they travel.
auto fields(msg::transferPlayersInfo& m) { return std::tie(m.names, m.urls); }
auto fields(msg::setTeamInfoRPC& m) { return std::tie(m.teamID, m.playerIds, m.gameMode, m.rematch); }
auto fields(msg::setCardIndices& m) { return std::tie(m.indices); }
auto fields(msg::setTurnRPC& m) { return std::tie(m.player); }
auto fields(msg::discardCardRPC& m) { return std::tie(m.player, m.card); }
auto fields(msg::playAICardRPC& m) { return std::tie(m.player, m.card); }
auto fields(msg::setTrickWinner& m) { return std::tie(m.winnerID, m.mindiCount); }
auto fields(msg::hideCardRPC& m) { return std::tie(m.playerID, m.cardName); }
auto fields(msg::setPlayerAsAiRPC& m) { return std::tie(m.playerID, m.state); }
auto fields(msg::requestCurrentStateRPC& m) { return std::tie(m.playerID); }
auto fields(msg::sendCurrentStateRPC& m)
{
    return std::tie(m.playerID, m.currentTurn, m.turnTime, m.resultShown, m.players, m.playerCardCount, m.cardStrings,
                    m.discardPlayers, m.discardCards, m.discardCardNames, m.hiddenPlayer, m.hiddenCard, m.gameState);
}
auto fields(msg::rematchRequest& m) { return std::tie(m.playerID); }
auto fields(msg::broadcastRematchRequest& m) { return std::tie(m.playerID); }
auto fields(msg::rematchResponse& m) { return std::tie(m.response, m.playerID); }
// Messages without arguments.
template <typename M>
std::tuple<> fields(M&)
{
    // An overload for an exact message type wins over this template. A message with arguments
    // therefore needs its own overload above; without one it would still compile and travel with
    // no arguments.
    return {};
}

relay::Value toValue(int v) { return std::int32_t{v}; }
relay::Value toValue(bool v) { return v; }
relay::Value toValue(float v) { return v; }
relay::Value toValue(const std::string& v) { return v; }
relay::Value toValue(const std::vector<int>& v)
{
    if (v.empty())
        return std::monostate{};
    return std::vector<std::int32_t>(v.begin(), v.end());
}
relay::Value toValue(const std::vector<std::string>& v)
{
    if (v.empty())
        return std::monostate{};
    return v;
}

// The readers convert nothing: an int field takes only a 32-bit integer, not a bool or a float. On
// a mismatch `out` keeps its old value and the result is false.
bool fromValue(const relay::Value& v, int& out)
{
    auto* p = std::get_if<std::int32_t>(&v);
    if (p)
        out = *p;
    return p != nullptr;
}
bool fromValue(const relay::Value& v, bool& out)
{
    auto* p = std::get_if<bool>(&v);
    if (p)
        out = *p;
    return p != nullptr;
}
bool fromValue(const relay::Value& v, float& out)
{
    auto* p = std::get_if<float>(&v);
    if (p)
        out = *p;
    return p != nullptr;
}
bool fromValue(const relay::Value& v, std::string& out)
{
    auto* p = std::get_if<std::string>(&v);
    if (p)
        out = *p;
    return p != nullptr;
}
bool fromValue(const relay::Value& v, std::vector<int>& out)
{
    // Undoes what toValue() does with an empty array. An array that arrives present but with no
    // elements is accepted too.
    if (std::holds_alternative<std::monostate>(v)) {
        out.clear();
        return true;
    }
    auto* p = std::get_if<std::vector<std::int32_t>>(&v);
    if (p)
        out.assign(p->begin(), p->end());
    return p != nullptr;
}
bool fromValue(const relay::Value& v, std::vector<std::string>& out)
{
    if (std::holds_alternative<std::monostate>(v)) {
        out.clear();
        return true;
    }
    auto* p = std::get_if<std::vector<std::string>>(&v);
    if (p)
        out = *p;
    return p != nullptr;
}

template <typename M>
std::optional<TableMessage> readAs(const relay::TableMessage& wire)
{
    M m{};
    // The tuple holds references into `m`, so filling its elements fills the message itself.
    auto f = fields(m);
    constexpr std::size_t N = std::tuple_size_v<decltype(f)>;
    // Must come before the unpacking below, which indexes args without a check. A discardCardRPC
    // with one or three arguments stops here, since it has two fields.
    if (wire.args.size() != N)
        return std::nullopt;
    bool ok = true;
    // Reads the arguments left to right; after the first mismatch `ok` stays false and the
    // remaining ones are not read.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((ok = ok && fromValue(wire.args[I], std::get<I>(f))), ...);
    }(std::make_index_sequence<N>{});
    if (!ok)
        return std::nullopt;
    return TableMessage{std::move(m)};
}

template <std::size_t... I>
std::optional<TableMessage> readByName(const relay::TableMessage& wire, std::index_sequence<I...>)
{
    // Compares the name with that of a default-made message of each type. Arguments that do not
    // fit leave this empty, the same result as an unknown name.
    std::optional<TableMessage> out;
    ((!out && messageName(TableMessage{std::in_place_index<I>}) == wire.name
          ? (out = readAs<std::variant_alternative_t<I, TableMessage>>(wire), true)
          : false),
     ...);
    return out;
}

} // namespace

relay::TableMessage toWire(const TableMessage& message)
{
    relay::TableMessage wire;
    wire.name = std::string(messageName(message));
    std::visit(
        [&](const auto& m) {
            // fields() ties non-const references and the visited message is const, so a copy is
            // read instead.
            auto copy = m;
            std::apply([&](auto&... field) { (wire.args.push_back(toValue(field)), ...); }, fields(copy));
        },
        message);
    return wire;
}

std::optional<TableMessage> fromWire(const relay::TableMessage& wire)
{
    return readByName(wire, std::make_index_sequence<std::variant_size_v<TableMessage>>{});
}

relay::MessageTarget wireTarget(MessageTarget target)
{
    switch (target) {
    case MessageTarget::All: return relay::MessageTarget::All;
    case MessageTarget::AllBuffered: return relay::MessageTarget::AllBuffered;
    case MessageTarget::OthersBuffered: return relay::MessageTarget::OthersBuffered;
    }
    // Reached only by a value outside the named targets.
    return relay::MessageTarget::All;
}

} // namespace mindi
