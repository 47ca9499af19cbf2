/*
 * Equips the game scene's canvas with the friends window, the notification panels and a friends
 * button. addTableFriends builds them once, and from then on a small component compares table
 * settings and room state at each update and switches the button on or off.
 */
#include "ui/intro/TableFriends.h"

#include "cards/Constants.h"
#include "config/TableSettings.h"
#include "engine/Drawables.h"
#include "engine/Node.h"
#include "framework/Theme.h"
#include "framework/UIButton.h"
#include "framework/Widgets.h"
#include "net/PhotonManager.h"
#include "ui/GameSceneUIController.h"
#include "ui/intro/AccountWindows.h"
#include "ui/intro/UINotificationPanels.h"

namespace mindi {

namespace {

// A friend can be asked only to a private room this player is in, while it has a free seat.
class TableFriendsButton : public Component {
public:
    Node* button = nullptr;

protected:
    void update(double) override
    {
        // The state is polled, so nobody has to report joins and leaves. In a room for 4 the
        // button shows with 3 players present and goes when the fourth arrives; a null net counts
        // as not being in a room.
        const PhotonManager* net = PhotonManager::instance();
        const bool show = TableSettings::current().mTableType == Constants::PRIVATE_TABLE && net && net->InRoom() &&
                          net->CurrentRoomPlayerCount() < TableSettings::current().mTotalPlayers;
        if (button && button->activeSelf() != show)
            button->setActive(show);
    }
};

} // namespace

void addTableFriends(Node& hudRoot)
{
    using namespace theme;
    Node* canvas = hudRoot.child("Canvas");
    auto* controller = canvas ? canvas->get<GameSceneUIController>() : nullptr;
    Node* screen = canvas ? canvas->child("GameplayScreen") : nullptr;
    // Without the canvas, its controller or the gameplay screen nothing is built, so the scene is
    // left as it was.
    if (!controller || !screen)
        return;
    buildFriendsWindow(*canvas, *controller);
    buildNotificationPanels(*canvas, true);

    // Beside the chat button, left of the pause button.
    UIButton& friends = widgets::button(*screen, "FriendsButton", "", "ButtonStyle_Secondary",
                                        {CANVAS_WIDTH / 2 - 222, -CANVAS_HEIGHT / 2 + 44}, 72);
    Node& icon = widgets::box(friends.node(), "Icon", {0, -3}, {42, 42});
    icon.setTag("NonButtonChild");
    icon.add<Sprite>("svg/ui/friends.svg");
    friends.onButtonPressAction.add([controller] {
        // Both checks run at the press, since connection and login can change while the button is
        // visible. The login check is skipped when the connection check fails.
        if (controller->CheckIfConnectedToInternet(true) && controller->CheckIfLoggedInToCurrentSession(true))
            controller->ShowWindow(UIWindows::FriendsWindow);
    });
    friends.node().setActive(false);
    // The component sits on a node of its own, so hiding the button does not deactivate the node
    // that has to show it again.
    canvas->addChild("TableFriends").add<TableFriendsButton>().button = &friends.node();

    // Dialogs and the loading screen stay over everything.
    if (Node* dialogs = canvas->child("DialogBox"))
        dialogs->setAsLastSibling();
}

} // namespace mindi
