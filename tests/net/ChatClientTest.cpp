// The game's chat client over its WebSocket link, against the relay's real chat endpoint on a
// loopback port: two players meet in a room channel, write to each other, and see each other's
// status; a forged ticket never gets in.
#include "account/PlayerProfile.h"
#include "engine/AppContext.h"
#include "net/ChatClient.h"
#include "net/ChatSocketLink.h"
#include "net/PhotonManager.h"

#include "RelayServer.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

#include <stdlib.h>

namespace mindi {
namespace {

using namespace std::chrono_literals;

// Keeps what the callbacks delivered so a test can compare it afterwards. The fields carry no lock
// and the pump conditions read them on the test's thread, so the callbacks have to run inside
// service() on that same thread.
struct Recorder final : ChatClientListener {
    void onConnected() override { connected = true; }
    void onDisconnected(chat::DisconnectCause c, const std::string& r) override
    {
        disconnected = true;
        cause = c;
        reason = r;
    }
    void onSubscribed(const std::vector<std::string>& channels) override
    {
        // Appends, so channels confirmed in separate callbacks add up in one list.
        subscribed.insert(subscribed.end(), channels.begin(), channels.end());
    }
    void onGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                       const std::vector<std::string>& messages) override
    {
        // The two lists are parallel: senders needs at least as many entries as messages. Each
        // pair becomes one line such as "roomChat_MindiMindiRoom_42 PLAYERA: hi".
        for (std::size_t i = 0; i < messages.size(); ++i)
            lines.push_back(channel + " " + senders[i] + ": " + messages[i]);
    }
    void onPrivateMessage(const std::string& sender, const std::string& message, const std::string& to) override
    {
        // Sender and receiver are both kept, so the sender's own copy reads exactly like the
        // receiver's.
        privates.push_back(sender + ">" + to + ": " + message);
    }
    void onStatusUpdate(const std::string& user, std::int32_t status, bool, const std::string&) override
    {
        statuses.push_back(user + "=" + std::to_string(status));
    }

    // Neither flag is ever cleared, so a Recorder suits a single connection; a second one would
    // find the old values.
    bool connected = false;
    bool disconnected = false;
    chat::DisconnectCause cause = chat::DisconnectCause::None;
    std::string reason;
    std::vector<std::string> subscribed, lines, privates, statuses;
};

class ChatClientTest : public ::testing::Test {
protected:
    // The server starts listening before the io thread runs, so nothing else is using io while
    // start() sets it up, and a failure can be reported from here.
    void SetUp() override
    {
        relay::ServerOptions options;
        // Has to equal the key of signer below, or the relay would refuse the tickets that
        // ticket() issues.
        options.chat.ticketKey = backend::TicketSigner::Key{9};
        server = std::make_unique<relay::RelayServer>(io, options);
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        thread = std::thread([this] { io.run(); });
    }
    // A test that stopped the relay itself has reset server; the check then keeps the thread from
    // being joined a second time, which would throw.
    void TearDown() override
    {
        if (server) {
            // Posted rather than called, so that shutdown runs on the thread that runs io. The
            // join then waits until run() has nothing left to do.
            boost::asio::post(io, [this] { server->shutdown(); });
            thread.join();
        }
    }

    std::string ticket(const std::string& user)
    {
        // The time is 600 seconds ahead, far beyond the 3 seconds a pump may last, so a slow run
        // does not invalidate the ticket.
        return signer.issue({1, user, static_cast<std::int64_t>(std::time(nullptr)) + 600});
    }
    std::unique_ptr<ChatLink> link()
    {
        // Makes a new link for each call, because connect takes ownership of the one it is given.
        // The port is read here, so the server must still exist.
        return std::make_unique<ChatSocketLink>("ws://127.0.0.1:" + std::to_string(server->port()) + "/chat");
    }

    // Services the clients as the frame loop would until `done` holds (or a few seconds pass).
    bool pump(const std::function<bool()>& done, std::initializer_list<ChatClient*> clients)
    {
        // The steady clock keeps the limit at 3 seconds even if the system time is changed
        // meanwhile.
        auto until = std::chrono::steady_clock::now() + 3s;
        // The condition is tested before any servicing: if it already holds, pump returns true
        // without calling service() at all.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            // Only the clients listed are serviced, so a test can leave one out and let the others
            // carry on.
            for (ChatClient* c : clients)
                c->service();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // Declared before server, which is built on it: members are destroyed in reverse order, so io
    // outlives the server.
    boost::asio::io_context io{1};
    backend::TicketSigner signer{backend::TicketSigner::Key{9}};
    std::unique_ptr<relay::RelayServer> server;
    std::thread thread;
};

TEST_F(ChatClientTest, TwoPlayersTalkInTheirRoomWriteToEachOtherAndSeeEachOtherLeave)
{
    Recorder ra, rb;
    ChatClient a(ra), b(rb);
    EXPECT_FALSE(a.publishMessage("roomChat_MindiR", "too early"));
    ASSERT_TRUE(a.connect(link(), ticket("PLAYERA")));
    ASSERT_TRUE(b.connect(link(), ticket("PLAYERB")));
    // Both must be in before A names B as a friend. Were B still connecting, A could first hear
    // "PLAYERB=0" and the exact comparison below would fail.
    ASSERT_TRUE(pump([&] { return ra.connected && rb.connected; }, {&a, &b}));
    EXPECT_EQ(a.userId(), "PLAYERA");
    EXPECT_EQ(a.state(), ChatState::ConnectedToFrontEnd);

    const std::string room = "roomChat_MindiMindiRoom_42";
    a.subscribe({room});
    b.subscribe({room});
    a.addFriends({"PLAYERB"});
    ASSERT_TRUE(
        pump([&] { return !ra.subscribed.empty() && !rb.subscribed.empty() && !ra.statuses.empty(); }, {&a, &b}));
    EXPECT_EQ(ra.statuses, std::vector<std::string>{"PLAYERB=2"});
    EXPECT_TRUE(a.channels().contains(room));

    a.publishMessage(room, "{ name : Vura,message :\"hi\"}");
    // B writes only after A's line has reached it, which fixes the order of the two lines that
    // both sides are compared with.
    ASSERT_TRUE(pump([&] { return rb.lines.size() == 1; }, {&a, &b}));
    b.publishMessage(room, "{ name : Kiri,message :\"hello\"}");
    b.sendPrivateMessage("PLAYERA", "Kiri|FRIENDREQUEST");
    // Two lines each, since a channel message also comes back to the player who published it.
    ASSERT_TRUE(
        pump([&] { return ra.lines.size() == 2 && rb.lines.size() == 2 && ra.privates.size() == 1; }, {&a, &b}));
    const std::vector<std::string> expected = {room + " PLAYERA: { name : Vura,message :\"hi\"}",
                                               room + " PLAYERB: { name : Kiri,message :\"hello\"}"};
    EXPECT_EQ(ra.lines, expected);
    EXPECT_EQ(rb.lines, expected);
    EXPECT_EQ(ra.privates, std::vector<std::string>{"PLAYERB>PLAYERA: Kiri|FRIENDREQUEST"});
    // B's own copy may arrive later than A's, so it gets a wait of its own.
    ASSERT_TRUE(pump([&] { return rb.privates.size() == 1; }, {&b}));
    EXPECT_EQ(rb.privates, ra.privates); // the sender's own copy

    // Takes effect locally at once: the state and the refused publish are checked without
    // servicing B again.
    b.disconnect();
    EXPECT_EQ(b.state(), ChatState::Disconnected);
    EXPECT_FALSE(b.publishMessage(room, "gone"));
    // One status came in earlier, so the second can only be the news of B leaving.
    ASSERT_TRUE(pump([&] { return ra.statuses.size() == 2; }, {&a}));
    EXPECT_EQ(ra.statuses.back(), "PLAYERB=0");
}

TEST_F(ChatClientTest, AForgedTicketEndsTheConnectionWithTheReason)
{
    Recorder r;
    ChatClient c(r);
    backend::TicketSigner forger(backend::TicketSigner::Key{1});
    // The ticket is well formed and 60 seconds from its end; only the signing key, 1 instead of 9,
    // is wrong. connect still returns true because the refusal comes later, through
    // onDisconnected.
    ASSERT_TRUE(c.connect(link(), forger.issue({1, "PLAYERA", static_cast<std::int64_t>(std::time(nullptr)) + 60})));
    ASSERT_TRUE(pump([&] { return r.disconnected; }, {&c}));
    EXPECT_FALSE(r.connected);
    EXPECT_EQ(r.cause, chat::DisconnectCause::InvalidAuthentication);
    EXPECT_EQ(r.reason, "the session ticket is not valid");
    EXPECT_EQ(c.state(), ChatState::Disconnected);
}

TEST_F(ChatClientTest, NoServiceAtTheAddressIsReportedAsAFailedConnect)
{
    Recorder r;
    ChatClient c(r);
    // A port nobody listens on: the relay's, once it has stopped listening.
    std::uint16_t port = server->port();
    // Does TearDown's work early. Resetting server makes TearDown skip it, and the port had to be
    // read before that.
    boost::asio::post(io, [this] { server->shutdown(); });
    thread.join();
    server.reset();
    EXPECT_FALSE(c.connect(std::make_unique<ChatSocketLink>("http://127.0.0.1/chat"), "ticket"));
    ASSERT_TRUE(
        c.connect(std::make_unique<ChatSocketLink>("ws://127.0.0.1:" + std::to_string(port) + "/chat"), "ticket"));
    ASSERT_TRUE(pump([&] { return r.disconnected; }, {&c}));
    EXPECT_EQ(r.cause, chat::DisconnectCause::ExceptionOnConnect);
}

// A relay link that is never opened: these devices sit at no table.
struct NoTable final : RelayLink {
    // Always fails with a reason, so the manager under test has chat as its only working
    // connection.
    bool open(std::string& error) override
    {
        error = "no table here";
        return false;
    }
    void send(const relay::Operation&) override {}
    void poll(const std::function<void(const relay::Event&)>&) override {}
    void close() override {}
};

// The relay started before the account service ever ran: the game's chat is refused, tries
// again on its own, and gets in once the service's key file is there.
TEST(ChatKeyFileLater, TheGamesChatTriesAgainAndGetsInOnceTheKeyFileIsThere)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/mindi-chat-key-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    boost::asio::io_context io{1};
    relay::ServerOptions options;
    // Nothing exists at this path yet, and start() below is still expected to succeed.
    options.chat.ticketKeyFile = dir + "/backend.key";
    relay::RelayServer server(io, options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    std::thread thread([&] { io.run(); });
    // The service's key, made aside and moved in later as the service's first start would.
    auto key = backend::TicketSigner::loadOrCreateKey(dir + "/made.key");
    ASSERT_TRUE(key) << key.error();
    const std::string ticket =
        backend::TicketSigner(*key).issue({1, "PLAYERA", static_cast<std::int64_t>(std::time(nullptr)) + 600});

    {
        // The block ends the manager and its context before the relay is shut down. Within it,
        // table precedes net so that it outlives it.
        AppContext ctx(AppOptions::manual());
        ContextScope scope(ctx);
        PlayerProfile::setPlayFabID("PLAYERA");
        NoTable table;
        PhotonManager net(table);
        const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/chat";
        // Each attempt needs a link of its own, so the manager gets a factory; url is captured by
        // value.
        net.setChatLinkFactory([url] { return std::make_unique<ChatSocketLink>(url); });
        // Frames on the device's clock, with real time for the socket, until `done`.
        auto frames = [&](const std::function<bool()>& done, double clockStep) {
            auto until = std::chrono::steady_clock::now() + 3s;
            while (!done() && std::chrono::steady_clock::now() < until) {
                ctx.manualClock()->advance(clockStep);
                ctx.frame();
                net.update();
                std::this_thread::sleep_for(1ms);
            }
            // Asks once more, so a condition met by the very last frame still counts.
            return done();
        };
        ASSERT_TRUE(net.startChat(ticket));
        // With a step of 0 the device's clock stands still, so the retry is seen waiting and does
        // not come due before the next check.
        ASSERT_TRUE(frames([&] { return net.chatRetryDue().has_value(); }, 0)) << "the refusal is tried again";
        EXPECT_FALSE(net.chatClient);

        // A rename within one directory is atomic, so the relay finds either no key or the whole
        // key, never a part.
        std::filesystem::rename(dir + "/made.key", dir + "/backend.key");
        std::this_thread::sleep_for(300ms); // the relay looks at the file again only after a moment
        // Now the clock moves 0.05 a frame: 20 frames, little more than 20 ms of real time,
        // advance it by 1, so the retry comes due quickly.
        ASSERT_TRUE(frames([&] { return net.chatClient && net.chatClient->canChat(); }, 0.05));
        EXPECT_EQ(net.chatClient->userId(), "PLAYERA");
        net.quitChat();
    }
    boost::asio::post(io, [&] { server.shutdown(); });
    // The directory is removed only after the relay's thread has ended.
    thread.join();
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace mindi
