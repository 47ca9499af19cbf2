// The texts the chat carries: the room chat line (written as JSON, read leniently so lines in
// the older loose form with unquoted values are understood too), the typed text made fit to
// send, and the "body|keyword" form of private messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mindi::chattext {

struct RoomLine {
    std::string name;
    std::string message;
};

// The typed text trimmed, with every character outside 0-127 removed (UTF-8 sequences whole).
std::string cleanTyped(std::string_view typed);

// The room chat line for `name` saying `message`, as a JSON object.
std::string writeRoomLine(const std::string& name, const std::string& message);

// Reads an object of string members leniently: strict JSON, or keys and values written bare
// (a bare value runs to the next ',' or '}', trimmed). Empty when it is not such an object.
std::optional<std::vector<std::pair<std::string, std::string>>> readLooseObject(std::string_view text);

// The "name" and "message" of a room chat line; empty when the text is unreadable.
std::optional<RoomLine> readRoomLine(std::string_view text);

// A member of a lenient object; empty when absent.
std::string member(const std::vector<std::pair<std::string, std::string>>& object, std::string_view key);

// The pieces of a private message split at every '|'.
std::vector<std::string> splitPrivate(std::string_view text);

} // namespace mindi::chattext
