// The player's progress on the achievements: one definition per identifier the game reports,
// the progress document stored in the backend's player data under "achievements", a save
// 0.5 s after the last change (so a burst of progress writes once) and at once when the
// application pauses, and a completion that pays its reward once.
//
// Progress exists only after a login payload has loaded or created it; before that, and
// without a network, every progress call does nothing.
#pragma once

#include "config/LKeys.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "protocol/Account.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mindi {

struct Achievement {
    std::string achievementID;
    // The title in the current language as the handler hands it out (English in the bare
    // definitions); titleKey is its text in the localisation table.
    std::string achievementTitle;
    int stepsToComplete = 1;
    int completionReward = 0;
    std::string icon; // asset path
    LKeys titleKey = LKeys::ACHIEVEMENTS;
};

struct AchievementData {
    std::string achievementID;
    int completedSteps = 0;
    int stepsToComplete = 1;
    bool completed = false;

    AchievementData() = default;
    AchievementData(std::string id, int steps, int target)
        : achievementID(std::move(id)), completedSteps(steps), stepsToComplete(target)
    {}
    bool operator==(const AchievementData&) const = default;
};

struct AchievementsData {
    std::vector<AchievementData> achievements;
    // Compact JSON with the members in their stored order.
    std::string toJson() const;
};

class AchievementsHandler : public AchievementTracker {
public:
    // The title's definitions, in their order.
    static const std::vector<Achievement>& definitions();

    // backend: where the progress is saved; scheduler: the debounced save's timer.
    AchievementsHandler(ProfileBackend& backend, Scheduler& scheduler);
    ~AchievementsHandler() override;

    void LoadAchievementsData(std::string_view json);
    void CreateNewAchievementsData();
    void SaveAchievementsData();
    void IncrementAchievement(const std::string& achievementName, int count) override;
    void MarkAchievementAsCompleted(const std::string& achievementName);
    // The pause notice: saves at once.
    void OnApplicationPause(bool paused);
    // Sends a save that is still waiting for its half second (the game is quitting).
    void flushPendingSave();

    // The definitions with their titles in the current language.
    const std::vector<Achievement>& achievements() const;
    const std::optional<AchievementsData>& achievementsData() const { return mData; }
    Event<const Achievement&> onAchievementComplete;

    // Saves sent so far (tests and diagnostics).
    int savesSent() const { return mSaves; }

private:
    AchievementData* find(const std::string& name);
    void complete(AchievementData& entry);
    void scheduleSave();
    // Retitles the definitions when the language changed since they were last titled.
    void localizeTitles() const;

    ProfileBackend& mBackend;
    Scheduler& mScheduler;
    mutable std::vector<Achievement> mDefinitions;
    mutable std::optional<LanguageCode> mTitlesLanguage;
    std::optional<AchievementsData> mData;
    TimerId mSaveTimer = 0;
    int mSaves = 0;
};

} // namespace mindi
