// One title configuration record: the backend, chat and advertising identifiers, store links,
// the title, guest avatars, background music and a few switches of a skin. Records are data
// files under assets/config/ (JSON, keys named like the accessors); the program only reads
// them. Asset fields (avatars, music, icons) hold asset paths such as "svg/avatars/avatar_00.svg".
#pragma once

#include "engine/Result.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mindi {

// Whether the title works with the backend or purely on the device.
enum class GameMode : int { Online = 0, Offline = 1 };

// Path segment of the store's developer page.
enum class BaseGoogleLink : int { dev = 0, developer = 1 };

std::string_view gameModeName(GameMode m);
std::optional<GameMode> gameModeFromName(std::string_view name);
std::string_view baseGoogleLinkName(BaseGoogleLink l);
std::optional<BaseGoogleLink> baseGoogleLinkFromName(std::string_view name);

class GameData {
public:
    // A record with nothing filled in: an offline title without identifiers, which is what
    // every read answers when the title has no usable configuration.
    GameData() = default;

    // Reads a record; `source` names it in messages. Unknown keys are reported as warnings
    // through `warnings` (when given) and otherwise ignored; a value of the wrong type is an error.
    static Result<GameData> fromJson(const nlohmann::json& doc, std::string_view source,
                                     std::vector<std::string>* warnings = nullptr);

    int gameVersion() const { return _gameVersion; }
    GameMode gameMode() const { return _gameMode; }
    // The command line may play a title online that ships offline.
    void setGameMode(GameMode mode) { _gameMode = mode; }
    bool useLogs() const { return _useLogs; }
    bool usePlayfab() const { return _usePlayfab; }
    const std::string& playfabID() const { return _playfabID; }
    bool usePhoton() const { return _usePhoton; }
    const std::string& photonID() const { return _photonID; }
    const std::string& photonChatID() const { return _photonChatID; }
    bool useFacebook() const { return _useFacebook; }
    const std::string& facebookID() const { return _facebookID; }
    bool useIAP() const { return _useIAP; }
    const std::string& androidAdmobAppID() const { return _androidAdmobAppID; }
    const std::string& androidBannerID() const { return _androidBannerID; }
    const std::string& androidInterstitialID() const { return _androidInterstitialID; }
    const std::string& androidExitInterstitialID() const { return _androidExitInterstitialID; }
    const std::string& androidRewardID() const { return _androidRewardID; }
    const std::string& androidNativeAdID() const { return _androidNativeAdID; }
    const std::string& iosAdmobAppID() const { return _iosAdmobAppID; }
    const std::string& iosBannerID() const { return _iosBannerID; }
    const std::string& iosInterstitialID() const { return _iosInterstitialID; }
    const std::string& iosRewardID() const { return _iosRewardID; }
    const std::string& iosNativeAdID() const { return _iosNativeAdID; }
    bool useVideoAds() const { return _useVideoAds; }
    const std::string& videoAdAppIDAndroid() const { return _videoAdAppIDAndroid; }
    const std::string& videoAdAppIDiOS() const { return _videoAdAppIDiOS; }
    int rewardAdCoins() const { return _rewardAdCoins; }
    bool useAnalytics() const { return _useAnalytics; }
    const std::string& backgroundMusicClip() const { return _backgroundMusicClip; }
    const std::vector<std::string>& guestAvatars() const { return _guestAvatars; }
    const std::string& privacyPolicyURL() const { return _privacyPolicyURL; }
    const std::string& androidDeveloperID() const { return _androidDeveloperID; }
    BaseGoogleLink baseGoogleLink() const { return _baseGoogleLink; }
    const std::string& iosDeveloperID() const { return _iosDeveloperID; }
    const std::string& iosAPPID() const { return _iosAPPID; }
    const std::string& macAPPID() const { return _macAPPID; }
    const std::string& appShareURLAndroid() const { return _appShareURLAndroid; }
    const std::string& appShareURLiOS() const { return _appShareURLiOS; }
    const std::string& appShareURLMac() const { return _appShareURLMac; }
    const std::string& appShareURLWebGL() const { return _appShareURLWebGL; }
    const std::string& appShareURLUWP() const { return _appShareURLUWP; }
    const std::string& facebookPageURL() const { return _facebookPageURL; }
    const std::string& gameTitle() const { return _gameTitle; }
    const std::string& publisherName() const { return _publisherName; }
    const std::string& bundleIdentifier() const { return _bundleIdentifier; }
    const std::string& bundleVersion() const { return _bundleVersion; }
    int bundleCode() const { return _bundleCode; }
    const std::string& appIcon() const { return _appIcon; }
    const std::vector<std::string>& icons() const { return _icons; }
    const std::string& androidAdaptiveIconBG() const { return _androidAdaptiveIconBG; }
    const std::string& androidAdaptiveIconForground() const { return _androidAdaptiveIconForground; }
    bool didEncryptAdIDs() const { return _didEncryptAdIDs; }
    const std::string& keystoreFileName() const { return _keystoreFileName; }
    const std::string& keystorePass() const { return _keystorePass; }
    const std::string& keyaliasName() const { return _keyaliasName; }
    const std::string& keyaliasPass() const { return _keyaliasPass; }

    // The share link of the platform the build runs on; the builds are Android-shaped.
    const std::string& appShareCurPlatformURL() const { return _appShareURLAndroid; }

private:
    int _gameVersion = 0;
    GameMode _gameMode = GameMode::Offline;
    bool _useLogs = false;
    bool _usePlayfab = false;
    std::string _playfabID;
    bool _usePhoton = false;
    std::string _photonID;
    std::string _photonChatID;
    bool _useFacebook = false;
    std::string _facebookID;
    bool _useIAP = false;
    std::string _androidAdmobAppID;
    std::string _androidBannerID;
    std::string _androidInterstitialID;
    std::string _androidExitInterstitialID;
    std::string _androidRewardID;
    std::string _androidNativeAdID;
    std::string _iosAdmobAppID;
    std::string _iosBannerID;
    std::string _iosInterstitialID;
    std::string _iosRewardID;
    std::string _iosNativeAdID;
    bool _useVideoAds = false;
    std::string _videoAdAppIDAndroid;
    std::string _videoAdAppIDiOS;
    int _rewardAdCoins = 0;
    bool _useAnalytics = false;
    std::string _backgroundMusicClip;
    std::vector<std::string> _guestAvatars;
    std::string _privacyPolicyURL;
    std::string _androidDeveloperID;
    BaseGoogleLink _baseGoogleLink = BaseGoogleLink::dev;
    std::string _iosDeveloperID;
    std::string _iosAPPID;
    std::string _macAPPID;
    std::string _appShareURLAndroid;
    std::string _appShareURLiOS;
    std::string _appShareURLMac;
    std::string _appShareURLWebGL;
    std::string _appShareURLUWP;
    std::string _facebookPageURL;
    std::string _gameTitle;
    std::string _publisherName;
    std::string _bundleIdentifier;
    std::string _bundleVersion;
    int _bundleCode = 0;
    std::string _appIcon;
    std::vector<std::string> _icons;
    std::string _androidAdaptiveIconBG;
    std::string _androidAdaptiveIconForground;
    bool _didEncryptAdIDs = false;
    std::string _keystoreFileName;
    std::string _keystorePass;
    std::string _keyaliasName;
    std::string _keyaliasPass;
};

} // namespace mindi
