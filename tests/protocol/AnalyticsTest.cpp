/*
 * Checks how analytics events are written: the listed events are named exactly like their enum
 * members, and an event body becomes a JSON object with one key whose value keeps its type.
 */
#include "protocol/Analytics.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace mindi {
namespace {

TEST(Analytics, EventNamesAreTheMemberNames)
{
    const std::pair<GameEvents, const char*> cases[] = {
        {GameEvents::Login, "Login"},
        {GameEvents::GameError, "GameError"},
        {GameEvents::RateUs, "RateUs"},
        {GameEvents::ChangeLanguage, "ChangeLanguage"},
        {GameEvents::LocalNotificationFired, "LocalNotificationFired"},
        {GameEvents::ShareGame, "ShareGame"},
        {GameEvents::VisitKiteAdLink, "VisitKiteAdLink"},
    };
    // The number printed on failure tells which entry of the table was wrong.
    for (const auto& [event, name] : cases)
        EXPECT_EQ(gameEventName(event), name) << static_cast<int>(event);
}

TEST(Analytics, BodyKeepsTheValueType)
{
    // dump() without arguments writes compact JSON, so the expected text has no spaces.
    EXPECT_EQ(EventBody("RateUs", true).toJson().dump(), R"({"RateUs":true})");
    EXPECT_EQ(EventBody("ChangeLanguage", std::string("fr")).toJson().dump(), R"({"ChangeLanguage":"fr"})");
    EXPECT_EQ(EventBody("Count", 3).toJson().dump(), R"({"Count":3})");
    // A string value stays a string even when it spells a boolean.
    EXPECT_EQ(EventBody("LocalNotificationFired", std::string("true")).toJson().dump(),
              R"({"LocalNotificationFired":"true"})");
}

} // namespace
} // namespace mindi
