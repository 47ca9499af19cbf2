// Where the profile reports progress on achievements. The achievements handler implements it
// and connects itself with PlayerProfile::connectAchievements; with none connected the
// progress is not recorded anywhere.
#pragma once

#include <string>

namespace mindi {

class AchievementTracker {
public:
    virtual ~AchievementTracker() = default;
    // Adds count steps to the achievement.
    virtual void IncrementAchievement(const std::string& achievementName, int count) = 0;
};

} // namespace mindi
