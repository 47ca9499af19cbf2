// The relay over real sockets on an ephemeral loopback port: in-process for the message paths,
// the real program for signals and the idle exit.
#include "RelayServer.h"
#include "SocketClient.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Drives a running relay from outside, as WebSocket clients and an HTTP reader would, and judges
// it by the events, close codes, metrics and exit statuses that come back. In the fixture tests a
// second thread runs the relay's io_context while the test body blocks on its clients; a few tests
// also ask the server object about its loops. Clients enter a room one at a time, so actor numbers
// follow the order of the join() calls, and many expectations rest on that. The process tests
// spawn the program, learn its port from its first output line and must collect it with
// waitExit().
extern char** environ;

namespace mindi::relay::test {
namespace {

using namespace std::chrono_literals;

// Run with one event loop and with two (rooms and sockets spread over both).
class RelayServerTest : public ::testing::TestWithParam<unsigned> {
protected:
    // SetUp() calls this once the fixture is fully built, so a derived suite's override takes
    // effect; a call from the constructor would not reach it.
    virtual ServerOptions makeOptions()
    {
        ServerOptions options;
        // The "oversized" case in ABadFrameClosesOnlyItsConnection depends on this limit: its
        // 5000-character payload must exceed it, while the 300-character message of the cutting
        // test must fit.
        options.maxFrameBytes = 4096;
        options.threads = GetParam();
        return options;
    }
    void SetUp() override
    {
        ServerOptions options = makeOptions();
        server = std::make_unique<RelayServer>(io, options);
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        port = server->port();
        // Started last: run() returns as soon as it has no work, and the port has been read before
        // a second thread runs the server.
        thread = std::thread([this] { io.run(); });
    }
    void TearDown() override
    {
        // Posted, so that shutdown() runs on the loop's thread and not beside it. Nothing stops
        // `io` explicitly: join() returns only when the shutdown has left the loop without work.
        boost::asio::post(io, [this] { server->shutdown(); });
        thread.join();
    }

    // A client connected and in room `room` (created by the first caller).
    std::unique_ptr<SocketClient> join(const std::string& room, bool create)
    {
        // Every step waits for its answer, so on return the client is a member of the room and the
        // next caller gets the next actor number. Failures are recorded with EXPECT and the client
        // is returned all the same.
        auto c = std::make_unique<SocketClient>(port);
        c->send(OpConnect{"1", "p"});
        EXPECT_TRUE(c->waitFor<EvConnected>());
        if (create) {
            OpCreateRoom op;
            op.name = room;
            // FourClients fills the room exactly. The tests that add one bad client after another
            // stay below the limit because they wait for each to leave.
            op.maxPlayers = 4;
            c->send(op);
        } else {
            c->send(OpJoinRoom{room, {}});
        }
        auto joined = c->waitFor<EvJoined>();
        EXPECT_TRUE(joined);
        return c;
    }

    // The hint 1 says that a single thread runs this context. It is declared before `server`,
    // which is built on it, so it is destroyed after it.
    boost::asio::io_context io{1};
    std::unique_ptr<RelayServer> server;
    std::uint16_t port = 0;
    std::thread thread;
};

TEST_P(RelayServerTest, FourClientsInARoomExchangeMessagesInOrderWithTheirSenders)
{
    std::vector<std::unique_ptr<SocketClient>> clients;
    clients.push_back(join("MindiRoom_1", true));
    for (int i = 0; i < 3; ++i)
        clients.push_back(join("MindiRoom_1", false));
    // The creator sees the three arrivals.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(clients[0]->waitFor<EvActorJoined>());

    constexpr int PER_CLIENT = 25;
    // Everything is sent before anything is read. Messages of different senders may interleave in
    // any way, so only the order within one sender is checked below.
    for (int round = 0; round < PER_CLIENT; ++round)
        for (int c = 0; c < 4; ++c)
            clients[c]->send(
                OpRaiseMessage{MessageTarget::AllBuffered, std::to_string(c + 1) + ":" + std::to_string(round)});

    for (int c = 0; c < 4; ++c) {
        // Indexed by actor number, 1 to 4; slot 0 stays unused. Each slot holds the round expected
        // next from that sender.
        std::vector<int> nextFrom(5, 0);
        // Each client gets the 25 messages of the three others, 75 in all, and none of its own.
        for (int n = 0; n < 3 * PER_CLIENT; ++n) {
            auto m = clients[c]->waitFor<EvMessage>();
            ASSERT_TRUE(m) << "client " << c << " after " << n;
            ASSERT_NE(m->sender, c + 1) << "no echo to the sender";
            // The stamped sender matches the text the sender wrote, in the sender's order.
            EXPECT_EQ(m->payload, std::to_string(m->sender) + ":" + std::to_string(nextFrom[m->sender]));
            ++nextFrom[m->sender];
        }
    }

    auto [status, body] = httpGet(port, "/metrics");
    EXPECT_EQ(status, 200);
    // Four, although this request has a connection too: the gauge leaves the HTTP reader out.
    EXPECT_NE(body.find("relay_connections 4\n"), std::string::npos) << body;
    EXPECT_NE(body.find("relay_rooms 1\n"), std::string::npos);
    // 4 clients times 25 messages. The hellos and room operations they also sent are not in this
    // count.
    EXPECT_NE(body.find("relay_messages_in_total 100\n"), std::string::npos);
    EXPECT_NE(body.find("relay_send_latency_seconds_bucket{le=\"+Inf\"}"), std::string::npos);
    EXPECT_EQ(httpGet(port, "/health"), std::make_pair(200, std::string("ok\n")));
    EXPECT_EQ(httpGet(port, "/nothing").first, 404);
}

// A client frame as a peer might cut it: `head` is the first byte (FIN, reserved bits, opcode).
std::string clientFrame(std::uint8_t head, const std::string& payload, bool masked = true)
{
    // Built by hand because a WebSocket library would refuse to send most of the broken frames
    // needed here.
    std::string out;
    out += static_cast<char>(head);
    std::uint8_t maskBit = masked ? 0x80 : 0;
    // Short lengths sit in the second byte; longer ones put 126 there and the length in two bytes,
    // high byte first. 300 becomes 0x01 0x2C. Payloads above 65535 bytes would not fit this form.
    if (payload.size() < 126) {
        out += static_cast<char>(maskBit | payload.size());
    } else {
        out += static_cast<char>(maskBit | 126);
        out += static_cast<char>(payload.size() >> 8);
        out += static_cast<char>(payload.size() & 0xff);
    }
    // Any key will do, since it travels with the frame. Byte i is XORed with key[i & 3], so 'x'
    // (0x78) in first place goes out as 0x69. Unmasked frames carry neither the mask bit nor a
    // key.
    const char key[4] = {0x11, 0x22, 0x33, 0x44};
    if (masked)
        out.append(key, 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        out += masked ? static_cast<char>(payload[i] ^ key[i & 3]) : payload[i];
    return out;
}

// Yields the encoded operation without any WebSocket framing, so that tests can cut it or wrap it
// in a frame of their choice.
std::string raise(const std::string& text) { return encode(Operation{OpRaiseMessage{MessageTarget::All, text}}); }

TEST_P(RelayServerTest, FramesArriveWhateverTheirCutAndPingsAreAnswered)
{
    auto a = join("cuts", true);
    auto b = join("cuts", false);
    ASSERT_TRUE(a->waitFor<EvActorJoined>());

    // Three frames in one write, then a message in three fragments with a ping between them.
    b->sendBytes(clientFrame(0x82, raise("one")) + clientFrame(0x82, raise("two")) + clientFrame(0x82, raise("three")));
    // The encoding is longer than its 300 characters, so all three cuts at 100 and 200 carry data.
    // The first has opcode 2 without FIN (0x02), the next is a continuation (0x00), and 0x80 ends
    // the message; the complete ping (0x89) between them must not disturb the assembly.
    std::string whole = raise(std::string(300, 'f'));
    b->sendBytes(clientFrame(0x02, whole.substr(0, 100)) + clientFrame(0x00, whole.substr(100, 100)) +
                 clientFrame(0x89, "mid") + clientFrame(0x80, whole.substr(200)));
    // And one fragmented by the client's own stream.
    b->stream().auto_fragment(true);
    // With automatic fragmentation on, Beast starts a new frame whenever this buffer is full, so 8
    // bytes split the message into several.
    b->stream().write_buffer_bytes(8);
    b->send(OpRaiseMessage{MessageTarget::All, "fragmented by the stream"});
    for (const std::string& expected :
         {std::string("one"), std::string("two"), std::string("three"), std::string(300, 'f'),
          std::string("fragmented by the stream")}) {
        auto m = a->waitFor<EvMessage>();
        ASSERT_TRUE(m) << expected;
        EXPECT_EQ(m->payload, expected);
    }

    std::vector<std::string> pongs;
    // Beast calls this while the stream is being read. The pong for "mid" was provoked before the
    // callback was set, but is collected with the other when `b` next reads.
    b->stream().control_callback([&](websocket::frame_type kind, beast::string_view payload) {
        if (kind == websocket::frame_type::pong)
            pongs.emplace_back(payload);
    });
    b->stream().ping("are you there");
    // A ping of the relay's own protocol, used as a marker: its answer comes after the WebSocket
    // pongs, so once it has been read both must be in `pongs`.
    b->send(OpPing{9});
    ASSERT_TRUE(b->waitFor<EvPong>());
    EXPECT_EQ(pongs, (std::vector<std::string>{"mid", "are you there"}));

    // A close from the client is answered, and the room sees a departure.
    beast::error_code ec;
    // Beast's close() sends the close frame and then reads until the peer's arrives, so an empty
    // error code means that the relay answered.
    b->stream().close(websocket::close_code::normal, ec);
    EXPECT_FALSE(ec) << ec.message();
    auto left = a->waitFor<EvActorLeft>();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->actor, 2);
}

TEST_P(RelayServerTest, FramesThatBreakTheWebSocketRulesCloseOnlyTheirConnection)
{
    struct Case {
        const char* what;
        std::string bytes;
        websocket::close_code code = websocket::close_code::protocol_error;
    };
    // A header claiming the largest length there is, after a fragment: the sum must not wrap.
    std::string huge = clientFrame(0x02, "ab") + std::string("\x80\xff\xff\xff\xff\xff\xff\xff\xff\xff", 10) +
                       std::string(4, '\0') + "xy";
    // In order: no mask, 0xC2 with a reserved bit set, a control payload of 126 bytes where 125 is
    // the most, a ping without FIN, a continuation with nothing to continue, a new message before
    // the old one ended, and the undefined opcode 3. In `huge`, 2 bytes plus 2^64-1 would wrap to
    // 1 in 64 bits and pass a plain size check, hence the different close code.
    const std::vector<Case> cases = {
        {"unmasked", clientFrame(0x82, raise("x"), false)},
        {"reserved bit", clientFrame(0xC2, raise("x"))},
        {"long ping", clientFrame(0x89, std::string(126, 'p'))},
        {"fragmented ping", clientFrame(0x09, "p")},
        {"continuation first", clientFrame(0x80, raise("x"))},
        {"message inside a message", clientFrame(0x02, "ab") + clientFrame(0x82, raise("x"))},
        {"unknown opcode", clientFrame(0x83, "x")},
        {"length past any limit", huge, websocket::close_code::too_big},
    };
    auto a = join("rules", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bad = join("rules", false);
        ASSERT_TRUE(a->waitFor<EvActorJoined>());
        bad->sendBytes(c.bytes);
        // An empty result alone could be a timeout; closed() on the next line tells the two apart.
        EXPECT_FALSE(bad->next(2000ms).has_value());
        EXPECT_TRUE(bad->closed());
        EXPECT_EQ(bad->closeReason().code, c.code);
        ASSERT_TRUE(a->waitFor<EvActorLeft>());
    }
    // The bystander has shared a room with every offender, and its own connection must still
    // answer.
    a->send(OpPing{3});
    EXPECT_TRUE(a->waitFor<EvPong>());
}

using TwoLoopTest = RelayServerTest;

TEST_P(TwoLoopTest, RoomsOnDifferentLoopsProgressIndependently)
{
    ASSERT_EQ(server->shardCount(), 2u);
    // Connections are accepted on the loops in turn (the first on loop 1), and a room lives on
    // its creator's loop: room A and its people on loop 1, room B and its people on loop 0.
    auto a1 = join("A", true);
    // The order of these four joins matters: alternating between the rooms puts both people of A
    // on loop 1 and both of B on loop 0. In another order a room could have members on both loops,
    // and blocking loop 1 would stall room B too.
    auto b1 = join("B", true);
    auto a2 = join("A", false);
    auto b2 = join("B", false);
    // "1" is the version that join() sends in its OpConnect; rooms are looked up by version and
    // name.
    ASSERT_EQ(server->shardOfRoom("1", "A"), 1u);
    ASSERT_EQ(server->shardOfRoom("1", "B"), 0u);
    ASSERT_TRUE(a1->waitFor<EvActorJoined>());
    ASSERT_TRUE(b1->waitFor<EvActorJoined>());

    // Loop 1 stops on a long piece of work; room B goes on meanwhile, and room A takes up
    // where it was once the loop is free.
    std::promise<void> release;
    // The task holds its own copy of the shared future. If an ASSERT below leaves the test early,
    // destroying `release` makes the future ready and wait() returns, so the blocked loop is freed
    // and TearDown() can finish.
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> holding;
    server->runOnShard(1, [released, &holding] {
        holding.set_value();
        released.wait();
    });
    // Without this wait, "held" could be delivered before loop 1 is blocked, and the test would
    // prove nothing.
    holding.get_future().wait();
    a2->send(OpRaiseMessage{MessageTarget::All, "held"});
    // Each round waits for its answer before the next starts, so all 40 messages must pass while
    // loop 1 is still blocked.
    for (int i = 0; i < 20; ++i) {
        b1->send(OpRaiseMessage{MessageTarget::All, "ping " + std::to_string(i)});
        auto m = b2->waitFor<EvMessage>();
        ASSERT_TRUE(m) << i;
        EXPECT_EQ(m->payload, "ping " + std::to_string(i));
        b2->send(OpRaiseMessage{MessageTarget::All, "pong " + std::to_string(i)});
        auto back = b1->waitFor<EvMessage>();
        ASSERT_TRUE(back) << i;
        EXPECT_EQ(back->payload, "pong " + std::to_string(i));
    }
    release.set_value();
    auto m = a1->waitFor<EvMessage>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->payload, "held");
    // a2 was the second to enter room A.
    EXPECT_EQ(m->sender, 2);
}

TEST_P(RelayServerTest, ABadFrameClosesOnlyItsConnection)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool binary;
        bool disconnectedEvent; // told why in an event before the close
    };
    // The first four reach the decoder or the text check and are explained in an event.
    // "oversized" exceeds the 4096-byte frame limit and is closed without one.
    const std::vector<Case> cases = {
        {"unknown kind", std::string("\x7f\x01\x02", 3), true, true},
        {"truncated", encode(Operation{OpJoinRoom{"MindiRoom_7", {}}}).substr(0, 4), true, true},
        {"trailing bytes", encode(Operation{OpPing{1}}) + "zz", true, true},
        {"text frame", "hello", false, true},
        {"oversized", encode(Operation{OpRaiseMessage{MessageTarget::All, std::string(5000, 'x')}}), true, false},
    };
    auto a = join("MindiRoom_7", true);
    auto b = join("MindiRoom_7", false);
    ASSERT_TRUE(a->waitFor<EvActorJoined>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bad = join("MindiRoom_7", false);
        ASSERT_TRUE(a->waitFor<EvActorJoined>());
        ASSERT_TRUE(b->waitFor<EvActorJoined>());
        // sendRaw() bypasses the encoder; its flag chooses between a binary and a text message.
        bad->sendRaw(c.bytes, c.binary);
        if (c.disconnectedEvent) {
            auto d = bad->waitFor<EvDisconnected>();
            ASSERT_TRUE(d);
            EXPECT_EQ(d->cause, DisconnectCause::DisconnectByServerLogic);
            EXPECT_FALSE(d->reason.empty());
        }
        // After the explanation, if there was one, nothing more may come but the close.
        EXPECT_FALSE(bad->next(2000ms).has_value());
        EXPECT_TRUE(bad->closed());
        EXPECT_NE(bad->closeReason().code, websocket::close_code::normal);
        // The others see a departure and carry on.
        ASSERT_TRUE(a->waitFor<EvActorLeft>());
        ASSERT_TRUE(b->waitFor<EvActorLeft>());
        // A round trip between the two who stayed shows that the room still delivers. Having
        // consumed the join and leave events, both start the next case level.
        a->send(OpRaiseMessage{MessageTarget::All, "still here"});
        auto m = b->waitFor<EvMessage>();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->payload, "still here");
    }
}

// A relay whose send queue is short enough to overflow within a test, with the other limits raised
// so that they do not step in first.
class SmallQueueTest : public RelayServerTest {
protected:
    ServerOptions makeOptions() override
    {
        ServerOptions options;
        // Must hold the 8000-character payload plus its encoding.
        options.maxFrameBytes = 8192;
        options.sendQueueFrames = 16;
        // One client sends 2000 messages as fast as its reader allows; a tighter rate limit would
        // act on the sender instead of the slow reader.
        options.core.messageBurst = 100'000;
        options.core.messagesPerSecond = 100'000;
        options.threads = GetParam();
        return options;
    }
};

TEST_P(SmallQueueTest, AReaderThatFallsBehindIsClosedAndTheOthersCarryOn)
{
    auto sender = join("r", true);
    auto reader = join("r", false);
    auto stuck = join("r", false); // never reads from here on
    ASSERT_TRUE(sender->waitFor<EvActorJoined>());
    ASSERT_TRUE(sender->waitFor<EvActorJoined>());
    ASSERT_TRUE(reader->waitFor<EvActorJoined>());
    // Enough bytes to fill the kernel's buffers and then the relay's queue for `stuck`.
    const std::string payload(8000, 'x');
    // 2000 messages of 8000 characters are about 16 MB for each receiver, far more than 16 queued
    // frames hold.
    constexpr int COUNT = 2000;
    // Written by the draining thread and read by the sending one, hence atomic. Until drain.join()
    // only that thread may use `reader`.
    std::atomic<int> drained{0};
    std::thread drain([&] {
        for (int i = 0; i < COUNT; ++i) {
            if (!reader->waitFor<EvMessage>(5000ms))
                return;
            drained = i + 1;
        }
    });
    // Paced by the reader that keeps up, so only the one that never reads falls behind, however
    // busy the machine is.
    constexpr int AHEAD = 8;
    for (int i = 0; i < COUNT; ++i) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // Message i waits until i - 8 have been read: number 8 goes at once, number 9 needs one
        // read first. So at most 9 are under way to the good reader, below its queue limit of 16.
        // The deadline keeps a stalled reader from blocking the loop for ever.
        while (drained < i - AHEAD && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100us);
        sender->send(OpRaiseMessage{MessageTarget::All, payload});
    }
    drain.join();
    auto left = sender->waitFor<EvActorLeft>(5000ms);
    ASSERT_TRUE(left) << "the stuck reader was not closed";
    // `stuck` joined third.
    EXPECT_EQ(left->actor, 3);
    EXPECT_FALSE(reader->closed());
    sender->send(OpRaiseMessage{MessageTarget::All, "after"});
    auto m = reader->waitFor<EvMessage>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->payload, "after");
    auto [status, body] = httpGet(port, "/metrics");
    // Exactly one: the reader that kept up must not have been closed for overload as well.
    EXPECT_NE(body.find("relay_overload_closes_total 1\n"), std::string::npos) << body;
    // The stuck connection does not linger: it is cut off although it never reads its close.
    std::string after;
    // Polls for about 5 seconds. The gauge reaches 0 only when the frames queued for `stuck` have
    // been dropped, which it will never make happen by reading.
    for (int i = 0; i < 50; ++i) {
        after = httpGet(port, "/metrics").second;
        if (after.find("relay_send_queue_frames 0\n") != std::string::npos)
            break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(after.find("relay_send_queue_frames 0\n"), std::string::npos) << after;
}

// The parameter is the number of event loops, passed on by makeOptions().
INSTANTIATE_TEST_SUITE_P(Loops, RelayServerTest, ::testing::Values(1u, 2u));
// TwoLoopTest is the same fixture under a second suite name, which lets its test run with two
// loops only, as its shardCount() check demands.
INSTANTIATE_TEST_SUITE_P(Loops, TwoLoopTest, ::testing::Values(2u));
INSTANTIATE_TEST_SUITE_P(Loops, SmallQueueTest, ::testing::Values(1u));

// Starts the real program on a free port; its pid and port.
std::pair<pid_t, std::uint16_t> spawnRelay(std::vector<std::string> extra)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The relay's standard output goes into the pipe, since the port it is given becomes known
    // only from what it prints.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Port 0 lets the system choose a free port, so that tests running side by side do not
    // collide.
    std::vector<std::string> args = {MINDI_RELAY_BINARY, "--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which must not change until the spawn is done.
    // The array has to end in a null pointer.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, MINDI_RELAY_BINARY, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end: if the child dies without printing, read() then
    // reports the end of the data instead of blocking for ever.
    close(fds[1]);
    std::string line;
    char ch = 0;
    // Blocks until the first line is complete, so the caller gets control only after the relay has
    // announced its port.
    while (read(fds[0], &ch, 1) == 1 && ch != '\n')
        line += ch;
    close(fds[0]);
    // The port is what follows the last colon: a line ending in ":40123" gives 40123. A line
    // without a colon gives 0, which callers treat as a failed start.
    auto colon = line.rfind(':');
    std::uint16_t port = colon == std::string::npos ? 0 : static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
    return {pid, port};
}

// Waits (bounded, as a guard against a hang) for the process to exit; its wait status or -1.
int waitExit(pid_t pid, std::chrono::milliseconds limit)
{
    auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        // WNOHANG makes this a poll. The status is returned raw, to be read with WIFEXITED and
        // WEXITSTATUS.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(20ms);
    }
    // Past the limit the process is killed and still waited for, so that neither it nor a zombie
    // outlives the test.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

TEST(RelayProgram, SigtermTellsEveryClientAndExitsCleanly)
{
    auto [pid, port] = spawnRelay({});
    ASSERT_NE(port, 0);
    SocketClient a(port);
    a.send(OpConnect{"1", "a"});
    ASSERT_TRUE(a.waitFor<EvConnected>());
    OpCreateRoom create;
    create.name = "r";
    a.send(create);
    ASSERT_TRUE(a.waitFor<EvJoined>());
    // `b` stays outside any room, so the farewell must reach connections and not just room
    // members.
    SocketClient b(port);
    b.send(OpConnect{"1", "b"});
    ASSERT_TRUE(b.waitFor<EvConnected>());

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    for (SocketClient* c : {&a, &b}) {
        auto d = c->waitFor<EvDisconnected>();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->cause, DisconnectCause::DisconnectByServerLogic);
        EXPECT_FALSE(c->next(2000ms)); // the close follows
    }
    int status = waitExit(pid, 5000ms);
    ASSERT_NE(status, -1) << "the relay did not stop";
    // Death by the signal itself would fail here: the program has to catch SIGTERM and return 0.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(RelayProgram, ExitsByItselfWhenIdle)
{
    auto [pid, port] = spawnRelay({"--idle-exit", "1"});
    ASSERT_NE(port, 0);
    {
        // A connected client keeps it alive past the idle time.
        SocketClient a(port);
        a.send(OpConnect{"1", "a"});
        ASSERT_TRUE(a.waitFor<EvConnected>());
        // 1.5 seconds is longer than the idle limit of 1, so the pong below proves that an open
        // connection holds the exit back. The limit can take effect once `a` is destroyed at the
        // end of the block.
        std::this_thread::sleep_for(1500ms);
        a.send(OpPing{5});
        ASSERT_TRUE(a.waitFor<EvPong>());
    }
    int status = waitExit(pid, 5000ms);
    ASSERT_NE(status, -1) << "the relay did not exit when idle";
    EXPECT_TRUE(WIFEXITED(status));
}

// Threads of a running process, from /proc.
std::size_t threadCount(pid_t pid)
{
    // The task directory has one entry for each thread, the main one included, so a count of 1
    // means that the loop runs on the main thread.
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
        ++n;
    return n;
}

TEST(RelayProgram, RunsOneLoopWhenPinnedAndAsManyAsAsked)
{
    // A child inherits the spawning thread's processor mask: pin this thread for the spawn.
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    // Processor 0 may be outside the allowed set, for example in a container, so the first
    // permitted one is looked up.
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    auto [pinned, pinnedPort] = spawnRelay({});
    // Restored at once, so that the next spawn and later tests are not confined to one processor.
    sched_setaffinity(0, sizeof before, &before);
    ASSERT_NE(pinnedPort, 0);
    // Started without --threads, the relay has to take its loop count from the mask it inherited.
    EXPECT_EQ(threadCount(pinned), 1u);

    auto [three, threePort] = spawnRelay({"--threads", "3"});
    ASSERT_NE(threePort, 0);
    // An explicit number wins, whatever number of processors there is.
    EXPECT_EQ(threadCount(three), 3u);
    for (pid_t pid : {pinned, three}) {
        kill(pid, SIGTERM);
        EXPECT_NE(waitExit(pid, 5000ms), -1);
    }
}

TEST(RelayProgram, RefusesBadOptions)
{
    // Covers values out of range or not numeric, an unknown option, a missing value, and
    // combinations or address forms that are refused. Each must end the program before it serves
    // anyone.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--port", "70000"},
          {"--idle-exit", "soon"},
          {"--frobnicate", "1"},
          {"--port"},
          {"--threads", "0"},
          {"--flush-delay-us", "-1"},
          {"--redis", "no-port"},
          {"--advertise", "ws://127.0.0.1:9/", "--port", "0"},
          {"--redis-socket", "/nonexistent.sock", "--advertise", "wss://relay.example/"},
          {"--redis-socket", "/nonexistent.sock", "--advertise", "http://relay.example/"},
          {"--redis-socket", "/nonexistent.sock", "--advertise", "ws://user@relay.example/"},
          {"--redis-socket", "/nonexistent.sock", "--node-ttl-ms", "10"}}) {
        std::vector<std::string> all = {MINDI_RELAY_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Discards the program's complaints on standard error, which would clutter the test
        // output.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, MINDI_RELAY_BINARY, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // A relay that accepted the options and kept running is killed after 3 seconds. The
        // resulting -1 does not satisfy WIFEXITED, so that case fails too.
        int status = waitExit(pid, 3000ms);
        ASSERT_TRUE(WIFEXITED(status)) << args[0];
        // Exactly 2, which sets a refusal of the options apart from a clean exit with 0.
        EXPECT_EQ(WEXITSTATUS(status), 2) << args[0];
    }
}

} // namespace
} // namespace mindi::relay::test
