// The game's client of the account service: the guest login with its combined payload, the
// profile's player data, coins, statistics and leaderboards, friends, title data, news,
// another player's account and the analytics events. It is the one object that talks to the
// backend; requests go over engine/Web off the main thread and every reply is handled on the
// main thread. The session ticket travels in X-Authorization and is never logged.
//
// Almost every operation first checks that the device is connected and this run is logged in,
// and does nothing (no request, no callback) otherwise. A failed call is recorded as a
// GameError analytics event whose key names the operation.
#pragma once

#include "account/AchievementsHandler.h"
#include "config/LoginType.h"
#include "engine/Event.h"
#include "engine/Web.h"
#include "protocol/Account.h"
#include "protocol/Analytics.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mindi {

class AppContext;

// The backend's error codes the game tells apart.
enum class PlayFabErrorCode : int {
    Unknown = 0,
    InvalidParams = 1000,
    AccountNotFound = 1001,
    AccountBanned = 1002,
    InvalidUsernameOrPassword = 1003,
    InvalidUsername = 1007,
    ServiceUnavailable = 1123,
};

struct PlayFabError {
    int errorCode = 0;
    int httpCode = 0;
    std::string error; // the code's name
    std::string errorMessage;
    std::map<std::string, std::vector<std::string>> errorDetails;

    // The error report as the log shows it.
    std::string GenerateErrorReport() const;
};

struct UserDataRecord {
    std::string Value;
    std::string Permission; // "Private" or "Public"
};

struct UserAccountInfo {
    std::string PlayFabId;
    std::string DisplayName;
    std::string AvatarUrl;
    std::string Created;
};

struct PlayerLeaderboardEntry {
    std::string PlayFabId;
    int Position = 0; // 0-based
    int StatValue = 0;
    std::string DisplayName;
    std::string AvatarUrl;
};

struct FriendInfo {
    std::string FriendPlayFabId;
    std::string DisplayName;
    std::string AvatarUrl;
};

// The combined-info part of a login reply; members absent from the reply stay empty.
struct PlayerPayload {
    std::optional<std::map<std::string, int>> UserVirtualCurrency;
    std::map<std::string, UserDataRecord> UserData;
    std::optional<UserAccountInfo> AccountInfo;
    std::map<std::string, std::string> TitleData;
    std::map<std::string, int> PlayerStatistics;

    static PlayerPayload fromJson(const nlohmann::json& payload);
};

using GetLeaderboard = std::function<void(bool success, const std::vector<PlayerLeaderboardEntry>& entries)>;
using GetFriends = std::function<void(bool success, const std::vector<FriendInfo>& friends)>;
using GetTitleNews = std::function<void(bool success, const std::string& titleText, const std::string& bodyText)>;
using AccountInfoCallback = std::function<void(bool success, const std::optional<UserAccountInfo>& account)>;
using StatisticCallback = std::function<void(bool success, int value)>;

class PlayFabManager : public BackendLogin,
                       public ProfileBackend,
                       public CurrencyBackend,
                       public StatisticsService,
                       public AnalyticsService {
public:
    // serviceUrl: where the account service answers, e.g. "http://127.0.0.1:8450".
    PlayFabManager(AppContext& ctx, std::string serviceUrl);
    ~PlayFabManager() override;

    // The device's manager, null when the program runs without one.
    static PlayFabManager* instance();

    // Login (the intro scene starts it).
    void Login(LoginType loginType) override;
    void LoginAsGuest();
    // The service answers again after this run went on without it: a player known on the
    // device logs in again by itself, and the account's data replaces the local copy.
    void Reconnect();
    // (success, type, isNewAccount, error) of every login attempt; error is null on success.
    Event<bool, LoginType, bool, const PlayFabError*> onLoginComplete;

    bool loggedInToCurrentSession() const override { return mLoggedIn; }
    bool isNewAccount() const override { return mIsNewAccount; }
    const std::string& serviceUrl() const { return mServiceUrl; }

    // Profile and player data.
    void UpdateUserData(const std::string& key, const std::string& value, bool isPrivateUserData) override;
    void UpdateUserTitleDisplayName(const std::string& name);
    void UpdateUserAvatarURL(const std::string& url);
    const UserDataRecord* GetLcoalPlayerTitleDataValue(const std::string& key) const;
    void GetLocalPlayerTitleData(const std::string& key, const PlayerDataCallback& callback) const override;
    void GetPlayerTitleData(const std::string& playfabId, const std::string& key, PlayerDataCallback callback);
    std::string GetLocalUserAvatarURL() const;
    int guestAvatarIndex() const override { return mGuestAvatarIndex; }
    void setGuestAvatarIndex(int index) override { mGuestAvatarIndex = index; }
    std::string profileURL() const override { return mProfileURL; }
    void GetLocalPlayerProfileImage(const ProfileImageCallback& callback) override;
    void GetProfileImage(const std::string& playfabID, const std::string& avatarUrl,
                         const ProfileImageCallback& callback) override;
    void ProcessPlayerDataPayLoad(const PlayerPayload& payload);

    // Coins.
    void AddUserVirtualCurrency(int amount, const std::string& virtualCurrency, VirtualCurrencyCallback done) override;
    void SubtractUserVirtualCurrency(int amount, const std::string& virtualCurrency,
                                     VirtualCurrencyCallback done) override;

    // Statistics and leaderboards.
    void SubmitStatistic(const std::string& statisticName, int statisticValue) override;
    void GetTopPlayersLeaderboard(const std::string& leaderboardName, int maxResultsCount, GetLeaderboard callback);
    void GetLeaderboardAroundCurrentUser(const std::string& leaderboardName, int maxResultsCount,
                                         GetLeaderboard callback);
    void GetFriendsLeaderboardAroundCurrentUser(const std::string& leaderboardName, int maxResultsCount,
                                                GetLeaderboard callback);
    void GetPlayerStatistic(const std::string& statisticName, StatisticCallback callback);

    // Friends.
    void GetFriendsList(GetFriends callback);
    // `done` (optional) hears whether the backend added the friend.
    void AddFriend(const std::string& friendPlayfabID, std::function<void(bool added)> done = nullptr);
    void RemoveFriend(const std::string& friendPlayfabID);

    // Title data, news, accounts, events.
    void LogEvent(GameEvents eventName, const EventBody& body) override;
    void FetchTitleNews(GetTitleNews callback);
    void GetPlayerAccountInfo(const std::string& playfabId, AccountInfoCallback callback);
    const std::map<std::string, std::string>& completeTitleData() const { return mTitleData; }
    const std::map<std::string, UserDataRecord>& completeUserData() const { return mUserData; }
    const std::optional<UserAccountInfo>& userAccountInfo() const { return mAccount; }
    const std::string& crossPromotionDataJSON() const { return mCrossPromotionDataJSON; }
    void setCrossPromotionDataJSON(std::string json) { mCrossPromotionDataJSON = std::move(json); }
    const std::string& androidShareURL() const { return _androidShareURL; }
    const std::string& iosShareURL() const { return _iosShareURL; }
    const std::string& shareUrlAvailablePlatformsMessage() const { return _shareUrlAvailablePlatformsMessage; }

    AchievementsHandler& achievements() { return *mAchievements; }

    // The intro scene's splash status line, set while a login runs; empty: none showing.
    std::function<void(const std::string& text)> splashStatus;
    // Opens the login screen again after the connect-failed dialog.
    std::function<void()> showLoginScreen;

    // Requests sent whose replies have not been handled yet.
    int pendingRequests() const { return mWeb.pending(); }
    // The session ticket of this run's login (empty before it), for the services that credit
    // the account on the player's behalf.
    const std::string& sessionTicket() const { return mTicket; }

private:
    using Success = std::function<void(const nlohmann::json& data)>;
    using Failure = std::function<void(const PlayFabError& error)>;

    bool connected() const;
    void call(const std::string& operation, const nlohmann::json& body, Success ok, Failure fail);
    void recordError(const std::string& key, const std::string& message);
    void OnLoginEvent(bool success, LoginType type, bool isNewAccount, const PlayFabError* error);
    void OnPlayfabError(const PlayFabError& error);
    void applyTitleData();
    void sendUserData(const std::string& key, const std::string& value, bool isPrivate, int retries);
    void leaderboardCall(const std::string& operation, const char* errorKey, nlohmann::json body,
                         GetLeaderboard callback);
    void currencyCall(const char* operation, int amount, const std::string& virtualCurrency,
                      VirtualCurrencyCallback done);

    AppContext& mCtx;
    std::string mServiceUrl;
    Web mWeb;
    std::string mTicket;
    bool mLoggedIn = false;
    bool mLoginInFlight = false;
    bool mReconnecting = false;
    bool mIsNewAccount = false;
    // The account's data has replaced what a lost saved game could not give (once per run).
    bool mRestoredLostSave = false;
    int mGuestAvatarIndex = -1;
    std::string mProfileURL;
    std::map<std::string, UserDataRecord> mUserData;
    std::optional<UserAccountInfo> mAccount;
    std::map<std::string, std::string> mTitleData;
    std::string mCrossPromotionDataJSON;
    std::string _androidShareURL, _iosShareURL, _shareUrlAvailablePlatformsMessage;
    double mStartTime = 0;
    std::unique_ptr<AchievementsHandler> mAchievements;
    std::shared_ptr<bool> mAlive;
};

} // namespace mindi
