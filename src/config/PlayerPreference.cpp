#include "config/PlayerPreference.h"

#include "config/Game.h"
#include "config/GameSkins.h"
#include "engine/AppContext.h"

namespace mindi {

namespace {

// Per device: the coins event, the backend's session flag and the saver's platform.
struct PreferenceState {
    Event<int, int> offlineCoinsUpdated;
    std::function<bool()> backendSession;
};

PreferenceState& state() { return AppContext::require().getOrCreate<PreferenceState>(); }

// The store, after the first-launch set-up has had its chance.
PreferenceStore& store()
{
    PlayerPreference::ensureFirstLaunchSetUp();
    return AppContext::require().prefs();
}

int readInt(const char* key, int fallback) { return store().getInt(key, fallback); }
void writeInt(const char* key, int v) { store().setInt(key, v); }
bool readBool(const char* key) { return store().getInt(key, 0) == 1; }
void writeBool(const char* key, bool on) { store().setInt(key, on ? 1 : 0); }

template <typename E, typename FromName>
E readEnum(const char* key, E fallback, FromName fromName)
{
    PreferenceStore& s = store();
    if (!s.hasKey(key))
        return fallback;
    const std::string text = s.getString(key);
    if (auto parsed = fromName(text))
        return *parsed;
    Game::Log(std::string("preference \"") + key + "\" holds \"" + text + "\", which names no member; using the default",
              LogType::Warning);
    return fallback;
}

} // namespace

bool PlayerPreference::ensureFirstLaunchSetUp()
{
    PreferenceStore& s = AppContext::require().prefs();
    if (s.hasKey(FIRST_LAUNCH_KEY))
        return false;
    s.deleteAll();
    if (auto r = s.save(); !r)
        Game::Log("preferences could not be saved: " + r.error(), LogType::Error);
    // The marker goes in first so the setters below see a set-up store.
    s.setInt(FIRST_LAUNCH_KEY, 1);
    setIsSFXEnabled(true);
    setIsMusicEnabled(true);
    setCoins(FIRST_LAUNCH_COINS);
    setAvatarIndex(0);
    if (auto r = s.save(); !r)
        Game::Log("preferences could not be saved: " + r.error(), LogType::Error);
    return true;
}

std::string PlayerPreference::playerName() { return store().getString(PLAYER_NAME, "Player"); }
void PlayerPreference::setPlayerName(const std::string& name) { store().setString(PLAYER_NAME, name); }

int PlayerPreference::avatarIndex() { return readInt(AVATAR_INDEX, 0); }
void PlayerPreference::setAvatarIndex(int index) { writeInt(AVATAR_INDEX, index); }

int PlayerPreference::coins() { return readInt(COINS, 0); }

void PlayerPreference::setCoins(int value)
{
    const int previous = coins();
    writeInt(COINS, value);
    PreferenceState& st = state();
    if (!st.offlineCoinsUpdated.hasHandlers())
        return;
    // Logged in to the backend in an online title, the currency reports the same change itself.
    const bool offlineTitle = GameSkinData::currentGameData().gameMode() == GameMode::Offline;
    const bool loggedIn = st.backendSession && st.backendSession();
    if (offlineTitle || !loggedIn)
        st.offlineCoinsUpdated.raise(previous, value);
}

int PlayerPreference::playerXP() { return readInt(PLAYER_XP, 0); }
void PlayerPreference::setPlayerXP(int xp) { writeInt(PLAYER_XP, xp); }

int PlayerPreference::gamesPlayed() { return readInt(GAMES_PLAYED, 0); }
void PlayerPreference::setGamesPlayed(int count) { writeInt(GAMES_PLAYED, count); }

int PlayerPreference::launchCount() { return readInt(LAUNCH_COUNT, 0); }
void PlayerPreference::setLaunchCount(int count) { writeInt(LAUNCH_COUNT, count); }

bool PlayerPreference::didRate() { return readBool(DID_RATE); }
void PlayerPreference::setDidRate(bool on) { writeBool(DID_RATE, on); }

bool PlayerPreference::defaultLangSelected() { return readBool(DEFAULT_LANG_SELECTED); }
void PlayerPreference::setDefaultLangSelected(bool on) { writeBool(DEFAULT_LANG_SELECTED, on); }

LanguageCode PlayerPreference::defaultSelectedLangCode()
{
    return readEnum(DEFAULT_SELECTED_LANG_CODE, LanguageCode::en, languageCodeFromName);
}
void PlayerPreference::setDefaultSelectedLangCode(LanguageCode code)
{
    store().setString(DEFAULT_SELECTED_LANG_CODE, std::string(languageCodeName(code)));
}

bool PlayerPreference::isSFXEnabled() { return readBool(IS_SFX_ENABLED); }
void PlayerPreference::setIsSFXEnabled(bool on) { writeBool(IS_SFX_ENABLED, on); }

bool PlayerPreference::isMusicEnabled() { return readBool(IS_MUSIC_ENABLED); }
void PlayerPreference::setIsMusicEnabled(bool on) { writeBool(IS_MUSIC_ENABLED, on); }

bool PlayerPreference::isLoggedIn() { return readBool(IS_LOGGED_IN); }
void PlayerPreference::setIsLoggedIn(bool on) { writeBool(IS_LOGGED_IN, on); }

LoginType PlayerPreference::loginType() { return readEnum(LOGIN_TYPE, LoginType::None, loginTypeFromName); }
void PlayerPreference::setLoginType(LoginType type) { store().setString(LOGIN_TYPE, std::string(loginTypeName(type))); }

LanguageCode PlayerPreference::localizationLanguage()
{
    return readEnum(LOCALIZATION_LANGUAGE, LanguageCode::en, languageCodeFromName);
}
void PlayerPreference::setLocalizationLanguage(LanguageCode code)
{
    store().setString(LOCALIZATION_LANGUAGE, std::string(languageCodeName(code)));
}

Event<int, int>& PlayerPreference::OnPlayerOfflineCoinsUpdatedEvent() { return state().offlineCoinsUpdated; }

void PlayerPreference::setBackendSessionProbe(std::function<bool()> probe) { state().backendSession = std::move(probe); }

void PlayerPreference::awake()
{
    AppContext& ctx = context();
    ContextScope scope(ctx);
    ensureFirstLaunchSetUp();
    Platform& platform = ctx.platform();
    auto saveNow = [&ctx] {
        if (auto r = ctx.prefs().save(); !r)
            Game::Log("preferences could not be saved: " + r.error(), LogType::Error);
    };
    mPauseToken = platform.onApplicationPause.add([saveNow](bool) { saveNow(); });
    mQuitToken = platform.onApplicationQuit.add(saveNow);
    mPlatform = &platform;
}

void PlayerPreference::onDestroy()
{
    Platform* platform = mPlatform;
    mPlatform = nullptr;
    if (!platform || platform != &context().platform())
        return;
    platform->onApplicationPause.remove(mPauseToken);
    platform->onApplicationQuit.remove(mQuitToken);
}

} // namespace mindi
