// Friends made through the chat, against the real account service: each person is a device
// logged in to mindi-backend (a child process on a loopback port), with its relay client over
// the relay core in-process and its chat over the chat core in-process, which checks the
// service's own session tickets with the service's key. A friend request goes by private
// message, the other side accepts, and both backend friends lists then hold each other.
#include "InProcessChat.h"
#include "InProcessRelay.h"
#include "account/service/ServiceDevice.h"

#include "config/Game.h"
#include "config/LocalizationTable.h"
#include "net/PhotonManager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace mindi;
using namespace mindi::test;
using nlohmann::json;

namespace {

struct Person {
    Device account;
    std::unique_ptr<InProcessLink> relayLink;
    std::unique_ptr<PhotonManager> net;
    InProcessChatLink* chatLink = nullptr; // the newest chat connection
    int chatConnections = 0;
    std::vector<std::string> friendRequests, notices;
    std::string id;

    Person(const std::string& deviceId, const std::string& name, uint16_t port, InProcessRelay& relay,
           InProcessChat& chat)
        : account(deviceId, port)
    {
        ContextScope scope(*account.ctx);
        PlayerPreference::setPlayerName(name);
        relayLink = relay.link();
        net = std::make_unique<PhotonManager>(*relayLink);
        net->setChatLinkFactory([this, &chat] {
            auto link = chat.link();
            chatLink = link.get();
            ++chatConnections;
            return std::unique_ptr<ChatLink>(std::move(link));
        });
        auto& game = Game::state();
        game.onFriendRequestEvent.add([this](const std::string& m) { friendRequests.push_back(m); });
        game.onGameNotificationEvent.add([this](const std::string& m) { notices.push_back(m); });
    }
    ~Person()
    {
        ContextScope scope(*account.ctx);
        net.reset();
        relayLink.reset();
    }

    bool chatting() const { return net->chatClient && net->chatClient->canChat(); }
    const PlayfabFriendData* friendOf(const std::string& other) const
    {
        for (const auto& f : net->playfabFriends)
            if (f.playfabID == other)
                return &f;
        return nullptr;
    }
    std::string text(LKeys key)
    {
        ContextScope scope(*account.ctx);
        return Game::GetLocTxt(key);
    }
};

class FriendsService : public ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        start();
        // The service made its key at its start; the chat checks tickets with it, on the same time.
        auto key = backend::TicketSigner::loadKey(mKey);
        ASSERT_TRUE(key) << key.error();
        const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        chat = std::make_unique<InProcessChat>(*key, nowMs);
    }
    void TearDown() override { people.clear(); }

    Person& person(const std::string& deviceId, const std::string& name)
    {
        people.push_back(std::make_unique<Person>(deviceId, name, port(), relay, *chat));
        Person& p = *people.back();
        p.account.login();
        p.id = p.account.with([] { return PlayerProfile::playFabID(); });
        pump();
        return p;
    }

    // Frames on every device until the service has answered everything and the chat is quiet.
    void pump()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int quiet = 0;
        while (quiet < 3 && std::chrono::steady_clock::now() < deadline) {
            bool busy = false;
            for (auto& p : people) {
                ContextScope scope(*p->account.ctx);
                p->account.ctx->manualClock()->advance(1.0 / 60.0);
                p->account.ctx->frame();
                p->net->update();
                busy = busy || p->account.manager->pendingRequests() > 0;
            }
            quiet = busy ? 0 : quiet + 1;
            if (busy)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The friends list the service keeps for a device's account, as ids.
    std::vector<std::string> backendFriends(const std::string& deviceId)
    {
        backend::test::Client c(port());
        c.login(deviceId, false);
        std::vector<std::string> ids;
        for (const json& f : c.call("GetFriendsList").data().value("Friends", json::array()))
            ids.push_back(f.value("FriendPlayFabId", ""));
        return ids;
    }

    // The saved progress of the three friend achievements of a device's account.
    std::map<std::string, int> friendAchievements(const std::string& deviceId)
    {
        backend::test::Client c(port());
        c.login(deviceId, false);
        auto data = c.call("GetUserData", {{"Keys", {"achievements"}}}).data()["Data"];
        std::map<std::string, int> steps;
        if (!data.contains("achievements"))
            return steps;
        json doc = json::parse(data["achievements"]["Value"].get<std::string>(), nullptr, false);
        for (const json& a : doc.value("achievements", json::array())) {
            const std::string id = a.value("achievementID", "");
            if (id == "add1friend" || id == "add10friends" || id == "add25friends")
                steps[id] = a.value("completedSteps", -1);
        }
        return steps;
    }

    InProcessRelay relay;
    std::unique_ptr<InProcessChat> chat;
    std::vector<std::unique_ptr<Person>> people;
};

TEST_F(FriendsService, AnAcceptedRequestMakesBothListsMutualCountsOnceEachAndShowsTheFriendOnline)
{
    Person& asha = person("device-a", "Asha");
    Person& bravo = person("device-b", "Bravo");
    // The chat started at the login, as the user the service's ticket proves.
    ASSERT_TRUE(asha.chatting());
    ASSERT_TRUE(bravo.chatting());
    EXPECT_EQ(asha.net->chatClient->userId(), asha.id);
    EXPECT_EQ(asha.net->chatClient->channels().count(asha.net->friendsChannel()), 1u);
    EXPECT_TRUE(asha.net->playfabFriends.empty());
    const int ashaCoins = asha.account.with([] { return PlayerProfile::totalCoins(); });

    asha.account.with([&] {
        asha.net->AddFriend(bravo.id, "Bravo");
        return 0;
    });
    pump();
    ASSERT_EQ(bravo.friendRequests.size(), 1u);
    json request = json::parse(bravo.friendRequests[0]);
    EXPECT_EQ(request["sender"], asha.id);
    EXPECT_EQ(request["senderName"], "Asha");
    // A request alone makes nobody a friend.
    EXPECT_TRUE(backendFriends("device-a").empty());
    EXPECT_TRUE(backendFriends("device-b").empty());

    bravo.account.with([&] {
        bravo.net->AcceptFriendRequest(request["sender"].get<std::string>());
        return 0;
    });
    pump();
    pump();
    EXPECT_EQ(backendFriends("device-a"), std::vector<std::string>{bravo.id});
    EXPECT_EQ(backendFriends("device-b"), std::vector<std::string>{asha.id});
    auto heard = [](const Person& p, const std::string& notice) {
        return std::count(p.notices.begin(), p.notices.end(), notice);
    };
    EXPECT_EQ(heard(asha, "Bravo " + asha.text(LKeys::ACCEPTEDREQUEST)), 1) << "the answer's notice";
    EXPECT_EQ(heard(asha, "Bravo " + asha.text(LKeys::ISONLINE)), 1);
    EXPECT_EQ(heard(bravo, "Asha " + bravo.text(LKeys::ISONLINE)), 1);

    // Both lists came from the service's friend lists, and each shows the other online.
    for (auto [me, other, name] : {std::tuple{&asha, &bravo, "Bravo"}, std::tuple{&bravo, &asha, "Asha"}}) {
        const PlayfabFriendData* f = me->friendOf(other->id);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->playfabName, name);
        EXPECT_TRUE(f->isOnline) << name;
        EXPECT_EQ(me->net->playfabFriends.size(), 1u);
    }

    // A second press of accept, and a second answer, befriend nobody again.
    bravo.account.with([&] {
        bravo.net->AcceptFriendRequest(asha.id);
        return 0;
    });
    pump();
    pump();
    for (auto* p : {&asha, &bravo})
        p->account.advance(1.0); // the achievements' debounced save
    for (const char* device : {"device-a", "device-b"}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(friendAchievements(device),
                  (std::map<std::string, int>{{"add1friend", 1}, {"add10friends", 1}, {"add25friends", 1}}));
        EXPECT_EQ(backendFriends(device).size(), 1u);
    }
    EXPECT_EQ(asha.account.with([] { return PlayerProfile::totalCoins(); }), ashaCoins + 100) << "add1friend pays once";

    // Bravo's connection breaks: Asha sees Bravo offline; Bravo's chat comes back a moment later
    // and Asha sees Bravo online again.
    ASSERT_NE(bravo.chatLink, nullptr);
    bravo.chatLink->breakConnection();
    pump();
    EXPECT_FALSE(asha.friendOf(bravo.id)->isOnline);
    EXPECT_EQ(asha.notices.back(), "Bravo " + asha.text(LKeys::WENTOFFILINE));
    EXPECT_FALSE(bravo.chatting());
    bravo.account.advance(1.5);
    pump();
    EXPECT_EQ(bravo.chatConnections, 2);
    EXPECT_TRUE(bravo.chatting());
    EXPECT_TRUE(asha.friendOf(bravo.id)->isOnline);
    EXPECT_EQ(asha.notices.back(), "Bravo " + asha.text(LKeys::ISONLINE));
}

} // namespace

namespace {

TEST_F(FriendsService, ALogoutEndsTheChatForGoodAndTheNextLoginStartsItAgain)
{
    Person& asha = person("device-a", "Asha");
    Person& bravo = person("device-b", "Bravo");
    ASSERT_TRUE(asha.chatting());
    bravo.account.with([&] {
        bravo.net->playfabFriends = {{asha.id, "Asha", false}};
        return bravo.net->chatClient->addFriends({asha.id});
    });
    pump();
    ASSERT_TRUE(bravo.friendOf(asha.id)->isOnline);

    asha.account.with([&] {
        asha.net->StopChat();
        return 0;
    });
    pump();
    EXPECT_FALSE(asha.net->chatClient);
    EXPECT_FALSE(bravo.friendOf(asha.id)->isOnline) << "a logged-out player is offline to friends";
    asha.account.advance(60);
    pump();
    EXPECT_EQ(asha.chatConnections, 1) << "no tries after a logout";
    EXPECT_FALSE(asha.net->chatRetryDue());

    asha.account.login();
    pump();
    EXPECT_EQ(asha.chatConnections, 2);
    EXPECT_TRUE(asha.chatting());
    EXPECT_TRUE(bravo.friendOf(asha.id)->isOnline);
}

} // namespace
