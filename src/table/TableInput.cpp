/*
 * Builds a hide or play action from the core's phase and hands it back only if the core's check
 * finds no error.
 */
#include "table/TableInput.h"

namespace mindi {

TapOutcome cardTap(const rules::Table& core, int seat, rules::CardId card)
{
    const rules::Action action = core.phase() == rules::Phase::Hiding ? rules::Action::hide(seat, card)
                                                                      : rules::Action::play(seat, card);
    TapOutcome out;
    out.refused = core.check(action);
    if (out.refused == rules::RuleError::None)
        out.action = action;
    return out;
}

} // namespace mindi
