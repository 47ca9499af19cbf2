/*
 * Decides for each profile value whether this run reads the account's copy or the device's, and
 * keeps the two in step on writes. The static functions all work on one shared instance, which
 * holds the account's copies in memory and a raw pointer to the backend; the device's copies live
 * in PlayerPreference. Experience and games played are written to memory and preferences each
 * time, and to the backend only while online. The backend therefore has to be connected, and
 * InitCurrency called, before coins can follow the account.
 */
#include "account/PlayerProfile.h"

#include "config/Counters.h"
#include "config/Game.h"
#include "config/GameSkins.h"
#include "config/PlayerPreference.h"
#include "engine/AppContext.h"
#include "services/SoundManager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace mindi {

namespace {

bool onlineTitle() { return GameSkinData::currentGameData().gameMode() == GameMode::Online; }

void playJingle()
{
    if (SoundManager* sound = SoundManager::instance())
        sound->PlayOneShot(AudioClips::CoinJingle, 1.0f);
}

void writePlayerData(ProfileBackend* backend, const char* key, int value)
{
    if (backend)
        backend->UpdateUserData(key, std::to_string(value), true);
}

} // namespace

PlayerProfile::PlayerProfile()
{
    // The source calls the static getter, so the online decision is made at each read and the
    // lambda holds no pointer to this profile.
    Game::state().playerXPSource = [] { return PlayerProfile::playerXP(); };
}

PlayerProfile& PlayerProfile::instance() { return AppContext::require().getOrCreate<PlayerProfile>(); }

namespace {

bool loggedInToBackend(ProfileBackend* backend) { return backend && backend->loggedInToCurrentSession(); }

} // namespace

bool PlayerProfile::isOnline()
{
    return onlineTitle() && Game::isConnectedToInternet() && loggedInToBackend(instance().mBackend);
}

const std::string& PlayerProfile::playFabID() { return instance().mPlayFabID; }
void PlayerProfile::setPlayFabID(const std::string& id) { instance().mPlayFabID = id; }

Currency* PlayerProfile::currency() { return instance().mCurrency.get(); }

std::string PlayerProfile::playerName() { return PlayerPreference::playerName(); }

void PlayerProfile::setPlayerName(const std::string& name)
{
    // Stored before the event is raised, so a listener that reads playerName() already gets the
    // new name.
    PlayerPreference::setPlayerName(name);
    instance().mNameUpdated.raise(name);
}

int PlayerProfile::totalCoins()
{
    PlayerProfile& p = instance();
    // A run can be online before InitCurrency has made the balance; until then the device's stored
    // coins are shown.
    if (isOnline() && p.mCurrency)
        return p.mCurrency->totalCoins();
    return PlayerPreference::coins();
}

int PlayerProfile::playerXP() { return isOnline() ? instance()._xp : PlayerPreference::playerXP(); }

void PlayerProfile::setPlayerXP(int value)
{
    PlayerProfile& p = instance();
    // The clamp comes first so memory, backend, preferences and listeners all get the same number:
    // a value of -5 reaches each of them as 0.
    p._xp = std::max(value, 0);
    if (isOnline())
        writePlayerData(p.mBackend, Game::PLAYERDATA_PLAYERXP, p._xp);
    PlayerPreference::setPlayerXP(p._xp);
    p.mXPModified.raise(p._xp);
}

int PlayerProfile::gamesPlayed()
{
    // The backend owns the count of a logged-in online title, with or without a network.
    PlayerProfile& p = instance();
    return onlineTitle() && loggedInToBackend(p.mBackend) ? p._gamesPlayed : PlayerPreference::gamesPlayed();
}

void PlayerProfile::addGamesPlayed(int count) { setGamesPlayed(addSaturating(gamesPlayed(), count)); }

void PlayerProfile::setGamesPlayed(int value)
{
    PlayerProfile& p = instance();
    // Memory is set even when nothing is sent, because gamesPlayed() reads it for a logged-in
    // online title that has lost its network.
    p._gamesPlayed = value;
    if (isOnline())
        writePlayerData(p.mBackend, Game::PLAYERDATA_GAMESPLAYEDCOUNT, value);
    PlayerPreference::setGamesPlayed(value);
}

void PlayerProfile::takeGamesPlayed(bool found, const std::string& value)
{
    int count = 0;
    if (found) {
        // The whole text has to be a number that fits an int: "12" gives 12, while "12a", " 12"
        // and an empty text give 0.
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), count);
        if (ec != std::errc() || end != value.data() + value.size())
            count = 0;
    }
    setGamesPlayed(count);
}

std::string PlayerProfile::avatarURL()
{
    if (PlayerPreference::loginType() == LoginType::Facebook) {
        ProfileBackend* backend = instance().mBackend;
        return backend ? backend->profileURL() : std::string();
    }
    // An index of 3 is handed out as "3", the form that GetProfileImage turns back into a guest
    // avatar.
    return std::to_string(PlayerPreference::avatarIndex());
}

void PlayerProfile::InitCurrency(int initialCoins)
{
    PlayerProfile& p = instance();
    // A second call destroys the previous Currency, so a pointer obtained earlier from currency()
    // must not be kept across it.
    p.mCurrency = std::make_unique<Currency>(initialCoins);
    PlayerPreference::setCoins(p.mCurrency->totalCoins());
}

void PlayerProfile::AddCoins(int amount)
{
    if (isOnline()) {
        // Before the login payload there is no balance to change.
        if (Currency* c = currency())
            c->AddCoins(amount);
        return;
    }
    PlayerPreference::setCoins(addSaturating(PlayerPreference::coins(), amount));
    playJingle();
}

bool PlayerProfile::SubtractCoins(int amount)
{
    // Widened so that neither the difference nor the negation below can overflow, even for the
    // lowest int.
    const long long wanted = amount;
    if (isOnline()) {
        // The backend's balance stops at 0 and is asked for the whole amount either way.
        Currency* c = currency();
        if (!c)
            return false;
        // Compared before the subtraction changes the balance. With 30 coins and an amount of 50
        // the answer is false, yet the 50 is still passed on.
        const bool covered = c->totalCoins() >= wanted;
        c->SubtractCoins(amount);
        return covered;
    }
    const int balance = PlayerPreference::coins();
    // Spending the exact balance is allowed: 100 minus 100 passes, 100 minus 150 is refused with
    // nothing stored and no jingle.
    if (balance - wanted < 0)
        return false;
    PlayerPreference::setCoins(addSaturating(balance, -wanted));
    playJingle();
    return true;
}

void PlayerProfile::UpdatePlayerXP(int amount, bool increase)
{
    // Widened before negating, since the lowest int has no positive counterpart. A loss of 200
    // from 120 points gives -80, which setPlayerXP stores as 0.
    const long long change = increase ? static_cast<long long>(amount) : -static_cast<long long>(amount);
    setPlayerXP(addSaturating(playerXP(), change));
    // Losses never reach the achievements; a gain of 50 adds 50 to each of the listed ones.
    if (!increase)
        return;
    if (AchievementTracker* tracker = instance().mAchievements)
        for (const char* id : XP_ACHIEVEMENTS)
            tracker->IncrementAchievement(id, amount);
}

void PlayerProfile::GetLocalPlayerProfileImage(const ProfileImageCallback& callback)
{
    // Only the title's mode counts here, not network or login. With no backend connected the
    // callback is not called.
    if (onlineTitle()) {
        if (ProfileBackend* backend = instance().mBackend)
            backend->GetLocalPlayerProfileImage(callback);
        return;
    }
    if (!callback)
        return;
    const auto& avatars = GameSkinData::currentGameData().guestAvatars();
    const int index = PlayerPreference::avatarIndex();
    // The sign is tested first because a negative index cast to size_t would become a huge number.
    // A bad index is logged and the callback stays uncalled.
    if (index < 0 || static_cast<std::size_t>(index) >= avatars.size()) {
        Game::Log("GetLocalPlayerProfileImage: avatar " + std::to_string(index) + " is not one of the " +
                      std::to_string(avatars.size()) + " guest avatars",
                  LogType::Error);
        return;
    }
    callback(avatars[static_cast<std::size_t>(index)]);
}

void PlayerProfile::GetProfileImage(const std::string& playfabID, const std::string& avatarUrl,
                                    const ProfileImageCallback& callback)
{
    if (ProfileBackend* backend = instance().mBackend) {
        backend->GetProfileImage(playfabID, avatarUrl, callback);
        return;
    }
    // An offline title has no backend to ask, but the steps that need none still hold: a
    // picture address is never downloaded, and a number names one of the guest avatars.
    const GameData& data = GameSkinData::gameSkin()->currentGameData();
    if (data.gameMode() != GameMode::Offline)
        return;
    if (!callback || avatarUrl.empty() || avatarUrl.find("://") != std::string::npos)
        return;
    int index = -1;
    auto [end, ec] = std::from_chars(avatarUrl.data(), avatarUrl.data() + avatarUrl.size(), index);
    // "12x" fails the end check and "-1" parses but fails the sign check; both end without a
    // callback, as does an index past the last avatar.
    if (ec != std::errc() || end != avatarUrl.data() + avatarUrl.size() || index < 0)
        return;
    const auto& avatars = data.guestAvatars();
    if (index < static_cast<int>(avatars.size()))
        callback(avatars[static_cast<std::size_t>(index)]);
}

PlayerProfileCC PlayerProfile::GetProfileCC()
{
    ProfileBackend* backend = instance().mBackend;
    return PlayerProfileCC(PlayerPreference::playerName(), playFabID(), backend ? backend->guestAvatarIndex() : -1,
                           backend ? backend->profileURL() : std::string(), totalCoins());
}

std::string PlayerProfile::GetProfileCCJSON() { return GetProfileCC().toJson().dump(); }

std::optional<PlayerProfileCC> PlayerProfile::ParseProfileCCJSON(std::string_view json)
{
    if (json.empty()) {
        Game::Log("ParseProfileCCJSON parsing error : json is IsNullOrEmpty", LogType::Error);
        return std::nullopt;
    }
    // The final false turns exceptions off, so malformed text comes back as a discarded value,
    // tested next.
    auto doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (doc.is_discarded()) {
        Game::Log("ParseProfileCCJSON parsing error : not valid JSON", LogType::Error);
        return std::nullopt;
    }
    auto cc = PlayerProfileCC::fromJson(doc);
    if (!cc) {
        Game::Log("ParseProfileCCJSON parsing error : " + cc.error(), LogType::Error);
        return std::nullopt;
    }
    return std::move(*cc);
}

Event<std::string>& PlayerProfile::onPlayerNameUpdatedEvent() { return instance().mNameUpdated; }
Event<int>& PlayerProfile::onPlayerXPModifiedEvent() { return instance().mXPModified; }

void PlayerProfile::connectBackend(ProfileBackend* backend)
{
    instance().mBackend = backend;
    // The probe captures the raw pointer and the profile does not own the backend, so null has to
    // be passed here before the backend is destroyed. That clears both the pointer and the probe.
    if (backend)
        PlayerPreference::setBackendSessionProbe([backend] { return backend->loggedInToCurrentSession(); });
    else
        PlayerPreference::setBackendSessionProbe({});
}

// Held without ownership as well: the tracker must outlive its use here or be replaced with null
// first.
void PlayerProfile::connectAchievements(AchievementTracker* tracker) { instance().mAchievements = tracker; }
AchievementTracker* PlayerProfile::achievements() { return instance().mAchievements; }

} // namespace mindi
