// The chat endpoint over real sockets: the mindi-relay program on an ephemeral loopback port
// with a ticket key file, its users in this process and, for a crash, in a child process
// killed outright.
#include "ChatSocketClient.h"
#include "RelayServer.h"
#include "SocketClient.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <csignal>
#include <variant>
#include <filesystem>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Tests the chat over sockets in two settings. Some tests start the mindi-relay program with
// posix_spawn and learn its port from the first line it prints; others run a RelayServer on a
// thread of the test process, where queue size, tick interval and number of loops can be set
// directly. In both, the test signs its own tickets with the key the relay holds. ChatProgramTest
// shares one relay process among its tests, so the test that stops it has to be the last of that
// group.
extern char** environ;

namespace mindi::chat::test {
namespace {

using namespace std::chrono_literals;

const std::string ROOM = "roomChat_MindiMindiRoom_7";

// Holds the one relay process, its port and the matching signer in static members, because gtest
// makes a new fixture object for each test while the process has to live through them all.
class ChatProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the real name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/mindi-chat-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The account service's key, as it makes it at its first start.
        auto key = backend::TicketSigner::loadOrCreateKey(dir + "/backend.key");
        ASSERT_TRUE(key) << key.error();
        // Signs with the same key that the relay reads from the file, so tickets made here are
        // accepted there.
        signer = std::make_unique<backend::TicketSigner>(*key);

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The write end of the pipe becomes the relay's standard output, which is how its first
        // line gets back to the test.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Port 0 lets the system pick a free port, so parallel runs do not collide; the printed
        // line tells which one it was.
        std::vector<std::string> args = {MINDI_RELAY_BINARY, "--port", "0", "--ticket-key-file", dir + "/backend.key"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // The list must end in a null pointer. The entries point into the strings of args, which
        // therefore must not change or go away before the spawn.
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&relay, MINDI_RELAY_BINARY, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its own write end. While it stayed open, the read below would
        // never see end of file if the relay died without printing a line.
        close(fds[1]);
        std::string line;
        char ch = 0;
        while (read(fds[0], &ch, 1) == 1 && ch != '\n')
            line += ch;
        close(fds[0]);
        // The port follows the last colon, so a line ending in ":40123" gives 40123 and earlier
        // colons do no harm.
        auto colon = line.rfind(':');
        ASSERT_NE(colon, std::string::npos) << line;
        port = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
    }
    static void TearDownTestSuite()
    {
        // Besides skipping a relay that is already gone, this keeps kill() from being called with
        // 0, which would signal the test's own process group.
        if (relay > 0) {
            kill(relay, SIGTERM);
            // (a test that stopped the relay itself has set `relay` to 0)
            int status = 0;
            waitpid(relay, &status, 0);
        }
        std::filesystem::remove_all(dir);
    }

    static std::string ticket(const std::string& user) { return signer->issue({1, user, std::time(nullptr) + 3600}); }
    // A client of the chat endpoint, authenticated as `user`.
    static std::unique_ptr<ChatSocketClient> login(const std::string& user)
    {
        // The checks in here are EXPECT and not ASSERT, because ASSERT returns without a value and
        // cannot be used in a function that returns one.
        beast::error_code ec;
        auto c = std::make_unique<ChatSocketClient>(port, ec);
        EXPECT_FALSE(ec) << ec.message();
        c->send(OpAuthenticate{ticket(user)});
        auto who = c->waitFor<EvAuthenticated>();
        EXPECT_TRUE(who && who->userId == user);
        return c;
    }

    static inline std::string dir;
    static inline std::unique_ptr<backend::TicketSigner> signer;
    static inline pid_t relay = 0;
    static inline std::uint16_t port = 0;
};

TEST_F(ChatProgramTest, TwoUsersChatInARoomAndWriteToEachOther)
{
    auto a = login("AAAA1111");
    auto b = login("BBBB2222");
    a->send(OpSubscribe{{ROOM}, 0});
    // Waiting for the confirmation matters: with no history asked for, a line published before the
    // subscription took hold would be lost to this client.
    ASSERT_TRUE(a->waitFor<EvSubscribed>());
    b->send(OpSubscribe{{ROOM}, 0});
    ASSERT_TRUE(b->waitFor<EvSubscribed>());

    const std::vector<std::string> texts = {"{ name : Vura,message :\"hi\"}", "{ name : Kiri,message :\"hello\"}",
                                            "{ name : Vura,message :\"ready?\"}"};
    // Keeps the lines between calls of upTo, so asking for 3 after having 2 reads just one more.
    std::map<ChatSocketClient*, std::vector<std::string>> seen;
    // Reads a client's channel lines until it has `n`.
    auto upTo = [&](ChatSocketClient* c, std::size_t n) {
        while (seen[c].size() < n) {
            auto m = c->waitFor<EvMessages>();
            if (!m)
                return false;
            // One event may carry several lines; senders[i] belongs to texts[i].
            for (std::size_t i = 0; i < m->texts.size(); ++i)
                seen[c].push_back(m->senders[i] + ":" + m->texts[i]);
        }
        return true;
    };
    // Each speaks after hearing the line before, as people do.
    a->send(OpPublish{ROOM, texts[0]});
    ASSERT_TRUE(upTo(b.get(), 1));
    b->send(OpPublish{ROOM, texts[1]});
    // Two, because a hears its own first line before the answer from b.
    ASSERT_TRUE(upTo(a.get(), 2));
    a->send(OpPublish{ROOM, texts[2]});
    const std::vector<std::string> expected = {"AAAA1111:" + texts[0], "BBBB2222:" + texts[1], "AAAA1111:" + texts[2]};
    for (auto* c : {a.get(), b.get()}) {
        ASSERT_TRUE(upTo(c, 3));
        EXPECT_EQ(seen[c], expected);
    }

    b->send(OpPrivateMessage{"AAAA1111", "Kiri|FRIENDREQUEST"});
    auto pm = a->waitFor<EvPrivateMessage>();
    ASSERT_TRUE(pm);
    EXPECT_EQ(*pm, (EvPrivateMessage{"BBBB2222", "AAAA1111", "Kiri|FRIENDREQUEST"}));

    // The metrics are served on the same port as the chat, and the relay's own figures stand
    // beside those of the chat.
    auto [status, body] = relay::test::httpGet(port, "/metrics");
    EXPECT_EQ(status, 200);
    EXPECT_NE(body.find("chat_enabled 1\n"), std::string::npos) << body;
    EXPECT_NE(body.find("chat_published_total"), std::string::npos);
    EXPECT_NE(body.find("relay_connections"), std::string::npos);
}

TEST_F(ChatProgramTest, AFriendWhoseProcessIsKilledGoesOfflineForTheOther)
{
    auto a = login("CCCC3333");
    // The child reports through this pipe once it is logged in, so the parent does not ask for its
    // status too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The friend's game: connects, goes online, then waits to be killed.
        close(ready[0]);
        beast::error_code ec;
        ChatSocketClient friendClient(port, ec);
        friendClient.send(OpAuthenticate{ticket("DDDD4444")});
        bool ok = !ec && friendClient.waitFor<EvAuthenticated>().has_value();
        // The child cannot fail the test by itself, since its gtest results stay in its own
        // process. It sends a single character, and the parent does the asserting.
        char c = ok ? '1' : '0';
        (void)!write(ready[1], &c, 1);
        // The child must never leave this block, or it would go on to run the remaining tests as a
        // second copy of the program.
        while (true)
            pause();
    }
    // With the parent's write end closed, a child that dies before writing makes the read return 0
    // instead of blocking.
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(c, '1');

    a->send(OpAddFriends{{"DDDD4444"}});
    EXPECT_TRUE(a->waitForStatus("DDDD4444", ONLINE));
    // SIGKILL leaves the child no chance to say goodbye. The system closes its socket, and that is
    // what the relay has to turn into OFFLINE.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(a->waitForStatus("DDDD4444", OFFLINE));
}

TEST_F(ChatProgramTest, RefusedTicketsAndBadFramesCloseOnlyTheirConnection)
{
    auto good = login("EEEE5555");
    good->send(OpSubscribe{{ROOM}, 0});
    ASSERT_TRUE(good->waitFor<EvSubscribed>());

    backend::TicketSigner forger(backend::TicketSigner::Key{});
    // The rows hold bytes and not operations, so that a frame which does not decode can stand in
    // the same table as well-formed ones.
    struct Case {
        const char* what;
        std::string bytes;
        DisconnectCause cause;
    };
    const std::vector<Case> cases = {
        {"forged ticket", encode(Operation{OpAuthenticate{forger.issue({1, "EEEE5555", std::time(nullptr) + 60})}}),
         DisconnectCause::InvalidAuthentication},
        {"an id for a ticket", encode(Operation{OpAuthenticate{"EEEE5555"}}), DisconnectCause::InvalidAuthentication},
        {"undecodable frame", std::string("\x04\xff", 2), DisconnectCause::DisconnectByServerLogic},
        {"publish before authenticating", encode(Operation{OpPublish{ROOM, "sneak"}}),
         DisconnectCause::OperationNotAllowedInCurrentState},
    };
    for (const Case& c : cases) {
        beast::error_code ec;
        ChatSocketClient bad(port, ec);
        ASSERT_FALSE(ec) << c.what;
        bad.sendRaw(c.bytes);
        auto d = bad.waitFor<EvDisconnected>();
        ASSERT_TRUE(d) << c.what;
        EXPECT_EQ(d->cause, c.cause) << c.what << ": " << d->reason;
        // Reading on for up to a second shows that no channel line follows the refusal, and gives
        // the relay time to close before closed() is asked.
        EXPECT_FALSE(bad.waitFor<EvMessages>(1000ms)) << c.what;
        EXPECT_TRUE(bad.closed()) << c.what;
    }
    // The relay's own endpoint is untouched beside the chat.
    relay::test::SocketClient table(port);
    table.send(relay::OpConnect{"1", "p"});
    EXPECT_TRUE(table.waitFor<relay::EvConnected>());
    // This client subscribed before the bad ones came, so getting its own line back shows that
    // neither its login nor its subscription was disturbed.
    good->send(OpPublish{ROOM, "still here"});
    auto m = good->waitFor<EvMessages>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->texts, std::vector<std::string>{"still here"});
}

// Must stay the last test of this fixture: it ends the shared relay, and a test after it would
// have nothing to connect to.
TEST_F(ChatProgramTest, SigtermTellsChatUsersAndTheRelayExits)
{
    auto a = login("FFFF6666");
    kill(relay, SIGTERM);
    auto d = a->waitFor<EvDisconnected>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->cause, DisconnectCause::DisconnectByServerLogic);
    EXPECT_EQ(d->reason, "chat shutting down");
    int status = 0;
    bool exited = false;
    auto until = std::chrono::steady_clock::now() + 3s;
    // With WNOHANG waitpid returns 0 while the relay still runs, so the test looks every 10 ms for
    // at most 3 seconds and cannot hang on a relay that ignores the signal.
    while (!(exited = waitpid(relay, &status, WNOHANG) == relay) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    // A relay that did not stop in time is killed and reaped here, so it does not outlive the run.
    if (!exited) {
        kill(relay, SIGKILL);
        waitpid(relay, &status, 0);
    }
    // Asks for a normal exit with status 0. Without a handler SIGTERM would end the process by
    // signal, and WIFEXITED would be false.
    EXPECT_TRUE(exited && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The process has been reaped, so its number may be given to another one; 0 tells the suite's
    // tear-down to leave it alone.
    relay = 0;
}

// Starts mindi-relay with these options; its printed port, or 0 when it did not come up.
std::uint16_t spawnRelay(const std::vector<std::string>& options, pid_t& pid)
{
    // The program's own path comes first, as argv[0], and the options follow it.
    std::vector<std::string> args = {MINDI_RELAY_BINARY};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawn(&pid, MINDI_RELAY_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string line;
    char ch = 0;
    // Nothing is read if the spawn failed, and end of file ends the loop if the relay exits early.
    // Either way the line has no colon, and the result is 0.
    while (spawned == 0 && read(fds[0], &ch, 1) == 1 && ch != '\n')
        line += ch;
    close(fds[0]);
    auto colon = line.rfind(':');
    return colon == std::string::npos ? 0 : static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
}

TEST(ChatProgram, ADamagedOrSharedKeyFileStopsTheRelayAtStart)
{
    char tmpl[] = "/tmp/mindi-chat-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // Each file is wrong in one way. The damaged one gets mode 0600, so its content is the reason
    // for refusal; the shared one has a sound key but mode 0644, so its permissions are.
    std::string damaged = std::string(tmpl) + "/damaged.key";
    FILE* f = std::fopen(damaged.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a key\n", f);
    std::fclose(f);
    ::chmod(damaged.c_str(), 0600);
    // A sound key that every user of the machine may read.
    std::string shared = std::string(tmpl) + "/shared.key";
    ASSERT_TRUE(backend::TicketSigner::loadOrCreateKey(shared));
    ::chmod(shared.c_str(), 0644);
    for (const std::string& path : {damaged, shared}) {
        std::vector<std::string> args = {MINDI_RELAY_BINARY, "--port", "0", "--ticket-key-file", path};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // No port is expected from a relay that refuses to start, so both outputs are dropped and
        // the exit status is all that is looked at.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, MINDI_RELAY_BINARY, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        // Asks for a deliberate exit with status 1; a relay that crashed on the bad file would end
        // by a signal and fail here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << path;
    }
    std::filesystem::remove_all(tmpl);
}

// The game starts the relay before the account service has ever run: the key file comes later.
TEST(ChatProgram, AKeyFileThatAppearsAfterTheStartTurnsTheChatLoginsOn)
{
    char tmpl[] = "/tmp/mindi-chat-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string path = dir + "/backend.key";
    pid_t pid = 0;
    // The path does not exist yet. A usable port shows that a missing key file, unlike a damaged
    // one, does not stop the start.
    const std::uint16_t port = spawnRelay({"--port", "0", "--ticket-key-file", path}, pid);
    ASSERT_NE(port, 0);
    // After a refusal the relay looks at the key file again only once a moment has passed.
    bool lastRefused = false;
    // Opens a new connection for each try and reads until the relay accepts or refuses it, passing
    // over other events.
    auto loginAs = [&](const std::string& ticket) -> std::variant<EvAuthenticated, EvDisconnected> {
        if (lastRefused)
            std::this_thread::sleep_for(300ms);
        beast::error_code ec;
        ChatSocketClient c(port, ec);
        EXPECT_FALSE(ec) << ec.message();
        c.send(OpAuthenticate{ticket});
        lastRefused = false;
        while (auto ev = c.next()) {
            if (auto* a = std::get_if<EvAuthenticated>(&*ev))
                return *a;
            if (auto* d = std::get_if<EvDisconnected>(&*ev)) {
                // Set just for the refusal that means the key is not ready. A ticket refused as
                // invalid does not make the next login wait.
                lastRefused = d->cause == DisconnectCause::DisconnectByServerLogic;
                return *d;
            }
        }
        // Reached when the events run out without an answer. The cause None matches none of the
        // expected ones, so silence is not taken for a refusal.
        return EvDisconnected{DisconnectCause::None, "no answer"};
    };
    auto refused = [&](const std::string& ticket, const char* what) {
        auto answer = loginAs(ticket);
        auto* d = std::get_if<EvDisconnected>(&answer);
        // An ASSERT in a lambda leaves the lambda and not the test, but here it still guards the
        // use of d below.
        ASSERT_NE(d, nullptr) << what << ": a login was accepted";
        EXPECT_EQ(d->cause, DisconnectCause::DisconnectByServerLogic) << what;
        EXPECT_NE(d->reason.find("cannot check session tickets yet"), std::string::npos) << what << ": " << d->reason;
    };

    // With no key to check against, the content of the ticket does not matter: the answer is about
    // the relay's state.
    refused("1.1.AAAA1111.9999999999.00", "no key file");
    EXPECT_FALSE(std::filesystem::exists(path)) << "the relay made a key";

    // The account service's first start makes the key; opened to others it is not used.
    auto key = backend::TicketSigner::loadOrCreateKey(path);
    ASSERT_TRUE(key) << key.error();
    const backend::TicketSigner signer(*key);
    // The same ticket is tried with the key file at mode 0640, at 0600 and after its removal, so a
    // different answer can only come from the state of the key.
    const std::string ticket = signer.issue({1, "AAAA1111", std::time(nullptr) + 3600});
    ::chmod(path.c_str(), 0640);
    refused(ticket, "a key others may read");
    ::chmod(path.c_str(), 0600);

    // No restart lies between the refusal and this login: the running relay has picked the key up
    // by itself.
    auto answer = loginAs(ticket);
    auto* who = std::get_if<EvAuthenticated>(&answer);
    ASSERT_NE(who, nullptr) << std::get<EvDisconnected>(answer).reason;
    EXPECT_EQ(who->userId, "AAAA1111");
    // The key is kept once read: forged tickets are refused as forged, not for a missing key.
    backend::TicketSigner forger(backend::TicketSigner::Key{});
    // With the file gone, a relay that read it again for each login would have to answer that it
    // cannot check tickets. The two logins below show that it works from memory.
    std::filesystem::remove(path);
    auto forged = loginAs(forger.issue({1, "AAAA1111", std::time(nullptr) + 3600}));
    ASSERT_TRUE(std::holds_alternative<EvDisconnected>(forged));
    EXPECT_EQ(std::get<EvDisconnected>(forged).cause, DisconnectCause::InvalidAuthentication);
    EXPECT_TRUE(std::holds_alternative<EvAuthenticated>(loginAs(ticket)));

    auto [status, body] = relay::test::httpGet(port, "/metrics");
    EXPECT_NE(body.find("chat_ticket_key_ready 1\n"), std::string::npos);
    kill(pid, SIGTERM);
    int exitStatus = 0;
    waitpid(pid, &exitStatus, 0);
    std::filesystem::remove_all(dir);
}

TEST(ChatEndpointQueue, AReaderThatFallsBehindIsClosedAndTheOthersCarryOn)
{
    boost::asio::io_context io{1};
    relay::ServerOptions options;
    // The same Key value goes to the signer and to the server, which does without a key file
    // altogether.
    backend::TicketSigner signer(backend::TicketSigner::Key{3});
    options.chat.ticketKey = backend::TicketSigner::Key{3};
    options.chat.sendQueueFrames = 16;
    // The test sends 50 lines and then 400 operations in quick succession. Bursts of 1000 keep the
    // rate limits out of it, so the full send queue is what closes the connection.
    options.chat.limits.messageBurst = 1000;
    options.chat.limits.operationBurst = 1000;
    relay::RelayServer server(io, options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    std::thread thread([&] { io.run(); });
    auto connect = [&](const std::string& user, int receiveBuffer) {
        beast::error_code ec;
        // A small receive buffer on the client fills early, after which the frames wait in the
        // server's queue.
        auto c = std::make_unique<ChatSocketClient>(server.port(), ec, receiveBuffer);
        EXPECT_FALSE(ec) << ec.message();
        c->send(OpAuthenticate{signer.issue({1, user, std::time(nullptr) + 60})});
        EXPECT_TRUE(c->waitFor<EvAuthenticated>());
        c->send(OpSubscribe{{ROOM}, 0});
        EXPECT_TRUE(c->waitFor<EvSubscribed>());
        return c;
    };
    auto talker = connect("TALKER", 0);
    // Fifty long lines of history: every subscription of the sleeper asks for all of them.
    for (int i = 0; i < 50; ++i)
        talker->send(OpPublish{ROOM, std::string(1000, 'x')});
    // The talker's own lines coming back show that all fifty are in the channel before the sleeper
    // starts asking for history.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(talker->waitFor<EvMessages>());
    auto sleeper = connect("SLEEPER", 4096); // never reads from here on
    // Each round asks for 50 lines of 1000 characters, so 200 rounds call for about 10 MB. That is
    // meant to outgrow the socket buffers and then the 16 frames of the queue.
    for (int i = 0; i < 200; ++i) {
        sleeper->send(OpUnsubscribe{{ROOM}});
        sleeper->send(OpSubscribe{{ROOM}, -1});
    }
    std::string body;
    for (int i = 0; i < 50; ++i) {
        body = relay::test::httpGet(server.port(), "/metrics").second;
        // The line break belongs to the search: without it a count of 10 or 12 would match as
        // well. The loop gives the server some 2.5 seconds to get there.
        if (body.find("chat_overload_closes_total 1\n") != std::string::npos)
            break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(body.find("chat_overload_closes_total 1\n"), std::string::npos) << body;
    talker->send(OpPublish{ROOM, "after"});
    auto m = talker->waitFor<EvMessages>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->texts, std::vector<std::string>{"after"});
    // The sleeper does not linger: it is cut off although it never reads its close.
    for (int i = 0; i < 100; ++i) {
        body = relay::test::httpGet(server.port(), "/metrics").second;
        if (body.find("chat_connections 1\n") != std::string::npos)
            break;
        std::this_thread::sleep_for(50ms);
    }
    // The one connection left is the talker's. The overload count alone would not show this, as it
    // says nothing of whether the session is gone.
    EXPECT_NE(body.find("chat_connections 1\n"), std::string::npos) << body;
    // Posted so that it runs on the loop's own thread, in turn with the handlers, and not beside
    // them. Once the loop has nothing left to do, run() returns and the join succeeds.
    boost::asio::post(io, [&] { server.shutdown(); });
    thread.join();
}

// The chat's sessions are spread over the relay's loops while its core sits on the first:
// every subscriber must see one channel's lines in one order, and private messages and status
// changes must find their user wherever its socket is served.
class ChatLoopsTest : public ::testing::TestWithParam<unsigned> {};

// A relay server on its own thread, shut down and joined however the test ends.
class RunningRelay {
public:
    explicit RunningRelay(relay::ServerOptions options) : mServer(mIo, std::move(options))
    {
        std::string error;
        // A constructor cannot use ASSERT, so the outcome is kept and each test checks started()
        // before connecting.
        mStarted = mServer.start(error);
        EXPECT_TRUE(mStarted) << error;
        if (mStarted)
            mThread = std::thread([this] { mIo.run(); });
    }
    ~RunningRelay()
    {
        // Without a start no thread was made, and joining an empty std::thread throws.
        if (!mStarted)
            return;
        boost::asio::post(mIo, [this] { mServer.shutdown(); });
        mThread.join();
    }
    bool started() const { return mStarted; }
    std::uint16_t port() const { return mServer.port(); }

private:
    // Must stay declared before the server, which is built on it; members are destroyed in reverse
    // order, so the server goes first.
    boost::asio::io_context mIo{1};
    relay::RelayServer mServer;
    std::thread mThread;
    bool mStarted = false;
};

TEST_P(ChatLoopsTest, SubscribersOnEveryLoopSeeOneOrderAndFindEachOther)
{
    relay::ServerOptions options;
    options.threads = GetParam();
    backend::TicketSigner signer(backend::TicketSigner::Key{5});
    options.chat.ticketKey = backend::TicketSigner::Key{5};
    RunningRelay server(options);
    ASSERT_TRUE(server.started());

    // Connections go to the loops in turn, so six users cover three loops twice.
    std::vector<std::unique_ptr<ChatSocketClient>> users;
    for (int i = 0; i < 6; ++i) {
        beast::error_code ec;
        auto c = std::make_unique<ChatSocketClient>(server.port(), ec);
        ASSERT_FALSE(ec) << ec.message();
        c->send(OpAuthenticate{signer.issue({1, "U" + std::to_string(i), std::time(nullptr) + 60})});
        ASSERT_TRUE(c->waitFor<EvAuthenticated>());
        c->send(OpSubscribe{{ROOM}, 0});
        // All six are subscribed before the first line is sent. They ask for no history, so a late
        // one would miss lines and its list would differ.
        ASSERT_TRUE(c->waitFor<EvSubscribed>());
        users.push_back(std::move(c));
    }
    // Three speakers at once, several lines each, without waiting for each other.
    for (int line = 0; line < 5; ++line)
        for (int speaker : {0, 2, 4})
            users[static_cast<std::size_t>(speaker)]->send(
                OpPublish{ROOM, "line " + std::to_string(line) + " of U" + std::to_string(speaker)});
    std::vector<std::vector<std::string>> seen(users.size());
    for (std::size_t u = 0; u < users.size(); ++u) {
        // Three speakers with five lines each make 15.
        while (seen[u].size() < 15) {
            auto m = users[u]->waitFor<EvMessages>();
            ASSERT_TRUE(m) << "user " << u << " after " << seen[u].size();
            for (std::size_t i = 0; i < m->texts.size(); ++i)
                seen[u].push_back(m->senders[i] + ":" + m->texts[i]);
        }
    }
    // How the speakers' lines interleave is left open. What must hold is that all users see the
    // same order, so each list is compared with that of user 0.
    for (std::size_t u = 1; u < users.size(); ++u)
        EXPECT_EQ(seen[u], seen[0]) << "user " << u;
    // Each speaker's own lines keep their order.
    std::vector<std::string> fromU2;
    for (const std::string& l : seen[0])
        if (l.starts_with("U2:"))
            fromU2.push_back(l);
    EXPECT_EQ(fromU2, (std::vector<std::string>{"U2:line 0 of U2", "U2:line 1 of U2", "U2:line 2 of U2",
                                                "U2:line 3 of U2", "U2:line 4 of U2"}));

    // With three loops taken in turn, U1 and U5 are served by different ones, as are U3 and U4
    // below, so both the message and the status have to cross loops.
    users[1]->send(OpPrivateMessage{"U5", "Vura|CHALLENGEFRIEND"});
    auto pm = users[5]->waitFor<EvPrivateMessage>();
    ASSERT_TRUE(pm);
    EXPECT_EQ(*pm, (EvPrivateMessage{"U1", "U5", "Vura|CHALLENGEFRIEND"}));

    users[3]->send(OpAddFriends{{"U4"}});
    EXPECT_TRUE(users[3]->waitForStatus("U4", ONLINE));
    users[4].reset(); // the friend's socket closes
    EXPECT_TRUE(users[3]->waitForStatus("U4", OFFLINE));

    std::string body;
    for (int i = 0; i < 50; ++i) {
        body = relay::test::httpGet(server.port(), "/metrics").second;
        if (body.find("chat_connections 5\n") != std::string::npos)
            break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_NE(body.find("chat_connections 5\n"), std::string::npos) << body;
    // Counts each line once, however many subscribers and loops it went to.
    EXPECT_NE(body.find("chat_published_total 15\n"), std::string::npos) << body;
    users.clear();
}

TEST_P(ChatLoopsTest, AFrameOverTheChatsOwnBoundClosesWithTooBig)
{
    relay::ServerOptions options;
    options.threads = GetParam();
    options.chat.ticketKey = backend::TicketSigner::Key{6};
    options.chat.maxFrameBytes = 1024; // the table's bound stays 16 KiB
    RunningRelay server(options);
    ASSERT_TRUE(server.started());
    for (int i = 0; i < 3; ++i) { // one on each loop
        beast::error_code ec;
        ChatSocketClient c(server.port(), ec);
        ASSERT_FALSE(ec) << ec.message();
        // 2000 bytes are over the chat's 1024 but well under 16 KiB, so the close can come only
        // from the chat's bound. The client has not authenticated, so the size is checked before
        // that matters.
        c.sendRaw(std::string(2000, 'x'));
        // No chat event explains the refusal; the close code is the whole answer.
        EXPECT_FALSE(c.next(2000ms));
        EXPECT_TRUE(c.closed());
        EXPECT_EQ(c.closeReason().code, websocket::close_code::too_big);
    }
}

TEST_P(ChatLoopsTest, AConnectionThatNeverAuthenticatesIsTimedOutWhereverItIsServed)
{
    relay::ServerOptions options;
    options.threads = GetParam();
    // The time-out is noticed at a tick, so the ticks must come well within the 100 ms allowed for
    // the login.
    options.tickInterval = 20ms;
    options.chat.ticketKey = backend::TicketSigner::Key{7};
    options.chat.limits.authenticateWithinMs = 100;
    RunningRelay server(options);
    ASSERT_TRUE(server.started());
    // All three are opened before any is waited for, so the loops hold idle connections at the
    // same time.
    std::vector<std::unique_ptr<ChatSocketClient>> idle;
    for (int i = 0; i < 3; ++i) { // one on each loop
        beast::error_code ec;
        idle.push_back(std::make_unique<ChatSocketClient>(server.port(), ec));
        ASSERT_FALSE(ec) << ec.message();
    }
    for (auto& c : idle) {
        auto d = c->waitFor<EvDisconnected>(2000ms);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->cause, DisconnectCause::ServerTimeout);
        EXPECT_EQ(d->reason, "no authentication in time");
        // After the event the socket itself must close too, and nothing more may arrive.
        EXPECT_FALSE(c->next(2000ms));
        EXPECT_TRUE(c->closed());
    }
}

// With 1 the core and the sessions share a single loop; with 3 some sessions run on loops other
// than the core's, and events have to be handed across.
INSTANTIATE_TEST_SUITE_P(Loops, ChatLoopsTest, ::testing::Values(1u, 3u));

TEST(ChatEndpointOff, ARelayWithoutTheTicketKeyRefusesTheChatUpgrade)
{
    boost::asio::io_context io{1};
    // Default options carry no ticket key, and that leaves the chat off while the relay itself
    // starts as usual.
    relay::RelayServer server(io, relay::ServerOptions{});
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    std::thread thread([&] { io.run(); });
    beast::error_code ec;
    ChatSocketClient c(server.port(), ec);
    // The refusal comes as a declined WebSocket handshake, before any chat frame, so the client's
    // constructor already reports it.
    EXPECT_EQ(ec, websocket::error::upgrade_declined);
    auto [status, body] = relay::test::httpGet(server.port(), "/metrics");
    EXPECT_NE(body.find("chat_enabled 0\n"), std::string::npos);
    EXPECT_NE(body.find("chat_upgrades_refused_total 1\n"), std::string::npos);
    boost::asio::post(io, [&] { server.shutdown(); });
    thread.join();
}

} // namespace
} // namespace mindi::chat::test
