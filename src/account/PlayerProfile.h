// The player's profile as the rest of the program sees it: name, avatar, coins, experience
// points and games played, with change events. Per value it decides whether the backend copy
// or the local one is current: "online" means the title's configuration is an online title
// and the device has a network. An offline title keeps everything in the local preferences.
//
// One profile per device, made on first use. Making it installs the experience-point source
// that Game::GetPlayerLevel reads (config cannot call up into this layer). The backend client
// and the achievements handler connect themselves through the two connect calls below.
#pragma once

#include "account/Currency.h"
#include "account/PlayerProfileCC.h"
#include "engine/Event.h"
#include "protocol/Account.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mindi {

class PlayerProfile {
public:
    // Achievements that grow with the experience points gained.
    static constexpr std::array<const char*, 3> XP_ACHIEVEMENTS = {"score2000xp", "score5000xp", "score10000xp"};

    // Use the static API; this is the device's record behind it.
    PlayerProfile();
    static PlayerProfile& instance();

    // The current title is online, the device has a network and this run is logged in to the
    // backend. Without a login the backend owns nothing of this run: coins and experience are
    // the device's, as they are without a network, so a table still takes its stake.
    static bool isOnline();

    static const std::string& playFabID();
    static void setPlayFabID(const std::string& id);
    // The coin balance while logged in to the backend; null before the login payload came.
    static Currency* currency();

    static std::string playerName();
    static void setPlayerName(const std::string& name);
    static int totalCoins();
    static int playerXP();
    // Clamped at 0; written back to the backend when online; raises onPlayerXPModifiedEvent.
    static void setPlayerXP(int value);
    static int gamesPlayed();
    static void setGamesPlayed(int value);
    // The games played as the login's player data holds them: the stored count (unreadable:
    // 0), or 0 when the account has none, which an online title then writes back.
    static void takeGamesPlayed(bool found, const std::string& value);
    // Adds to the count, stopping at the int range.
    static void addGamesPlayed(int count);
    // The picture reference handed to other players: a guest avatar index as text, or a URL.
    static std::string avatarURL();

    static void InitCurrency(int initialCoins);
    // Counters stop at the int range rather than wrapping.
    static void AddCoins(int amount);
    // Answers whether the balance covered the whole amount. Offline a balance that does not is
    // left as it is (no stake ever takes it below 0); online the backend's balance stops at 0
    // and the backend is asked for the whole amount, as it always was. A table that gets false
    // for its stake must not start.
    static bool SubtractCoins(int amount);
    static void UpdatePlayerXP(int amount, bool increase);

    static void GetLocalPlayerProfileImage(const ProfileImageCallback& callback);
    static void GetProfileImage(const std::string& playfabID, const std::string& avatarUrl,
                                const ProfileImageCallback& callback);

    static PlayerProfileCC GetProfileCC();
    static std::string GetProfileCCJSON();
    // Nothing (and a logged error) for an empty or unreadable text.
    static std::optional<PlayerProfileCC> ParseProfileCCJSON(std::string_view json);

    static Event<std::string>& onPlayerNameUpdatedEvent();
    static Event<int>& onPlayerXPModifiedEvent();

    // Null disconnects. The backend also answers the preferences' logged-in question.
    static void connectBackend(ProfileBackend* backend);
    static void connectAchievements(AchievementTracker* tracker);
    // The one hook of achievement progress for the whole game; null when none is connected.
    static AchievementTracker* achievements();

private:
    std::string mPlayFabID;
    std::unique_ptr<Currency> mCurrency;
    int _xp = 0;
    int _gamesPlayed = 0;
    Event<std::string> mNameUpdated;
    Event<int> mXPModified;
    ProfileBackend* mBackend = nullptr;
    AchievementTracker* mAchievements = nullptr;
};

} // namespace mindi
