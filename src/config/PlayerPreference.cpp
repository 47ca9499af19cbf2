/*
 * Gives typed access to the current device's PreferenceStore and decides when that store is
 * written. Accessors reach it through store(), which runs the first-launch set-up if it is still
 * due; the write helpers then call saveSoon, which folds a burst of changes into one scheduled
 * saveNow. Save failures and load problems queue up in PreferenceState until takeSaveProblem hands
 * them out. A context must be current for the static functions, and loadSavedGame belongs before
 * the first accessor, because the set-up marks and saves whatever the store holds at that moment.
 */
#include "config/PlayerPreference.h"

#include "config/Game.h"
#include "config/GameSkins.h"
#include "engine/AppContext.h"
#include "engine/Log.h"

#include <deque>
#include <limits>
#include <set>

namespace mindi {

namespace {

// Per device: the coins event, the backend's session flag, and the saver's state.
struct PreferenceState {
    Event<int, int> offlineCoinsUpdated;
    std::function<bool()> backendSession;
    // True while a saveNow is scheduled; further changes then need no schedule of their own.
    bool savePending = false;
    // Minus infinity stands for no write yet, so the first change is due at once.
    double lastSaveAt = -std::numeric_limits<double>::infinity();
    // The last write's failure, so one cause is logged once rather than with every change.
    std::string lastSaveError;
    std::deque<SaveProblem> problems;
    // Keeps a kind even after its problem was taken, which is what limits each kind to one notice
    // per run.
    std::set<SaveProblem::Kind> told;
    bool savedGameLost = false;
};

PreferenceState& state() { return AppContext::require().getOrCreate<PreferenceState>(); }

// Kept for the player (each kind once per run) and logged at once, with or without --log.
void reportProblem(SaveProblem::Kind kind, const std::string& detail, const std::string& logText)
{
    Log::report(logText);
    PreferenceState& st = state();
    // insert answers true only for a new kind. A second CannotSave with another cause is logged,
    // but it adds nothing to the queue.
    if (st.told.insert(kind).second)
        st.problems.push_back({kind, detail});
}

// Why the loaded progress cannot be trusted, or nothing. Progress read as zero would be lost
// at the next save, so an unreadable value spoils the file.
std::optional<std::string> damagedProgress(const PreferenceStore& s)
{
    // Two ways to be unreadable: the store skipped the key and kept a reason, or it holds the key
    // with a type other than int, such as "coins" stored as text. An absent key passes here.
    for (const char* key : {PlayerPreference::COINS, PlayerPreference::PLAYER_XP, PlayerPreference::GAMES_PLAYED}) {
        if (auto it = s.skipped().find(key); it != s.skipped().end())
            return std::string("\"") + key + "\" " + it->second;
        if (s.hasKey(key) && !std::holds_alternative<int>(s.values().at(key)))
            return std::string("\"") + key + "\" is not a whole number";
    }
    // The first-launch set-up always leaves a coins value, so a store with other values but no
    // coins counts as damaged. An empty store is a fresh start and passes.
    if (!s.values().empty() && !s.hasKey(PlayerPreference::COINS))
        return std::string("\"") + PlayerPreference::COINS + "\" is missing";
    return std::nullopt;
}

// The store, after the first-launch set-up has had its chance.
PreferenceStore& store()
{
    PlayerPreference::ensureFirstLaunchSetUp();
    return AppContext::require().prefs();
}

int readInt(const char* key, int fallback) { return store().getInt(key, fallback); }
void writeInt(const char* key, int v)
{
    store().setInt(key, v);
    PlayerPreference::saveSoon();
}
bool readBool(const char* key) { return store().getInt(key, 0) == 1; }
void writeBool(const char* key, bool on) { writeInt(key, on ? 1 : 0); }
void writeString(const char* key, std::string text)
{
    store().setString(key, std::move(text));
    PlayerPreference::saveSoon();
}

// fromName maps the stored text to an optional member. With loginTypeFromName, "Guest" gives
// LoginType::Guest, while "guest" gives nothing and so the fallback. The stored text is left as it
// was.
template <typename E, typename FromName>
E readEnum(const char* key, E fallback, FromName fromName)
{
    PreferenceStore& s = store();
    if (!s.hasKey(key))
        return fallback;
    const std::string text = s.getString(key);
    if (auto parsed = fromName(text))
        return *parsed;
    Game::Log(std::string("preference \"") + key + "\" holds \"" + text +
                  "\", which names no member; using the default",
              LogType::Warning);
    return fallback;
}

} // namespace

bool PlayerPreference::ensureFirstLaunchSetUp()
{
    PreferenceStore& s = AppContext::require().prefs();
    // The marker makes every later call a single lookup, which matters because store() comes
    // through here on each access.
    if (s.hasKey(FIRST_LAUNCH_KEY))
        return false;
    if (!s.values().empty())
        Game::Log("preferences without the first-launch marker: kept as an older player's", LogType::Warning);
    // The marker goes in first so the setters below see a set-up store. A value already there
    // is the player's and stays.
    s.setInt(FIRST_LAUNCH_KEY, 1);
    // These setters only schedule a save; the saveNow at the end writes the finished set-up
    // without waiting for the scheduler.
    if (!s.hasKey(IS_SFX_ENABLED))
        setIsSFXEnabled(true);
    if (!s.hasKey(IS_MUSIC_ENABLED))
        setIsMusicEnabled(true);
    // On a fresh store setCoins runs in full, so the log reads "coins 0 -> 1000".
    if (!s.hasKey(COINS))
        setCoins(FIRST_LAUNCH_COINS);
    if (!s.hasKey(AVATAR_INDEX))
        setAvatarIndex(0);
    (void)saveNow();
    return true;
}

Result<void> PlayerPreference::loadSavedGame()
{
    PreferenceStore& s = AppContext::require().prefs();
    auto loaded = s.load();
    // A file that loads can still be turned down: when damagedProgress gives a reason, the result
    // of rejectLoadedFile replaces that of load, and the reporting below takes its error text from
    // there.
    if (loaded) {
        auto why = damagedProgress(s);
        if (!why)
            return {};
        loaded = s.rejectLoadedFile(*why);
    }
    // Whatever the cause, the player's record on the device could not be read this run.
    state().savedGameLost = true;
    // One report is chosen. A copy that was set aside comes first, then a refusal to save, unless
    // an InUse problem was already reported, and any other failure is only logged.
    if (s.setAside())
        reportProblem(SaveProblem::Kind::SetAside, s.setAside()->string(), loaded.error() + "; the game starts afresh");
    else if (s.savingRefused() && state().told.count(SaveProblem::Kind::InUse) == 0)
        reportProblem(SaveProblem::Kind::CannotSave, *s.savingRefused(), loaded.error());
    else
        Log::report(loaded.error());
    // Remembering the refusal here keeps saveNow quiet when save fails with the same text.
    if (s.savingRefused())
        state().lastSaveError = *s.savingRefused();
    return loaded;
}

// Recording the reason as the last error stops later saves that fail with the same text from being
// reported again. With InUse, calling this before loadSavedGame also keeps that function from
// adding a CannotSave notice.
void PlayerPreference::refuseSaving(SaveProblem::Kind kind, const std::string& reason)
{
    AppContext::require().prefs().refuseSaving(reason);
    state().lastSaveError = reason;
    reportProblem(kind, reason, reason);
}

Result<void> PlayerPreference::saveNow()
{
    AppContext& ctx = AppContext::require();
    PreferenceState& st = state();
    // Taken before the write and whatever its outcome, so saveSoon spaces out failing writes as
    // well.
    st.lastSaveAt = ctx.scheduler().now();
    auto saved = ctx.prefs().save();
    if (saved) {
        if (!st.lastSaveError.empty())
            Log::report("preferences are saved again");
        // Once cleared, the same cause is logged again if it comes back after a good save.
        st.lastSaveError.clear();
        return saved;
    }
    if (saved.error() != st.lastSaveError) {
        st.lastSaveError = saved.error();
        reportProblem(SaveProblem::Kind::CannotSave, saved.error(), "progress cannot be saved: " + saved.error());
    }
    return saved;
}

void PlayerPreference::saveSoon()
{
    AppContext& ctx = AppContext::require();
    PreferenceState& st = state();
    // A store without a file has nowhere to write. A save already pending will include this change
    // too, since it writes the store as it is when it runs.
    if (ctx.prefs().file().empty() || st.savePending)
        return;
    st.savePending = true;
    // With the last write at 10.0, a change at 10.1 is due at 10.25, and a change at 12.0 is due
    // at 12.0, the next time the scheduler advances.
    const double due = std::max(ctx.scheduler().now(), st.lastSaveAt + MIN_SAVE_INTERVAL);
    ctx.scheduler().at(&st, due, [&st] {
        // Cleared before the write, so a later change can schedule again. A failed write is not
        // retried by itself; it waits for the next change or a direct saveNow.
        st.savePending = false;
        (void)saveNow();
    });
}

bool PlayerPreference::savedGameLost() { return state().savedGameLost; }

// Hands out problems in the order they were reported and removes each one, so a caller can repeat
// the call until it gets nothing.
std::optional<SaveProblem> PlayerPreference::takeSaveProblem()
{
    PreferenceState& st = state();
    if (st.problems.empty())
        return std::nullopt;
    SaveProblem next = std::move(st.problems.front());
    st.problems.pop_front();
    return next;
}

std::string PlayerPreference::playerName() { return store().getString(PLAYER_NAME, "Player"); }
void PlayerPreference::setPlayerName(const std::string& name) { writeString(PLAYER_NAME, name); }

int PlayerPreference::avatarIndex() { return readInt(AVATAR_INDEX, 0); }
void PlayerPreference::setAvatarIndex(int index) { writeInt(AVATAR_INDEX, index); }

int PlayerPreference::coins() { return readInt(COINS, 0); }

// Setting the balance it already has still writes, logs and may raise the event; handlers that
// care must compare the two values.
void PlayerPreference::setCoins(int value)
{
    // Read before the write, since the log and the event both need the old balance.
    const int previous = coins();
    writeInt(COINS, value);
    Game::Log("coins " + std::to_string(previous) + " -> " + std::to_string(value));
    PreferenceState& st = state();
    if (!st.offlineCoinsUpdated.hasHandlers())
        return;
    // Logged in to the backend in an online title, the currency reports the same change itself.
    const bool offlineTitle = GameSkinData::currentGameData().gameMode() == GameMode::Offline;
    // Calling an empty std::function throws, so the probe is tested before it is called.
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
    writeString(DEFAULT_SELECTED_LANG_CODE, std::string(languageCodeName(code)));
}

bool PlayerPreference::isSFXEnabled() { return readBool(IS_SFX_ENABLED); }
void PlayerPreference::setIsSFXEnabled(bool on) { writeBool(IS_SFX_ENABLED, on); }

bool PlayerPreference::isMusicEnabled() { return readBool(IS_MUSIC_ENABLED); }
void PlayerPreference::setIsMusicEnabled(bool on) { writeBool(IS_MUSIC_ENABLED, on); }

bool PlayerPreference::isLoggedIn() { return readBool(IS_LOGGED_IN); }
void PlayerPreference::setIsLoggedIn(bool on) { writeBool(IS_LOGGED_IN, on); }

LoginType PlayerPreference::loginType() { return readEnum(LOGIN_TYPE, LoginType::None, loginTypeFromName); }
void PlayerPreference::setLoginType(LoginType type) { writeString(LOGIN_TYPE, std::string(loginTypeName(type))); }

LanguageCode PlayerPreference::localizationLanguage()
{
    return readEnum(LOCALIZATION_LANGUAGE, LanguageCode::en, languageCodeFromName);
}
void PlayerPreference::setLocalizationLanguage(LanguageCode code)
{
    writeString(LOCALIZATION_LANGUAGE, std::string(languageCodeName(code)));
}

Event<int, int>& PlayerPreference::OnPlayerOfflineCoinsUpdatedEvent() { return state().offlineCoinsUpdated; }

void PlayerPreference::setBackendSessionProbe(std::function<bool()> probe)
{
    state().backendSession = std::move(probe);
}

void PlayerPreference::awake()
{
    AppContext& ctx = context();
    ContextScope scope(ctx);
    ensureFirstLaunchSetUp();
    Platform& platform = ctx.platform();
    // Platform events can fire while another device or none is current, so the handler opens its
    // own scope. It holds the context by reference, and the subscriptions must not outlive it.
    auto save = [&ctx] {
        ContextScope scope(ctx);
        (void)saveNow();
    };
    mPauseToken = platform.onApplicationPause.add([save](bool) { save(); });
    mQuitToken = platform.onApplicationQuit.add(save);
    mPlatform = &platform;
}

void PlayerPreference::onDestroy()
{
    // mPlatform is set only once awake has subscribed. Without that, or on a second call, it is
    // null and nothing is removed.
    Platform* platform = mPlatform;
    mPlatform = nullptr;
    if (!platform || platform != &context().platform())
        return;
    platform->onApplicationPause.remove(mPauseToken);
    platform->onApplicationQuit.remove(mQuitToken);
}

} // namespace mindi
