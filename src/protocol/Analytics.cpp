/*
 * Turns an analytics event into its written form: a fixed name and a one-entry JSON object.
 */
#include "protocol/Analytics.h"

#include <nlohmann/json.hpp>

namespace mindi {

std::string_view gameEventName(GameEvents event)
{
    switch (event) {
    case GameEvents::Login: return "Login";
    case GameEvents::GameError: return "GameError";
    case GameEvents::RateUs: return "RateUs";
    case GameEvents::ChangeLanguage: return "ChangeLanguage";
    case GameEvents::LocalNotificationFired: return "LocalNotificationFired";
    case GameEvents::ShareGame: return "ShareGame";
    case GameEvents::VisitKiteAdLink: return "VisitKiteAdLink";
    }
    // Reached only by a value outside the enumeration, which gets an empty name.
    return {};
}

nlohmann::json EventBody::toJson() const
{
    nlohmann::json body = nlohmann::json::object();
    // Visiting the variant keeps the JSON type of the detail: true stays a boolean and 3 a number,
    // not text.
    std::visit([&](const auto& v) { body[key] = v; }, value);
    return body;
}

} // namespace mindi
