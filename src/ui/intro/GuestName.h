// The guest name rule of the name entries: the typed text is cleaned (blanks trimmed, every
// run of white space made one blank, everything but ASCII letters, digits and blanks removed,
// then cut to MAX_NAME_LENGTH) and refused when nothing is left, when fewer than
// MIN_NAME_LENGTH characters are left, or when it holds a blocked word. " Ana  María!! "
// becomes "Ana Mara"; "Al" is refused; "Al!ex" becomes "Alex".
#pragma once

#include <string>
#include <string_view>

namespace mindi {

enum class NameVerdict { Accepted, Empty, TooShort, BlockedWord };

struct NameCheck {
    NameVerdict verdict = NameVerdict::Empty;
    std::string name; // the cleaned name, the one to store when accepted

    bool accepted() const { return verdict == NameVerdict::Accepted; }
};

inline constexpr int MIN_NAME_LENGTH = 3;
// Longer names are cut: the menus show 8 characters, other players' tables a few more.
inline constexpr int MAX_NAME_LENGTH = 16;
// The entry takes a little more, so that characters the cleaning removes do not stop typing.
inline constexpr int NAME_FIELD_LIMIT = 24;

std::string cleanGuestName(std::string_view typed);
// Whether the cleaning takes out characters other than white space: the player should hear
// which letters a name can use before the name is refused or stored shorter.
bool cleaningDropsCharacters(std::string_view typed);
NameCheck checkGuestName(std::string_view typed);

} // namespace mindi
