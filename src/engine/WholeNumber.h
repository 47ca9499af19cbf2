// Reads a number that is the whole of a text (no blanks, no trailing characters), as the
// command lines of the tools take them.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace mindi {

template <typename T>
std::optional<T> readWholeNumber(std::string_view text)
{
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

} // namespace mindi
