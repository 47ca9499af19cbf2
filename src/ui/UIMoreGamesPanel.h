// The panels that show the more-games catalogue: the catalogue window's grid of game icons
// (each opens its game's store page), the plain icon row, the more-games button that wears a
// chosen game's icon and a badge, and the object that opens the catalogue with a waiting mark
// until its icons are there. They hear of icons and settings through MG_Events only.
#pragma once

#include "ads/MG_Data.h"
#include "engine/Drawables.h"
#include "engine/Event.h"
#include "engine/Node.h"

#include <functional>
#include <string>
#include <vector>

namespace mindi {

class MG_GooglePlayStore;
class MG_Itunes;
class MG_MoreGames;
class MG_OwnServer;
class UIButton;
class UIWindow;

// One entry of the catalogue window.
class UIMoreGamesItem : public Component {
public:
    Sprite* icon = nullptr;
    Label* nameLabel = nullptr;
    UIButton* button = nullptr;
};

class UIMoreGamesPanel : public Component {
public:
    MG_GooglePlayStore* playStoreMoreGames = nullptr;
    MG_Itunes* iTunesMoreGames = nullptr;
    // The maker's own list; read instead of the store page when it has an address.
    MG_OwnServer* ownServerMoreGames = nullptr;
    // Makes one entry inside the grid (the entry template).
    std::function<UIMoreGamesItem&(Node& grid, const std::string& name)> icon;
    Node* grid = nullptr;
    UIWindow* window = nullptr;
    // Shown when a read leaves nothing to show.
    Node* emptyNote = nullptr;
    std::vector<std::string> AlreadyCreated;

    // Entries laid out in as few rows of at most this many as they need, centred in the grid.
    int columns = 5;
    Vec2 cell{200, 200};

    // The reader this window switches on.
    MG_MoreGames* activeReader() const;

protected:
    void onEnable() override;
    void onDisable() override;

private:
    void prepare();
    void onIcons(const MG_OrderedMap& icons, const MG_OrderedMap& links);
    void layout();

    bool mPrepared = false;
    bool mSubscribed = false;
    EventToken mIconsToken = 0;
};

// A row of plain icons cloned from a template image that carries a button.
class CreateIcons : public Component {
public:
    Node* icon = nullptr;
    std::vector<std::string> AlreadyCreated;
    float spacing = 130;

    // Raised (per device) after each batch of icons is made.
    static Event<>& OnIconsCreated();

protected:
    void onEnable() override;
    void onDisable() override;

private:
    void onIcons(const MG_OrderedMap& icons, const MG_OrderedMap& links);
    bool mSubscribed = false;
    EventToken mIconsToken = 0;
};

// The more-games button: a badge when the settings ask for one, and the picture of the
// settings' chosen game once its icon is loaded.
class MG_OpenButton : public Component {
public:
    Sprite* ButtonImage = nullptr;
    Node* Badge = nullptr;
    std::string IconId;

protected:
    void onEnable() override;
    void onDisable() override;

private:
    bool mPrepared = false;
    bool mSubscribed = false;
    EventToken mIconsToken = 0;
    EventToken mSettingsToken = 0;
};

// Opens the catalogue object from its own button; a waiting mark shows until icons are made.
class OpenMoreGamesObj : public Component {
public:
    Node* objMoreGames = nullptr;
    Node* Loader = nullptr;
    UIButton* thisButtton = nullptr;

    // Shows the catalogue and asks every active reader for a read with icons.
    void ManualReadData();

protected:
    void onEnable() override;
    void onDisable() override;

private:
    bool mPrepared = false;
    bool mSubscribed = false;
    bool mButtonBound = false;
    EventToken mCreatedToken = 0;
};

} // namespace mindi
