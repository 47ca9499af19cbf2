// Typed access to the device's preference store, one accessor pair per key, and the
// first-launch set-up. Encodings: ints as integers; bools as the integer 1 or 0, read as
// true only for exactly 1; enumerations as the text of the member name, and a text that names
// no member reads as the default.
//
// The set-up runs before any preference is read: every accessor first checks the first-launch
// marker, so a fresh install, an erased store or a preference file that was damaged (and set
// aside when loaded) all start from the same defaults, whatever touches the preferences first.
// A store that holds values but no marker is an older player's: it keeps every value.
//
// The program loads the store through loadSavedGame() before the first scene; a file whose
// progress (coins, experience, games played) cannot be read is damaged as a whole, never read
// as zero. Every change is written soon after it is made (a few writes a second at most), so
// a game that is killed loses at most the last moment. Whatever keeps the player's data from
// being read or written is logged at once and kept for the interface to tell the player.
#pragma once

#include "config/LKeys.h"
#include "config/LoginType.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/Result.h"

#include <functional>
#include <optional>
#include <string>

namespace mindi {

class Platform;

// Something the player must be told about their saved game, once.
struct SaveProblem {
    enum class Kind {
        SetAside,   // the file could not be read; detail: where the copy was kept
        CannotSave, // changes cannot be written; detail: why
        InUse,      // another copy of the game holds the profile; nothing here is saved
    };
    Kind kind = Kind::CannotSave;
    std::string detail;
};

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
    // Writes after a change are at least this far apart (seconds).
    static constexpr double MIN_SAVE_INTERVAL = 0.25;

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
    // A store holding values without the marker keeps them all; only absent set-up values are
    // filled in.
    static bool ensureFirstLaunchSetUp();

    // Loads the device's store and checks the player's progress in it. A file that cannot be
    // used is set aside (or, failing that, never saved over) and reported.
    static Result<void> loadSavedGame();
    // Nothing of this run will be saved (another copy holds the profile); the player is told.
    static void refuseSaving(SaveProblem::Kind kind, const std::string& reason);
    // Writes the store now; a failure is logged (once per cause) and kept for the player.
    static Result<void> saveNow();
    // Writes the store soon: at the next frame, or MIN_SAVE_INTERVAL after the last write.
    static void saveSoon();
    // The next problem the player has not been told of yet; each kind is handed out once.
    static std::optional<SaveProblem> takeSaveProblem();
    // This run's saved game could not be read and was set aside: the device's own record of the
    // player is gone, though the device (and so an account of an online title) is the same.
    static bool savedGameLost();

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
