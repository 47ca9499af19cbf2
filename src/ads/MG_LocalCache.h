// What the more-games catalogue keeps on the device between runs: the identifiers with their
// icon addresses and store links as JSON in two preferences, and each downloaded icon as a
// file of its own in the profile folder ("MoreGames/<store id>.dat", the bytes as received).
// Store identifiers come from outside, so only plain ones (letters, digits, '.', '_', '-',
// not starting with '.') ever name a file.
#pragma once

#include "ads/MG_Data.h"
#include "engine/Result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mindi {

class PreferenceStore;

class MG_LocalCache {
public:
    static constexpr const char* CacheFolder = "/MoreGames/";
    // Icon files larger than this are neither written nor read back.
    static constexpr std::size_t MAX_ICON_BYTES = 1024 * 1024;

    // folder: the application data folder (empty keeps no icon files).
    MG_LocalCache(PreferenceStore& prefs, std::filesystem::path dataFolder);

    // {"games":[{"key":id,"value":v},...]} in the map's order.
    void SaveToCache(const MG_OrderedMap& map, const std::string& key);
    // The first `count` entries stored under the key; nothing when the text is missing or
    // not such a list.
    MG_OrderedMap ReadFromCache(const std::string& key, int count) const;
    // The picture file written, or why none was.
    Result<std::filesystem::path> SaveSpriteToCache(const std::string& id, std::string_view bytes);
    // For every identifier of `icons`: its cached file when there is one, else an empty
    // entry. iconSize is the edge the pictures are shown at (the renderer scales the file).
    void ReadSpriteFromCache(const MG_OrderedMap& icons, MG_OrderedMap& sprites, int iconSize) const;

    // The file of an identifier, or nothing for one that must not name a file.
    std::optional<std::filesystem::path> iconFile(const std::string& id) const;
    static bool isPlainIdentifier(std::string_view id);

    static std::string encode(const MG_OrderedMap& map);
    static MG_OrderedMap decode(std::string_view text, int count);

private:
    PreferenceStore& mPrefs;
    std::filesystem::path mFolder;
};

} // namespace mindi
