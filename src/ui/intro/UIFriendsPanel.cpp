/*
 * Lists the player's friends in recycled rows and lets the player add, remove and challenge them.
 * Opening the window empties the list, waits FETCH_DELAY, then asks the backend; OnFriendsReceived
 * turns the answer into records, joins in the online state and shows them. Adding and removing do
 * not edit the local list: they send their request and fetch everything again, with mAdding
 * carrying the wanted id over to the answer. Rows hold pointers to the panel and into its friends
 * vector, so they rely on being bound again when that vector is replaced.
 */
#include "ui/intro/UIFriendsPanel.h"

#include "account/PlayFabManager.h"
#include "account/PlayerProfile.h"
#include "config/Game.h"
#include "config/TableSettings.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"
#include "framework/UIButton.h"
#include "framework/UIInputField.h"
#include "framework/UIWindow.h"
#include "net/PhotonManager.h"
#include "ui/RecyclingListView.h"
#include "ui/intro/PlayerPicture.h"
#include "ui/intro/UINotificationPanels.h"

#include <algorithm>

namespace mindi {

namespace {

// Cuts white space at both ends and returns an empty string when there is nothing else. For "
// AB12\n" first is 1 and last is 4, so 4 - 1 + 1 = 4 characters are kept.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

// --- a row -----------------------------------------------------------------------------------

void UIFriendItem::UpdateContent(FriendItem& record)
{
    item = &record;
    // The placeholder is written into the record, not just the label, so the friend keeps the same
    // name when the row is bound again, and the removal question and the invitation notice show it
    // too.
    if (record.name.empty())
        record.name = playerPicture::placeholderName(playerPicture::rowRandom());
    if (nameLabel)
        nameLabel->setText(record.name);
    if (onlineStatusIcon)
        onlineStatusIcon->setFill(record.isOnline ? onlineColor : offlineColor);
    // Challenges are sent from a table; the menu's window has none.
    if (challengeButton) {
        const bool atTable = Game::uiScreen() == UIScreens::GameplayScreen;
        challengeButton->node().setActive(atTable);
        if (atTable && !invited) {
            challengeButton->ChangeButtonState(record.isOnline ? UIButton::ButtonState::Enabled
                                                               : UIButton::ButtonState::Disabled);
            if (challengeButtonText)
                challengeButtonText->setText(Game::GetLocTxt(record.isOnline ? LKeys::INVITE : LKeys::OFFLINE));
        }
    }
    // Guest avatars are at hand at once, so the loader has nothing to wait for.
    if (record.profileSprite.empty())
        record.profileSprite = playerPicture::imageFor(record.pictureURL, record.playfabID, playerPicture::rowRandom());
    if (profilePic && !record.profileSprite.empty())
        profilePic->setImage(record.profileSprite);
    if (loader)
        loader->setActive(record.profileSprite.empty());
}

void UIFriendItem::ToggleSelect()
{
    if (item)
        item->selected = !item->selected;
}

void UIFriendItem::ChallengeFriend()
{
    if (invited || !item)
        return;
    // Set before the message goes out, so a further call returns at the check above and does not
    // send a second one.
    invited = true;
    if (challengeButtonText)
        challengeButtonText->setText(Game::GetLocTxt(LKeys::INVITESENT));
    if (challengeButton)
        challengeButton->ChangeButtonState(UIButton::ButtonState::Disabled);
    if (PhotonManager* net = PhotonManager::instance()) {
        // The sender's id is the one the chat service stamps, which the friend checks.
        const std::string senderID = net->chatClient && !net->chatClient->userId().empty() ? net->chatClient->userId()
                                                                                           : PlayerProfile::playFabID();
        net->SendPrivateMessage(item->playfabID,
                                challenge::message(TableSettings::current().mGameMode, net->CurrentRoomName(),
                                                   PlayerProfile::playerName(), senderID));
    }
    Game::state().onGameNotificationEvent.raise(Game::GetLocTxt(LKeys::INVITESENT) + " " + item->name);
}

// The row only passes the wish on; the question and the request belong to the panel. It needs the
// panel pointer that bindRow sets, and without it does nothing.
void UIFriendItem::RemoveFriend()
{
    if (panel && item)
        panel->ConfirmRemoveFriend(*item);
}

// --- the panel -------------------------------------------------------------------------------

void UIFriendsPanel::bindView()
{
    // onEnable calls this each time the window opens. Without mBound the button and field handlers
    // would pile up, and one press would send several requests.
    if (mBound || !friendsPanelScrollView)
        return;
    mBound = true;
    RecyclingListView* view = friendsPanelScrollView;
    view->bindRow = [this, view](int slot, int index) {
        Node* row = view->row(slot);
        // The index is checked against the current friends, which may have become shorter than the
        // list the view was last told about.
        if (!row || index < 0 || index >= static_cast<int>(friends.size()))
            return;
        if (auto* r = row->get<UIFriendItem>()) {
            r->panel = this;
            r->UpdateContent(friends[static_cast<std::size_t>(index)]);
        }
    };
    if (addFriendButton)
        addFriendButton->onButtonPressAction.add([this] { AddFriendFromField(); });
    if (addFriendField)
        addFriendField->onSubmit.add([this](const std::string&) { AddFriendFromField(); });
}

void UIFriendsPanel::onEnable()
{
    bindView();
    // Names and a pending addition from the last visit are dropped first, so old rows do not stand
    // there during the delay and the first answer is not taken for the result of an earlier
    // addition.
    friends.clear();
    mAdding.clear();
    showList();
    if (emptyLabel)
        emptyLabel->node().setActive(false);
    if (playerIdLabel)
        playerIdLabel->setText(PlayerProfile::playFabID());
    if (addFriendField)
        addFriendField->setText("");
    auto& scheduler = context().scheduler();
    // Cancelling before scheduling leaves at most one delayed fetch pending. The callback sets
    // mFetch back to 0 because its token is used up once it runs.
    scheduler.cancel(mFetch);
    mFetch = scheduler.after(this, FETCH_DELAY, [this] {
        mFetch = 0;
        RefreshFriendsList();
    });
}

void UIFriendsPanel::onDisable()
{
    // A window closed within FETCH_DELAY must not start the fetch, which would raise the loading
    // screen over whatever is shown by then.
    context().scheduler().cancel(mFetch);
    mFetch = 0;
}

void UIFriendsPanel::showList()
{
    if (friendsPanelScrollView)
        friendsPanelScrollView->setItemCount(static_cast<int>(friends.size()));
}

void UIFriendsPanel::RefreshFriendsList()
{
    DialogBox::ShowLoadingScreen(Game::GetLocTxt(LKeys::FETCHINGFRIENDS), true, [this] {
        if (friendsWindow)
            friendsWindow->CloseWindow(false);
    });
    ++mListRequests;
    // Without a backend, or without its network and login, no answer comes; cancelling the
    // loading screen closes the window.
    if (PlayFabManager* backend = PlayFabManager::instance()) {
        // The answer can come after the panel is destroyed. The weak pointer expires with mAlive,
        // so the callback tests it before it touches the panel.
        std::weak_ptr<bool> alive = mAlive;
        backend->GetFriendsList([this, alive](bool ok, const std::vector<FriendInfo>& entries) {
            if (!alive.expired())
                OnFriendsReceived(ok, entries);
        });
    }
}

void UIFriendsPanel::OnFriendsReceived(bool success, const std::vector<FriendInfo>& entries)
{
    // An answer for a closed window is dropped before it hides a loading screen or opens a dialog.
    // The next opening fetches anew.
    if (!node().activeInHierarchy())
        return;
    DialogBox::HideLoadingScreen();
    if (!success) {
        mAdding.clear();
        DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::GETFRIENDLISTFAILED),
                        Game::GetLocTxt(LKeys::OK), [this](bool, bool) {
                            if (friendsWindow)
                                friendsWindow->CloseWindow(false);
                        });
        return;
    }
    // Who is online is what the chat knows now; without a chat every friend shows as offline.
    const PhotonManager* net = PhotonManager::instance();
    // Looks an id up in the chat's friends. The result is copied into the record, so the list
    // shows the state at the time of the answer until the next fetch.
    auto online = [net](const std::string& id) {
        return net && std::any_of(net->playfabFriends.begin(), net->playfabFriends.end(),
                                  [&](const PlayfabFriendData& f) { return f.playfabID == id && f.isOnline; });
    };
    std::vector<FriendItem> list;
    for (const FriendInfo& e : entries)
        list.emplace_back(e.DisplayName, e.FriendPlayFabId, e.AvatarUrl, online(e.FriendPlayFabId));
    // The new records must be in place before showList, since bindRow reads the rows from friends.
    friends = std::move(list);
    showList();
    if (emptyLabel)
        emptyLabel->node().setActive(friends.empty());
    if (!mAdding.empty()) {
        // mAdding is emptied as it is read, so a later fetch, such as the one after a removal,
        // does not report the same addition again. If the wanted id is in the new list, the field
        // is cleared and the list scrolls to it; otherwise the failure dialog appears.
        const std::string wanted = std::exchange(mAdding, {});
        const bool added = std::any_of(friends.begin(), friends.end(),
                                       [&](const FriendItem& f) { return f.playfabID == wanted; });
        if (added) {
            if (addFriendField)
                addFriendField->setText("");
            const auto at = std::find_if(friends.begin(), friends.end(),
                                         [&](const FriendItem& f) { return f.playfabID == wanted; });
            // The distance from the start is the row index: a friend found as the third entry
            // gives 2.
            if (friendsPanelScrollView)
                friendsPanelScrollView->scrollToIndex(static_cast<int>(at - friends.begin()), true);
        } else {
            DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::ADDFRIENDFAILED),
                            Game::GetLocTxt(LKeys::OK), {});
        }
    }
}

void UIFriendsPanel::AddFriendFromField()
{
    if (!addFriendField)
        return;
    addFriendField->DeactivateInputField();
    // Pasted ids often bring spaces or a line break along, which would defeat the comparison with
    // the player's own id. A field with only white space becomes an empty id, which AddFriend
    // ignores.
    AddFriend(trimmed(addFriendField->text()));
}

void UIFriendsPanel::AddFriend(const std::string& playfabID)
{
    if (playfabID.empty())
        return;
    // Tested before the backend is looked up, so the player gets this message even when there is
    // no backend.
    if (playfabID == PlayerProfile::playFabID()) {
        DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::CANNOTADDYOURSELF),
                        Game::GetLocTxt(LKeys::OK), {});
        return;
    }
    PlayFabManager* backend = PlayFabManager::instance();
    if (!backend)
        return;
    // Set before the fetch, because OnFriendsReceived judges the addition by whether this id is in
    // the list; the result of AddFriend itself is not looked at here.
    mAdding = playfabID;
    backend->AddFriend(playfabID);
    // Requests are answered in the order sent: the list fetched next already holds the new
    // friend when the addition took.
    RefreshFriendsList();
}

void UIFriendsPanel::SharePlayerId()
{
    const std::string& id = PlayerProfile::playFabID();
    if (!id.empty())
        context().platform().shareText(Game::GetLocTxt(LKeys::YOURPLAYERID), id);
}

void UIFriendsPanel::ConfirmRemoveFriend(const FriendItem& record)
{
    // The id is copied for the callback because the record lives in friends, which a new list may
    // replace before the player answers.
    const std::string id = record.playfabID;
    DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::REMOVEFRIENDCONFIRM) + "\n" + record.name,
                    Game::GetLocTxt(LKeys::REMOVEFRIEND), Game::GetLocTxt(LKeys::CANCEL),
                    [this, id](bool response, bool) {
                        if (response)
                            RemoveFriend(id);
                    });
}

void UIFriendsPanel::RemoveFriend(const std::string& playfabID)
{
    PlayFabManager* backend = PlayFabManager::instance();
    if (!backend || playfabID.empty())
        return;
    // Sent before the fetch, in the same order as an addition, so the list that follows can
    // already lack the friend. mAdding is left alone, so a removal does not start an addition
    // report.
    backend->RemoveFriend(playfabID);
    RefreshFriendsList();
}

} // namespace mindi
