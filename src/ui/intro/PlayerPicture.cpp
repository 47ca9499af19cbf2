/*
 * Turns a player's avatar reference into an image name, falling back to a random guest avatar when
 * the reference gives no usable index. The caller passes in the generator, so rows can share one
 * sequence.
 */
#include "ui/intro/PlayerPicture.h"

#include "config/Game.h"
#include "config/GameSkins.h"
#include "framework/ExtensionUtils.h"

#include <charconv>

namespace mindi::playerPicture {

std::string placeholderName(std::mt19937& random)
{
    std::uniform_int_distribution<int> number(100, 998);
    return "Player_" + std::to_string(number(random));
}

bool isGuestAvatarIndex(const std::string& pictureURL)
{
    // Nine digits at most, 999999999, fit in an int, so the later stoi cannot overflow.
    if (pictureURL.empty() || pictureURL.size() > 9)
        return false;
    int value = -1;
    auto [end, ec] = std::from_chars(pictureURL.data(), pictureURL.data() + pictureURL.size(), value);
    // The whole text must be consumed: "12" passes, while "12a" and "-3" do not.
    return ec == std::errc() && end == pictureURL.data() + pictureURL.size() && value >= 0;
}

std::string imageFor(const std::string& pictureURL, const std::string& playfabID, std::mt19937& random)
{
    const auto& avatars = GameSkinData::currentGameData().guestAvatars();
    if (avatars.empty())
        return {};
    if (isGuestAvatarIndex(pictureURL)) {
        const auto index = static_cast<std::size_t>(std::stoi(pictureURL));
        // An index beyond the current skin's list falls through to the random choice.
        if (index < avatars.size())
            return avatars[index];
    }
    if (ExtensionUtils::IsValidURL(pictureURL))
        Game::Log("LoadImage error " + pictureURL + ": pictures are not downloaded in this title", LogType::Warning);
    else
        Game::Log(playfabID + " avatarURL is not set", LogType::Error);
    // Never the last avatar, as the player's own choice may be.
    const int last = avatars.size() >= 2 ? static_cast<int>(avatars.size()) - 2 : 0;
    // Both bounds are inclusive: five avatars give 0 to 3, and a single avatar is still picked.
    std::uniform_int_distribution<int> pick(0, last);
    return avatars[static_cast<std::size_t>(pick(random))];
}

std::mt19937& rowRandom()
{
    static std::mt19937 random{std::random_device{}()};
    return random;
}

} // namespace mindi::playerPicture
