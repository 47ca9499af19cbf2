// Small helpers shared by the card tests.
#pragma once

#include "cards/CardValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mindi::test {

// A card value from its card name; fails the test on a bad name.
inline CardValue card(const std::string& name)
{
    auto c = parseCardName(name);
    EXPECT_TRUE(c.ok()) << name;
    return c.ok() ? *c : CardValue{};
}

inline std::vector<CardValue> cards(const std::vector<std::string>& names)
{
    std::vector<CardValue> out;
    for (const auto& n : names)
        out.push_back(card(n));
    return out;
}

inline std::vector<std::string> names(const std::vector<CardValue>& values)
{
    std::vector<std::string> out;
    for (const auto& v : values)
        out.push_back(cardName(v));
    return out;
}

} // namespace mindi::test
