// What the profile needs from the backend client: the session flag, player-data writes and
// the picture details only the backend knows. The backend client implements it and connects
// itself with PlayerProfile::connectBackend when it starts (and disconnects before it goes);
// with none connected the profile works like a device that never logged in.
#pragma once

#include <functional>
#include <string>

namespace mindi {

// The image asset of a player's picture; an empty path means no picture.
using ProfileImageCallback = std::function<void(const std::string& image)>;

class ProfileBackend {
public:
    virtual ~ProfileBackend() = default;

    // Logged in to the backend in this run.
    virtual bool loggedInToCurrentSession() const = 0;
    // One write of the player's data; does nothing without network or login.
    virtual void UpdateUserData(const std::string& key, const std::string& value, bool isPrivateUserData) = 0;
    // The account's guest avatar, -1 until known in this run.
    virtual int guestAvatarIndex() const = 0;
    // Picture URL of a Facebook player; empty when there is none.
    virtual std::string profileURL() const = 0;
    virtual void GetLocalPlayerProfileImage(const ProfileImageCallback& callback) = 0;
    virtual void GetProfileImage(const std::string& playfabID, const std::string& avatarUrl,
                                 const ProfileImageCallback& callback) = 0;
};

} // namespace mindi
