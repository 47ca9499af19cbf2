// Reading the title's JSON records: any failure of the JSON library becomes an error that names
// the file (and the line, for a syntax error), so a broken record is easy to find and never
// takes the program down.
#pragma once

#include "engine/Result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace mindi {

// `source` names the file in the message ("config/GameSkins.json").
Result<nlohmann::json> parseJsonText(std::string_view text, std::string_view source);

// Line (from 1) of a byte offset into text.
std::size_t lineOfOffset(std::string_view text, std::size_t offset);

} // namespace mindi
