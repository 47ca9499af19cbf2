// What the game asks of the backend client: the login and its events, the player's data and
// picture, the coin balance, the statistics and the achievements. The backend client
// implements these; the program wires its implementation into the parts that call them when
// it starts. With none wired in, each caller behaves like a device that never logged in.
#pragma once

#include "config/LoginType.h"
#include "engine/Event.h"

#include <functional>
#include <string>

namespace mindi {

// (found, value) of one key of the player's own data.
using PlayerDataCallback = std::function<void(bool found, const std::string& value)>;

// The login as the intro scene drives it.
class BackendLogin {
public:
    virtual ~BackendLogin() = default;
    virtual void Login(LoginType type) = 0;
    // The last successful login created the account.
    virtual bool isNewAccount() const = 0;
    // The guest avatar chosen in this run, sent with the next login.
    virtual void setGuestAvatarIndex(int index) = 0;
    // One key of the player's data as the last login loaded it; calls back at once.
    virtual void GetLocalPlayerTitleData(const std::string& key, const PlayerDataCallback& callback) const = 0;
    // (success) of every login attempt.
    Event<bool> onLoginEvent;
    // (success) once the login payload has set the profile up.
    Event<bool> onPlayfabSetupCompleteEvent;
};

// The image asset of a player's picture; an empty path means no picture.
using ProfileImageCallback = std::function<void(const std::string& image)>;

// The session flag, player-data writes and the picture details only the backend knows, as the
// profile uses them.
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

struct VirtualCurrencyResult {
    bool ok = false;
    int balance = 0;          // the backend's new balance, on success
    std::string errorMessage; // on failure
};
using VirtualCurrencyCallback = std::function<void(const VirtualCurrencyResult&)>;

// The virtual-currency operations as the coin balance uses them.
class CurrencyBackend {
public:
    virtual ~CurrencyBackend() = default;
    virtual void AddUserVirtualCurrency(int amount, const std::string& virtualCurrency,
                                        VirtualCurrencyCallback done) = 0;
    virtual void SubtractUserVirtualCurrency(int amount, const std::string& virtualCurrency,
                                             VirtualCurrencyCallback done) = 0;
};

// The statistics behind the leaderboards (both count games won).
class StatisticsService {
public:
    virtual ~StatisticsService() = default;
    virtual void SubmitStatistic(const std::string& statisticName, int statisticValue) = 0;
};

// Progress on achievements, kept by the achievements handler beside the backend client.
class AchievementTracker {
public:
    virtual ~AchievementTracker() = default;
    // Adds count steps to the achievement.
    virtual void IncrementAchievement(const std::string& achievementName, int count) = 0;
};

} // namespace mindi
