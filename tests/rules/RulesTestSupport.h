// Helpers of the rules tests: cards by name, tables set up card by card, and whole games
// played by the computer with a hook at every step.
#pragma once

#include "rules/Computer.h"
#include "rules/Draws.h"
#include "rules/Game.h"
#include "rules/Table.h"

#include "cards/CardValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace mindi::rules::test {

inline CardId card(const std::string& name)
{
    auto v = parseCardName(name);
    EXPECT_TRUE(v.ok()) << name;
    auto id = v.ok() ? idOf(*v) : std::nullopt;
    EXPECT_TRUE(id.has_value()) << name;
    return id.value_or(NO_CARD_ID);
}

inline std::string name(CardId c) { return c == NO_CARD_ID ? "none" : cardName(valueOf(c)); }

inline Hand hand(const std::vector<std::string>& names)
{
    Hand h;
    for (const auto& n : names)
        h.append(card(n));
    return h;
}

inline std::vector<std::string> names(const Hand& h)
{
    std::vector<std::string> out;
    for (CardId c : h)
        out.push_back(name(c));
    return out;
}

inline CardSymbols suitNamed(char s)
{
    switch (s) {
    case 'C': return CardSymbols::Club;
    case 'D': return CardSymbols::Diamond;
    case 'S': return CardSymbols::Spade;
    case 'H': return CardSymbols::Heart;
    default: return CardSymbols::None;
    }
}

// A table in the middle of play: `hands` by seat, `trick` played from `leader` on; the seat
// after the trick's last card is on turn. The other 52 - n cards count as already taken.
inline Table midGame(GameMode mode, const std::array<std::vector<std::string>, 4>& hands, int leader,
                     const std::vector<std::string>& trick, char trump = 'N', TrumpSource source = TrumpSource::Unknown)
{
    Table::Parts p;
    p.rules.mode = mode;
    for (int s = 0; s < 4; ++s)
        p.hands[static_cast<std::size_t>(s)] = hand(hands[static_cast<std::size_t>(s)]);
    for (std::size_t i = 0; i < trick.size(); ++i) {
        p.trick[i] = card(trick[i]);
        p.trickSeats[i] = (leader + static_cast<int>(i)) % 4;
    }
    p.trickSize = static_cast<int>(trick.size());
    p.trump = suitNamed(trump);
    p.trumpSource = p.trump == CardSymbols::None ? TrumpSource::Unknown
                    : source == TrumpSource::Unknown
                        ? (mode == GameMode::Cut ? TrumpSource::Cut : TrumpSource::Revealed)
                        : source;
    p.trumpSetter = p.trump == CardSymbols::None ? -1 : leader;
    p.turn = p.trickSize == 4 ? -1 : (leader + p.trickSize) % 4;
    p.phase = p.trickSize == 4 ? Phase::TrickComplete : Phase::Playing;
    p.scores.hands = 13 - std::max({p.hands[0].size(), p.hands[1].size(), p.hands[2].size(), p.hands[3].size()});
    p.scores.tricks = {p.scores.hands, 0};
    return Table::fromParts(p);
}

// The simulator's next action: the collect of a complete trick, else the computer's choice for
// the seat on turn, after its think delay when the turn is new. Leaves `newTurn` set for the
// action after this one.
inline Action nextAction(const Table& t, std::mt19937& rng, bool& newTurn)
{
    Action a = Action::collect();
    if (!t.canCollect()) {
        if (newTurn && t.turn() != t.rules().personSeat)
            drawThinkDelay(rng, OFFLINE_TABLE);
        a = computerAction(t, t.turn(), rng);
        a.byComputer = true;
    }
    newTurn = a.kind == ActionKind::PlayCard || a.kind == ActionKind::CollectTrick;
    return a;
}

// A whole game from the generator, each seat played by the computer exactly as the
// simulator plays it; `step` sees the table before every action (and the action).
inline void playGame(std::mt19937& rng, const TableRules& rules,
                     const std::function<void(const Table&, const Action&)>& step)
{
    Table t = Table::deal(dealtCards(shuffleDeck(rng)), rules);
    bool newTurn = true;
    while (!t.isOver()) {
        const Action a = nextAction(t, rng, newTurn);
        step(t, a);
        ApplyResult r = t.apply(a);
        ASSERT_TRUE(r.ok()) << ruleErrorName(r.error());
    }
    step(t, Action::collect());
}

} // namespace mindi::rules::test
