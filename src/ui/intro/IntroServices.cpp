/*
 * LogEvent and IncrementAchievement look up the current context's record on each call and do
 * nothing while the service they need is null. Both records come from getOrCreate, so no setup
 * call has to precede first use.
 */
#include "ui/intro/IntroServices.h"

#include "engine/AppContext.h"

namespace mindi {

IntroServices& IntroServices::current() { return AppContext::require().getOrCreate<IntroServices>(); }

void IntroServices::LogEvent(GameEvents eventName, const EventBody& body)
{
    if (AnalyticsService* analytics = current().analytics)
        analytics->LogEvent(eventName, body);
}

void IntroServices::IncrementAchievement(const std::string& name, int count)
{
    if (AchievementTracker* tracker = current().achievements)
        tracker->IncrementAchievement(name, count);
}

IntroSession& IntroSession::current() { return AppContext::require().getOrCreate<IntroSession>(); }

} // namespace mindi
