// A leaderboard row of another player offers a friend request over the chat: the menu's
// leaderboard window on a device whose relay client and chat run over the relay and chat cores
// in-process, with the row's player listening on the chat as a second user.
#include "IntroFixture.h"

#include "InProcessChat.h"
#include "InProcessRelay.h"
#include "account/PlayFabManager.h"
#include "account/PlayerProfile.h"
#include "framework/UIButton.h"
#include "net/PhotonManager.h"
#include "ui/intro/UILeaderboardPanel.h"

#include <nlohmann/json.hpp>

using namespace mindi;
using namespace mindi::test;

namespace {

const std::string ROWS = "Canvas/LeaderboardWindow/Card/GlobalList/Content/";

struct Listener : ChatClientListener {
    std::vector<std::pair<std::string, std::string>> privateMessages;
    void onPrivateMessage(const std::string& sender, const std::string& message, const std::string&) override
    {
        privateMessages.emplace_back(sender, message);
    }
};

struct LeaderboardFriendTest : IntroFixture {
    InProcessRelay relay;
    InProcessChat chat;
    std::unique_ptr<InProcessLink> relayLink = relay.link();
    std::unique_ptr<PhotonManager> net;
    Listener ravi;
    ChatClient raviChat{ravi};

    ~LeaderboardFriendTest() override { net.reset(); }

    PlayerLeaderboardEntry entry(std::string id, int position, std::string name)
    {
        PlayerLeaderboardEntry e;
        e.PlayFabId = std::move(id);
        e.Position = position;
        e.StatValue = 10 - position;
        e.DisplayName = std::move(name);
        return e;
    }

    // The menu's board with the player's own row, a friend's and a stranger's.
    void openBoard(bool withChat)
    {
        knownPlayer("Marta");
        launch();
        PlayerProfile::setPlayFabID("ME0001");
        net = std::make_unique<PhotonManager>(*relayLink);
        if (withChat) {
            net->setChatLinkFactory([this] { return std::unique_ptr<ChatLink>(chat.link()); });
            ASSERT_TRUE(net->startChat(chat.ticket("ME0001")));
            ASSERT_TRUE(raviChat.connect(chat.link(), chat.ticket("P3")));
            pump();
            ASSERT_TRUE(net->chatClient && net->chatClient->canChat());
            net->playfabFriends = {{"P2", "Lena", true}};
        }
        controller().ShowWindow(UIWindows::LeaderboardWindow);
        run(0.6);
        auto* board = at("Canvas/LeaderboardWindow").get<UILeaderboardPanel>();
        board->OnBoardReceived(UILeaderboardPanel::Board::Global, true,
                               {entry("ME0001", 0, "Marta"), entry("P2", 1, "Lena"), entry("P3", 2, "Ravi")});
        run(1.0);
    }

    void pump()
    {
        for (int i = 0; i < 3; ++i) {
            net->update();
            raviChat.service();
        }
    }
};

TEST_F(LeaderboardFriendTest, OnlyAStrangersRowOffersARequestAndItsTapSendsOne)
{
    openBoard(true);
    EXPECT_FALSE(active(ROWS + "Row_0/AddFriend")) << "the player's own row";
    EXPECT_FALSE(active(ROWS + "Row_1/AddFriend")) << "a friend already";
    ASSERT_TRUE(active(ROWS + "Row_2/AddFriend"));
    EXPECT_EQ(at(ROWS + "Row_2/AddFriend/Icon").get<Sprite>()->image(), "svg/ui/friends.svg");

    tap(ROWS + "Row_2/AddFriend");
    pump();
    ASSERT_EQ(ravi.privateMessages.size(), 1u);
    EXPECT_EQ(ravi.privateMessages[0], (std::pair<std::string, std::string>{"ME0001", "Marta|FRIENDREQUEST"}));
    // The row now shows the request went and takes no second one.
    EXPECT_EQ(at(ROWS + "Row_2/AddFriend/Icon").get<Sprite>()->image(), "svg/ui/tick.svg");
    EXPECT_EQ(at(ROWS + "Row_2/AddFriend").get<UIButton>()->state(), UIButton::ButtonState::Disabled);
    tap(ROWS + "Row_2/AddFriend");
    pump();
    EXPECT_EQ(ravi.privateMessages.size(), 1u);
}

TEST_F(LeaderboardFriendTest, WithoutAChatNoRowOffersARequest)
{
    openBoard(false);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(active(ROWS + "Row_" + std::to_string(i) + "/AddFriend")) << i;
}

} // namespace
