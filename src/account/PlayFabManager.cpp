/*
 * Talks to the PlayFab client API over HTTP and turns its JSON replies into the player's profile,
 * coins, achievements and title settings. Requests go through call(), which adds the session
 * ticket and hands either the reply's data object or a PlayFabError to the given handlers. A login
 * comes first: it stores the ticket, raises the login events and passes its payload to
 * ProcessPlayerDataPayLoad, which fills the user data, account and title data that the local
 * getters read. The coin, statistic, leaderboard and friend operations return without calling
 * their callback unless connected() holds. A reconnect takes the same login path with
 * mReconnecting set.
 */
#include "account/PlayFabManager.h"

#include "account/Currency.h"
#include "account/PlayerProfile.h"
#include "config/Game.h"
#include "config/GameSkins.h"
#include "config/PlayerPreference.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"

#include <charconv>
#include <utility>

namespace mindi {

using nlohmann::json;

namespace {

// The device identifier is cut to this many characters for the login key.
constexpr std::size_t CUSTOM_ID_CHARS = 30;
// The name a device has before its player chose one.
constexpr const char* DEFAULT_PLAYER_NAME = "Player";

// Whole decimal text; anything else is not a number.
std::optional<int> parseInt(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars stops at the first character it cannot use, so p must also reach the end: "12"
    // gives 12, while "12a", " 12", "+12", an empty text and a value too large for int give
    // nullopt.
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || p != end || text.empty())
        return std::nullopt;
    return value;
}

// An absent member and one that is not a string both read as an empty string, so an unexpected
// reply shape does not throw and callers test for emptiness instead.
std::string textOf(const json& j, const char* key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only JSON integers count: 5 gives 5, while the string "5" or the number 5.0 gives the fallback.
int intOf(const json& j, const char* key, int fallback = 0)
{
    auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

json profileConstraints() { return json{{"ShowDisplayName", true}, {"ShowAvatarUrl", true}}; }

bool isAbsoluteUrl(const std::string& text)
{
    auto colon = text.find("://");
    // Something must stand on both sides of "://". With a five-letter scheme and nothing behind it
    // the size is 8 and colon is 5, so 5 + 3 >= 8 and the text is rejected.
    if (colon == std::string::npos || colon == 0 || colon + 3 >= text.size())
        return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (!std::isalpha(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// An index outside the current skin's avatar list yields an empty path, which the callers take as
// no image and do not pass on.
std::string guestAvatar(int index)
{
    const auto& avatars = GameSkinData::currentGameData().guestAvatars();
    if (index < 0 || static_cast<std::size_t>(index) >= avatars.size())
        return {};
    return avatars[static_cast<std::size_t>(index)];
}

// The message of a failure as the operations log and record it.
std::string messageOf(const PlayFabError& e) { return e.errorMessage.empty() ? e.error : e.errorMessage; }

// Builds the failure for a reply that brought no usable data. A body that is not an object,
// including the discarded value a failed parse leaves, becomes ServiceUnavailable, the same code
// call() uses when no reply came at all, so OnPlayfabError handles both alike.
PlayFabError errorFromReply(int status, const json& body)
{
    PlayFabError e;
    e.httpCode = status;
    if (!body.is_object()) {
        e.errorCode = static_cast<int>(PlayFabErrorCode::ServiceUnavailable);
        e.error = "ServiceUnavailable";
        e.errorMessage = "the service's reply could not be read (HTTP " + std::to_string(status) + ")";
        return e;
    }
    e.errorCode = intOf(body, "errorCode", static_cast<int>(PlayFabErrorCode::Unknown));
    e.error = textOf(body, "error");
    e.errorMessage = textOf(body, "errorMessage");
    // Each field name collects its own messages, and OnLoginEvent looks for the "Password" and
    // "Username" fields here. Lists or messages of another type are skipped.
    if (auto it = body.find("errorDetails"); it != body.end() && it->is_object())
        for (const auto& [field, list] : it->items())
            if (list.is_array())
                for (const json& m : list)
                    if (m.is_string())
                        e.errorDetails[field].push_back(m.get<std::string>());
    return e;
}

// Gives nullopt only when the value is not an object. Without TitleInfo the account still counts
// as present, with an empty name and avatar.
std::optional<UserAccountInfo> accountFrom(const json& j)
{
    if (!j.is_object())
        return std::nullopt;
    UserAccountInfo a;
    a.PlayFabId = textOf(j, "PlayFabId");
    a.Created = textOf(j, "Created");
    if (auto t = j.find("TitleInfo"); t != j.end() && t->is_object()) {
        a.DisplayName = textOf(*t, "DisplayName");
        a.AvatarUrl = textOf(*t, "AvatarUrl");
    }
    return a;
}

// A missing or malformed board gives an empty list, so leaderboardCall still reports success, only
// without rows. A row without a Profile keeps its position and value and has an empty name and
// avatar.
std::vector<PlayerLeaderboardEntry> boardFrom(const json& data)
{
    std::vector<PlayerLeaderboardEntry> out;
    auto it = data.find("Leaderboard");
    if (it == data.end() || !it->is_array())
        return out;
    for (const json& row : *it) {
        if (!row.is_object())
            continue;
        PlayerLeaderboardEntry e;
        e.PlayFabId = textOf(row, "PlayFabId");
        e.Position = intOf(row, "Position");
        e.StatValue = intOf(row, "StatValue");
        if (auto p = row.find("Profile"); p != row.end() && p->is_object()) {
            e.DisplayName = textOf(*p, "DisplayName");
            e.AvatarUrl = textOf(*p, "AvatarUrl");
        }
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace

// Puts each detail on its own line after the message: "Invalid input" with the detail "too short"
// under Password becomes "Invalid input", then "Password: too short" on the next line.
std::string PlayFabError::GenerateErrorReport() const
{
    std::string report = errorMessage;
    for (const auto& [field, list] : errorDetails)
        for (const std::string& m : list)
            report += "\n" + field + ": " + m;
    return report;
}

// Takes each section of the login payload on its own, so a missing or malformed one leaves its
// member at the default while the others are still read. Entries of the wrong type inside a
// section are dropped one by one.
PlayerPayload PlayerPayload::fromJson(const json& p)
{
    PlayerPayload out;
    if (!p.is_object())
        return out;
    // The currency map stays unset when the section is absent and is set, perhaps empty, when it
    // exists. ProcessPlayerDataPayLoad relies on the difference: unset leaves the currency
    // uninitialised and logs an error, while a map without the coin code starts the balance at 0.
    if (auto it = p.find("UserVirtualCurrency"); it != p.end() && it->is_object()) {
        std::map<std::string, int> coins;
        for (const auto& [code, value] : it->items())
            if (value.is_number_integer())
                coins[code] = value.get<int>();
        out.UserVirtualCurrency = std::move(coins);
    }
    if (auto it = p.find("UserData"); it != p.end() && it->is_object())
        for (const auto& [key, record] : it->items())
            if (record.is_object())
                out.UserData[key] = UserDataRecord{textOf(record, "Value"), textOf(record, "Permission")};
    if (auto it = p.find("AccountInfo"); it != p.end())
        out.AccountInfo = accountFrom(*it);
    if (auto it = p.find("TitleData"); it != p.end() && it->is_object())
        for (const auto& [key, value] : it->items())
            if (value.is_string())
                out.TitleData[key] = value.get<std::string>();
    if (auto it = p.find("PlayerStatistics"); it != p.end() && it->is_array())
        for (const json& s : *it)
            if (s.is_object())
                out.PlayerStatistics[textOf(s, "StatisticName")] = intOf(s, "Value");
    return out;
}

PlayFabManager::PlayFabManager(AppContext& ctx, std::string serviceUrl)
    : mCtx(ctx), mServiceUrl(std::move(serviceUrl)), mWeb(ctx), mAlive(std::make_shared<bool>(true))
{
    // call() adds "/Client/" itself, so trailing slashes are removed here to keep the joined
    // address from containing a double slash.
    while (!mServiceUrl.empty() && mServiceUrl.back() == '/')
        mServiceUrl.pop_back();
    // The handler holds a reference to this manager as its backend; owning it here means it cannot
    // outlive that reference.
    mAchievements = std::make_unique<AchievementsHandler>(*this, ctx.scheduler());
    // The manager's own handler runs first among the login's handlers.
    onLoginComplete.add([this](bool ok, LoginType type, bool isNew, const PlayFabError* error) {
        OnLoginEvent(ok, type, isNew, error);
    });
}

// Replies may still arrive after the manager is gone. Their handlers share this flag and return
// when it is false, before they touch any captured pointer to the manager.
PlayFabManager::~PlayFabManager() { *mAlive = false; }

PlayFabManager* PlayFabManager::instance()
{
    AppContext* ctx = AppContext::current();
    return ctx ? ctx->find<PlayFabManager>() : nullptr;
}

// Both halves are needed: the network can drop while the session flag is still set, and a device
// that is online may not have logged in yet.
bool PlayFabManager::connected() const { return Game::isConnectedToInternet() && mLoggedIn; }

// Posts one operation and later runs exactly one of ok and fail, or neither if the manager was
// destroyed meanwhile. Either handler may be null, in which case that outcome is ignored. There is
// no login check here, because the login itself comes through this method; callers that need a
// session test for it first.
void PlayFabManager::call(const std::string& operation, const json& body, Success ok, Failure fail)
{
    std::vector<std::pair<std::string, std::string>> headers;
    if (!mTicket.empty())
        headers.emplace_back("X-Authorization", mTicket);
    // The handler captures a copy of the shared pointer rather than reading mAlive through the
    // manager, since the manager may no longer exist when it runs.
    std::shared_ptr<bool> alive = mAlive;
    // The replace mode substitutes invalid UTF-8 in a player name or value; the default mode of
    // dump would throw on it.
    mWeb.post(mServiceUrl + "/Client/" + operation, body.dump(-1, ' ', false, json::error_handler_t::replace),
              std::move(headers), [alive, ok = std::move(ok), fail = std::move(fail)](const Result<WebReply>& r) {
                  if (!*alive)
                      return;
                  // No reply arrived, so there is no HTTP status; the transport's own text becomes
                  // the message under the ServiceUnavailable code.
                  if (!r) {
                      PlayFabError e;
                      e.errorCode = static_cast<int>(PlayFabErrorCode::ServiceUnavailable);
                      e.error = "ServiceUnavailable";
                      e.errorMessage = r.error();
                      if (fail)
                          fail(e);
                      return;
                  }
                  // Parsing with exceptions off yields a discarded value for bad JSON. It fails
                  // is_object() below and so ends in errorFromReply.
                  json reply = json::parse(r->body, nullptr, false);
                  // Success needs status 200 and a data object together, so the ok handlers can
                  // call find() on data without checking its type.
                  if (r->status == 200 && reply.is_object() && reply.contains("data") && reply["data"].is_object()) {
                      if (ok)
                          ok(reply["data"]);
                      return;
                  }
                  if (fail)
                      fail(errorFromReply(r->status, reply));
              });
}

// Logs the failure locally and also reports it as a game event. LogEvent must not call this for
// its own failures, or a failing event would keep producing new ones.
void PlayFabManager::recordError(const std::string& key, const std::string& message)
{
    Game::Log(key + " : " + message, LogType::Error);
    LogEvent(GameEvents::GameError, EventBody(key, message));
}

// --- login ---------------------------------------------------------------------------------

void PlayFabManager::Login(LoginType loginType)
{
    // The start time is taken here and again in OnLoginEvent on success, so a completed login
    // restarts the measurement.
    mStartTime = mCtx.clock().now();
    if (!Game::isConnectedToInternet()) {
        DialogBox::Show(Game::GetLocTxt(LKeys::NONET), Game::GetLocTxt(LKeys::CHECKCONNECTION),
                        Game::GetLocTxt(LKeys::OK), [this](bool, bool) { mCtx.platform().quit(); });
        return;
    }
    if (loginType == LoginType::Guest)
        LoginAsGuest();
}

// Logs in again in the background, but only for a player who has logged in before, has no session
// now and is online. The in-flight check keeps a second request from starting while one is still
// unanswered.
void PlayFabManager::Reconnect()
{
    if (mLoggedIn || mLoginInFlight || !PlayerPreference::isLoggedIn() || !Game::isConnectedToInternet())
        return;
    Game::Log("Reconnect: logging in again");
    // Must be set before the request, because both the failure handler and
    // ProcessPlayerDataPayLoad read and clear it to tell a background login from one the player
    // waits on.
    mReconnecting = true;
    LoginAsGuest();
}

// Logs in with the device identifier and asks for the player's data in the same request, so a
// single reply both opens the session and fills the profile.
void PlayFabManager::LoginAsGuest()
{
    mLoginInFlight = true;
    if (splashStatus)
        splashStatus(Game::GetLocTxt(LKeys::LOGGINGIN) + "...");
    std::string customId = mCtx.platform().deviceUniqueIdentifier();
    // A 36-character identifier is sent as its first 30 characters. Changing the limit would
    // change the key of devices with longer identifiers and so lead them to a different account.
    if (customId.size() > CUSTOM_ID_CHARS)
        customId.resize(CUSTOM_ID_CHARS);
    // Selects the sections of the reply's InfoResultPayload. Each one that PlayerPayload::fromJson
    // reads has to be requested here, or it will be missing from the payload.
    json info{{"GetUserVirtualCurrency", true},
              {"GetUserData", true},
              {"GetPlayerProfile", true},
              {"GetPlayerStatistics", true},
              {"GetTitleData", true},
              {"GetUserAccountInfo", true},
              {"GetUserInventory", false},
              {"GetUserReadOnlyData", false},
              {"GetCharacterInventories", false},
              {"GetCharacterList", false},
              {"ProfileConstraints", {{"ShowAvatarUrl", true}, {"ShowDisplayName", true}}}};
    // With CreateAccount set, an identifier the service does not know gets a new account instead
    // of an error; NewlyCreated in the reply tells the two cases apart.
    json request{{"TitleId", GameSkinData::currentGameData().playfabID()},
                 {"CustomId", customId},
                 {"CreateAccount", true},
                 {"InfoRequestParameters", std::move(info)}};
    // A login replaces the session: the old ticket is not sent with it.
    mTicket.clear();
    call(
        "LoginWithCustomID", request,
        [this](const json& data) {
            mLoginInFlight = false;
            // The ticket has to be stored before the events are raised, because the manager's own
            // login handler sends a Login event that already needs it.
            mTicket = textOf(data, "SessionTicket");
            PlayerProfile::setPlayFabID(textOf(data, "PlayFabId"));
            const bool isNew = data.value("NewlyCreated", false);
            // OnLoginEvent runs within this call and sets mLoggedIn. The name and avatar updates
            // below depend on that, since they do nothing while connected() is false.
            onLoginComplete.raise(true, LoginType::Guest, isNew, nullptr);
            onLoginEvent.raise(true);
            PlayerPreference::setLoginType(LoginType::Guest);
            // A device whose saved name was lost (the default again) gets the account's name
            // back from the payload instead of overwriting it with the default.
            const json* payload = nullptr;
            if (auto p = data.find("InfoResultPayload"); p != data.end() && p->is_object())
                payload = &*p;
            std::string accountName;
            if (payload)
                if (auto a = payload->find("AccountInfo"); a != payload->end())
                    if (auto info = accountFrom(*a))
                        accountName = info->DisplayName;
            const std::string localName = PlayerPreference::playerName();
            // The device's name is sent when the account has none or when the player has chosen
            // one. Account "Fox" with local "Player" sends nothing; account "Fox" with local
            // "Wolf" sends "Wolf"; an account without a name gets even the default.
            if (accountName.empty() || localName != DEFAULT_PLAYER_NAME)
                UpdateUserTitleDisplayName(localName);
            // -1 stands for no avatar index known yet; on a first login the index is worked out
            // later, in ProcessPlayerDataPayLoad.
            if (mGuestAvatarIndex != -1)
                UpdateUserAvatarURL(std::to_string(mGuestAvatarIndex));
            // The payload comes last because its processing sends updates of its own and ends by
            // raising the setup-complete event, which should follow the login events.
            if (payload)
                ProcessPlayerDataPayLoad(PlayerPayload::fromJson(*payload));
        },
        [this](const PlayFabError& error) {
            mLoginInFlight = false;
            // exchange reads and clears the flag in one step, so the next login the player starts
            // is not mistaken for a background one. Returning here also skips the login events and
            // the error dialogs.
            if (std::exchange(mReconnecting, false)) {
                // Nobody waits on a login made in the background: the run goes on as it was.
                Game::Log("Reconnect failed: " + messageOf(error), LogType::Warning);
                return;
            }
            // The handlers get a pointer to the error that is valid only while the event is being
            // raised; one that needs it later has to copy it.
            onLoginComplete.raise(false, LoginType::None, false, &error);
            onLoginEvent.raise(false);
            OnPlayfabError(error);
        });
}

// Records the outcome of a login before the other login handlers see it. On success it opens the
// session state and the preferences; on failure it only chooses a text for the log, while
// OnPlayfabError decides what the player sees.
void PlayFabManager::OnLoginEvent(bool success, LoginType type, bool isNewAccount, const PlayFabError* error)
{
    // Set first, because LogEvent below returns at once while mLoggedIn is false.
    mLoggedIn = success;
    if (success) {
        LogEvent(GameEvents::Login, EventBody("loginType", std::string(loginTypeName(type))));
        mStartTime = mCtx.clock().now();
        PlayerPreference::setLoginType(type);
        // A later failed login does not clear this preference here, which lets Reconnect and
        // OnPlayfabError recognise a player who has logged in before.
        PlayerPreference::setIsLoggedIn(true);
        mIsNewAccount = isNewAccount;
        if (splashStatus)
            splashStatus(Game::GetLocTxt(LKeys::FETCHINGUSERDATA));
        return;
    }
    if (!error)
        return;
    if (error->errorMessage.find("Cannot resolve") != std::string::npos)
        Game::Log("Not able to connect to playfab");
    std::string text;
    // For invalid parameters the named field gives a clearer text than the code. Password is
    // tested first, so a reply that names both fields reads "Invalid Password".
    const bool invalid = error->errorCode == static_cast<int>(PlayFabErrorCode::InvalidParams);
    if (invalid && error->errorDetails.count("Password"))
        text = "Invalid Password";
    else if (invalid && error->errorDetails.count("Username"))
        text = "Invalid Username";
    else
        switch (static_cast<PlayFabErrorCode>(error->errorCode)) {
        case PlayFabErrorCode::AccountNotFound:
            text = "Account Not Found, you must have a linked PlayFab account. Start by registering a new account "
                   "or using your device id";
            break;
        case PlayFabErrorCode::AccountBanned: text = "Account Banned"; break;
        case PlayFabErrorCode::InvalidUsernameOrPassword: text = "Invalid Username or Password"; break;
        case PlayFabErrorCode::InvalidUsername: text = "Invalid Username"; break;
        // Codes without a text of their own show the HTTP status and the service's message, such
        // as "Error 503: busy".
        default: text = "Error " + std::to_string(error->httpCode) + ": " + error->errorMessage; break;
        }
    Game::Log("OnLoginError : " + text, LogType::Error);
}

void PlayFabManager::OnPlayfabError(const PlayFabError& error)
{
    // A player who has logged in before can go on without the service, so setup is reported as
    // finished with false and no dialog appears.
    if (PlayerPreference::isLoggedIn()) {
        onPlayfabSetupCompleteEvent.raise(false);
        return;
    }
    // On a first login only an unreachable service or an unreadable reply opens this dialog. The
    // loading screen is taken down before it, and its answer leads back to the login screen if one
    // is set.
    if (error.errorCode == static_cast<int>(PlayFabErrorCode::ServiceUnavailable)) {
        if (DialogBox::showingLoadingScreen())
            DialogBox::HideLoadingScreen();
        DialogBox::Show(Game::GetLocTxt(LKeys::NETWORKERROR), Game::GetLocTxt(LKeys::CONNECTFAILED),
                        Game::GetLocTxt(LKeys::OK), [this](bool, bool) {
                            Game::Log("Show login screen again");
                            if (showLoginScreen)
                                showLoginScreen();
                        });
    }
}

// --- profile and player data ---------------------------------------------------------------

void PlayFabManager::ProcessPlayerDataPayLoad(const PlayerPayload& payload)
{
    if (payload.UserVirtualCurrency) {
        auto cn = payload.UserVirtualCurrency->find(Game::CURRENCY_COINS);
        // An account that holds other currencies but no coin entry starts with 0 coins.
        PlayerProfile::InitCurrency(cn == payload.UserVirtualCurrency->end() ? 0 : cn->second);
    } else {
        Game::Log("Virtual Currency Entry Not Found.", LogType::Error);
    }
    if (payload.AccountInfo && !payload.AccountInfo->DisplayName.empty())
        PlayerProfile::setPlayerName(payload.AccountInfo->DisplayName);
    // Replaces the whole cache, so keys from an earlier login do not survive a new one.
    // UpdateUserData sends its value to the service without writing it here, so the local getters
    // keep answering with what the login delivered.
    mUserData = payload.UserData;
    mAccount = payload.AccountInfo;
    mTitleData = payload.TitleData;

    // An absent entry and an empty value both start a new progress document. Until one of these
    // two calls has run, the achievement methods do nothing.
    auto achievements = mUserData.find(Game::PLAYERDATA_ACHIEVEMENTS);
    if (achievements != mUserData.end() && !achievements->second.Value.empty())
        mAchievements->LoadAchievementsData(achievements->second.Value);
    else
        mAchievements->CreateNewAchievementsData();

    // Writes an explicit "false" for an account without this entry, so the key exists from the
    // first login on.
    if (!mUserData.count(Game::PLAYERDATA_ADSREMOVED))
        UpdateUserData(Game::PLAYERDATA_ADSREMOVED, "false", true);

    if (mGuestAvatarIndex == -1) {
        const std::string url = mAccount ? mAccount->AvatarUrl : std::string();
        // The avatar field of a guest holds a list index as text: "3" gives 3, while an empty text
        // or a web address gives 0.
        mGuestAvatarIndex = parseInt(url).value_or(0);
    }
    // A device that lost its saved game lost its chosen avatar with it: the account's comes
    // back instead of the default overwriting it.
    if (PlayerPreference::savedGameLost() && !mIsNewAccount && !mRestoredLostSave && mAccount)
        if (auto index = parseInt(mAccount->AvatarUrl); index && *index >= 0)
            PlayerPreference::setAvatarIndex(*index);
    // Once set, this stays set for the life of the manager, so a later reconnect does not
    // overwrite an avatar the player has picked since the restore. It has to follow the test
    // above, which needs the old value.
    mRestoredLostSave = mRestoredLostSave || PlayerPreference::savedGameLost();
    // Sends the index from the preferences, so it must come after the restore; before it, the
    // default would replace the account's avatar.
    if (PlayerPreference::loginType() == LoginType::Guest)
        UpdateUserAvatarURL(std::to_string(PlayerPreference::avatarIndex()));

    // A stored value that is not a whole number counts as 0 in the profile, while a missing entry
    // is created on the service with "0".
    if (auto xp = mUserData.find(Game::PLAYERDATA_PLAYERXP); xp != mUserData.end())
        PlayerProfile::setPlayerXP(parseInt(xp->second.Value).value_or(0));
    else
        UpdateUserData(Game::PLAYERDATA_PLAYERXP, "0", true);

    if (PlayerPreference::loginType() == LoginType::Facebook)
        mAchievements->MarkAchievementAsCompleted("loginwithfacebook");

    applyTitleData();
    // A login of the intro scene has it read the games played; a background one reads them here.
    if (std::exchange(mReconnecting, false))
        GetLocalPlayerTitleData(Game::PLAYERDATA_GAMESPLAYEDCOUNT, PlayerProfile::takeGamesPlayed);
    // Raised after all caches and settings are filled, since true tells the listeners that they
    // may read them.
    onPlayfabSetupCompleteEvent.raise(true);
}

// Copies the title-wide settings from the login into the game state. A key that is absent leaves
// its setting as it was, while one that is present but not a number sets 0.
void PlayFabManager::applyTitleData()
{
    GameState& game = Game::state();
    // Returns a pointer into mTitleData, so it is valid only until that map changes; nothing below
    // modifies it.
    auto value = [this](const char* key) -> const std::string* {
        auto it = mTitleData.find(key);
        return it == mTitleData.end() ? nullptr : &it->second;
    };
    if (const std::string* v = value(Game::PHOTONGAMEVERSION))
        game.photonRemoteGameVersion = parseInt(*v).value_or(0);
    if (const std::string* v = value(Game::CROSSPROMOTIONDATA))
        mCrossPromotionDataJSON = *v;
    if (const std::string* v = value(Game::ADMOBPRIORITY))
        game.admobPriority = parseInt(*v).value_or(0);
    if (const std::string* v = value(game.APPSHAREURLS.c_str()); v && !v->empty()) {
        // Text that is not a JSON object leaves all three share values alone. An object replaces
        // all three, so a member missing from it becomes an empty string.
        json share = json::parse(*v, nullptr, false);
        if (share.is_object()) {
            _androidShareURL = textOf(share, "androidshareurl");
            _iosShareURL = textOf(share, "iosshareurl");
            _shareUrlAvailablePlatformsMessage = textOf(share, "message");
        }
    }
    // Only the value 1 turns test ads on; "0", "true" or any other text turns them off.
    if (const std::string* v = value(game.USETESTADS.c_str()))
        game.useTestAds = parseInt(*v).value_or(0) == 1;
}

// Stores one key in the player's data. Without a session the value is dropped, not queued, so a
// caller that must not lose it has to send it again.
void PlayFabManager::UpdateUserData(const std::string& key, const std::string& value, bool isPrivateUserData)
{
    if (!connected())
        return;
    sendUserData(key, value, isPrivateUserData, 5);
}

// Carries the number of retries left along with the key and value, so each failure can repeat the
// same request without any state in the manager.
void PlayFabManager::sendUserData(const std::string& key, const std::string& value, bool isPrivate, int retries)
{
    json body{{"Data", {{key, value}}}, {"Permission", isPrivate ? "Private" : "Public"}};
    call("UpdateUserData", body, nullptr, [this, key, value, isPrivate, retries](const PlayFabError& e) {
        Game::Log("Got error setting user data " + e.error, LogType::Error);
        // Retried at once while the device is connected, at most five times.
        if (Game::isConnectedToInternet() && retries - 1 >= 0)
            sendUserData(key, value, isPrivate, retries - 1);
    });
}

// The profile takes the new name only once the service has accepted it; after a refusal it keeps
// the old one and the error is recorded.
void PlayFabManager::UpdateUserTitleDisplayName(const std::string& name)
{
    if (!connected())
        return;
    call(
        "UpdateUserTitleDisplayName", json{{"DisplayName", name}},
        [name](const json&) { PlayerProfile::setPlayerName(name); },
        [this](const PlayFabError& e) { recordError("UpdateUserTitleDisplayNameError", messageOf(e)); });
}

// For guests the text sent is an avatar index such as "3", not a web address; parseInt turns it
// back into a number when it is read.
void PlayFabManager::UpdateUserAvatarURL(const std::string& url)
{
    if (!connected())
        return;
    call("UpdateAvatarUrl", json{{"ImageUrl", url}}, nullptr,
         [this](const PlayFabError& e) { recordError("UpdateUserAvatarURLError", messageOf(e)); });
}

// The pointer leads into the cached user data and becomes invalid when the next login replaces it,
// so it should not be kept. Null means the key was not in the login payload.
const UserDataRecord* PlayFabManager::GetLcoalPlayerTitleDataValue(const std::string& key) const
{
    auto it = mUserData.find(key);
    return it == mUserData.end() ? nullptr : &it->second;
}

// Answers from the cache before it returns, so no session is needed and the callback runs exactly
// once. An unknown key gives false with an empty value.
void PlayFabManager::GetLocalPlayerTitleData(const std::string& key, const PlayerDataCallback& callback) const
{
    if (!callback)
        return;
    if (const UserDataRecord* r = GetLcoalPlayerTitleDataValue(key))
        callback(true, r->Value);
    else
        callback(false, {});
}

// Asks the service for one key of a given player. The callback comes later with the reply, and
// without a session it does not come at all.
void PlayFabManager::GetPlayerTitleData(const std::string& playfabId, const std::string& key,
                                        PlayerDataCallback callback)
{
    if (!connected())
        return;
    call(
        "GetUserData", json{{"PlayFabId", playfabId}, {"Keys", {key}}},
        [callback, key](const json& data) {
            auto d = data.find("Data");
            // No data at all gives false. Data that lacks a readable record for the key gives true
            // with an empty text, so callers also have to check the value.
            if (d != data.end() && d->is_object() && !d->empty()) {
                auto rec = d->find(key);
                if (callback)
                    callback(true, rec != d->end() && rec->is_object() ? textOf(*rec, "Value") : std::string());
            } else if (callback) {
                callback(false, {});
            }
        },
        [this, callback](const PlayFabError& e) {
            if (callback)
                callback(false, {});
            recordError("GetPlayerTitleDataError", messageOf(e));
        });
}

// Before a login has delivered the account, the index from the preferences stands in as text, so
// callers can parse the result the same way in both cases.
std::string PlayFabManager::GetLocalUserAvatarURL() const
{
    if (!mAccount) {
        Game::Log("GetUserAvatarURL Error : userAccountInfo is null", LogType::Error);
        return std::to_string(PlayerPreference::avatarIndex());
    }
    return mAccount->AvatarUrl;
}

// Gives a guest's picture as a path from the skin's avatar list. The index is resolved once and
// then kept. The callback is skipped when the index has no image and for other login types.
void PlayFabManager::GetLocalPlayerProfileImage(const ProfileImageCallback& callback)
{
    if (PlayerPreference::loginType() != LoginType::Guest)
        return;
    if (mGuestAvatarIndex < 0)
        mGuestAvatarIndex = parseInt(GetLocalUserAvatarURL()).value_or(0);
    if (callback && mGuestAvatarIndex >= 0)
        if (std::string image = guestAvatar(mGuestAvatarIndex); !image.empty())
            callback(image);
}

// Finds another player's picture. A text such as "3" is an index into the skin's avatars and is
// answered at once, without a request.
void PlayFabManager::GetProfileImage(const std::string& playfabID, const std::string& avatarUrl,
                                     const ProfileImageCallback& callback)
{
    if (isAbsoluteUrl(avatarUrl))
        return;
    const int index = parseInt(avatarUrl).value_or(-1);
    if (index >= 0) {
        if (callback)
            if (std::string image = guestAvatar(index); !image.empty())
                callback(image);
        return;
    }
    // The text at hand held no index, for example because it was empty, so the account is fetched
    // for its current avatar. If that lookup fails, the callback gets an empty path.
    GetPlayerAccountInfo(playfabID, [callback](bool ok, const std::optional<UserAccountInfo>& account) {
        if (!callback)
            return;
        if (!ok || !account) {
            callback({});
            return;
        }
        const int i = parseInt(account->AvatarUrl).value_or(-1);
        if (i >= 0)
            if (std::string image = guestAvatar(i); !image.empty())
                callback(image);
    });
}

// --- coins ---------------------------------------------------------------------------------

void PlayFabManager::AddUserVirtualCurrency(int amount, const std::string& virtualCurrency,
                                            VirtualCurrencyCallback done)
{
    currencyCall("AddUserVirtualCurrency", amount, virtualCurrency, std::move(done));
}

void PlayFabManager::SubtractUserVirtualCurrency(int amount, const std::string& virtualCurrency,
                                                 VirtualCurrencyCallback done)
{
    currencyCall("SubtractUserVirtualCurrency", amount, virtualCurrency, std::move(done));
}

// Both coin calls answer with the new balance.
void PlayFabManager::currencyCall(const char* operation, int amount, const std::string& virtualCurrency,
                                  VirtualCurrencyCallback done)
{
    if (!connected())
        return;
    call(
        operation, json{{"Amount", amount}, {"VirtualCurrency", virtualCurrency}},
        [done](const json& data) {
            if (done)
                done(VirtualCurrencyResult{true, intOf(data, "Balance"), {}});
        },
        [done](const PlayFabError& e) {
            // The balance is 0 here only as a filler; ok is false, so the receiver should read the
            // message instead.
            if (done)
                done(VirtualCurrencyResult{false, 0, messageOf(e)});
        });
}

// --- statistics and leaderboards -----------------------------------------------------------

void PlayFabManager::SubmitStatistic(const std::string& statisticName, int statisticValue)
{
    if (!connected())
        return;
    // The service expects a list of statistics, and json::array makes the single entry a
    // one-element list explicitly instead of leaving the choice to the initializer rules.
    json body{{"Statistics", json::array({json{{"StatisticName", statisticName}, {"Value", statisticValue}}})}};
    call("UpdatePlayerStatistics", body, nullptr, [this, statisticName, statisticValue](const PlayFabError& e) {
        recordError("SubmitStatsError",
                    messageOf(e) + "key " + statisticName + " value " + std::to_string(statisticValue));
    });
}

// Shared by the three leaderboard requests, which differ only in operation, body and error key.
// The callback gets true with the parsed rows, or false with an empty list, before the error is
// recorded.
void PlayFabManager::leaderboardCall(const std::string& operation, const char* errorKey, json body,
                                     GetLeaderboard callback)
{
    if (!connected())
        return;
    // Copied into a string because the failure handler runs after this method has returned, when
    // the caller's pointer may no longer be valid.
    std::string key = errorKey;
    call(
        operation, body,
        [callback](const json& data) {
            if (callback)
                callback(true, boardFrom(data));
        },
        [this, callback, key](const PlayFabError& e) {
            if (callback)
                callback(false, {});
            recordError(key, messageOf(e));
        });
}

// Positions count from 0, so StartPosition 0 with 10 results asks for the ten best players.
void PlayFabManager::GetTopPlayersLeaderboard(const std::string& leaderboardName, int maxResultsCount,
                                              GetLeaderboard callback)
{
    leaderboardCall("GetLeaderboard", "GetTopPlayersLeaderboardError",
                    json{{"StatisticName", leaderboardName},
                         {"StartPosition", 0},
                         {"MaxResultsCount", maxResultsCount},
                         {"ProfileConstraints", profileConstraints()}},
                    std::move(callback));
}

// Names no player, so the service centres the board on the one the session ticket belongs to;
// there is no start position to give.
void PlayFabManager::GetLeaderboardAroundCurrentUser(const std::string& leaderboardName, int maxResultsCount,
                                                     GetLeaderboard callback)
{
    leaderboardCall("GetLeaderboardAroundPlayer", "GetLeaderboardAroundCurrentUserError",
                    json{{"StatisticName", leaderboardName},
                         {"MaxResultsCount", maxResultsCount},
                         {"ProfileConstraints", profileConstraints()}},
                    std::move(callback));
}

void PlayFabManager::GetFriendsLeaderboardAroundCurrentUser(const std::string& leaderboardName, int maxResultsCount,
                                                            GetLeaderboard callback)
{
    leaderboardCall("GetFriendLeaderboardAroundPlayer", "GetFriendsLeaderboardAroundCurrentUserError",
                    json{{"StatisticName", leaderboardName},
                         {"MaxResultsCount", maxResultsCount},
                         {"IncludeFacebookFriends", true},
                         {"ProfileConstraints", profileConstraints()}},
                    std::move(callback));
}

// Reads one statistic of the logged-in player. A player who has no value yet gets the same answer
// as a failed request, false with -1, so callers must check the flag before using the number.
void PlayFabManager::GetPlayerStatistic(const std::string& statisticName, StatisticCallback callback)
{
    if (!connected())
        return;
    call(
        "GetPlayerStatistics", json{{"StatisticNames", {statisticName}}},
        [callback](const json& data) {
            auto s = data.find("Statistics");
            // Only one name was requested, so the first entry is the one wanted; an empty list
            // means the player has no value for it.
            if (s != data.end() && s->is_array() && !s->empty() && (*s)[0].is_object()) {
                if (callback)
                    callback(true, intOf((*s)[0], "Value"));
            } else if (callback) {
                callback(false, -1);
            }
        },
        [callback](const PlayFabError& e) {
            Game::Log("GetPlayerStatistic : " + messageOf(e), LogType::Error);
            if (callback)
                callback(false, -1);
        });
}

// --- friends -------------------------------------------------------------------------------

void PlayFabManager::GetFriendsList(GetFriends callback)
{
    if (!connected())
        return;
    call(
        "GetFriendsList", json{{"IncludeFacebookFriends", true}, {"ProfileConstraints", profileConstraints()}},
        [callback](const json& data) {
            std::vector<FriendInfo> list;
            if (auto f = data.find("Friends"); f != data.end() && f->is_array())
                for (const json& e : *f) {
                    if (!e.is_object())
                        continue;
                    FriendInfo info;
                    info.FriendPlayFabId = textOf(e, "FriendPlayFabId");
                    if (auto p = e.find("Profile"); p != e.end() && p->is_object()) {
                        info.DisplayName = textOf(*p, "DisplayName");
                        info.AvatarUrl = textOf(*p, "AvatarUrl");
                    }
                    list.push_back(std::move(info));
                }
            if (callback)
                callback(true, list);
        },
        [this, callback](const PlayFabError& e) {
            if (callback)
                callback(false, {});
            Game::Log("GetFriendsListError : " + messageOf(e), LogType::Error);
            LogEvent(GameEvents::GameError, EventBody("GetFriendsListError", messageOf(e)));
        });
}

// The achievements advance only after the service has confirmed the friend, so a refused request
// does not count.
void PlayFabManager::AddFriend(const std::string& friendPlayfabID, std::function<void(bool added)> done)
{
    if (!connected())
        return;
    call(
        "AddFriend", json{{"FriendPlayFabId", friendPlayfabID}},
        [this, done](const json&) {
            // One friend is a single step towards all three goals, which differ only in how many
            // steps they need.
            for (const char* id : {"add1friend", "add10friends", "add25friends"})
                mAchievements->IncrementAchievement(id, 1);
            if (done)
                done(true);
        },
        [this, done](const PlayFabError& e) {
            recordError("AddFriendError", messageOf(e));
            if (done)
                done(false);
        });
}

// Takes nothing back from the achievements; a failure is only recorded.
void PlayFabManager::RemoveFriend(const std::string& friendPlayfabID)
{
    if (!connected())
        return;
    call("RemoveFriend", json{{"FriendPlayFabId", friendPlayfabID}}, nullptr,
         [this](const PlayFabError& e) { recordError("RemoveFriendError", messageOf(e)); });
}

// --- events, news, accounts ----------------------------------------------------------------

void PlayFabManager::LogEvent(GameEvents eventName, const EventBody& body)
{
    if (!mLoggedIn)
        return;
    std::string name(gameEventName(eventName));
    call(
        "WriteTitleEvent", json{{"EventName", name}, {"Body", body.toJson()}},
        [name](const json&) { Game::Log("LogEvent success :  " + name); },
        [name](const PlayFabError&) { Game::Log("LogEvent failed :  " + name, LogType::Warning); });
}

// Asks for one news item. An empty list, a malformed entry and a failed request all give false
// with empty texts, so the caller needs a single check.
void PlayFabManager::FetchTitleNews(GetTitleNews callback)
{
    call(
        "GetTitleNews", json{{"Count", 1}},
        [callback](const json& data) {
            auto n = data.find("News");
            if (n != data.end() && n->is_array() && !n->empty() && (*n)[0].is_object()) {
                if (callback)
                    callback(true, textOf((*n)[0], "Title"), textOf((*n)[0], "Body"));
            } else if (callback) {
                callback(false, {}, {});
            }
        },
        [callback](const PlayFabError& e) {
            Game::Log(e.GenerateErrorReport(), LogType::Error);
            if (callback)
                callback(false, {}, {});
        });
}

// Looks up another player's account. The callback gets true only together with a filled account; a
// reply without one counts as a failure, with a warning in the log.
void PlayFabManager::GetPlayerAccountInfo(const std::string& playfabId, AccountInfoCallback callback)
{
    if (!connected())
        return;
    call(
        "GetAccountInfo", json{{"PlayFabId", playfabId}},
        [callback, playfabId](const json& data) {
            std::optional<UserAccountInfo> account;
            if (auto a = data.find("AccountInfo"); a != data.end())
                account = accountFrom(*a);
            if (!account) {
                Game::Log("No GetPlayerAccountInfo available " + playfabId, LogType::Warning);
                if (callback)
                    callback(false, std::nullopt);
                return;
            }
            if (callback)
                callback(true, account);
        },
        [this, callback](const PlayFabError& e) {
            if (callback)
                callback(false, std::nullopt);
            recordError("GetPlayerAccountInfoError", messageOf(e));
        });
}

} // namespace mindi
