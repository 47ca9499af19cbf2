// The analytics events the game writes to the backend's event stream, and the interface the
// backend client implements to record them. Each event carries one key-value pair of detail;
// the event's name on the wire is its member name ("RateUs").
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace mindi {

// The events this title records, with their values in the backend's enumeration.
enum class GameEvents : int {
    Login = 3,
    GameError = 11,
    RateUs = 13,
    ChangeLanguage = 14,
    LocalNotificationFired = 15,
    ShareGame = 17,
    VisitKiteAdLink = 19,
};

// The member name written to the backend.
std::string_view gameEventName(GameEvents event);

// The value of one event's single detail.
using EventValue = std::variant<std::string, bool, int>;

struct EventBody {
    std::string key;
    EventValue value;

    EventBody(std::string key, EventValue value) : key(std::move(key)), value(std::move(value)) {}

    // The body as the backend takes it: an object with the single entry key -> value.
    nlohmann::json toJson() const;
};

class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;
    // Records one event; dropped by the implementation while it is not logged in.
    virtual void LogEvent(GameEvents eventName, const EventBody& body) = 0;
};

} // namespace mindi
