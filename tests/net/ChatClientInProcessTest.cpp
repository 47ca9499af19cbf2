// The game's chat client on the chat core in-process, on manual clocks: several devices see
// each other's status as they connect, are killed, or fall silent, with nothing left to timing.
#include "InProcessChat.h"
#include "net/ChatClient.h"

#include <gtest/gtest.h>

namespace mindi {
namespace {

struct Device final : ChatClientListener {
    explicit Device(test::InProcessChat& service) : client(*this)
    {
        auto l = service.link();
        link = l.get();
        owned = std::move(l);
    }
    void onConnected() override { connected = true; }
    void onDisconnected(chat::DisconnectCause c, const std::string& r) override
    {
        cause = c;
        reason = r;
    }
    void onStatusUpdate(const std::string& user, std::int32_t status, bool, const std::string&) override
    {
        statuses.push_back(user + "=" + std::to_string(status));
    }

    ChatClient client;
    test::InProcessChatLink* link = nullptr; // owned by the client once connected
    std::unique_ptr<test::InProcessChatLink> owned;
    bool connected = false;
    std::optional<chat::DisconnectCause> cause;
    std::string reason;
    std::vector<std::string> statuses;
};

TEST(ChatClientInProcess, FriendsSeeEachDeviceComeGoKilledAndFallSilent)
{
    test::InProcessChat service;
    Device a(service), b(service), c(service);
    auto frame = [&] {
        for (Device* d : {&a, &b, &c})
            d->client.service();
    };
    EXPECT_FALSE(a.client.addFriends({"B"})); // not connected yet
    ASSERT_TRUE(a.client.connect(std::move(a.owned), service.ticket("A")));
    EXPECT_EQ(a.client.state(), ChatState::Connecting);
    frame();
    ASSERT_TRUE(a.connected);
    EXPECT_TRUE(a.client.canChat());
    ASSERT_TRUE(a.client.addFriends({"B", "C"}));
    frame();
    EXPECT_EQ(a.statuses, (std::vector<std::string>{"B=0", "C=0"}));

    ASSERT_TRUE(b.client.connect(std::move(b.owned), service.ticket("B")));
    ASSERT_TRUE(c.client.connect(std::move(c.owned), service.ticket("C")));
    frame();
    EXPECT_EQ(a.statuses, (std::vector<std::string>{"B=0", "C=0", "B=2", "C=2"}));

    // C's process is killed; B's hangs and stops talking.
    c.link->lose();
    frame();
    EXPECT_EQ(a.statuses.back(), "C=0");
    b.link->setSilent(true);
    service.advanceTo(30);
    frame();
    EXPECT_EQ(a.statuses.back(), "C=0");
    service.advanceTo(61);
    frame();
    EXPECT_EQ(a.statuses.back(), "B=0");
    ASSERT_TRUE(b.cause);
    EXPECT_EQ(*b.cause, chat::DisconnectCause::ServerTimeout);
    EXPECT_EQ(b.client.state(), ChatState::Disconnected);
    EXPECT_TRUE(a.client.canChat()); // A's own link kept talking

    // An expired ticket keeps a device out.
    Device late(service);
    ASSERT_TRUE(late.client.connect(std::move(late.owned), service.ticket("B", -1)));
    late.client.service();
    EXPECT_FALSE(late.connected);
    EXPECT_EQ(late.reason, "the session ticket has expired");
}

} // namespace
} // namespace mindi
