// The skins of the title: each pairs a configuration record with its UI data, and the list
// says which skin is in use. GameSkinData loads the list once per device from the packaged
// assets and hands it to everyone; the current record is read as
// GameSkinData::gameSkin()->currentGameData().
//
// Files: the first *.json directly in assets/config/ (in name order) is the skin list. Its
// "skins" entries hold "gameData" and "uiData", each either an asset path of a record
// ("config/gamedata/mindi.json") or the record itself. When "skins" is empty the list is built
// from every record in config/gamedata/ and config/uidata/ (name order), paired by position.
#pragma once

#include "config/GameData.h"
#include "config/UIData.h"

#include <optional>
#include <string>
#include <vector>

namespace mindi {

struct GameSkin {
    GameData gameData;
    std::optional<UIData> uiData; // a skin built from records may have none
};

class GameSkins {
public:
    std::vector<std::string> gameUIStates;    // editor-side list; not read at run time
    std::vector<std::string> gameWindowTypes; // editor-side list; not read at run time
    std::vector<GameSkin> skins;
    int _skinIndex = 0;

    // 0 while the skin cleaner is on, otherwise the list's own index.
    int currentSkinIndex() const;
    // The skin at currentSkinIndex() when it lies below the last one, otherwise the last skin.
    // With no skins at all both answer an empty record.
    const GameData& currentGameData() const;
    const UIData& currentUIData() const;

private:
    const GameSkin* currentSkin() const;
};

class GameSkinData {
public:
    // Loaded on the device's first read and kept; never null. Without a usable skin list
    // (missing or broken files, reported when loaded) it answers a list without skins.
    static GameSkins* gameSkin();

    // Shorthand for gameSkin()->currentGameData().
    static const GameData& currentGameData() { return gameSkin()->currentGameData(); }
};

} // namespace mindi
