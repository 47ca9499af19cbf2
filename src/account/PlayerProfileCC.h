// A compact copy of the profile, for handing it on as one record (JSON through
// PlayerProfile::GetProfileCCJSON). The JSON members carry the field names.
#pragma once

#include "engine/Result.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace mindi {

class PlayerProfileCC {
public:
    PlayerProfileCC() = default;
    PlayerProfileCC(std::string playerName, std::string playFabID, int avatarID, std::string avatarURL, int totalCoins)
        : _playerName(std::move(playerName)), _playFabID(std::move(playFabID)), _avatarID(avatarID),
          _avatarURL(std::move(avatarURL)), _totalCoins(totalCoins)
    {}

    const std::string& playerName() const { return _playerName; }
    const std::string& playFabID() const { return _playFabID; }
    int avatarID() const { return _avatarID; }
    const std::string& avatarURL() const { return _avatarURL; }
    int totalCoins() const { return _totalCoins; }

    bool operator==(const PlayerProfileCC&) const = default;

    nlohmann::json toJson() const;
    // Members that are missing keep their defaults; a member of the wrong type is an error.
    static Result<PlayerProfileCC> fromJson(const nlohmann::json& doc);

private:
    std::string _playerName;
    std::string _playFabID;
    int _avatarID = 0;
    std::string _avatarURL;
    int _totalCoins = 0;
};

} // namespace mindi
