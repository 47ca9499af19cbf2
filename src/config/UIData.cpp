/*
 * Turns a parsed JSON object into a UIData record, failing on the first malformed entry but only
 * warning about unknown keys.
 */
#include "config/UIData.h"

#include <nlohmann/json.hpp>

namespace mindi {

Result<UIData> UIData::fromJson(const nlohmann::json& doc, std::string_view source, std::vector<std::string>* warnings)
{
    const std::string where(source);
    if (!doc.is_object())
        return Error{where + ": a UI data record must be a JSON object"};
    UIData data;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        // A record without "buttonStyles" is valid and gives an empty list.
        if (it.key() != "buttonStyles") {
            if (warnings)
                warnings->push_back(where + ": unknown key \"" + it.key() + "\" ignored");
            continue;
        }
        const auto& v = it.value();
        if (!v.is_array())
            return Error{where + ": \"buttonStyles\" must be a list of style names"};
        for (std::size_t i = 0; i < v.size(); ++i) {
            // An empty string is refused like a non-string. Entries count from 0, so a bad second
            // one is reported as entry 1.
            if (!v[i].is_string() || v[i].get<std::string>().empty())
                return Error{where + ": \"buttonStyles\" entry " + std::to_string(i) + " must be a style name"};
            data.buttonStyles.push_back(v[i].get<std::string>());
        }
    }
    return data;
}

} // namespace mindi
