// Typed access to the device's preference store, one accessor pair per key, and the
// first-launch set-up. Encodings: ints as integers; bools as the integer 1 or 0, read as
// true only for exactly 1; enumerations as the text of the member name, and a text that names
// no member reads as the default.
//
// The set-up runs before any preference is read: every accessor first checks the first-launch
// marker, so a fresh install, an erased store or a preference file that was damaged (and set
// aside when loaded) all start from the same defaults, whatever touches the preferences first.
// The store itself is loaded by the program before the first scene.
#pragma once

#include "config/LKeys.h"
#include "config/LoginType.h"
#include "engine/Event.h"
#include "engine/Node.h"

#include <functional>
#include <string>

namespace mindi {

class Platform;

class PlayerPreference : public Component {
public:
    static constexpr const char* FIRST_LAUNCH_KEY = "1";
    static constexpr const char* PLAYER_NAME = "playerName";
    static constexpr const char* AVATAR_INDEX = "avatarIndex";
    static constexpr const char* COINS = "coins";
    static constexpr const char* PLAYER_XP = "playerXP";
    static constexpr const char* GAMES_PLAYED = "gamesPlayed";
    static constexpr const char* LAUNCH_COUNT = "launchCount";
    static constexpr const char* DID_RATE = "didRate";
    static constexpr const char* DEFAULT_LANG_SELECTED = "defaultLangSelected";
    static constexpr const char* DEFAULT_SELECTED_LANG_CODE = "defaultSelectedLangCode";
    static constexpr const char* IS_SFX_ENABLED = "isSFXEnabled";
    static constexpr const char* IS_MUSIC_ENABLED = "isMusicEnabled";
    static constexpr const char* IS_LOGGED_IN = "isLoggedIn";
    static constexpr const char* LOGIN_TYPE = "loginType";
    // The localisation service's current language (its own key, beside the player's choice).
    static constexpr const char* LOCALIZATION_LANGUAGE = "localizationLanguage";

    static constexpr int FIRST_LAUNCH_COINS = 1000;

    static std::string playerName();
    static void setPlayerName(const std::string& name);
    static int avatarIndex();
    static void setAvatarIndex(int index);
    static int coins();
    // Raises OnPlayerOfflineCoinsUpdatedEvent when the change is not the backend's to report.
    static void setCoins(int value);
    static int playerXP();
    static void setPlayerXP(int xp);
    static int gamesPlayed();
    static void setGamesPlayed(int count);
    static int launchCount();
    static void setLaunchCount(int count);
    static bool didRate();
    static void setDidRate(bool on);
    static bool defaultLangSelected();
    static void setDefaultLangSelected(bool on);
    static LanguageCode defaultSelectedLangCode();
    static void setDefaultSelectedLangCode(LanguageCode code);
    static bool isSFXEnabled();
    static void setIsSFXEnabled(bool on);
    static bool isMusicEnabled();
    static void setIsMusicEnabled(bool on);
    static bool isLoggedIn();
    static void setIsLoggedIn(bool on);
    static LoginType loginType();
    static void setLoginType(LoginType type);
    static LanguageCode localizationLanguage();
    static void setLocalizationLanguage(LanguageCode code);

    // (previous balance, new balance) of the local coins.
    static Event<int, int>& OnPlayerOfflineCoinsUpdatedEvent();

    // Whether the player is logged in to the backend in this run. The backend client installs
    // it when it starts; until then the player counts as not logged in.
    static void setBackendSessionProbe(std::function<bool()> probe);

    // Runs the first-launch set-up if the store lacks its marker; answers whether it ran.
    static bool ensureFirstLaunchSetUp();

protected:
    // As a component (on the first scene's object): set-up at creation, and the store is
    // written whenever the application pauses, resumes or quits.
    void awake() override;
    void onDestroy() override;

private:
    // The platform whose events were subscribed; one installed later took its events along.
    Platform* mPlatform = nullptr;
    EventToken mPauseToken = 0;
    EventToken mQuitToken = 0;
};

} // namespace mindi
