// What a list row shows for another player: the picture named by the avatar reference the
// backend keeps for the player (a guest avatar index as decimal text, or a picture address),
// and the name put in when the player has none. Rows of the leaderboard and the friends list
// share these.
#pragma once

#include <random>
#include <string>

namespace mindi {

namespace playerPicture {

// The placeholder of an empty display name: "Player_" and a whole number from 100 to 998.
std::string placeholderName(std::mt19937& random);

// Whether the reference is a non-negative whole number (a guest avatar index).
bool isGuestAvatarIndex(const std::string& pictureURL);

// The guest avatar's image for an index reference; for an empty or unreadable one (and for a
// picture address, which this desktop title does not download) a guest avatar picked at random
// that is never the last one.
std::string imageFor(const std::string& pictureURL, const std::string& playfabID, std::mt19937& random);

// One generator for the rows of a device.
std::mt19937& rowRandom();

} // namespace playerPicture
} // namespace mindi
