// The WebSocket link against the real relay program on an ephemeral loopback port.
#include "net/RelaySocketLink.h"
#include "RelayProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mindi {
namespace {

using namespace std::chrono_literals;
using namespace relay;
using relay::test::RelayProcess;

// Polls the link until an event of type T arrives (the others are kept in `seen`).
template <typename T>
std::optional<T> waitFor(RelayLink& link, std::vector<Event>& seen, std::chrono::milliseconds limit = 3000ms)
{
    // The deadline is fixed once, so the limit covers the whole wait however many other events
    // arrive in between.
    auto until = std::chrono::steady_clock::now() + limit;
    // Counts the events already looked at. Polling only appends and a match returns at once, so
    // earlier entries need no second look within one call.
    std::size_t checked = 0;
    while (true) {
        for (; checked < seen.size(); ++checked)
            if (auto* t = std::get_if<T>(&seen[checked])) {
                // Copied out first, because erasing from the vector invalidates the pointer into
                // it.
                T found = *t;
                // Only the match is removed. The rest stay in arrival order, so a later wait for
                // another type still finds an event that came in before it.
                seen.erase(seen.begin() + static_cast<std::ptrdiff_t>(checked));
                return found;
            }
        // Checked after the scan and before the next poll, so events kept from earlier waits, and
        // those from the last poll, are examined even when time has run out.
        if (std::chrono::steady_clock::now() >= until)
            return std::nullopt;
        std::this_thread::sleep_for(2ms);
        link.poll([&](const Event& e) { seen.push_back(e); });
    }
}

// A link together with the events polled from it but not yet claimed. Because the list outlives
// each wait, tests may wait for types in a different order than they arrived.
struct Peer {
    explicit Peer(const std::string& url) : link(url) {}
    RelaySocketLink link;
    std::vector<Event> seen;
    template <typename T>
    std::optional<T> wait(std::chrono::milliseconds limit = 3000ms)
    {
        return waitFor<T>(link, seen, limit);
    }
};

// Opens a link, says hello and enters `room` (creating it when asked).
std::unique_ptr<Peer> enter(const RelayProcess& relay, const std::string& name, const std::string& room, bool create)
{
    auto p = std::make_unique<Peer>(relay.url());
    std::string error;
    EXPECT_TRUE(p->link.open(error)) << error;
    // The operations are sent without waiting for the connection; the link holds them until it can
    // pass them on.
    p->link.send(OpConnect{"1", name});
    if (create) {
        OpCreateRoom op;
        op.name = room;
        op.maxPlayers = 4;
        p->link.send(op);
    } else {
        p->link.send(OpJoinRoom{room, {}});
    }
    // These checks are the non-fatal kind because gtest's ASSERT macros need a function returning
    // void. The result is therefore tested again before it is dereferenced.
    EXPECT_TRUE(p->wait<EvConnected>());
    auto joined = p->wait<EvJoined>();
    EXPECT_TRUE(joined);
    if (joined) {
        EXPECT_EQ(joined->created, create);
    }
    return p;
}

TEST(RelayUrl, ParsesWebSocketAddressesAndNamesWhatIsWrong)
{
    // Host, port and path are compared only for rows marked ok; in refused rows they are just
    // fillers.
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        std::uint16_t port;
        const char* path;
    };
    // The accepted rows show the defaults and the trimming: no port gives 80, no path gives "/", a
    // query stays in the path, and an IPv6 host loses its brackets. Among the refused ports, 65536
    // is one more than 16 bits can hold.
    for (const Case& c : {
             Case{"ws://127.0.0.1:5055/", true, "127.0.0.1", 5055, "/"},
             Case{"ws://relay.example:9/rooms?x=1", true, "relay.example", 9, "/rooms?x=1"},
             Case{"ws://localhost", true, "localhost", 80, "/"},
             Case{"ws://[::1]:7000/r", true, "::1", 7000, "/r"},
             Case{"wss://relay.example/", false, "", 0, ""},
             Case{"http://relay.example/", false, "", 0, ""},
             Case{"ws://:80/", false, "", 0, ""},
             Case{"ws://host:/", false, "", 0, ""},
             Case{"ws://host:0/", false, "", 0, ""},
             Case{"ws://host:65536/", false, "", 0, ""},
             Case{"ws://host:12ab/", false, "", 0, ""},
             Case{"ws://[::1/", false, "", 0, ""},
             Case{"ws://user@host/", false, "", 0, ""},
             Case{"", false, "", 0, ""},
         }) {
        std::string error;
        auto url = parseRelayUrl(c.text, error);
        // Fatal, since the checks below dereference the result whenever the row expects success.
        ASSERT_EQ(url.has_value(), c.ok) << c.text << ": " << error;
        if (c.ok) {
            EXPECT_EQ(url->host, c.host) << c.text;
            EXPECT_EQ(url->port, c.port) << c.text;
            EXPECT_EQ(url->path, c.path) << c.text;
        } else {
            EXPECT_NE(error.find(std::string("\"") + c.text + "\""), std::string::npos) << error;
        }
    }
}

TEST(RelaySocketLink, ABadAddressFailsToOpen)
{
    // The constructor accepts any text; the scheme is refused only by open.
    RelaySocketLink link("tcp://127.0.0.1:1");
    std::string error;
    EXPECT_FALSE(link.open(error));
    EXPECT_NE(error.find("ws://"), std::string::npos) << error;
    // A failed open is reported by its return value and error text alone, with no event left for a
    // later poll.
    bool any = false;
    link.poll([&](const Event&) { any = true; });
    EXPECT_FALSE(any);
}

TEST(RelaySocketLink, TwoLinksMeetInARoomAndExchangeMessagesInOrder)
{
    RelayProcess relay;
    ASSERT_NE(relay.port(), 0);
    // The order of entry matters: the creator becomes actor 1 and the second to enter actor 2,
    // which the sender checks below rely on.
    auto a = enter(relay, "a", "MindiRoom_1", true);
    auto b = enter(relay, "b", "MindiRoom_1", false);
    auto arrived = a->wait<EvActorJoined>();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->actor.nickname, "b");

    for (int i = 0; i < 50; ++i)
        a->link.send(OpRaiseMessage{MessageTarget::All, "a" + std::to_string(i)});
    b->link.send(OpRaiseMessage{MessageTarget::AllBuffered, "from b"});
    // Each wait takes the oldest unclaimed message, so comparing with a0, a1 and on to a49 proves
    // the order as well as the delivery.
    for (int i = 0; i < 50; ++i) {
        auto m = b->wait<EvMessage>();
        ASSERT_TRUE(m) << i;
        EXPECT_EQ(m->payload, "a" + std::to_string(i));
        EXPECT_EQ(m->sender, 1);
    }
    // The first message a gets must be the one from b, so this also fails if its own messages were
    // echoed to it first.
    auto back = a->wait<EvMessage>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->payload, "from b");
    EXPECT_EQ(back->sender, 2);
    EXPECT_EQ(back->target, MessageTarget::AllBuffered);
}

TEST(RelaySocketLink, CloseSendsWhatWasQueuedThenDeliversNothing)
{
    RelayProcess relay;
    ASSERT_NE(relay.port(), 0);
    auto a = enter(relay, "a", "r", true);
    auto b = enter(relay, "b", "r", false);
    ASSERT_TRUE(a->wait<EvActorJoined>());
    b->link.send(OpRaiseMessage{MessageTarget::All, "last words"});
    b->link.close();
    b->link.send(OpRaiseMessage{MessageTarget::All, "after close"}); // ignored
    auto m = a->wait<EvMessage>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->payload, "last words");
    auto left = a->wait<EvActorLeft>();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->actor, 2);
    // The wait also searches events kept while waiting for the departure, so a stray second
    // message would be found even if it came before that.
    EXPECT_FALSE(a->wait<EvMessage>(100ms));
    bool any = false;
    b->link.poll([&](const Event&) { any = true; });
    EXPECT_FALSE(any);
}

TEST(RelaySocketLink, TheRelaysOwnDisconnectIsTheOneDelivered)
{
    RelayProcess relay;
    ASSERT_NE(relay.port(), 0);
    auto a = enter(relay, "a", "r", true);
    a->link.send(OpDisconnect{});
    auto d = a->wait<EvDisconnected>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->cause, DisconnectCause::DisconnectByClientLogic);
    EXPECT_FALSE(a->wait<EvDisconnected>(200ms)); // the close that follows adds nothing

    auto b = enter(relay, "b", "r2", true);
    // SIGTERM can be handled, so the relay still gets to tell its clients that it is ending the
    // connection.
    relay.stop(SIGTERM);
    d = b->wait<EvDisconnected>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->cause, DisconnectCause::DisconnectByServerLogic);
}

TEST(RelaySocketLink, AKilledRelayEndsTheLinkWithALostConnection)
{
    RelayProcess relay;
    ASSERT_NE(relay.port(), 0);
    auto a = enter(relay, "a", "r", true);
    // SIGKILL cannot be caught, so the relay says no goodbye and the link has to make up the
    // disconnect event itself.
    relay.stop(SIGKILL);
    auto d = a->wait<EvDisconnected>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->cause, DisconnectCause::Exception);
    EXPECT_FALSE(d->reason.empty());
    // Operations after the end go nowhere and nothing more arrives.
    a->link.send(OpPing{1});
    EXPECT_FALSE(a->wait<EvDisconnected>(100ms));
}

TEST(RelaySocketLink, ARefusedConnectionIsReportedAsAFailedConnect)
{
    // A port that was free a moment ago: nothing listens there.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which lets the kernel pick a free one; getsockname then reads back
    // which it was.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);

    RelaySocketLink link("ws://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/");
    std::string error;
    // Opening succeeds because the address is well formed. The refusal comes later, as an event.
    ASSERT_TRUE(link.open(error)) << error;
    link.send(OpConnect{"1", "a"});
    std::vector<Event> seen;
    auto d = waitFor<EvDisconnected>(link, seen);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->cause, DisconnectCause::ExceptionOnConnect);
    EXPECT_NE(d->reason.find("refused"), std::string::npos) << d->reason;
    // The awaited event was taken out of the list, so an empty list means it was the only one.
    EXPECT_TRUE(seen.empty());
}

TEST(RelaySocketLink, TooManyQueuedOperationsEndTheLink)
{
    RelaySocketOptions options;
    options.maxQueuedOperations = 4;
    // A relay that never answers the WebSocket upgrade keeps everything queued: a plain
    // listening socket that accepts nothing.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The kernel completes TCP connections for a listening socket without accept being called, so
    // the link connects but its upgrade request stays unanswered.
    ASSERT_EQ(listen(s, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    {
        // The inner scope destroys the link before the listening socket is closed.
        RelaySocketLink link("ws://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/", options);
        std::string error;
        ASSERT_TRUE(link.open(error)) << error;
        // Five pings against a limit of four: 0 to 3 fill the queue and ping 4 overflows it.
        for (int i = 0; i < 5; ++i)
            link.send(OpPing{static_cast<std::uint64_t>(i)});
        std::vector<Event> seen;
        auto d = waitFor<EvDisconnected>(link, seen);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->cause, DisconnectCause::Exception);
        EXPECT_NE(d->reason.find("too many"), std::string::npos) << d->reason;
    }
    ::close(s);
}

} // namespace
} // namespace mindi
