/*
 * Builds the list of skins from the packaged JSON assets and picks the current one from it. On the
 * first call in a context gameSkin runs loadSkins, which reads the list file, resolves its skins
 * through parseSkinList and readRecord, and falls back to the record folders when the list names
 * no skins. The result stays in a store kept by the context, and the methods for the current skin
 * read from it. A list that cannot be used is logged and ends as an empty one, so callers get no
 * error to handle.
 */
#include "config/GameSkins.h"

#include "config/Game.h"
#include "config/JsonFile.h"
#include "engine/AppContext.h"
#include "engine/Log.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace mindi {

using nlohmann::json;

namespace {

constexpr const char* CONFIG_FOLDER = "config";
constexpr const char* GAME_DATA_FOLDER = "config/gamedata";
constexpr const char* UI_DATA_FOLDER = "config/uidata";

struct GameSkinStore {
    bool loaded = false;
    GameSkins skins;
};

void reportError(const std::string& message) { Game::Log(message, LogType::Error); }

void reportWarnings(const std::vector<std::string>& warnings)
{
    for (const auto& w : warnings)
        Game::Log(w, LogType::Warning);
}

Result<json> readJsonAsset(const Assets& assets, const std::string& relative)
{
    auto text = assets.readText(relative);
    if (!text)
        return Error{text.error()};
    return parseJsonText(*text, relative);
}

// A record given in place, or an asset path naming the file that holds it.
template <typename Record>
Result<Record> readRecord(const Assets& assets, const json& value, const std::string& where)
{
    std::vector<std::string> warnings;
    // Starts as the error for a value that is neither a string nor an object, such as a number or
    // null; the branches below replace it.
    Result<Record> out = Error{where + ": expected a record or the asset path of one"};
    if (value.is_string()) {
        const std::string path = value.get<std::string>();
        auto doc = readJsonAsset(assets, path);
        if (!doc)
            return Error{where + ": " + doc.error()};
        out = Record::fromJson(*doc, path, &warnings);
    } else if (value.is_object()) {
        out = Record::fromJson(value, where, &warnings);
    }
    // Warnings are logged before the result is looked at, so those of a record that failed are
    // shown too.
    reportWarnings(warnings);
    return out;
}

Result<std::vector<std::string>> readNames(const json& doc, const char* key, const std::string& where)
{
    std::vector<std::string> out;
    // A missing key is fine and gives an empty list, while a null value is an error. The test must
    // come before doc[key], because on a const json object operator[] requires the key to exist.
    if (!doc.contains(key))
        return out;
    const json& v = doc[key];
    if (!v.is_array())
        return Error{where + ": \"" + key + "\" must be a list of names"};
    for (const auto& e : v) {
        if (!e.is_string())
            return Error{where + ": \"" + key + "\" must hold names only"};
        out.push_back(e.get<std::string>());
    }
    return out;
}

// Strict where readFolder is lenient: a single bad skin or name list makes the whole list fail,
// and loadSkins then returns no skins at all. Unknown keys only bring a warning.
Result<GameSkins> parseSkinList(const Assets& assets, const json& doc, const std::string& where)
{
    if (!doc.is_object())
        return Error{where + ": the skin list must be a JSON object"};
    GameSkins list;
    auto states = readNames(doc, "gameUIStates", where);
    if (!states)
        return Error{states.error()};
    list.gameUIStates = std::move(*states);
    auto windows = readNames(doc, "gameWindowTypes", where);
    if (!windows)
        return Error{windows.error()};
    list.gameWindowTypes = std::move(*windows);

    if (doc.contains("skinIndex")) {
        const json& v = doc["skinIndex"];
        if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > INT32_MAX)
            return Error{where + ": \"skinIndex\" must be a whole number from 0"};
        list._skinIndex = static_cast<int>(v.get<long long>());
    }

    if (doc.contains("skins")) {
        const json& skins = doc["skins"];
        if (!skins.is_array())
            return Error{where + ": \"skins\" must be a list"};
        for (std::size_t i = 0; i < skins.size(); ++i) {
            const std::string at = where + ": skin " + std::to_string(i);
            const json& s = skins[i];
            if (!s.is_object() || !s.contains("gameData"))
                return Error{at + " needs \"gameData\""};
            auto gameData = readRecord<GameData>(assets, s["gameData"], at + " \"gameData\"");
            if (!gameData)
                return Error{gameData.error()};
            GameSkin skin{std::move(*gameData), std::nullopt};
            // A null uiData counts as a missing one. A null gameData passes the contains test
            // above but is refused by readRecord.
            if (s.contains("uiData") && !s["uiData"].is_null()) {
                auto uiData = readRecord<UIData>(assets, s["uiData"], at + " \"uiData\"");
                if (!uiData)
                    return Error{uiData.error()};
                skin.uiData = std::move(*uiData);
            }
            list.skins.push_back(std::move(skin));
        }
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& k = it.key();
        if (k != "gameUIStates" && k != "gameWindowTypes" && k != "skins" && k != "skinIndex")
            Game::Log(where + ": unknown key \"" + k + "\" ignored", LogType::Warning);
    }
    return list;
}

// Every record of a folder, in name order; a broken one is reported and left out.
template <typename Record>
std::vector<Record> readFolder(const Assets& assets, const char* folder)
{
    std::vector<Record> out;
    for (const auto& file : assets.list(folder, ".json")) {
        const std::string relative = std::string(folder) + "/" + file.filename().string();
        auto doc = readJsonAsset(assets, relative);
        if (!doc) {
            reportError(doc.error() + " (record skipped)");
            continue;
        }
        std::vector<std::string> warnings;
        auto record = Record::fromJson(*doc, relative, &warnings);
        reportWarnings(warnings);
        if (!record) {
            reportError(record.error() + " (record skipped)");
            continue;
        }
        out.push_back(std::move(*record));
    }
    return out;
}

GameSkins loadSkins(const Assets& assets)
{
    auto lists = assets.list(CONFIG_FOLDER, ".json");
    if (lists.empty()) {
        reportError(std::string(CONFIG_FOLDER) + "/: no skin list packaged; the title has no configuration");
        return {};
    }
    const std::string relative = std::string(CONFIG_FOLDER) + "/" + lists.front().filename().string();
    auto doc = readJsonAsset(assets, relative);
    if (!doc) {
        reportError(doc.error() + "; the title has no configuration");
        return {};
    }
    auto list = parseSkinList(assets, *doc, relative);
    if (!list) {
        reportError(list.error() + "; the title has no configuration");
        return {};
    }
    if (list->skins.empty()) {
        auto gameData = readFolder<GameData>(assets, GAME_DATA_FOLDER);
        auto uiData = readFolder<UIData>(assets, UI_DATA_FOLDER);
        // Records pair up by their position among those that loaded. With three game records and
        // two UI records the third skin has no UI data; UI records beyond the last game record are
        // dropped.
        for (std::size_t i = 0; i < gameData.size(); ++i) {
            GameSkin skin{std::move(gameData[i]), std::nullopt};
            if (i < uiData.size())
                skin.uiData = std::move(uiData[i]);
            list->skins.push_back(std::move(skin));
        }
        if (list->skins.empty())
            reportError(relative + ": no skins listed and no records in " + GAME_DATA_FOLDER +
                        "/; the title has no configuration");
    }
    // The skins sit inside a Result; the move takes them out without copying every record.
    return std::move(*list);
}

} // namespace

int GameSkins::currentSkinIndex() const { return Game::state().useGameSkinCleaner ? 0 : _skinIndex; }

const GameSkin* GameSkins::currentSkin() const
{
    if (skins.empty())
        return nullptr;
    const int count = static_cast<int>(skins.size());
    int index = currentSkinIndex();
    if (index < 0)
        index = 0;
    // An index past the end falls back to the last skin. With three skins, 1 gives skins[1], and
    // both 2 and 7 give back(); with one skin, any index gives that one.
    return index < count - 1 ? &skins[static_cast<std::size_t>(index)] : &skins.back();
}

const GameData& GameSkins::currentGameData() const
{
    // Static, because the method returns a reference, which must outlive the call when there is no
    // skin to refer to.
    static const GameData EMPTY;
    const GameSkin* skin = currentSkin();
    return skin ? skin->gameData : EMPTY;
}

const UIData& GameSkins::currentUIData() const
{
    static const UIData EMPTY;
    const GameSkin* skin = currentSkin();
    return skin && skin->uiData ? *skin->uiData : EMPTY;
}

GameSkins* GameSkinData::gameSkin()
{
    AppContext& ctx = AppContext::require();
    auto& store = ctx.getOrCreate<GameSkinStore>();
    if (!store.loaded) {
        // Set before loading, so a failed load is kept as an empty list and not tried and reported
        // again on each read.
        store.loaded = true;
        store.skins = loadSkins(ctx.assets());
        // The environment may play the title in the other mode (the program's own options
        // still decide after this).
        if (const char* mode = std::getenv("MINDI_GAME_MODE"); mode && *mode) {
            // The mode is written into every stored record, whichever skin is current, and only at
            // the first load; later changes to the variable have no effect in this context. The
            // name must match exactly: "offline" brings the warning and leaves the records with
            // their own modes.
            if (auto m = gameModeFromName(mode))
                for (GameSkin& skin : store.skins.skins)
                    skin.gameData.setGameMode(*m);
            else
                Log::warning(std::string("MINDI_GAME_MODE wants Online or Offline, not \"") + mode + "\"");
        }
    }
    return &store.skins;
}

} // namespace mindi
