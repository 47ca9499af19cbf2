#include "config/JsonFile.h"

namespace mindi {

std::size_t lineOfOffset(std::string_view text, std::size_t offset)
{
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n')
            ++line;
    return line;
}

Result<nlohmann::json> parseJsonText(std::string_view text, std::string_view source)
{
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        // The reported byte is one past the offending character; step back so a bad last
        // character of a line is not blamed on the next one.
        std::size_t at = e.byte > 0 ? e.byte - 1 : 0;
        return Error{std::string(source) + ":" + std::to_string(lineOfOffset(text, at)) + ": not valid JSON (" +
                     e.what() + ")"};
    } catch (const std::exception& e) {
        // Valid syntax the library still cannot hold, such as a number beyond a double's range.
        return Error{std::string(source) + ": not readable JSON (" + e.what() + ")"};
    }
}

} // namespace mindi
