// Bad input from the network: each gets a clear error, changes nothing, and the service goes
// on serving everyone else.
#include "ServiceFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace mindi::backend::test {
namespace {

// Sends malformed requests, altered tickets and misbehaving connections to a running backend, then
// reads balances or user data through an ordinary client to show that nothing changed. The fixture
// restarts the service with a one-second request deadline and a 60-second ticket lifetime, so both
// limits can be reached within a test. Client covers requests that are valid HTTP with bad
// content; RawConnection writes bytes straight to the socket for the cases that stop halfway or
// are not HTTP.
class BadInput : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        // A skip in the base SetUp only returns from that function. Without this check the
        // override would go on to restart a service for a test that is not to run.
        if (IsSkipped())
            return;
        // The base SetUp has started a service with default limits; it has to go before one with
        // short limits takes its place.
        mProcess->terminate();
        start({"--request-timeout", "1", "--ticket-lifetime", "60"});
    }
};

TEST_P(BadInput, MalformedRequestsGetClearErrorsAndChangeNothing)
{
    Client c(port());
    ASSERT_EQ(c.login("device-bad").status, 200);
    const std::string t = c.ticket();
    // status is the HTTP status and code the errorCode in the JSON reply. Among the cases, 1e400
    // is too large for a double, and the data update has eleven keys. The NUL is a JSON escape, so
    // it appears only after parsing; an id cut off there would match the existing account
    // "device-bad". The bad UTF-8 literal is split in two because "cd" would otherwise be read as
    // more digits of the hex escape.
    struct Case {
        const char* what;
        std::string target;
        std::string body;
        int status;
        int code;
    } cases[] = {
        {"not JSON", "/Client/SubtractUserVirtualCurrency", "{\"VirtualCurrency\":\"CN\",", 400, 1000},
        {"JSON array", "/Client/SubtractUserVirtualCurrency", "[1,2,3]", 400, 1000},
        {"JSON string", "/Client/SubtractUserVirtualCurrency", "\"CN\"", 400, 1000},
        {"wrong type", "/Client/SubtractUserVirtualCurrency", R"({"VirtualCurrency":"CN","Amount":"100"})", 400, 1000},
        {"fraction", "/Client/SubtractUserVirtualCurrency", R"({"VirtualCurrency":"CN","Amount":1.5})", 400, 1000},
        {"huge number", "/Client/SubtractUserVirtualCurrency", R"({"VirtualCurrency":"CN","Amount":1e400})", 400, 1000},
        {"missing field", "/Client/SubtractUserVirtualCurrency", R"({"VirtualCurrency":"CN"})", 400, 1000},
        {"null field", "/Client/SubtractUserVirtualCurrency", R"({"VirtualCurrency":null,"Amount":5})", 400, 1000},
        {"deep nesting", "/Client/WriteTitleEvent",
         "{\"EventName\":\"x\",\"Body\":" + std::string(5000, '[') + std::string(5000, ']') + "}", 400, 1000},
        {"bad UTF-8", "/Client/UpdateUserTitleDisplayName",
         "{\"DisplayName\":\"ab\xff\xfe"
         "cd\"}",
         400, 1000},
        {"NUL in the device id", "/Client/LoginWithCustomID",
         R"({"CustomId":"device-bad\u0000x","CreateAccount":true})", 400, 1000},
        {"unknown operation", "/Client/GrantEverything", "{}", 404, 1071},
        {"outside the API", "/etc/passwd", "{}", 404, 1071},
        {"too many data keys", "/Client/UpdateUserData",
         R"({"Data":{"a":"1","b":"1","c":"1","d":"1","e":"1","f":"1","g":"1","h":"1","i":"1","j":"1","k":"1"}})", 400,
         1000},
        {"empty statistics", "/Client/UpdatePlayerStatistics", R"({"Statistics":[]})", 400, 1000},
        {"statistic not an object", "/Client/UpdatePlayerStatistics", R"({"Statistics":[7]})", 400, 1000},
        {"count out of range", "/Client/GetLeaderboard",
         R"({"StatisticName":"HighScoreLeaderboard","MaxResultsCount":5000})", 400, 1000},
    };
    // Every case carries a valid ticket, so the refusal comes from the request itself. One client
    // sends them all, so each answer also shows that the service survived the case before.
    for (const Case& k : cases) {
        Reply r = c.raw(k.target, k.body, t);
        EXPECT_EQ(r.status, k.status) << k.what;
        EXPECT_EQ(r.errorCode(), k.code) << k.what;
        EXPECT_FALSE(r.body.value("errorMessage", "").empty()) << k.what;
    }
    Reply get = c.raw("/Client/GetAccountInfo", "", t, Client::Method::Get);
    EXPECT_EQ(get.status, 405);

    // A second login reads the state afresh: the starting 1000 coins are intact and no data key
    // was stored.
    Reply fresh = Client(port()).login("device-bad");
    EXPECT_EQ(fresh.data()["InfoResultPayload"]["UserVirtualCurrency"]["CN"], 1000);
    EXPECT_TRUE(fresh.data()["InfoResultPayload"]["UserData"].empty());
}

TEST_P(BadInput, TicketsMissingForgedExpiredOrSomeoneElsesAreRefused)
{
    Client a(port()), b(port());
    ASSERT_EQ(a.login("ticket-a").status, 200);
    ASSERT_EQ(b.login("ticket-b").status, 200);
    std::string t = a.ticket();
    // The signature is the part after the last dot. This joins a's claims to b's signature, each
    // genuine but not made for the other.
    std::string otherSig = t.substr(0, t.rfind('.') + 1) + b.ticket().substr(b.ticket().rfind('.') + 1);
    std::string swapped = t;
    swapped.replace(swapped.find(a.playFabId()), a.playFabId().size(), b.playFabId());
    std::string longer = t;
    // The inner rfind finds the dot before the signature and the outer one the dot before the
    // expiry. A leading 9 moves the expiry far ahead: 1799020800 would become 9799020800.
    size_t expiryAt = t.rfind('.', t.rfind('.') - 1) + 1;
    longer.replace(expiryAt, 1, "9");
    const json take{{"VirtualCurrency", "CN"}, {"Amount", 100}};
    struct Case {
        const char* what;
        std::string ticket;
    } cases[] = {
        {"missing", ""},
        {"garbage", "hello"},
        {"another ticket's signature", otherSig},
        {"another player's id", swapped},
        {"a later expiry", longer},
        {"truncated", t.substr(0, t.size() - 1)},
        {"huge", std::string(10000, 'a')},
    };
    // post takes the ticket as an argument, so the genuine one the client keeps from its login is
    // not used.
    for (const Case& k : cases) {
        Reply r = a.post("SubtractUserVirtualCurrency", take, k.ticket);
        EXPECT_EQ(r.status, 401) << k.what;
        EXPECT_EQ(r.errorCode(), 1074) << k.what;
        EXPECT_EQ(r.body["error"], "NotAuthenticated") << k.what;
    }
    // Nothing was taken from either player.
    EXPECT_EQ(player(a.playFabId())["VirtualCurrency"]["CN"], 1000);
    EXPECT_EQ(player(b.playFabId())["VirtualCurrency"]["CN"], 1000);

    // A ticket names its player: a's ticket changes a's coins only.
    ASSERT_EQ(a.post("SubtractUserVirtualCurrency", take, t).status, 200);
    EXPECT_EQ(player(b.playFabId())["VirtualCurrency"]["CN"], 1000);

    // The ticket lives 60 s here.
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                   .count();
    // The ticket was issued no later than now, so 61 seconds on is past its 60-second life.
    setTime(now + 61);
    Reply expired = a.post("SubtractUserVirtualCurrency", take, t);
    EXPECT_EQ(expired.errorCode(), 1074);
    // Expired tickets share code 1074 with forged ones; only the message tells them apart.
    EXPECT_NE(expired.body["errorMessage"].get<std::string>().find("expired"), std::string::npos);
    // 900 is the 1000 at the start less the one accepted request for 100; the expired one took
    // nothing.
    EXPECT_EQ(player(a.playFabId())["VirtualCurrency"]["CN"], 900);
}

// A raw socket for clients that misbehave at the transport level.
class RawConnection {
public:
    explicit RawConnection(uint16_t port)
    {
        mFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        // A failed connect is only recorded here, so a test that depends on the connection has to
        // check connected.
        connected = connect(mFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawConnection() { close(mFd); }
    // The service may close while a test is still writing. MSG_NOSIGNAL turns that into an error
    // result, where SIGPIPE would end the whole test program.
    void send(const std::string& s) { (void)::send(mFd, s.data(), s.size(), MSG_NOSIGNAL); }
    // Reads until the peer closes or the wait ends; returns what came and whether it closed.
    std::pair<std::string, bool> readAll(int waitMs)
    {
        std::string out;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{mFd, POLLIN, 0};
            // poll waits at most 50 ms so that the deadline is looked at regularly; a timeout or
            // an interrupted call just goes round again.
            if (poll(&p, 1, 50) <= 0)
                continue;
            char buf[4096];
            ssize_t n = recv(mFd, buf, sizeof buf, 0);
            // Zero is an orderly close and a negative result an error such as a reset; both count
            // as closed.
            if (n <= 0)
                return {out, true};
            out.append(buf, static_cast<size_t>(n));
        }
        return {out, false};
    }
    bool connected = false;

private:
    int mFd = -1;
};

TEST_P(BadInput, OversizedSlowAndSilentConnectionsDoNotHoldUpOthers)
{
    Client c(port());
    ASSERT_EQ(c.login("device-slow").status, 200);

    // Silent and trickling connections stay open while others are served...
    RawConnection silent(port()), slow(port());
    ASSERT_TRUE(silent.connected && slow.connected);
    // The blank line that ends the headers is never sent, so this request stays incomplete.
    slow.send("POST /Client/GetAccountInfo HTTP/1.1\r\nHost: x\r\n");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.call("GetAccountInfo").status, 200);
    // ...and are closed when the request deadline (1 s here) passes.
    EXPECT_TRUE(silent.readAll(3000).second);
    // The 3 s wait leaves ample room over the 1 s deadline, and returns as soon as the close
    // arrives.
    EXPECT_TRUE(slow.readAll(3000).second);

    // A body over the limit is refused before it is read, and the connection closed.
    RawConnection big(port());
    // Ten million bytes are announced but only the first few sent. An answer therefore has to come
    // from the announced length, as the body never completes.
    big.send("POST /Client/UpdateUserData HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nX-Authorization: " +
             c.ticket() + "\r\nContent-Length: 10000000\r\n\r\n{\"Data\":{\"a\":\"");
    auto [answer, closed] = big.readAll(3000);
    EXPECT_NE(answer.find("413"), std::string::npos) << answer;
    EXPECT_TRUE(closed);

    // Not HTTP at all.
    RawConnection junk(port());
    // The blank line lets the service see an end of headers, so an answer of 400 is expected and
    // not just a silent close.
    junk.send("\x16\x03\x01 hello there\r\n\r\n");
    auto [junkAnswer, junkClosed] = junk.readAll(3000);
    EXPECT_NE(junkAnswer.find("400"), std::string::npos) << junkAnswer;
    EXPECT_TRUE(junkClosed);

    // The refused upload left no key behind.
    EXPECT_EQ(c.call("GetUserData").data()["Data"].size(), 0u);
    EXPECT_EQ(Client(port()).login("device-slow").status, 200);
}

TEST_P(BadInput, AClientAskingToSendItsBodyIsToldToContinue)
{
    Client c(port());
    ASSERT_EQ(c.login("device-expect").status, 200);
    std::string body = R"({"Data":{"achievements":")" + std::string(3000, 'x') + R"("}})";
    RawConnection raw(port());
    raw.send("POST /Client/UpdateUserData HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nX-Authorization: " +
             c.ticket() + "\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    // readAll returns early only on a close, so an open connection costs the full 300 ms. That
    // must stay under the 1 s request deadline, or the service would hang up before the body is
    // sent.
    auto [interim, closed] = raw.readAll(300);
    EXPECT_NE(interim.find("100 Continue"), std::string::npos) << interim;
    EXPECT_FALSE(closed);
    raw.send(body);
    auto [answer, closed2] = raw.readAll(300);
    EXPECT_NE(answer.find("200 OK"), std::string::npos) << answer;
    // The stored length shows that the body sent after the interim answer arrived whole.
    EXPECT_EQ(c.call("GetUserData").data()["Data"]["achievements"]["Value"].get<std::string>().size(), 3000u);
}

// TEST_P bodies run only through an instantiation, which also hands each run its database.
MINDI_BACKEND_ON_BOTH_DATABASES(BadInput);

} // namespace
} // namespace mindi::backend::test
