// The card pictures of the rules and how-to-play texts, drawn on a stage node whose centre is
// the picture's centre (about 600 x 170): the four mindis, a cut, the hidden trump card, and a
// hand that must follow suit. The menu's rules pages and the table's rules window show the
// same pictures under the same captions.
#pragma once

namespace mindi {

class Node;

namespace rulesPictures {

inline constexpr float HEIGHT = 170;

void mindis(Node& stage);     // caption TUT_MINDI
void cut(Node& stage);        // caption TUT_CUT
void hidden(Node& stage);     // caption TUT_HIDDEN
void followSuit(Node& stage); // caption TUT_FOLLOW

} // namespace rulesPictures
} // namespace mindi
