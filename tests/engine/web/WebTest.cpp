// engine/Web against the real account service and against sockets that misbehave.
#include "engine/Web.h"
#include "../../server/backend/BackendHarness.h"
#include "engine/AppContext.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace mindi;
namespace bt = mindi::backend::test;

namespace {

struct WebFixture : ::testing::Test {
    AppContext ctx{AppOptions::manual()};
    ContextScope scope{ctx};

    // Frames until the condition holds (or ten seconds pass).
    template <typename F>
    bool runUntil(F done)
    {
        // The limit is in real time because the replies come over real sockets. The context's own
        // clock is manual and is not advanced here, so it could not end the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            ctx.frame();
            // The pause gives the network side time to work between frames and keeps the loop from
            // spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asks once more, so a condition met by the very last frame still counts; after a timeout
        // this gives false.
        return done();
    }
};

// A loopback socket that accepts connections and never answers.
struct SilentServer {
    int fd = -1;
    uint16_t port = 0;
    // The port stays 0 in the zeroed address, so the system picks a free one at bind, and
    // getsockname then tells which. Nobody calls accept: once listen has run, the system completes
    // the handshake itself, so a client connects and then waits for an answer that does not come.
    SilentServer()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 4);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~SilentServer() { close(fd); }
};

TEST_F(WebFixture, RepliesArriveOnTheMainThreadDuringAFrameInOrder)
{
    bt::TempDir dir;
    // Declared after the directory, so it is destroyed first and the database and key files
    // outlive it.
    bt::BackendProcess service(dir.path() + "/db.sqlite3", dir.path() + "/key");
    ASSERT_TRUE(service.running()) << service.output();
    const std::string base = "http://127.0.0.1:" + std::to_string(service.port());
    Web web(ctx);
    std::vector<int> order;
    const auto mainThread = std::this_thread::get_id();
    std::string ticket;
    web.post(base + "/Client/LoginWithCustomID", R"({"CustomId":"web-test","CreateAccount":true})", {},
             [&](const Result<WebReply>& r) {
                 EXPECT_EQ(std::this_thread::get_id(), mainThread);
                 // A failed ASSERT leaves only this callback, not the test. The 1 is then not
                 // recorded, and the wait below runs out after ten seconds.
                 ASSERT_TRUE(r.ok()) << r.error();
                 EXPECT_EQ(r->status, 200);
                 auto j = nlohmann::json::parse(r->body);
                 ticket = j["data"]["SessionTicket"];
                 order.push_back(1);
             });
    web.get(base + "/health", [&](const Result<WebReply>& r) {
        EXPECT_TRUE(r.ok() && r->status == 200);
        order.push_back(2);
    });
    // Nothing is delivered outside a frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The sleep leaves time for both replies to come in, so an empty list shows that they are held
    // back until a frame runs.
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(runUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(web.pending(), 0);

    // A refused call is still a reply: its status and body are the caller's to read.
    std::optional<int> status;
    web.post(base + "/Client/GetUserData", "{}", {{"X-Authorization", "forged"}},
             [&](const Result<WebReply>& r) { status = r.ok() ? r->status : -1; });
    ASSERT_TRUE(runUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, 401);
    status.reset();
    web.post(base + "/Client/GetUserData", "{}", {{"X-Authorization", ticket}},
             [&](const Result<WebReply>& r) { status = r.ok() ? r->status : -1; });
    ASSERT_TRUE(runUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, 200);

    // All of these went over one kept-alive connection: the service counts it beside the
    // connection that reads its metrics.
    const std::string metrics = bt::Client(service.port()).get("/metrics");
    // The line break in the search text matters: without it, a count of 20 would match as well.
    EXPECT_NE(metrics.find("mindi_backend_open_connections 2\n"), std::string::npos) << metrics;
}

TEST_F(WebFixture, FailuresArriveAsErrors)
{
    bt::TempDir dir;
    bt::BackendProcess service(dir.path() + "/db.sqlite3", dir.path() + "/key");
    ASSERT_TRUE(service.running()) << service.output();
    SilentServer silent;
    // The system hands out a free port and the listener is gone before the number is used, so a
    // connection to it is refused.
    const uint16_t closedPort = [] {
        SilentServer s;
        return s.port; // closed again when s goes
    }();

    struct Case {
        const char* what;
        WebRequest request;
    };
    auto request = [](std::string url, double timeout, std::size_t maxBytes) {
        WebRequest r;
        r.url = std::move(url);
        r.timeoutSeconds = timeout;
        r.maxReplyBytes = maxBytes;
        return r;
    };
    // Each case fails at a different stage: connecting, waiting, reading the body and checking the
    // address. The 0.3 s limit is far below the ten seconds of runUntil, so the error has to come
    // from the client's own timeout. The metrics text is much longer than 16 bytes, since a single
    // one of its counter names already is.
    const std::vector<Case> cases = {
        {"nothing listens", request("http://127.0.0.1:" + std::to_string(closedPort) + "/", 5, 1024)},
        {"no answer in time", request("http://127.0.0.1:" + std::to_string(silent.port) + "/", 0.3, 1024)},
        {"reply too large", request("http://127.0.0.1:" + std::to_string(service.port()) + "/metrics", 5, 16)},
        {"not an HTTP address", request("file:///etc/passwd", 5, 1024)},
    };
    Web web(ctx);
    // One request at a time: each has to end before the next is sent, so a slow case cannot hold
    // up or hide another.
    for (const Case& c : cases) {
        std::optional<Result<WebReply>> got;
        web.send(c.request, [&](const Result<WebReply>& r) { got = r; });
        ASSERT_TRUE(runUntil([&] { return got.has_value(); })) << c.what;
        EXPECT_FALSE(got->ok()) << c.what;
        EXPECT_FALSE(got->error().empty()) << c.what;
    }
}

TEST_F(WebFixture, RequestsQueuedWhenTheClientGoesAreStillSent)
{
    bt::TempDir dir;
    bt::BackendProcess service(dir.path() + "/db.sqlite3", dir.path() + "/key");
    ASSERT_TRUE(service.running()) << service.output();
    const std::string base = "http://127.0.0.1:" + std::to_string(service.port());
    bool called = false;
    {
        // The inner block destroys the client right after the three posts, with no frame in
        // between, so no callback has had a chance to run.
        Web web(ctx);
        // The number is joined between two raw strings, which gives the ids quit-0, quit-1 and
        // quit-2, a separate account for each request.
        for (int i = 0; i < 3; ++i)
            web.post(base + "/Client/LoginWithCustomID",
                     R"({"CustomId":"quit-)" + std::to_string(i) + R"(","CreateAccount":true})", {},
                     [&](const Result<WebReply>&) { called = true; });
    }
    // These frames would run callbacks left behind. The flag lives outside the block, so a late
    // call would still write to a valid variable and be noticed.
    for (int i = 0; i < 5; ++i)
        ctx.frame();
    EXPECT_FALSE(called);
    const std::string metrics = bt::Client(service.port()).get("/metrics");
    // The count is read without waiting for the service, so the requests must have reached it by
    // the time the client's destructor returned. Their replies are dropped all the same.
    EXPECT_NE(metrics.find("mindi_backend_requests_total{operation=\"LoginWithCustomID\"} 3\n"), std::string::npos)
        << metrics;
}

TEST_F(WebFixture, ACallbackNotYetRunIsDroppedWithTheClient)
{
    SilentServer silent;
    bool called = false;
    {
        Web web(ctx);
        WebRequest r;
        r.url = "http://127.0.0.1:" + std::to_string(silent.port) + "/";
        // The server never answers, so only this timeout can end the request. Keeping it short
        // bounds the time the destructor may spend on it.
        r.timeoutSeconds = 0.2;
        web.send(r, [&](const Result<WebReply>&) { called = true; });
    }
    // The error from the timeout would be delivered in one of these frames if the callback
    // outlived its client.
    for (int i = 0; i < 20; ++i)
        ctx.frame();
    EXPECT_FALSE(called);
}

} // namespace
