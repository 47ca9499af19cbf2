// A person who plays without looking at the screen: the multi-device tests and the headless
// players sit such people at online tables. On its own turn, once the turn has run long enough,
// it taps as a person would: the first card of its hand while hide mode's first player chooses
// the card to hide, else the card the computer player would choose for its seat.
#pragma once

namespace mindi {

class GamePlayManager;

// Taps for the table's local person when it is due; true when it tapped. Runs in the table's
// device context.
bool tapAsComputerWould(GamePlayManager& table, double thinkSeconds);

} // namespace mindi
