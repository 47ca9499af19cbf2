// How the player logged in last. It lives beside the preferences that store it; the account
// layer uses the same type.
#pragma once

#include <optional>
#include <string_view>

namespace mindi {

enum class LoginType : int { None = 0, Facebook = 1, Guest = 2 };

constexpr std::string_view loginTypeName(LoginType t)
{
    switch (t) {
    case LoginType::None: return "None";
    case LoginType::Facebook: return "Facebook";
    case LoginType::Guest: return "Guest";
    }
    return {};
}

constexpr std::optional<LoginType> loginTypeFromName(std::string_view name)
{
    for (LoginType t : {LoginType::None, LoginType::Facebook, LoginType::Guest})
        if (loginTypeName(t) == name)
            return t;
    return std::nullopt;
}

} // namespace mindi
