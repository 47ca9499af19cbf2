// Friends and challenges across devices: a friend challenged from the friends window of a
// private table takes it up from the menu's panel and sits at that very table; a challenge to
// a room that is gone or full ends in the private table's failure dialog; the notification
// panels show what arrives one after another; the friends window shows who is online.
#include "ChatTableSupport.h"

#include "account/PlayFabManager.h"
#include "config/TableSettings.h"
#include "framework/UIButton.h"
#include "framework/UIController.h"
#include "framework/UIWindow.h"
#include "framework/Widgets.h"
#include "ui/intro/AccountWindows.h"
#include "ui/intro/UIFriendsPanel.h"
#include "ui/intro/UINotificationPanels.h"

#include <nlohmann/json.hpp>

using namespace mindi;
using namespace mindi::test;

namespace {

struct Challenges : ChatTable {
    std::string code;

    // The device's scene gets a canvas with the notification panels; a menu's panel joins a
    // table the way the menu does once the settings are written: the table starts.
    NotificationPanels panelsOn(Device& d, bool atTable)
    {
        ContextScope scope(*d.ctx);
        Node* root = d.ctx->scenes().sceneRoot(layout::SCENE_NAME);
        Node& canvas = widgets::box(*root, "Canvas", {640, 360}, {1280, 720});
        NotificationPanels panels = buildNotificationPanels(canvas, atTable);
        if (!atTable)
            panels.gameRequest->joinTable = [] {
                TableHudEvents::current().initApp.raise();
                return true;
            };
        return panels;
    }

    // Ann creates a private table and waits in its room.
    Device& host()
    {
        Device& ann = join("ann", Constants::PRIVATE_TABLE);
        EXPECT_TRUE(runUntil([&] { return ann.net->InRoom(); }, 2));
        code = ann.settings().mJoinRoomCode;
        {
            ContextScope scope(*ann.ctx);
            ann.table->answerRoomCodeDialog(false);
        }
        return ann;
    }

    // A friend row of the device's friends window as the table shows it, filled with `record`.
    UIFriendItem& tableRow(Device& d, FriendItem& record)
    {
        ContextScope scope(*d.ctx);
        Node* root = d.ctx->scenes().sceneRoot(layout::SCENE_NAME);
        Node& row = widgets::box(*root, "Row", {0, 0}, {600, 72});
        auto& item = row.add<UIFriendItem>();
        UIButton& button = widgets::button(row, "ChallengeButton", "", "ButtonStyle_Primary", {0, 0}, 160, 52);
        item.challengeButton = &button;
        item.challengeButtonText = button.node().child("Label")->get<Label>();
        button.onButtonPressAction.add([&item] { item.ChallengeFriend(); });
        Game::SetUIState(UIScreens::GameplayScreen);
        item.UpdateContent(record);
        return item;
    }

    bool chatUntil(const std::function<bool()>& done, double seconds)
    {
        return runUntil(
            [&] {
                chatFrames();
                return done();
            },
            seconds);
    }

    std::string loc(Device& d, LKeys key)
    {
        ContextScope scope(*d.ctx);
        return Game::GetLocTxt(key);
    }

    void takeUpLate(int others, bool hostLeaves);

    void press(Device& d, const std::function<void()>& action)
    {
        {
            ContextScope scope(*d.ctx);
            action();
        }
        chatFrames();
    }
};

TEST_F(Challenges, AFriendWhoAcceptsInTheMenuSitsAtTheChallengersTable)
{
    Device& ann = host();
    Device& bob = add("bob", 2);
    chatUp(ann, "A1");
    chatUp(bob, "B2");
    NotificationPanels bobPanels = panelsOn(bob, false);

    // Ann's friends window at the table: bob is online; the challenge is pressed twice.
    FriendItem record("bob", "B2", "1", true);
    UIFriendItem& row = tableRow(ann, record);
    ASSERT_TRUE(row.challengeButton->node().activeSelf());
    EXPECT_EQ(row.challengeButton->state(), UIButton::ButtonState::Enabled);
    press(ann, [&] { row.ChallengeFriend(); });
    press(ann, [&] { row.ChallengeFriend(); });
    ASSERT_EQ(heard[&bob].gameRequests.size(), 1u) << "one message for two presses";
    const auto sentNotices = std::count(heard[&ann].notices.begin(), heard[&ann].notices.end(),
                                        loc(ann, LKeys::INVITESENT) + " bob");
    EXPECT_EQ(sentNotices, 1);
    EXPECT_EQ(row.challengeButtonText->text(), loc(ann, LKeys::INVITESENT));
    EXPECT_EQ(row.challengeButton->state(), UIButton::ButtonState::Disabled);

    // The challenge names ann's very room, her mode and her stamped id.
    auto body = nlohmann::json::parse(heard[&bob].gameRequests[0]);
    EXPECT_EQ(body["roomName"], "MindiRoom_" + code);
    EXPECT_EQ(body["senderID"], "A1");
    EXPECT_EQ(body["senderName"], "ann");
    EXPECT_EQ(body["gameMode"], GamePlayManager::CUT_MODE);

    // Bob's panel offers it; accepting answers ann and joins her room.
    UIGameRequestPanel& panel = *bobPanels.gameRequest;
    ASSERT_TRUE(panel.showing());
    EXPECT_EQ(panel.messageLabel->text(), "ann " + loc(bob, LKeys::SENTGAMECHALLENGE));
    EXPECT_EQ(panel.roomCode(), code);
    press(bob, [&] { panel.Accept(); });
    EXPECT_EQ(bob.settings().mTableType, Constants::PRIVATE_TABLE);
    EXPECT_EQ(bob.settings().mJoinRoomCode, code);
    ASSERT_TRUE(chatUntil([&] { return bob.net->InRoom(); }, 3));
    EXPECT_EQ(bob.net->CurrentRoomName(), ann.net->CurrentRoomName());
    EXPECT_EQ(heard[&ann].notices.back(), "bob " + loc(ann, LKeys::JOININGTHEGAME));
    EXPECT_TRUE(bob.table->lastDialog().empty()) << bob.table->lastDialog();

    // Two more friends by the code: the four seats fill and the table starts on every device.
    join("cat", Constants::PRIVATE_TABLE, GamePlayManager::CUT_MODE, 100, code);
    join("dan", Constants::PRIVATE_TABLE, GamePlayManager::CUT_MODE, 100, code);
    ASSERT_TRUE(runUntil(
        [&] {
            return std::all_of(devices.begin(), devices.end(),
                               [](auto& d) { return d->state() != table::GameState::NotYet; });
        },
        5));
    EXPECT_EQ(bob.net->CurrentRoomPlayerCount(), 4);
    EXPECT_EQ(bob.settings().mJoinRoomCode, code);
}

// Bob takes up ann's challenge after `others` friends joined by code, or after ann left.
void Challenges::takeUpLate(int others, bool hostLeaves)
{
    Device& ann = host();
    Device& bob = add("bob", 2);
    chatUp(ann, "A1");
    chatUp(bob, "B2");
    NotificationPanels bobPanels = panelsOn(bob, false);
    FriendItem record("bob", "B2", "1", true);
    UIFriendItem& row = tableRow(ann, record);
    press(ann, [&] { row.ChallengeFriend(); });
    ASSERT_TRUE(bobPanels.gameRequest->showing());

    for (int i = 0; i < others; ++i)
        join("friend" + std::to_string(i), Constants::PRIVATE_TABLE, GamePlayManager::CUT_MODE, 100, code);
    if (hostLeaves) {
        ContextScope scope(*ann.ctx);
        ann.net->LeaveRoom();
    }
    runFor(1);

    press(bob, [&] { bobPanels.gameRequest->Accept(); });
    ASSERT_TRUE(chatUntil([&] { return !bob.table->lastDialog().empty(); }, 3));
    EXPECT_FALSE(bob.net->InRoom());
    EXPECT_EQ(bob.table->lastDialogTitle(), loc(bob, LKeys::PRIVATETABLE));
    EXPECT_EQ(bob.table->lastDialog(), loc(bob, LKeys::PLSVERIFYCODE));
}

TEST_F(Challenges, AChallengeToARoomThatIsGoneEndsInTheFailureDialog) { takeUpLate(0, true); }

TEST_F(Challenges, AChallengeToARoomThatIsFullEndsInTheFailureDialog) { takeUpLate(3, false); }

TEST_F(Challenges, RequestsAndNoticesShowOneAfterAnotherAndTheirAnswersReachTheSenders)
{
    Device& ann = add("ann", 1);
    Device& bob = add("bob", 2);
    Device& cat = add("cat", 3);
    chatUp(ann, "A1");
    chatUp(bob, "B2");
    chatUp(cat, "C3");
    NotificationPanels panels = panelsOn(ann, false);

    // Two requests: the second waits for the first; the same request again is not taken twice.
    press(bob, [&] { bob.net->AddFriend("A1", "ann"); });
    press(cat, [&] { cat.net->AddFriend("A1", "ann"); });
    press(bob, [&] { bob.net->AddFriend("A1", "ann"); });
    press(cat, [&] { cat.net->AddFriend("A1", "ann"); });
    UIFriendRequestPanel& requests = *panels.friendRequest;
    ASSERT_TRUE(requests.showing());
    EXPECT_EQ(requests.waiting(), 1u);
    EXPECT_EQ(requests.sender(), "B2");
    EXPECT_EQ(requests.messageLabel->text(), "bob " + loc(ann, LKeys::SENDINGFREIENDREQUEST));

    // Accepting answers bob, once for two taps; the panel slides out and cat's request slides in.
    const std::size_t bobHeard = heard[&bob].notices.size();
    press(ann, [&] { requests.Accept(); });
    press(ann, [&] { requests.Accept(); });
    ASSERT_EQ(heard[&bob].notices.size(), bobHeard + 1);
    EXPECT_EQ(heard[&bob].notices.back(), "ann " + loc(bob, LKeys::ACCEPTEDREQUEST));
    runFor(UINotificationPanel::SLIDE_TIME + 0.1);
    ASSERT_TRUE(requests.showing());
    EXPECT_EQ(requests.waiting(), 0u);
    EXPECT_EQ(requests.sender(), "C3");
    EXPECT_EQ(requests.messageLabel->text(), "cat " + loc(ann, LKeys::SENDINGFREIENDREQUEST));
    press(ann, [&] { requests.Reject(); });
    EXPECT_EQ(heard[&cat].notices.back(), "ann " + loc(cat, LKeys::REJECTEDREQUEST));
    runFor(UINotificationPanel::SLIDE_TIME + 0.1);
    EXPECT_FALSE(requests.showing());

    // Notices too: each shows for a while, then the next.
    UIGameNoticePanel& notices = *panels.notice;
    {
        ContextScope scope(*ann.ctx);
        Game::state().onGameNotificationEvent.raise("first");
        Game::state().onGameNotificationEvent.raise("second");
    }
    ASSERT_TRUE(notices.showing());
    EXPECT_EQ(notices.messageLabel->text(), "first");
    runFor(notices.showTime);
    EXPECT_EQ(notices.messageLabel->text(), "first");
    runFor(UINotificationPanel::SLIDE_TIME * 2 + 0.2);
    EXPECT_EQ(notices.messageLabel->text(), "second");
    runFor(notices.showTime + UINotificationPanel::SLIDE_TIME * 2 + 0.2);
    EXPECT_FALSE(notices.showing());
    EXPECT_FALSE(notices.panelRoot->activeSelf());

    // A notice repeated in a row shows once; after another one it is news again.
    {
        ContextScope scope(*ann.ctx);
        for (const char* text : {"bob is online", "bob is online", "bob went offline", "bob is online"})
            Game::state().onGameNotificationEvent.raise(text);
    }
    EXPECT_EQ(notices.message(), "bob is online");
    EXPECT_EQ(notices.waiting(), 2u);
    runFor(3 * (notices.showTime + UINotificationPanel::SLIDE_TIME * 2 + 0.2));
    ASSERT_FALSE(notices.showing());

    // A flood of notices keeps only so many waiting.
    {
        ContextScope scope(*ann.ctx);
        for (std::size_t i = 0; i < UINotificationPanel::MAX_WAITING + 10; ++i)
            Game::state().onGameNotificationEvent.raise("notice " + std::to_string(i));
    }
    EXPECT_EQ(notices.message(), "notice 0");
    EXPECT_EQ(notices.waiting(), UINotificationPanel::MAX_WAITING);

    // A declined challenge answers its sender; one naming no private room is never offered.
    press(bob, [&] { bob.net->SendPrivateMessage("A1", challenge::message(101, "MindiRoom_4821", "bob", "B2")); });
    press(bob,
          [&] { bob.net->SendPrivateMessage("A1", challenge::message(101, "MindiRoom_4821_13345", "bob", "B2")); });
    ASSERT_TRUE(panels.gameRequest->showing());
    EXPECT_EQ(panels.gameRequest->waiting(), 0u);
    press(ann, [&] { panels.gameRequest->Reject(); });
    EXPECT_EQ(heard[&bob].notices.back(), "ann " + loc(bob, LKeys::REJECTEDREQUEST));
    EXPECT_EQ(ann.settings().mJoinRoomCode, "");
}

TEST_F(Challenges, AtATableAChallengeIsNotTakenUpAndTheTableStaysAsItIs)
{
    Device& ann = host();
    Device& bob = add("bob", 2);
    chatUp(ann, "A1");
    chatUp(bob, "B2");
    NotificationPanels annPanels = panelsOn(ann, true);
    const std::string room = ann.net->CurrentRoomName();
    press(bob, [&] { bob.net->SendPrivateMessage("A1", challenge::message(101, "MindiRoom_4821", "bob", "B2")); });
    ASSERT_TRUE(annPanels.gameRequest->showing());
    const std::size_t bobHeard = heard[&bob].notices.size();
    press(ann, [&] { annPanels.gameRequest->Accept(); });
    EXPECT_EQ(heard[&ann].notices.back(), loc(ann, LKeys::CHALLENGEATTABLE));
    EXPECT_EQ(heard[&bob].notices.size(), bobHeard) << "no answer that ann is coming";
    EXPECT_EQ(ann.settings().mJoinRoomCode, code);
    runFor(1);
    EXPECT_EQ(ann.net->CurrentRoomName(), room);
}

TEST_F(Challenges, TheFriendsWindowColoursFriendsAsTheChatKnewThemAndOffersChallengesOnlyAtATable)
{
    Device& ann = add("ann", 1);
    ContextScope scope(*ann.ctx);
    ann.net->playfabFriends = {{"B2", "bob", true}, {"C3", "cat", false}};
    Node* root = ann.ctx->scenes().sceneRoot(layout::SCENE_NAME);
    Node& canvas = widgets::box(*root, "Canvas", {640, 360}, {1280, 720});
    auto& controller = canvas.add<UIController>();
    buildFriendsWindow(canvas, controller);
    auto* panel = canvas.child("FriendsWindow")->get<UIFriendsPanel>();
    ASSERT_NE(panel, nullptr);
    const std::vector<FriendInfo> entries = {
        {"B2", "bob", ""}, {"C3", "cat", ""}, {"D4", "dan", ""}}; // dan: not in the chat's list

    for (UIScreens screen : {UIScreens::MainMenuScreen, UIScreens::GameplayScreen}) {
        SCOPED_TRACE(uiScreenName(screen));
        Game::SetUIState(screen);
        controller.ShowWindow(UIWindows::FriendsWindow, {}, true);
        ann.ctx->frame();
        panel->OnFriendsReceived(true, entries);
        ann.ctx->frame();
        ASSERT_EQ(panel->friends.size(), 3u);
        struct Expect {
            bool online;
            LKeys text;
        };
        const Expect expected[] = {{true, LKeys::INVITE}, {false, LKeys::OFFLINE}, {false, LKeys::OFFLINE}};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(panel->friends[i].isOnline, expected[i].online);
            Node* rowNode = canvas.find("FriendsWindow/Card/List/Content/Row_" + std::to_string(i));
            ASSERT_NE(rowNode, nullptr);
            auto* row = rowNode->get<UIFriendItem>();
            EXPECT_EQ(row->onlineStatusIcon->color(), expected[i].online ? row->onlineColor : row->offlineColor);
            const bool atTable = screen == UIScreens::GameplayScreen;
            EXPECT_EQ(row->challengeButton->node().activeSelf(), atTable);
            if (atTable) {
                EXPECT_EQ(row->challengeButton->state(),
                          expected[i].online ? UIButton::ButtonState::Enabled : UIButton::ButtonState::Disabled);
                EXPECT_EQ(row->challengeButtonText->text(), Game::GetLocTxt(expected[i].text));
            }
        }
        // The snapshot stays while the window is open, whatever the chat hears meanwhile.
        ann.net->playfabFriends[1].isOnline = true;
        ann.ctx->frame();
        EXPECT_FALSE(panel->friends[1].isOnline);
        ann.net->playfabFriends[1].isOnline = false;
        controller.HideWindow(UIWindows::FriendsWindow);
        for (int i = 0; i < 40; ++i) {
            ann.ctx->manualClock()->advance(0.05);
            ann.ctx->frame();
        }
    }
    Game::SetUIState(UIScreens::MainMenuScreen);
}

TEST(ChallengeRoom, OnlyAPrivateRoomsNameGivesACodeToJoin)
{
    struct Case {
        std::string name, code;
    };
    const std::vector<Case> cases = {
        {"MindiRoom_4821", "4821"}, {"MindiRoom_4821_133451234567890123", ""},
        {"OtherRoom_4821", ""},     {"MindiRoom_48a1", ""},
        {"MindiRoom_", ""},         {"", ""},
        {"MindiRoom_48211", ""},    {"mindiroom_4821", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(challenge::roomCode(c.name), c.code) << c.name;
}

} // namespace
