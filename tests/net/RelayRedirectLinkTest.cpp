// The WebSocket link's handling of redirected joins, against small scripted relays on loopback
// that answer a join with whatever redirect a case needs (a real relay never sends most of these).
#include "net/RelaySocketLink.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace mindi {
namespace {

using namespace std::chrono_literals;
using namespace relay;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A relay that answers each operation with the events `answer` gives (Connect and JoinLobby
// are answered as a relay would unless `answer` says otherwise).
class ScriptedRelay {
public:
    using Answer = std::function<std::vector<Event>(const Operation&)>;

    // Port 0 lets the system pick a free port; url() asks the acceptor which one it got.
    ScriptedRelay() : mAcceptor(mIo, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
    {
        // The first accept is queued before the thread starts. With no work waiting, run() would
        // return at once and nobody would be served.
        accept();
        mThread = std::thread([this] { mIo.run(); });
    }
    ~ScriptedRelay()
    {
        // stop() makes run() return even though accepts and reads are still pending. The join
        // comes before any member is destroyed, so no handler runs on a half-destroyed relay.
        mIo.stop();
        mThread.join();
    }
    // Set before any client connects.
    void onJoin(std::function<std::vector<Event>(const Operation&)> answer) { mJoin = std::move(answer); }
    // Events sent after the answer to every operation.
    void onAny(std::function<std::vector<Event>(const Operation&)> extra) { mExtra = std::move(extra); }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(mAcceptor.local_endpoint().port()) + "/"; }
    // Read on the test's thread while the relay's thread counts, hence the atomic.
    int joins() const { return mJoins; }

private:
    // One client connection. Each pending handler holds a shared pointer to the session, which
    // keeps it alive between operations; once no handler is left it is freed.
    struct Session : std::enable_shared_from_this<Session> {
        Session(tcp::socket s, ScriptedRelay& owner) : ws(std::move(s)), relay(owner) {}
        void start()
        {
            ws.async_accept([self = shared_from_this()](beast::error_code ec) {
                if (!ec)
                    self->read();
            });
        }
        void read()
        {
            ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                // No new read is started, so the last reference goes and the session ends with its
                // connection.
                if (ec)
                    return;
                auto data = self->buffer.cdata();
                // The view points into the buffer, so decoding comes before consume. Emptying it
                // matters because the next read appends to what is there.
                auto op = decodeOperation(std::string_view(static_cast<const char*>(data.data()), data.size()));
                self->buffer.consume(self->buffer.size());
                // Bytes that do not decode get no answer, and the session reads on.
                if (op)
                    for (const Event& ev : self->relay.answer(*op.value)) {
                        beast::error_code ignored;
                        self->ws.binary(true);
                        // A blocking write on the relay's thread: the events leave in list order,
                        // and the next operation is not read until they are out. An error is
                        // dropped here because the following read will end the session.
                        self->ws.write(asio::buffer(encode(ev)), ignored);
                    }
                self->read();
            });
        }
        websocket::stream<beast::tcp_stream> ws;
        beast::flat_buffer buffer;
        ScriptedRelay& relay;
    };

    // The direct answer goes first and the extra events after it, so a ping with an extra redirect
    // yields EvPong, then EvRedirect.
    std::vector<Event> answer(const Operation& op)
    {
        std::vector<Event> out = reply(op);
        if (mExtra)
            for (Event& e : mExtra(op))
                out.push_back(std::move(e));
        return out;
    }
    std::vector<Event> reply(const Operation& op)
    {
        if (std::holds_alternative<OpConnect>(op))
            return {EvConnected{1}};
        if (const auto* lobby = std::get_if<OpJoinLobby>(&op))
            return {EvLobbyJoined{lobby->name, lobby->type, 1}};
        if (std::holds_alternative<OpJoinRoom>(op) || std::holds_alternative<OpJoinRandomRoom>(op)) {
            // Counted before the scripted answer is asked for, so a join that gets no answer is
            // counted too.
            ++mJoins;
            return mJoin ? mJoin(op) : std::vector<Event>{};
        }
        // The client's time is echoed back; other operations, such as setting properties, get no
        // answer.
        if (const auto* ping = std::get_if<OpPing>(&op))
            return {EvPong{ping->clientTime, 0}};
        return {};
    }

    void accept()
    {
        mAcceptor.async_accept([this](beast::error_code ec, tcp::socket s) {
            if (ec)
                return;
            std::make_shared<Session>(std::move(s), *this)->start();
            // Queues the next accept, so one relay serves any number of clients in turn or
            // together.
            accept();
        });
    }

    // Declared first so that it is destroyed last, after the acceptor that uses it.
    asio::io_context mIo{1};
    tcp::acceptor mAcceptor;
    std::thread mThread;
    std::function<std::vector<Event>(const Operation&)> mJoin;
    std::function<std::vector<Event>(const Operation&)> mExtra;
    std::atomic<int> mJoins = 0;
};

std::vector<Event> joined(const std::string& room) { return {EvJoined{room, false, 2, 1, 4, true, true, {}, {}}}; }

// Polls until `done` holds for what arrived, or the time is up.
bool pollUntil(RelaySocketLink& link, std::vector<Event>& seen, const std::function<bool()>& done,
               std::chrono::milliseconds limit = 3000ms)
{
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(2ms);
        // Events are added to the caller's list, which is not cleared here, so done() also sees
        // those from earlier calls.
        link.poll([&](const Event& e) { seen.push_back(e); });
    }
    return true;
}

// Returns the first match or null. The pointer leads into seen, so it is good only until that list
// grows or is cleared.
template <typename T>
const T* find(const std::vector<Event>& seen)
{
    for (const Event& e : seen)
        if (const T* t = std::get_if<T>(&e))
            return t;
    return nullptr;
}

TEST(RelayRedirectLink, ARedirectIsFollowedOnlyWhereItIsSafeAndEndsInTheJoinsOwnAnswer)
{
    // The node a client is first on; the node holding the room; a third for loops.
    struct Case {
        const char* what;
        bool random;                                                   // join at random or by name
        // A function rather than a string, because the ports are known only once both relays of
        // the case exist.
        std::function<std::string(ScriptedRelay&, ScriptedRelay&)> to; // first answer: where to go
        // What the second node answers to a join that reaches it.
        std::function<std::vector<Event>(ScriptedRelay&, ScriptedRelay&, const Operation&)> there;
        bool joins; // ends joined on the second node; otherwise the join's refusal on the first
        // Compared only for cases that end in a refusal; the joined cases carry Ok to fill the
        // field.
        ErrorCode code;
    };
    auto join = [](const char* room) {
        return [room](ScriptedRelay&, ScriptedRelay&, const Operation&) { return joined(room); };
    };
    auto second = [](ScriptedRelay&, ScriptedRelay& b) { return b.url(); };
    // The expected code fits the join the caller made: a random join ends in NoRandomMatchFound
    // even when the second node said GameDoesNotExist, while a join by name ends in
    // GameDoesNotExist. GameFull is passed through for a join by name.
    const std::vector<Case> cases = {
        {"random, to a ws:// node", true, second, join("R"), true, ErrorCode::Ok},
        {"by name, to a ws:// node", false, second, join("MindiRoom_4821"), true, ErrorCode::Ok},
        {"to wss://", true, [](auto&, auto&) { return std::string("wss://127.0.0.1:1/"); }, join("R"), false,
         ErrorCode::NoRandomMatchFound},
        {"to http://", false, [](auto&, auto&) { return std::string("http://127.0.0.1:1/"); }, join("MindiRoom_4821"),
         false, ErrorCode::GameDoesNotExist},
        {"back to the node itself", true, [](ScriptedRelay& a, ScriptedRelay&) { return a.url(); }, join("R"), false,
         ErrorCode::NoRandomMatchFound},
        {"on and back again", false, second,
         [](ScriptedRelay& a, ScriptedRelay&, const Operation& op) -> std::vector<Event> {
             return {EvRedirect{a.url(), std::get<OpJoinRoom>(op).name}};
         },
         false, ErrorCode::GameDoesNotExist},
        {"the room there is full", false, second,
         [](ScriptedRelay&, ScriptedRelay&, const Operation& op) -> std::vector<Event> {
             return {EvOperationFailed{operationKind(op), ErrorCode::GameFull, "Game full"}};
         },
         false, ErrorCode::GameFull},
        {"random, the room there went away", true, second,
         [](ScriptedRelay&, ScriptedRelay&, const Operation& op) -> std::vector<Event> {
             return {EvOperationFailed{operationKind(op), ErrorCode::GameDoesNotExist, "Game does not exist"}};
         },
         false, ErrorCode::NoRandomMatchFound},
        {"a node that never answers the join", false, second,
         [](ScriptedRelay&, ScriptedRelay&, const Operation&) { return std::vector<Event>{}; }, false,
         ErrorCode::GameDoesNotExist},
    };
    // Every case gets new relays and a new link, so nothing carries over from one redirect to the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string room = c.random ? "R" : "MindiRoom_4821";
        // Declared before the relays because the join handler refers to it from the relay's
        // thread; that thread has been joined before the string is destroyed.
        std::string target;
        ScriptedRelay a;
        ScriptedRelay b;
        // Filled in before the link opens, so the handler never sees it empty or changing.
        target = c.to(a, b);
        // The first node redirects every join it gets, so a link that followed a redirect back
        // here would go round without end.
        a.onJoin([&](const Operation&) { return std::vector<Event>{EvRedirect{target, room}}; });
        b.onJoin([&](const Operation& op) { return c.there(a, b, op); });

        RelaySocketOptions options;
        // Well below the 3000 ms that pollUntil waits, so for the node that never answers, the
        // link gives up first and the test sees its refusal.
        options.redirectTimeout = 400ms;
        RelaySocketLink link(a.url(), options);
        std::string error;
        ASSERT_TRUE(link.open(error)) << error;
        // The operations are sent back to back without waiting for answers, so the join follows
        // the hello and the lobby on the same connection.
        link.send(OpConnect{"1", "p"});
        link.send(OpJoinLobby{c.random ? "mp11" : "pri", LobbyType::Sql});
        if (c.random)
            link.send(OpJoinRandomRoom{{{"bet", 100}}, 4, "mp11", LobbyType::Sql, {}});
        else
            link.send(OpJoinRoom{room, {}});
        std::vector<Event> seen;
        // A disconnect also ends the wait, so it shows up as a failed check below and not as a
        // timeout.
        ASSERT_TRUE(pollUntil(link, seen, [&] {
            return find<EvJoined>(seen) || find<EvOperationFailed>(seen) || find<EvDisconnected>(seen);
        }));
        EXPECT_EQ(find<EvRedirect>(seen), nullptr) << "the caller never sees the redirect";
        EXPECT_EQ(find<EvDisconnected>(seen), nullptr);
        // One hello and one lobby, from the first node only.
        int hellos = 0;
        // Each match adds 1. The first node's hello and lobby make 2; if the second node's pair
        // were passed on as well, the sum would be 4.
        for (const Event& e : seen)
            hellos += std::holds_alternative<EvConnected>(e) || std::holds_alternative<EvLobbyJoined>(e);
        EXPECT_EQ(hellos, 2);
        if (c.joins) {
            ASSERT_NE(find<EvJoined>(seen), nullptr);
            EXPECT_EQ(find<EvJoined>(seen)->roomName, room);
            EXPECT_EQ(link.url(), b.url());
        } else {
            const auto* failed = find<EvOperationFailed>(seen);
            ASSERT_NE(failed, nullptr);
            EXPECT_EQ(failed->code, c.code);
            // The refusal has to name the kind of join the caller sent, whichever node it came
            // from.
            EXPECT_EQ(failed->operation, c.random ? operationKind(OpJoinRandomRoom{}) : operationKind(OpJoinRoom{}));
            // After a failed redirect the link is back on the node it started from.
            EXPECT_EQ(link.url(), a.url());
        }
        // Whichever node the link ended on, it goes on working there.
        seen.clear();
        // The list was just cleared, so the pong found is an answer to this ping.
        link.send(OpPing{7});
        EXPECT_TRUE(pollUntil(link, seen, [&] { return find<EvPong>(seen) != nullptr; }));
    }
}

TEST(RelayRedirectLink, ARedirectThatAnswersNoJoinOfTheLinksIsIgnored)
{
    ScriptedRelay b;
    // Were a redirect followed, this node would let the client in, and the mistake would show as
    // an EvJoined and a counted join.
    b.onJoin([](const Operation&) { return joined("R"); });
    ScriptedRelay a;
    // A relay that slips redirects in where no join is waiting: after the hello, and after
    // pings once its own refusal of the join has gone out. (Each is followed by an answer the
    // test waits for, so the link has seen it before the next step.)
    a.onJoin([](const Operation& op) -> std::vector<Event> {
        return {EvOperationFailed{operationKind(op), ErrorCode::NoRandomMatchFound, "No match found"}};
    });
    const std::string there = b.url();
    // Runs on the relay's thread after each answer. The hello thus brings EvConnected, then a
    // redirect, before any join has been sent.
    a.onAny([&](const Operation& op) -> std::vector<Event> {
        if (std::holds_alternative<OpConnect>(op) || std::holds_alternative<OpPing>(op))
            return {EvRedirect{there, "R"}};
        return {};
    });
    RelaySocketLink link(a.url());
    std::string error;
    ASSERT_TRUE(link.open(error)) << error;
    link.send(OpConnect{"1", "p"});
    link.send(OpJoinLobby{"mp11", LobbyType::Sql});
    std::vector<Event> seen;
    // The lobby's answer follows the stray redirect on the same connection, so once it is here the
    // link has already dealt with that redirect.
    ASSERT_TRUE(pollUntil(link, seen, [&] { return find<EvLobbyJoined>(seen) != nullptr; }));
    link.send(OpJoinRandomRoom{{}, 4, "mp11", LobbyType::Sql, {}});
    // With the refusal delivered no join is waiting any more, which is the state the pings are
    // meant to test.
    ASSERT_TRUE(pollUntil(link, seen, [&] { return find<EvOperationFailed>(seen) != nullptr; }));
    auto pongs = [&] {
        return std::count_if(seen.begin(), seen.end(),
                             [](const Event& e) { return std::holds_alternative<EvPong>(e); });
    };
    link.send(OpPing{1});
    // The second ping is there for the order: its pong comes after the first ping's redirect, so
    // two pongs prove that redirect has been handled.
    link.send(OpPing{2});
    ASSERT_TRUE(pollUntil(link, seen, [&] { return pongs() == 2; }));
    EXPECT_EQ(find<EvRedirect>(seen), nullptr);
    EXPECT_EQ(find<EvJoined>(seen), nullptr);
    // Checked at the other node as well, since a join sent there without telling the caller would
    // leave no trace in seen.
    EXPECT_EQ(b.joins(), 0);
    EXPECT_EQ(link.url(), a.url());
}

} // namespace
} // namespace mindi
