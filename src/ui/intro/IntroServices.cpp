#include "ui/intro/IntroServices.h"

#include "engine/AppContext.h"

namespace mindi {

IntroServices& IntroServices::current() { return AppContext::require().getOrCreate<IntroServices>(); }

void IntroServices::LogEvent(const std::string& eventName, const std::string& key, const EventValue& value)
{
    if (IntroAnalytics* analytics = current().analytics)
        analytics->LogEvent(eventName, key, value);
}

void IntroServices::IncrementAchievement(const std::string& name, int count)
{
    if (AchievementTracker* tracker = current().achievements)
        tracker->IncrementAchievement(name, count);
}

IntroSession& IntroSession::current() { return AppContext::require().getOrCreate<IntroSession>(); }

} // namespace mindi
