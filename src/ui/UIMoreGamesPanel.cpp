/*
 * Turns batches of loaded game icons into nodes that can be tapped, and runs the buttons that lead
 * to the catalogue. The components subscribe in onEnable and unsubscribe in onDisable, inside a
 * ContextScope because the event hubs belong to the current context; mSubscribed keeps the two
 * calls paired. The catalogue panel switches on one reader, whose result comes back as an icons
 * event and fills the grid. CreateIcons hears the same event, builds its row and raises
 * OnIconsCreated, which lets OpenMoreGamesObj hide its Loader. AlreadyCreated records the ids
 * shown, so a repeated read adds no doubles.
 */
#include "ui/UIMoreGamesPanel.h"

#include "ads/MG_Events.h"
#include "ads/MG_GooglePlayStore.h"
#include "ads/MG_Itunes.h"
#include "ads/MG_MoreGames.h"
#include "ads/MG_OwnServer.h"
#include "config/Game.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"
#include "framework/UIButton.h"
#include "framework/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace mindi {

namespace {

bool contains(const std::vector<std::string>& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void openLink(AppContext& ctx, const std::string& link)
{
    if (MG_isWebLink(link))
        ctx.platform().openURL(link);
    else
        Game::Log("not a web link: " + link, LogType::Warning);
}

} // namespace

// --- catalogue window ------------------------------------------------------

MG_MoreGames* UIMoreGamesPanel::activeReader() const
{
    // The maker's list when this device knows where it lies, else the store page.
    if (ownServerMoreGames && (!ownServerMoreGames->DeveloperID.empty() || !MG_Sources::current().ownServerListUrl.empty()))
        return ownServerMoreGames;
    return playStoreMoreGames;
}

// Runs before a reader is chosen, and does its work once. Switching the readers off here makes the
// first setActive(true) in onEnable a real change of state, while later openings keep the reader
// as it was.
void UIMoreGamesPanel::prepare()
{
    if (mPrepared)
        return;
    mPrepared = true;
    for (MG_MoreGames* reader : std::initializer_list<MG_MoreGames*>{playStoreMoreGames, iTunesMoreGames,
                                                                     ownServerMoreGames})
        if (reader)
            reader->node().setActive(false);
    // A window assigned beforehand is kept; otherwise the search starts at this node itself and
    // stops at the nearest UIWindow above it.
    if (!window)
        for (Node* n = &node(); n && !window; n = n->parent())
            window = n->get<UIWindow>();
}

void UIMoreGamesPanel::onEnable()
{
    ContextScope scope(context());
    prepare();
    // A second subscription would overwrite mIconsToken, and the first handler, which holds this,
    // could then no longer be removed.
    if (!mSubscribed) {
        mIconsToken = MG_Events::current().onLoadIconComplete.add(
            [this](const MG_OrderedMap& icons, const MG_OrderedMap& links) { onIcons(icons, links); });
        mSubscribed = true;
    }
    if (emptyNote)
        emptyNote->setActive(false);
    UIWindow* win = window;
    // The subscription and the loading screen both come before the reader starts, so an answer
    // that arrives at once is heard and finds the screen there to hide. The callback copies the
    // window pointer and does not touch the panel.
    DialogBox::ShowLoadingScreen(Game::GetLocTxt(LKeys::PLEASEWAIT), true, [win] {
        if (win)
            win->CloseWindow(false);
    });
    if (MG_MoreGames* reader = activeReader()) {
        // Already on (a window opened again): read again, so that icons come.
        if (reader->node().activeSelf())
            reader->ReadPage();
        else
            reader->node().setActive(true);
    }
}

void UIMoreGamesPanel::onDisable()
{
    if (!mSubscribed)
        return;
    ContextScope scope(context());
    MG_Events::current().onLoadIconComplete.remove(mIconsToken);
    mSubscribed = false;
}

void UIMoreGamesPanel::onIcons(const MG_OrderedMap& icons, const MG_OrderedMap& links)
{
    Game::Log("Process " + std::to_string(links.size()));
    // Hidden before the early return below, so the wait ends even when there is no grid to fill.
    DialogBox::HideLoadingScreen();
    if (!grid || !icon)
        return;
    // An id with an empty picture is skipped without being recorded, so a later batch can still
    // bring it.
    for (const auto& [id, picture] : icons) {
        if (picture.empty() || contains(AlreadyCreated, id))
            continue;
        UIMoreGamesItem& item = icon(*grid, "Game_" + std::to_string(AlreadyCreated.size()));
        if (item.icon)
            item.icon->setImage(picture);
        if (item.nameLabel)
            item.nameLabel->setText("");
        item.node().setActive(true);
        if (item.button) {
            // The handler outlives this call, so it takes its own copy of the link instead of a
            // reference into the event's map.
            AppContext* ctx = &context();
            const std::string link = links.get(id);
            item.button->onButtonPressAction.add([ctx, link] { openLink(*ctx, link); });
        }
        AlreadyCreated.push_back(id);
    }
    // Placed after the whole batch, because one more entry can change the row count and move the
    // earlier ones.
    layout();
    if (emptyNote)
        emptyNote->setActive(AlreadyCreated.empty());
}

// Seven entries with five columns give rows = (7 + 4) / 5 = 2 and perRow = (7 + 1) / 2 = 4, so the
// rows hold 4 and 3 instead of 5 and 2. With 200-unit cells the fifth entry lands at x = (0 - 1) *
// 200 = -200, y = (1 - 0.5) * 200 = 100.
void UIMoreGamesPanel::layout()
{
    const int count = static_cast<int>(AlreadyCreated.size());
    // An empty list has to leave here: rows would be 0 and the division for perRow would fail.
    if (!grid || count == 0)
        return;
    // As few rows as the column limit allows, the entries spread evenly over them.
    const int rows = (count + std::max(1, columns) - 1) / std::max(1, columns);
    const int perRow = (count + rows - 1) / rows;
    int index = 0;
    for (const auto& child : grid->children()) {
        if (child->get<UIMoreGamesItem>() == nullptr)
            continue;
        const int row = index / perRow;
        // The last row is centred by its own number of entries, not by perRow.
        const int inRow = std::min(perRow, count - row * perRow);
        const int col = index % perRow;
        const float x = (static_cast<float>(col) - static_cast<float>(inRow - 1) / 2) * cell.x;
        const float y = (static_cast<float>(row) - static_cast<float>(rows - 1) / 2) * cell.y;
        child->setPosition({x, y});
        ++index;
    }
}

// --- icon row --------------------------------------------------------------

Event<>& CreateIcons::OnIconsCreated()
{
    // The context stores one object per type, so this local struct gives each context its own
    // event. A current context is required, hence the ContextScope in the callers that subscribe.
    struct Created {
        Event<> event;
    };
    return AppContext::require().getOrCreate<Created>().event;
}

void CreateIcons::onEnable()
{
    ContextScope scope(context());
    if (icon)
        icon->setActive(false);
    if (mSubscribed)
        return;
    mIconsToken = MG_Events::current().onLoadIconComplete.add(
        [this](const MG_OrderedMap& icons, const MG_OrderedMap& links) { onIcons(icons, links); });
    mSubscribed = true;
}

void CreateIcons::onDisable()
{
    if (!mSubscribed)
        return;
    ContextScope scope(context());
    MG_Events::current().onLoadIconComplete.remove(mIconsToken);
    mSubscribed = false;
}

// Copies are placed by their running number: with a spacing of 130 the first sits where the hidden
// template is and the third 260 to its right.
void CreateIcons::onIcons(const MG_OrderedMap& icons, const MG_OrderedMap& links)
{
    if (!icon || !icon->parent())
        return;
    Node& parent = *icon->parent();
    for (const auto& [id, picture] : icons) {
        if (picture.empty() || contains(AlreadyCreated, id))
            continue;
        // A copy of the template beside it: its size, its picture, its own button.
        Node& copy = parent.addChild("Icon_" + std::to_string(AlreadyCreated.size()));
        copy.setSize(icon->size());
        copy.setPosition(
            {icon->position().x + spacing * static_cast<float>(AlreadyCreated.size()), icon->position().y});
        copy.add<Sprite>(picture);
        AppContext* ctx = &context();
        const std::string link = links.get(id);
        copy.add<UIButton>().onButtonPressAction.add([ctx, link] { openLink(*ctx, link); });
        AlreadyCreated.push_back(id);
    }
    // Raised even when the batch added nothing new.
    OnIconsCreated().raise();
}

// --- more-games button -----------------------------------------------------

void MG_OpenButton::onEnable()
{
    ContextScope scope(context());
    // Done once, so that enabling the button again keeps a badge or picture that earlier events
    // switched on.
    if (!mPrepared) {
        mPrepared = true;
        if (Badge)
            Badge->setActive(false);
        if (ButtonImage)
            ButtonImage->node().setActive(false);
    }
    if (mSubscribed)
        return;
    MG_Events::Hub& hub = MG_Events::current();
    // The settings name the game and a later icons batch supplies its picture. A batch that
    // arrives while IconId is empty changes nothing.
    mSettingsToken = hub.onSettingsReadComplete.add(
        [this](bool badge, const std::string& iconId, const std::vector<std::string>&) {
            if (Badge)
                Badge->setActive(badge);
            IconId = iconId;
        });
    mIconsToken = hub.onLoadIconComplete.add([this](const MG_OrderedMap& icons, const MG_OrderedMap&) {
        const std::string& picture = icons.get(IconId);
        if (IconId.empty() || picture.empty() || !ButtonImage)
            return;
        ButtonImage->setImage(picture);
        ButtonImage->node().setActive(true);
    });
    mSubscribed = true;
}

void MG_OpenButton::onDisable()
{
    if (!mSubscribed)
        return;
    ContextScope scope(context());
    MG_Events::Hub& hub = MG_Events::current();
    hub.onSettingsReadComplete.remove(mSettingsToken);
    hub.onLoadIconComplete.remove(mIconsToken);
    mSubscribed = false;
}

// --- catalogue opener ------------------------------------------------------

void OpenMoreGamesObj::onEnable()
{
    ContextScope scope(context());
    if (!mPrepared) {
        mPrepared = true;
        if (Loader)
            Loader->setActive(true);
    }
    if (mSubscribed)
        return;
    mCreatedToken = CreateIcons::OnIconsCreated().add([this] {
        if (Loader)
            Loader->setActive(false);
    });
    // Bound once and heeded only while active: the button may be a child, gone first when the
    // scene is torn down.
    if (thisButtton && !mButtonBound) {
        thisButtton->onButtonPressAction.add([this] {
            if (isActiveAndEnabled() && objMoreGames)
                objMoreGames->setActive(true);
        });
        // Kept apart from mSubscribed, which onDisable clears; with one flag for both, each new
        // enable would add another press handler.
        mButtonBound = true;
    }
    mSubscribed = true;
}

void OpenMoreGamesObj::onDisable()
{
    if (!mSubscribed)
        return;
    ContextScope scope(context());
    CreateIcons::OnIconsCreated().remove(mCreatedToken);
    mSubscribed = false;
}

// The catalogue is switched on first, so that it can be listening when the read answers.
void OpenMoreGamesObj::ManualReadData()
{
    if (objMoreGames)
        objMoreGames->setActive(true);
    MG_Events::ReadStoreData([](bool success) { Game::Log(std::string("Data read complete: ") + (success ? "True" : "False")); },
                             true);
}

} // namespace mindi
