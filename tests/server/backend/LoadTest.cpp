// The service under concurrent writers: exact balances, an audited ledger, no acknowledged
// write lost to SIGKILL, and a clean stop on SIGTERM or when idle.
#include "ServiceFixture.h"

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace mindi::backend::test {
namespace {

using Load = ServiceTest;

// Drives the backend from many threads, counts in atomics what it acknowledged, and compares the
// totals with the stored balances once the threads have joined. An account starts with 1000 coins
// and its ledger must add up to the whole balance, which ledgerSum reads from the account's JSON.
// Worker threads mostly record outcomes and leave the assertions to the main thread. The tests
// that stop the service start it again on the same data, and the last one stops the database
// server instead.
int64_t ledgerSum(const json& account) { return account["LedgerTotal"]["CN"]["sum"].get<int64_t>(); }

TEST_P(Load, HundredClientsChangingCoinsEndWithExactBalances)
{
    constexpr int CLIENTS = 100, ACCOUNTS = 10, ROUNDS = 20;
    std::vector<std::string> ids(ACCOUNTS);
    for (int a = 0; a < ACCOUNTS; ++a) {
        Client c(port());
        ASSERT_EQ(c.login("coins-" + std::to_string(a)).status, 200);
        ids[a] = c.playFabId();
    }
    // Ten clients share each account; each adds 7 and takes 5 per round. Some subtractions
    // may find too little and be refused: they must change nothing.
    std::vector<std::atomic<int64_t>> expected(ACCOUNTS);
    // The count begins at the starting balance, which the ledger includes as well.
    for (auto& e : expected)
        e = 1000;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < CLIENTS; ++i) {
        threads.emplace_back([&, i] {
            int a = i % ACCOUNTS;
            // Each thread has its own Client, since a Client holds a single connection and ticket.
            Client c(port());
            if (c.login("coins-" + std::to_string(a)).status != 200) {
                ++failures;
                return;
            }
            for (int r = 0; r < ROUNDS; ++r) {
                // Clients of one account have i values ten apart, so the same parity: they all add
                // in the same rounds and all subtract in the others, which makes them collide on
                // one kind of change.
                bool add = (r + i) % 2 == 0;
                // Subtractions in rounds 3, 10 and 17 ask for 1005. With ten clients in step on an
                // even account, three rounds leave 1000 + 10 * (7 - 5 + 7) = 1090, so one such
                // request fits and the next finds 85 and is refused.
                int amount = add ? 7 : 5 + 1000 * (r % 7 == 3);
                Reply rep = c.call(add ? "AddUserVirtualCurrency" : "SubtractUserVirtualCurrency",
                                   {{"VirtualCurrency", "CN"}, {"Amount", amount}});
                // Only an acknowledged change moves the expected balance. Code 1059, too few
                // coins, is a normal outcome here; anything else is a failure. Sums do not depend
                // on order, so the threads need no agreement on who went first.
                if (rep.status == 200)
                    expected[a] += add ? amount : -amount;
                else if (rep.errorCode() != 1059)
                    ++failures;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    for (int a = 0; a < ACCOUNTS; ++a) {
        json acct = player(ids[a]);
        EXPECT_EQ(acct["VirtualCurrency"]["CN"], expected[a].load()) << a;
        EXPECT_EQ(ledgerSum(acct), expected[a].load()) << a;
        EXPECT_GE(acct["VirtualCurrency"]["CN"].get<int64_t>(), 0);
    }
}

TEST_P(Load, ConcurrentSubtractionsNeverOverdraw)
{
    Client owner(port());
    ASSERT_EQ(owner.login("overdraw").status, 200);
    // This leaves 100 coins. Forty requests for 10 ask for 400 in total, so exactly ten can be
    // granted.
    ASSERT_EQ(owner.call("SubtractUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", 900}}).status, 200);
    std::atomic<int> granted{0}, refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 40; ++i)
        threads.emplace_back([&] {
            Client c(port());
            // A failed login needs no check of its own: the call after it would raise neither
            // counter, and the totals of 10 and 30 would fall short.
            c.login("overdraw");
            Reply r = c.call("SubtractUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", 10}});
            if (r.status == 200)
                ++granted;
            else if (r.errorCode() == 1059)
                ++refused;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(granted, 10);
    EXPECT_EQ(refused, 30);
    json acct = player(owner.playFabId());
    EXPECT_EQ(acct["VirtualCurrency"]["CN"], 0);
    EXPECT_EQ(ledgerSum(acct), 0);
}

// Logins that arrive together are answered together: each must still get its own account,
// and an unknown, new or malformed login among them must not disturb the others.
TEST_P(Load, LoginsArrivingTogetherEachGetTheirOwnAnswer)
{
    constexpr int ACCOUNTS = 12, THREADS = 50, ROUNDS = 5;
    std::vector<std::string> ids(ACCOUNTS);
    for (int a = 0; a < ACCOUNTS; ++a) {
        Client c(port());
        ASSERT_EQ(c.login("mix-" + std::to_string(a)).status, 200);
        // Each account gets a different balance, 1001 for the first up to 1012 for the last, so an
        // answer meant for another account shows in the coins as well as in the id.
        ASSERT_EQ(c.call("AddUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", a + 1}}).status, 200);
        ids[a] = c.playFabId();
    }
    std::atomic<int> wrong{0};
    // Each thread writes only its own element, so no lock is needed; a later failure replaces an
    // earlier one.
    std::vector<std::string> problems(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            Client c(port());
            for (int r = 0; r < ROUNDS; ++r) {
                // Threads 0 and 36 both log in to account 0 in round 0, so the same account can
                // appear twice among logins that arrive together.
                int a = (t + r) % ACCOUNTS;
                // Thread and round make the id unique, so NewlyCreated must be true each time.
                std::string fresh = "fresh-" + std::to_string(t) + "-" + std::to_string(r);
                bool ok = true;
                switch (t % 5) {
                case 0:
                case 1: { // a known account, often the same one as another thread's
                    Reply rep = c.post("LoginWithCustomID", fullLoginRequest("mix-" + std::to_string(a), false));
                    const json& d = rep.data();
                    ok = rep.status == 200 && d["PlayFabId"] == ids[a] && d["NewlyCreated"] == false &&
                         d["InfoResultPayload"]["UserVirtualCurrency"]["CN"] == 1000 + a + 1 &&
                         d["InfoResultPayload"]["AccountInfo"]["CustomIdInfo"]["CustomId"] ==
                             "mix-" + std::to_string(a);
                    break;
                }
                case 2: // unknown, and not to be made
                    // The id leaves out the round, so the same unknown account is asked for five
                    // times. If one attempt created it by mistake, the next would find it.
                    ok = c.post("LoginWithCustomID", fullLoginRequest("ghost-" + std::to_string(t), false))
                             .errorCode() == 1001;
                    break;
                case 3: { // made now
                    Reply rep = c.post("LoginWithCustomID", fullLoginRequest(fresh, true));
                    ok = rep.status == 200 && rep.data()["NewlyCreated"] == true &&
                         rep.data()["InfoResultPayload"]["UserVirtualCurrency"]["CN"] == 1000;
                    break;
                }
                default: { // not JSON, or an id of the wrong type
                    // Odd rounds send JSON cut off before its closing brace, even rounds a number
                    // where the id should be text.
                    Reply rep = r % 2 ? c.raw("/Client/LoginWithCustomID", "{\"CustomId\": \"mix-1\"")
                                      : c.post("LoginWithCustomID", json{{"CustomId", a}, {"CreateAccount", true}});
                    ok = rep.status == 400 && rep.errorCode() == 1000;
                    break;
                }
                }
                if (!ok) {
                    ++wrong;
                    problems[t] = "kind " + std::to_string(t % 5) + " round " + std::to_string(r);
                }
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    for (const std::string& p : problems)
        EXPECT_TRUE(p.empty()) << p;
}

TEST_P(Load, SigkillUnderWriteLoadLosesNoAcknowledgedWrite)
{
    constexpr int WRITERS = 8;
    std::vector<std::string> ids(WRITERS);
    // These two counts bracket the true number of stored writes: everything acknowledged must be
    // there, and nothing beyond what was attempted.
    std::vector<std::atomic<int64_t>> acknowledged(WRITERS), attempted(WRITERS);
    std::vector<std::atomic<int64_t>> stats(WRITERS);
    for (int w = 0; w < WRITERS; ++w) {
        Client c(port());
        ASSERT_EQ(c.login("kill-" + std::to_string(w)).status, 200);
        ids[w] = c.playFabId();
    }
    std::atomic<bool> go{true};
    std::vector<std::thread> threads;
    for (int w = 0; w < WRITERS; ++w)
        threads.emplace_back([&, w] {
            Client c(port());
            if (c.login("kill-" + std::to_string(w)).status != 200)
                return;
            while (go) {
                // Counted before sending, because a write may be stored and its answer still lost
                // in the kill.
                ++attempted[w];
                Reply r = c.call("AddUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", 1}});
                if (r.status != 200)
                    break;
                ++acknowledged[w];
                // The innermost braces make one object and the pair around them a one-element
                // array. Each update sends 1, and the check after the restart expects the stored
                // value to have grown with the number of updates.
                Reply s = c.call("UpdatePlayerStatistics",
                                 {{"Statistics", {{{"StatisticName", "HighScoreLeaderboard"}, {"Value", 1}}}}});
                if (s.status != 200)
                    break;
                ++stats[w];
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The kill comes before go is cleared, so the writers are still sending when the process dies.
    // Clearing go first would let them finish and leave nothing in flight.
    mProcess->kill9();
    go = false;
    for (auto& t : threads)
        t.join();

    // Started only after the join, when the counters are final and no writer can reach the new
    // process.
    start();
    int64_t total = 0;
    for (int w = 0; w < WRITERS; ++w) {
        json acct = player(ids[w]);
        int64_t balance = acct["VirtualCurrency"]["CN"].get<int64_t>();
        total += acknowledged[w];
        // With 500 acknowledged and 501 attempted, a balance of 1500 or 1501 is right: the last
        // write may or may not have been stored.
        EXPECT_GE(balance, 1000 + acknowledged[w].load()) << w;
        EXPECT_LE(balance, 1000 + attempted[w].load()) << w;
        EXPECT_EQ(ledgerSum(acct), balance) << w;
        Client c(port());
        ASSERT_EQ(c.login("kill-" + std::to_string(w)).status, 200);
        Reply s = c.call("GetPlayerStatistics", {{"StatisticNames", {"HighScoreLeaderboard"}}});
        // A writer stopped before its first update has no statistic, which counts as 0.
        int64_t value = s.data()["Statistics"].empty() ? 0 : s.data()["Statistics"][0]["Value"].get<int64_t>();
        EXPECT_GE(value, stats[w].load()) << w;
        // The rebuilt board agrees with the stored statistic.
        Reply b = c.call("GetLeaderboardAroundPlayer",
                         {{"StatisticName", "HighScoreLeaderboard"}, {"MaxResultsCount", 1}});
        // A window of one row holds just the player, so row 0 is the player's own.
        if (value > 0) {
            EXPECT_EQ(b.data()["Leaderboard"][0]["StatValue"], value) << w;
        }
    }
    // Guards against a run in which no write succeeded and the bounds above held trivially.
    EXPECT_GT(total, 0);
}

TEST_P(Load, SigtermAnswersRequestsInFlightThenStops)
{
    std::atomic<bool> go{true};
    std::atomic<int> ok{0}, broken{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 8; ++w)
        threads.emplace_back([&, w] {
            Client c(port());
            if (c.login("term-" + std::to_string(w)).status != 200)
                return;
            while (go) {
                Reply r = c.call("AddUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", 1}});
                // A Reply starts with status 0, so 0 here means that no answer came, which is
                // expected once the service stops.
                if (r.status == 200)
                    ++ok;
                else if (r.status != 0)
                    ++broken; // an answer that is not a success
                else
                    break; // the connection closed: the service stopped
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The signal is sent while the writers are busy; go stays true until the process has ended.
    int status = mProcess->terminate();
    go = false;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(status, 0);
    EXPECT_GT(ok, 0);
    EXPECT_EQ(broken, 0);
    EXPECT_NE(mProcess->output().find("mindi-backend stopped"), std::string::npos);
    // Every acknowledged coin is there after the restart.
    start();
    int64_t total = 0;
    for (int w = 0; w < 8; ++w) {
        Client c(port());
        // The login reply carries the balance; taking off the starting 1000 leaves the coins added
        // by this writer.
        total += c.login("term-" + std::to_string(w))
                     .data()["InfoResultPayload"]["UserVirtualCurrency"]["CN"]
                     .get<int64_t>() -
                 1000;
    }
    // Exact, unlike after SIGKILL: a clean stop must answer each request it carries out, so no
    // stored coin may lack its acknowledgement.
    EXPECT_EQ(total, ok.load());
}

TEST_P(Load, IdleServiceExitsByItself)
{
    mProcess->terminate();
    start({"--idle-exit", "1"});
    // This client keeps its connection open through the wait, so a quiet connection must not keep
    // the service alive.
    Client c(port());
    ASSERT_EQ(c.login("idle").status, 200);
    auto begin = std::chrono::steady_clock::now();
    // The process ends by itself; terminate() then only collects it.
    while (std::chrono::steady_clock::now() - begin < std::chrono::seconds(10)) {
        // The output is watched because running() only tests the stored process id and would not
        // by itself notice the exit.
        if (mProcess->output().find("mindi-backend stopped") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(mProcess->output().find("mindi-backend stopped"), std::string::npos);
}

// Only a database server can go away under a running service.
using DatabaseServer = ServiceTest;

TEST_P(DatabaseServer, ALostDatabaseIsServiceUnavailableUntilItReturns)
{
    Client c(port());
    ASSERT_EQ(c.login("db-away").status, 200);
    PostgresCluster* cluster = PostgresCluster::shared();
    // The cluster is shared by the whole test program. Up to resume() the checks are EXPECT, which
    // does not return on failure, so a failed one cannot leave the server stopped for later tests.
    ASSERT_TRUE(cluster->pause());
    for (const char* op : {"GetUserData", "GetAccountInfo"}) {
        Reply r = c.call(op);
        EXPECT_EQ(r.status, 503) << op;
        EXPECT_EQ(r.errorCode(), 1123) << op;
        EXPECT_EQ(r.body["error"], "ServiceUnavailable");
    }
    Reply add = c.call("AddUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", 5}});
    EXPECT_EQ(add.errorCode(), 1123);
    // The health check must answer without the database, and over a new connection.
    EXPECT_EQ(Client(port()).get("/health"), R"({"status":"ok"})");
    ASSERT_TRUE(cluster->resume());
    // Each pooled connection is made again on its next use.
    bool back = false;
    for (int i = 0; i < 100 && !back; ++i)
        back = c.call("GetAccountInfo").status == 200;
    EXPECT_TRUE(back);
    Reply after = c.call("AddUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", 5}});
    // One success above proves only one pooled connection is back, and this call may get another
    // that is still broken. The loop stops at the first success, so the coins are added once.
    for (int i = 0; i < 100 && after.status != 200; ++i)
        after = c.call("AddUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", 5}});
    // 1005 and not 1010: the addition refused during the outage must not turn up later.
    EXPECT_EQ(after.data()["Balance"], 1005);
}

MINDI_BACKEND_ON_BOTH_DATABASES(Load);
// Load and DatabaseServer name the same fixture class, but GoogleTest keeps suites apart by name,
// so this one can run on PostgreSQL alone.
INSTANTIATE_TEST_SUITE_P(Db, DatabaseServer, ::testing::Values(Db::Postgres), dbName);

} // namespace
} // namespace mindi::backend::test
