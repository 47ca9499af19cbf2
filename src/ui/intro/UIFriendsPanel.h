// The friends window: the backend's friends list in a recycling list, each row with the
// friend's picture, name, an online mark and a button that takes the friend off the list.
// Above the list the player's own player ID (the one to give to friends) and a field to add a
// friend by theirs. The list is fetched each time the window opens and again after every
// change. Who is online is what the chat knew when the list was made. A row's challenge button
// shows only on the gameplay screen (the window opened at a table): it asks an online friend to
// this very table, once per row; the menu's window never shows it.
#pragma once

#include "engine/Drawables.h"
#include "engine/Scheduler.h"

#include <memory>
#include <string>
#include <vector>

namespace mindi {

class RecyclingListView;
class UIButton;
class UIInputField;
class UIWindow;
struct FriendInfo;

// One row's record.
struct FriendItem {
    std::string name;
    std::string playfabID;
    std::string pictureURL;
    std::string facebookID;
    bool selected = false;
    bool isOnline = false;
    std::string profileSprite;

    FriendItem() = default;
    FriendItem(std::string name, std::string playfabID, std::string pictureURL, bool isOnline)
        : name(std::move(name)), playfabID(std::move(playfabID)), pictureURL(std::move(pictureURL)),
          isOnline(isOnline)
    {}
};

class UIFriendsPanel;

class UIFriendItem : public Component {
public:
    Node* loader = nullptr;
    Label* nameLabel = nullptr;
    Sprite* profilePic = nullptr;
    Shape* onlineStatusIcon = nullptr;
    Color onlineColor = Color::rgb(0x3c, 0xc8, 0x5a);
    Color offlineColor = Color::rgb(0x9a, 0x9a, 0x9a);
    UIButton* challengeButton = nullptr;
    Label* challengeButtonText = nullptr;
    UIButton* removeButton = nullptr;
    FriendItem* item = nullptr;
    bool invited = false;
    UIFriendsPanel* panel = nullptr;

    void UpdateContent(FriendItem& record);
    void ToggleSelect();
    void RemoveFriend();
    // Sends the friend a challenge to this table's room, with a notice; once per row.
    void ChallengeFriend();
};

class UIFriendsPanel : public Component {
public:
    static constexpr double FETCH_DELAY = 0.1;

    UIWindow* friendsWindow = nullptr;
    RecyclingListView* friendsPanelScrollView = nullptr;
    std::vector<FriendItem> friends;
    Label* playerIdLabel = nullptr;
    Label* emptyLabel = nullptr; // "no friends yet", over the empty list
    UIInputField* addFriendField = nullptr;
    UIButton* addFriendButton = nullptr;

    // Fetches the list (the loading screen shows meanwhile).
    void RefreshFriendsList();
    void OnFriendsReceived(bool success, const std::vector<FriendInfo>& entries);
    // Adds the player whose ID is in the field, then fetches the list to show the outcome.
    void AddFriendFromField();
    void AddFriend(const std::string& playfabID);
    // Asks, then takes the friend off the list.
    void ConfirmRemoveFriend(const FriendItem& record);
    void RemoveFriend(const std::string& playfabID);
    // Hands the player's own ID on, for a friend to add.
    void SharePlayerId();
    void bindView();

    // Requests sent for the list since the panel was built.
    int listRequests() const { return mListRequests; }

protected:
    void onEnable() override;
    void onDisable() override;

private:
    void showList();
    std::string mAdding; // the ID being added, until the next list shows whether it took
    int mListRequests = 0;
    TimerId mFetch = 0;
    bool mBound = false;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

} // namespace mindi
