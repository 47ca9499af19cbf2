/*
 * Turns a profile record into a JSON object and back under the same keys, so what toJson writes
 * fromJson can read. Reading stops at the first bad member and returns an error that names it.
 */
#include "account/PlayerProfileCC.h"

#include <nlohmann/json.hpp>

#include <climits>

namespace mindi {

using nlohmann::json;

namespace {

// Returns false only for a value of the wrong type; a missing key leaves out as it was, which is
// how defaults survive.
bool readText(const json& doc, const char* key, std::string& out, std::string& problem)
{
    if (!doc.contains(key))
        return true;
    if (!doc[key].is_string()) {
        problem = std::string("\"") + key + "\" must be a text";
        return false;
    }
    out = doc[key].get<std::string>();
    return true;
}

bool readInt(const json& doc, const char* key, int& out, std::string& problem)
{
    if (!doc.contains(key))
        return true;
    const json& v = doc[key];
    // A number above the signed range must not wrap round into a small one.
    const bool tooLarge = v.is_number_unsigned() &&
                          v.get<unsigned long long>() > static_cast<unsigned long long>(INT_MAX);
    // tooLarge is tested before the signed reads, which could wrap. 2147483647 passes, 2147483648
    // is refused, and so is 3.0, because JSON keeps it as a floating-point number.
    if (!v.is_number_integer() || tooLarge || v.get<long long>() < INT_MIN || v.get<long long>() > INT_MAX) {
        problem = std::string("\"") + key + "\" must be a whole number";
        return false;
    }
    out = static_cast<int>(v.get<long long>());
    return true;
}

} // namespace

json PlayerProfileCC::toJson() const
{
    return {{"_playerName", _playerName},
            {"_playFabID", _playFabID},
            {"_avatarID", _avatarID},
            {"_avatarURL", _avatarURL},
            {"_totalCoins", _totalCoins}};
}

Result<PlayerProfileCC> PlayerProfileCC::fromJson(const json& doc)
{
    if (!doc.is_object())
        return Error{"a profile record must be a JSON object"};
    PlayerProfileCC cc;
    std::string problem;
    // The readers fill a local record, so a failure halfway hands the caller no partly read
    // profile.
    if (!readText(doc, "_playerName", cc._playerName, problem) ||
        !readText(doc, "_playFabID", cc._playFabID, problem) || !readInt(doc, "_avatarID", cc._avatarID, problem) ||
        !readText(doc, "_avatarURL", cc._avatarURL, problem) || !readInt(doc, "_totalCoins", cc._totalCoins, problem))
        return Error{problem};
    return cc;
}

} // namespace mindi
