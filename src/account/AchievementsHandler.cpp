/*
 * Keeps the player's achievement progress, pays rewards and saves the progress through the profile
 * backend. LoadAchievementsData or CreateNewAchievementsData must fill mData first; until then
 * increments and saves do nothing. A change updates the entry, runs complete() when the goal is
 * reached, and schedules a delayed save that further changes push back. The definitions supply
 * titles and rewards, while steps and goals come from the player's own entries, the two joined by
 * achievementID.
 */
#include "account/AchievementsHandler.h"

#include "account/PlayerProfile.h"
#include "config/Game.h"
#include "config/LocalizationTable.h"
#include "engine/AppContext.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace mindi {

namespace {

constexpr double SAVE_DELAY = 0.5;

Achievement def(const char* id, const char* title, LKeys key, int steps, int reward, const char* icon)
{
    return Achievement{id, title, steps, reward, std::string("svg/ui/") + icon + ".svg", key};
}

} // namespace

// The ids are also the keys of saved progress, so renaming one cuts it off from what players have
// stored. New player data lists its entries in this order.
const std::vector<Achievement>& AchievementsHandler::definitions()
{
    static const std::vector<Achievement> list = {
        def("play1game", "Play your first game", LKeys::ACHPLAY1GAME, 1, 50, "play"),
        def("play25games", "Play 25 games", LKeys::ACHPLAY25GAMES, 25, 250, "play"),
        def("play50games", "Play 50 games", LKeys::ACHPLAY50GAMES, 50, 500, "play"),
        def("win1game", "Win your first game", LKeys::ACHWIN1GAME, 1, 100, "trophy"),
        def("win5games", "Win 5 games", LKeys::ACHWIN5GAMES, 5, 250, "trophy"),
        def("win10games", "Win 10 games", LKeys::ACHWIN10GAMES, 10, 500, "trophy"),
        def("win20games", "Win 20 games", LKeys::ACHWIN20GAMES, 20, 1000, "trophy"),
        def("score2000xp", "Earn 2000 XP", LKeys::ACHSCORE2000XP, 2000, 200, "star"),
        def("score5000xp", "Earn 5000 XP", LKeys::ACHSCORE5000XP, 5000, 500, "star"),
        def("score10000xp", "Earn 10000 XP", LKeys::ACHSCORE10000XP, 10000, 1000, "star"),
        def("completelevel2", "Reach level 2", LKeys::ACHCOMPLETELEVEL2, 1, 100, "star"),
        def("completelevel5", "Reach level 5", LKeys::ACHCOMPLETELEVEL5, 1, 250, "star"),
        def("completelevel10", "Reach level 10", LKeys::ACHCOMPLETELEVEL10, 1, 500, "star"),
        def("add1friend", "Add a friend", LKeys::ACHADD1FRIEND, 1, 100, "home"),
        def("add10friends", "Add 10 friends", LKeys::ACHADD10FRIENDS, 10, 500, "home"),
        def("add25friends", "Add 25 friends", LKeys::ACHADD25FRIENDS, 25, 1000, "home"),
        def("likefacebookpage", "Like our page", LKeys::ACHLIKEFACEBOOKPAGE, 1, 100, "share"),
        def("rateus", "Rate the game", LKeys::ACHRATEUS, 1, 100, "star"),
        def("loginwithfacebook", "Log in with Facebook", LKeys::ACHLOGINWITHFACEBOOK, 1, 200, "share"),
    };
    return list;
}

std::string AchievementsData::toJson() const
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const AchievementData& a : achievements) {
        nlohmann::ordered_json item;
        item["achievementID"] = a.achievementID;
        item["completedSteps"] = a.completedSteps;
        item["stepsToComplete"] = a.stepsToComplete;
        item["completed"] = a.completed;
        list.push_back(std::move(item));
    }
    nlohmann::ordered_json doc;
    doc["achievements"] = std::move(list);
    // The replace handler turns invalid UTF-8 into the replacement character, where the default
    // would throw.
    return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The definitions are copied, so translating titles leaves the shared static list in English.
AchievementsHandler::AchievementsHandler(ProfileBackend& backend, Scheduler& scheduler)
    : mBackend(backend), mScheduler(scheduler), mDefinitions(definitions())
{}

// The save callback captures `this`, so a timer left running could call into a destroyed object.
AchievementsHandler::~AchievementsHandler() { mScheduler.stopAll(this); }

const std::vector<Achievement>& AchievementsHandler::achievements() const
{
    localizeTitles();
    return mDefinitions;
}

// Rewrites the titles in place only when the language has changed since the last pass, so
// achievements() and complete() can call it each time at little cost.
void AchievementsHandler::localizeTitles() const
{
    // Without a device (and so a table) the English titles stand.
    if (!AppContext::current())
        return;
    const LanguageCode language = LocalizationTable::Init().CurrentLanguage();
    if (mTitlesLanguage == language)
        return;
    for (Achievement& d : mDefinitions)
        d.achievementTitle = Game::GetLocTxt(d.titleKey);
    mTitlesLanguage = language;
}

// Replaces the progress held in memory. Text that does not parse, or has no filled achievements
// array, starts the player afresh and saves that at once.
void AchievementsHandler::LoadAchievementsData(std::string_view text)
{
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    const nlohmann::json* list = nullptr;
    if (doc.is_object())
        if (auto it = doc.find("achievements"); it != doc.end() && it->is_array() && !it->empty())
            list = &*it;
    if (!list) {
        CreateNewAchievementsData();
        return;
    }
    AchievementsData data;
    for (const nlohmann::json& item : *list) {
        if (!item.is_object())
            continue;
        AchievementData a;
        // A damaged member reads as its default; the entry stays so its place is kept.
        auto text = item.find("achievementID");
        if (text != item.end() && text->is_string())
            a.achievementID = text->get<std::string>();
        auto number = [&item](const char* key, int fallback) {
            auto it = item.find(key);
            return it != item.end() && it->is_number_integer() ? it->get<int>() : fallback;
        };
        a.completedSteps = number("completedSteps", 0);
        // The fallback is 1 because with a goal of 0 an entry without any steps would already meet
        // it.
        a.stepsToComplete = number("stepsToComplete", 1);
        auto done = item.find("completed");
        a.completed = done != item.end() && done->is_boolean() && done->get<bool>();
        data.achievements.push_back(std::move(a));
    }
    mData = std::move(data);
}

void AchievementsHandler::CreateNewAchievementsData()
{
    AchievementsData data;
    for (const Achievement& d : mDefinitions)
        data.achievements.emplace_back(d.achievementID, 0, d.stepsToComplete);
    mData = std::move(data);
    SaveAchievementsData();
}

// Cancels the pending delayed save and writes at once. Nothing is sent without a login to the
// current session or before data is loaded.
void AchievementsHandler::SaveAchievementsData()
{
    if (mSaveTimer) {
        mScheduler.cancel(mSaveTimer);
        mSaveTimer = 0;
    }
    if (!mBackend.loggedInToCurrentSession() || !mData)
        return;
    std::string text = mData->toJson();
    if (text.empty())
        return;
    ++mSaves;
    mBackend.UpdateUserData(Game::PLAYERDATA_ACHIEVEMENTS, text, true);
}

// The pointer leads into mData's vector, so it must not be kept past a load or reset.
AchievementData* AchievementsHandler::find(const std::string& name)
{
    if (!mData)
        return nullptr;
    for (AchievementData& a : mData->achievements)
        if (a.achievementID == name)
            return &a;
    return nullptr;
}

void AchievementsHandler::complete(AchievementData& entry)
{
    // Set before listeners run, so a handler that reports the same achievement again finds it done
    // and the reward is not paid twice.
    entry.completed = true;
    localizeTitles();
    // An entry whose id has no definition stays completed without an event or coins.
    for (const Achievement& d : mDefinitions)
        if (d.achievementID == entry.achievementID) {
            onAchievementComplete.raise(d);
            PlayerProfile::AddCoins(d.completionReward);
            return;
        }
}

// At 24 of 25 steps, play25games with count 1 reaches 25, raises the event, pays 250 coins and
// schedules a save. Calls made offline or before loading are dropped, not queued.
void AchievementsHandler::IncrementAchievement(const std::string& achievementName, int count)
{
    if (!Game::isConnectedToInternet() || !mData)
        return;
    AchievementData* entry = find(achievementName);
    if (!entry) {
        Game::Log(achievementName + " not found", LogType::Error);
        return;
    }
    if (entry->completed)
        return;
    // Steps stop at the int range rather than wrapping.
    const long long steps = static_cast<long long>(entry->completedSteps) + count;
    // The sum is taken in long long because int addition would overflow before the clamp could
    // act.
    entry->completedSteps = static_cast<int>(
        std::clamp<long long>(steps, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    if (entry->completedSteps >= entry->stepsToComplete)
        complete(*entry);
    scheduleSave();
}

// Fills the steps up to the goal so the saved entry agrees with its flag. Unlike in
// IncrementAchievement, an unknown name is not logged.
void AchievementsHandler::MarkAchievementAsCompleted(const std::string& achievementName)
{
    if (!Game::isConnectedToInternet() || !mData)
        return;
    if (AchievementData* entry = find(achievementName); entry && !entry->completed) {
        entry->completedSteps = entry->stepsToComplete;
        complete(*entry);
    }
    scheduleSave();
}

// Restarts the wait on each change, so a burst of increments ends in one write. Changes that keep
// coming within SAVE_DELAY hold it off until they stop, or until a flush or pause forces it.
void AchievementsHandler::scheduleSave()
{
    if (mSaveTimer)
        mScheduler.cancel(mSaveTimer);
    mSaveTimer = mScheduler.after(this, SAVE_DELAY, [this] {
        // Cleared first, so that SaveAchievementsData does not cancel the timer that is now
        // firing.
        mSaveTimer = 0;
        SaveAchievementsData();
    });
}

// Writes only if a delayed save is waiting, so calling it with nothing changed costs no backend
// update.
void AchievementsHandler::flushPendingSave()
{
    if (mSaveTimer)
        SaveAchievementsData();
}

// A paused app may be ended before its timer fires, so this save does not wait. It runs even with
// no save pending; resuming does nothing.
void AchievementsHandler::OnApplicationPause(bool paused)
{
    if (paused)
        SaveAchievementsData();
}

} // namespace mindi
