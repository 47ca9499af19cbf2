// The friends of the player at an online table: the game scene's interface gets the friends
// window (whose rows can challenge an online friend to the private table being filled), a
// friends button on the table's top bar that shows while the player waits in a private room
// with a free seat, and the notification panels of friend requests, challenges and notices.
// Node paths below the interface's canvas, besides those of the friends window and the panels:
//
//   GameplayScreen/FriendsButton                 hidden unless a private room has a free seat
//   TableFriends                                 keeps the button's visibility
#pragma once

namespace mindi {

class Node;

// Adds them to the interface scene built under `hudRoot`.
void addTableFriends(Node& hudRoot);

} // namespace mindi
