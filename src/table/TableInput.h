// The table's input: a tap on a card of the person's hand becomes the rules action it asks
// for (hiding the card while the first player of hide mode chooses, else playing it), and is
// taken only when the rules core would accept that action now. The guards of the moment
// (dealing, a tap being handled, a step in progress) stay with the table; whether the card may
// go down is the core's to say.
#pragma once

#include "rules/Table.h"

#include <optional>

namespace mindi {

struct TapOutcome {
    std::optional<rules::Action> action; // set when the tap is taken
    rules::RuleError refused = rules::RuleError::None;
};

// What a tap by `seat` on `card` does at this moment of the game.
TapOutcome cardTap(const rules::Table& core, int seat, rules::CardId card);

} // namespace mindi
