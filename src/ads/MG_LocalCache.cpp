/*
 * Stores the catalogue's maps as JSON text in the preferences and the icons as files. encode and
 * decode are the two halves of the text form, and iconFile is the one place that turns an
 * identifier into a path, for writing and reading alike. With no data folder iconFile gives
 * nothing, so saving an icon fails and reading gives empty entries.
 */
#include "ads/MG_LocalCache.h"

#include "config/PlayerPreference.h"
#include "engine/AppContext.h"
#include "engine/FileIo.h"
#include "engine/PreferenceStore.h"

#include <nlohmann/json.hpp>

namespace mindi {

namespace fs = std::filesystem;
using nlohmann::json;

MG_LocalCache::MG_LocalCache(PreferenceStore& prefs, fs::path dataFolder) : mPrefs(prefs)
{
    if (!dataFolder.empty())
        mFolder = dataFolder / "MoreGames";
}

bool MG_LocalCache::isPlainIdentifier(std::string_view id)
{
    // With no separators allowed and no leading dot, a name such as "../x" cannot lead out of the
    // folder.
    if (id.empty() || id.size() > 200 || id.front() == '.')
        return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<fs::path> MG_LocalCache::iconFile(const std::string& id) const
{
    if (mFolder.empty() || !isPlainIdentifier(id))
        return std::nullopt;
    return mFolder / (id + ".dat");
}

std::string MG_LocalCache::encode(const MG_OrderedMap& map)
{
    json games = json::array();
    for (const auto& [key, value] : map)
        games.push_back({{"key", key}, {"value", value}});
    // Invalid UTF-8 is replaced in the output; the default handler would throw instead.
    return json{{"games", games}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

MG_OrderedMap MG_LocalCache::decode(std::string_view text, int count)
{
    MG_OrderedMap out;
    json j = json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("games") || !j["games"].is_array())
        return out;
    for (const json& g : j["games"]) {
        // Counts the entries kept, not those read: with count 2, the keys a, a, b still give a and
        // b. A count of zero or less gives an empty map.
        if (static_cast<int>(out.size()) >= count)
            break;
        if (!g.is_object())
            continue;
        auto key = g.find("key");
        auto value = g.find("value");
        if (key == g.end() || !key->is_string() || key->get_ref<const std::string&>().empty())
            continue;
        // An entry with a key but no text value is kept with an empty value, so the game stays
        // listed.
        out.set(key->get<std::string>(),
                value != g.end() && value->is_string() ? value->get<std::string>() : std::string());
    }
    return out;
}

void MG_LocalCache::SaveToCache(const MG_OrderedMap& map, const std::string& key)
{
    mPrefs.setString(key, encode(map));
    // The value is in the store either way; a save is requested only if there is a current context
    // and the store has a file.
    if (AppContext::current() && !mPrefs.file().empty())
        PlayerPreference::saveSoon();
}

MG_OrderedMap MG_LocalCache::ReadFromCache(const std::string& key, int count) const
{
    if (!mPrefs.hasKey(key))
        return {};
    return decode(mPrefs.getString(key), count);
}

Result<fs::path> MG_LocalCache::SaveSpriteToCache(const std::string& id, std::string_view bytes)
{
    auto file = iconFile(id);
    if (!file)
        return Error{"no icon file for the game \"" + id + "\""};
    if (bytes.size() > MAX_ICON_BYTES)
        return Error{"the icon of " + id + " is larger than " + std::to_string(MAX_ICON_BYTES) + " bytes"};
    if (auto written = replaceFile(*file, bytes); !written)
        return Error{written.error()};
    return *file;
}

void MG_LocalCache::ReadSpriteFromCache(const MG_OrderedMap& icons, MG_OrderedMap& sprites, int iconSize) const
{
    (void)iconSize;
    for (const auto& [id, address] : icons) {
        std::string picture;
        if (auto file = iconFile(id)) {
            std::error_code ec;
            // file_size reports a failure through ec, so ec is tested after both calls. A file of
            // exactly MAX_ICON_BYTES is accepted.
            if (fs::is_regular_file(*file, ec) && fs::file_size(*file, ec) <= MAX_ICON_BYTES && !ec)
                picture = file->string();
        }
        // Set even when no file was found, which replaces any picture the map held for this
        // identifier by an empty one.
        sprites.set(id, picture);
    }
}

} // namespace mindi
