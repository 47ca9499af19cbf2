// The account service's operations end to end: a real service, a real database, real HTTP.
#include "ServiceFixture.h"

#include <chrono>
#include <set>
#include <thread>

namespace mindi::backend::test {
namespace {

using Account = ServiceTest;

TEST_P(Account, FirstLoginCreatesTheAccountLaterLoginsReachIt)
{
    Client c(port());
    Reply first = c.login("device-0001");
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_TRUE(first.data()["NewlyCreated"].get<bool>());
    const json& p = first.data()["InfoResultPayload"];
    EXPECT_EQ(p["UserVirtualCurrency"]["CN"], 1000);
    EXPECT_EQ(p["AccountInfo"]["CustomIdInfo"]["CustomId"], "device-0001");
    EXPECT_EQ(p["AccountInfo"]["PlayFabId"], first.data()["PlayFabId"]);
    EXPECT_TRUE(p["UserData"].is_object());
    EXPECT_TRUE(p["TitleData"].is_object());
    EXPECT_TRUE(p["PlayerStatistics"].is_array());
    EXPECT_EQ(p["PlayerProfile"]["PlayerId"], first.data()["PlayFabId"]);

    Client again(port());
    Reply second = again.login("device-0001");
    ASSERT_EQ(second.status, 200);
    EXPECT_FALSE(second.data()["NewlyCreated"].get<bool>());
    EXPECT_EQ(second.data()["PlayFabId"], first.data()["PlayFabId"]);
    EXPECT_NE(second.data()["SessionTicket"], "");

    // The deposit is in the ledger, so the balance can be audited.
    json acct = player(c.playFabId());
    ASSERT_EQ(acct["Ledger"].size(), 1u);
    EXPECT_EQ(acct["Ledger"][0]["delta"], 1000);
    EXPECT_EQ(acct["Ledger"][0]["reason"], "InitialDeposit");

    Reply unknown = Client(port()).login("never-seen", false);
    EXPECT_EQ(unknown.errorCode(), 1001);
    EXPECT_EQ(unknown.body["error"], "AccountNotFound");
}

TEST_P(Account, PayloadCarriesNameAvatarDataStatisticsAndTitleData)
{
    ASSERT_EQ(admin({"set-title-data", "photongameversion", "7"}).first, 0);
    ASSERT_EQ(admin({"set-title-data", "shareurl", R"({"message":"get it"})"}).first, 0);
    Client c(port());
    ASSERT_EQ(c.login("device-payload").status, 200);
    EXPECT_EQ(c.call("UpdateUserTitleDisplayName", {{"DisplayName", "Asha"}}).data()["DisplayName"], "Asha");
    EXPECT_EQ(c.call("UpdateAvatarUrl", {{"ImageUrl", "3"}}).status, 200);
    EXPECT_EQ(
        c.call("UpdateUserData", {{"Data", {{"playerXP", "150"}, {"gamesPlayed", "4"}}}, {"Permission", "Private"}})
            .status,
        200);
    EXPECT_EQ(c.call("UpdatePlayerStatistics", {{"Statistics",
                                                 {{{"StatisticName", "HighScoreLeaderboard"}, {"Value", 1}},
                                                  {{"StatisticName", "WeeklyLeaderboard"}, {"Value", 1}}}}})
                  .status,
              200);

    // Title data is read at most a second late.
    json p;
    for (int i = 0; i < 40; ++i) {
        p = Client(port()).login("device-payload").data()["InfoResultPayload"];
        if (p["TitleData"].contains("shareurl"))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(p["TitleData"]["photongameversion"], "7");
    EXPECT_EQ(p["TitleData"]["shareurl"], R"({"message":"get it"})");
    EXPECT_EQ(p["PlayerProfile"]["DisplayName"], "Asha");
    EXPECT_EQ(p["PlayerProfile"]["AvatarUrl"], "3");
    EXPECT_EQ(p["AccountInfo"]["TitleInfo"]["DisplayName"], "Asha");
    EXPECT_EQ(p["UserData"]["playerXP"]["Value"], "150");
    EXPECT_EQ(p["UserData"]["playerXP"]["Permission"], "Private");
    EXPECT_EQ(p["UserData"]["gamesPlayed"]["Value"], "4");
    ASSERT_EQ(p["PlayerStatistics"].size(), 2u);
    for (const json& s : p["PlayerStatistics"])
        EXPECT_EQ(s["Value"], 1);
}

TEST_P(Account, DisplayNamesAreKeptAsDataAndBadNamesChangeNothing)
{
    Client c(port());
    ASSERT_EQ(c.login("device-names").status, 200);
    const std::string odd = "Zoë'); DROP TABLE accounts;--";
    const std::string shortOdd = odd.substr(0, 20);
    ASSERT_EQ(c.call("UpdateUserTitleDisplayName", {{"DisplayName", shortOdd}}).status, 200);
    struct Case {
        json name;
        const char* why;
    } cases[] = {{"Zo", "too short"},
                 {std::string(26, 'a'), "too long"},
                 {42, "not a string"},
                 {"tab\there", "control character"}};
    for (const Case& k : cases) {
        Reply r = c.call("UpdateUserTitleDisplayName", {{"DisplayName", k.name}});
        EXPECT_EQ(r.errorCode(), 1000) << k.why;
        EXPECT_TRUE(r.body["errorDetails"].contains("DisplayName")) << k.why;
    }
    Reply info = c.call("GetAccountInfo");
    EXPECT_EQ(info.data()["AccountInfo"]["TitleInfo"]["DisplayName"], shortOdd);
}

TEST_P(Account, PlayerDataPermissionsKeepPrivateDataPrivate)
{
    Client a(port()), b(port());
    ASSERT_EQ(a.login("device-a").status, 200);
    ASSERT_EQ(b.login("device-b").status, 200);
    ASSERT_EQ(a.call("UpdateUserData", {{"Data", {{"achievements", "{}"}}}}).status, 200);
    Reply pub = a.call("UpdateUserData", {{"Data", {{"facebookID", "fb-1"}}}, {"Permission", "Public"}});
    ASSERT_EQ(pub.status, 200);
    EXPECT_EQ(pub.data()["DataVersion"], 2);

    Reply own = a.call("GetUserData");
    EXPECT_EQ(own.data()["Data"].size(), 2u);
    Reply seen = b.call("GetUserData", {{"PlayFabId", a.playFabId()}});
    ASSERT_EQ(seen.status, 200);
    EXPECT_EQ(seen.data()["PlayFabId"], a.playFabId());
    EXPECT_EQ(seen.data()["Data"].size(), 1u);
    EXPECT_EQ(seen.data()["Data"]["facebookID"]["Value"], "fb-1");
    Reply asked = b.call("GetUserData", {{"PlayFabId", a.playFabId()}, {"Keys", {"achievements"}}});
    EXPECT_TRUE(asked.data()["Data"].empty());

    // Another player's account record never shows the device id that logs into it.
    Reply other = b.call("GetAccountInfo", {{"PlayFabId", a.playFabId()}});
    ASSERT_EQ(other.status, 200);
    EXPECT_FALSE(other.data()["AccountInfo"].contains("CustomIdInfo"));
    EXPECT_EQ(b.call("GetUserData", {{"PlayFabId", "0000000000000000"}}).errorCode(), 1001);

    Reply removed = a.call("UpdateUserData", {{"KeysToRemove", {"achievements"}}});
    ASSERT_EQ(removed.status, 200);
    EXPECT_EQ(a.call("GetUserData").data()["Data"].size(), 1u);
    EXPECT_EQ(a.call("UpdateUserData", {{"Data", {{"x", 5}}}}).errorCode(), 1000);
    EXPECT_EQ(a.call("UpdateUserData", {{"Data", {{"x", "y"}}}, {"Permission", "Secret"}}).errorCode(), 1000);
}

TEST_P(Account, CoinsNeverGoBelowZeroAndEveryChangeIsInTheLedger)
{
    Client c(port());
    ASSERT_EQ(c.login("device-coins").status, 200);
    Reply add = c.call("AddUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", 250}});
    ASSERT_EQ(add.status, 200);
    EXPECT_EQ(add.data()["Balance"], 1250);
    EXPECT_EQ(add.data()["BalanceChange"], 250);
    Reply sub = c.call("SubtractUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", 1250}});
    EXPECT_EQ(sub.data()["Balance"], 0);

    struct Case {
        const char* op;
        json body;
        int code;
    } refused[] = {
        {"SubtractUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", 1}}, 1059},
        {"AddUserVirtualCurrency", {{"VirtualCurrency", "GD"}, {"Amount", 1}}, 1000},
        {"AddUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", -5}}, 1000},
        {"AddUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", "5"}}, 1000},
        {"AddUserVirtualCurrency", {{"VirtualCurrency", "CN"}}, 1000},
        {"AddUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", 2147483647}}, 0},
        {"AddUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", 1}}, 1000},
    };
    for (const Case& k : refused) {
        Reply r = c.call(k.op, k.body);
        EXPECT_EQ(r.errorCode(), k.code) << k.op << " " << k.body;
    }
    json acct = player(c.playFabId());
    EXPECT_EQ(acct["VirtualCurrency"]["CN"], 2147483647);
    int64_t sum = 0;
    for (const json& l : acct["Ledger"])
        sum += l["delta"].get<int64_t>();
    EXPECT_EQ(sum, 2147483647);
    EXPECT_EQ(acct["Ledger"].size(), 4u);
}

TEST_P(Account, BoardsRankByWinsAndTheWeeklyBoardRestartsOnMonday)
{
    const int64_t monday = 1799020800; // 2027-01-04 00:00 UTC
    const int64_t wednesday = monday + 2 * 86400;
    setTime(wednesday);
    std::vector<std::unique_ptr<Client>> players;
    const int wins[] = {3, 1, 2};
    for (int i = 0; i < 3; ++i) {
        players.push_back(std::make_unique<Client>(port()));
        ASSERT_EQ(players.back()->login("board-" + std::to_string(i)).status, 200);
        players.back()->call("UpdateUserTitleDisplayName", {{"DisplayName", "Player " + std::to_string(i)}});
        players.back()->call("UpdateAvatarUrl", {{"ImageUrl", std::to_string(i)}});
        for (int w = 0; w < wins[i]; ++w)
            ASSERT_EQ(
                players.back()
                    ->call("UpdatePlayerStatistics", {{"Statistics",
                                                       {{{"StatisticName", "WeeklyLeaderboard"}, {"Value", 1}},
                                                        {{"StatisticName", "HighScoreLeaderboard"}, {"Value", 1}}}}})
                    .status,
                200);
    }
    Client& me = *players[2];
    json constraints{{"ShowDisplayName", true}, {"ShowAvatarUrl", true}};
    Reply top = me.call("GetLeaderboard", {{"StatisticName", "HighScoreLeaderboard"},
                                           {"StartPosition", 0},
                                           {"MaxResultsCount", 100},
                                           {"ProfileConstraints", constraints}});
    ASSERT_EQ(top.status, 200) << top.body;
    const json& rows = top.data()["Leaderboard"];
    ASSERT_EQ(rows.size(), 3u);
    const int order[] = {0, 2, 1};
    for (int pos = 0; pos < 3; ++pos) {
        EXPECT_EQ(rows[pos]["Position"], pos);
        EXPECT_EQ(rows[pos]["PlayFabId"], players[order[pos]]->playFabId());
        EXPECT_EQ(rows[pos]["StatValue"], wins[order[pos]]);
        EXPECT_EQ(rows[pos]["Profile"]["DisplayName"], "Player " + std::to_string(order[pos]));
        EXPECT_EQ(rows[pos]["Profile"]["AvatarUrl"], std::to_string(order[pos]));
    }
    Reply around = me.call("GetLeaderboardAroundPlayer",
                           {{"StatisticName", "HighScoreLeaderboard"}, {"MaxResultsCount", 1}});
    ASSERT_EQ(around.data()["Leaderboard"].size(), 1u);
    EXPECT_EQ(around.data()["Leaderboard"][0]["Position"], 1);
    EXPECT_EQ(around.data()["Leaderboard"][0]["StatValue"], 2);
    Reply mine = me.call("GetPlayerStatistics", {{"StatisticNames", {"HighScoreLeaderboard"}}});
    ASSERT_EQ(mine.data()["Statistics"].size(), 1u);
    EXPECT_EQ(mine.data()["Statistics"][0]["Value"], 2);
    int64_t week = top.data()["Version"].get<int64_t>();
    EXPECT_EQ(week, 0);
    Reply weekly = me.call("GetLeaderboard", {{"StatisticName", "WeeklyLeaderboard"}, {"MaxResultsCount", 10}});
    int64_t thisWeek = weekly.data()["Version"].get<int64_t>();
    EXPECT_EQ(weekly.data()["NextReset"], "2027-01-11T00:00:00.000Z");
    EXPECT_EQ(weekly.data()["Leaderboard"].size(), 3u);

    // Sunday 23:59:59 is still this week; Monday 00:00 starts the next.
    // (Tickets live a day, so the player logs in again after each jump.)
    setTime(monday + 7 * 86400 - 1);
    ASSERT_EQ(me.login("board-2").status, 200);
    EXPECT_EQ(me.call("GetLeaderboard", {{"StatisticName", "WeeklyLeaderboard"}}).data()["Version"], thisWeek);
    setTime(monday + 7 * 86400);
    ASSERT_EQ(me.login("board-2").status, 200);
    Reply fresh = me.call("GetLeaderboard", {{"StatisticName", "WeeklyLeaderboard"}});
    EXPECT_EQ(fresh.data()["Version"], thisWeek + 1);
    EXPECT_TRUE(fresh.data()["Leaderboard"].empty());
    Reply last = me.call("GetLeaderboard", {{"StatisticName", "WeeklyLeaderboard"}, {"Version", thisWeek}});
    EXPECT_EQ(last.data()["Leaderboard"].size(), 3u);
    EXPECT_EQ(me.call("GetLeaderboard", {{"StatisticName", "HighScoreLeaderboard"}}).data()["Leaderboard"].size(), 3u);
    EXPECT_EQ(
        me.call("GetLeaderboard", {{"StatisticName", "WeeklyLeaderboard"}, {"Version", thisWeek + 5}}).errorCode(),
        1000);
    // A player without a win this week stands last on the new board with 0.
    Reply alone = me.call("GetLeaderboardAroundPlayer", {{"StatisticName", "WeeklyLeaderboard"}});
    ASSERT_EQ(alone.data()["Leaderboard"].size(), 1u);
    EXPECT_EQ(alone.data()["Leaderboard"][0]["StatValue"], 0);
    me.call("UpdatePlayerStatistics", {{"Statistics", {{{"StatisticName", "WeeklyLeaderboard"}, {"Value", 1}}}}});
    EXPECT_EQ(
        me.call("GetPlayerStatistics", {{"StatisticNames", {"WeeklyLeaderboard"}}}).data()["Statistics"][0]["Value"],
        1);
    EXPECT_EQ(
        me.call("UpdatePlayerStatistics", {{"Statistics", {{{"StatisticName", "Gold"}, {"Value", 1}}}}}).errorCode(),
        1000);

    // The boards survive a restart: they are rebuilt from the stored statistics.
    mProcess->terminate();
    start();
    Client after(port());
    ASSERT_EQ(after.login("board-1").status, 200);
    Reply again = after.call("GetLeaderboardAroundPlayer",
                             {{"StatisticName", "HighScoreLeaderboard"}, {"MaxResultsCount", 3}});
    ASSERT_EQ(again.data()["Leaderboard"].size(), 3u);
    EXPECT_EQ(again.data()["Leaderboard"][2]["PlayFabId"], after.playFabId());
}

TEST_P(Account, FriendsAreAddedListedRankedAndRemoved)
{
    Client a(port()), b(port()), c(port());
    ASSERT_EQ(a.login("friend-a").status, 200);
    ASSERT_EQ(b.login("friend-b").status, 200);
    ASSERT_EQ(c.login("friend-c").status, 200);
    b.call("UpdateUserTitleDisplayName", {{"DisplayName", "Bela"}});
    b.call("UpdateAvatarUrl", {{"ImageUrl", "5"}});
    b.call("UpdatePlayerStatistics", {{"Statistics", {{{"StatisticName", "HighScoreLeaderboard"}, {"Value", 4}}}}});

    ASSERT_EQ(a.call("AddFriend", {{"FriendPlayFabId", b.playFabId()}}).status, 200);
    struct Case {
        std::string id;
        int code;
    } refused[] = {{b.playFabId(), 1183}, {a.playFabId(), 1000}, {"FFFFFFFFFFFFFFFF", 1001}};
    for (const Case& k : refused)
        EXPECT_EQ(a.call("AddFriend", {{"FriendPlayFabId", k.id}}).errorCode(), k.code) << k.id;

    Reply list = a.call("GetFriendsList",
                        {{"IncludeFacebookFriends", true},
                         {"ProfileConstraints", {{"ShowDisplayName", true}, {"ShowAvatarUrl", true}}}});
    ASSERT_EQ(list.data()["Friends"].size(), 1u);
    const json& f = list.data()["Friends"][0];
    EXPECT_EQ(f["FriendPlayFabId"], b.playFabId());
    EXPECT_EQ(f["Profile"]["DisplayName"], "Bela");
    EXPECT_EQ(f["Profile"]["AvatarUrl"], "5");
    EXPECT_TRUE(b.call("GetFriendsList").data()["Friends"].empty());

    Reply board = a.call(
        "GetFriendLeaderboardAroundPlayer",
        {{"StatisticName", "HighScoreLeaderboard"}, {"MaxResultsCount", 10}, {"IncludeFacebookFriends", true}});
    ASSERT_EQ(board.data()["Leaderboard"].size(), 2u);
    EXPECT_EQ(board.data()["Leaderboard"][0]["PlayFabId"], b.playFabId());
    EXPECT_EQ(board.data()["Leaderboard"][1]["PlayFabId"], a.playFabId());
    EXPECT_EQ(board.data()["Leaderboard"][1]["Position"], 1);

    ASSERT_EQ(a.call("RemoveFriend", {{"FriendPlayFabId", b.playFabId()}}).status, 200);
    EXPECT_TRUE(a.call("GetFriendsList").data()["Friends"].empty());
}

TEST_P(Account, NewsEventsAndTitleData)
{
    Client c(port());
    ASSERT_EQ(c.login("device-news").status, 200);
    EXPECT_TRUE(c.call("GetTitleNews", {{"Count", 1}}).data()["News"].empty());
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(admin({"add-news", "Title " + std::to_string(i), "<b>Body</b> " + std::to_string(i)}).first, 0);
    }
    Reply one = c.call("GetTitleNews", {{"Count", 1}});
    ASSERT_EQ(one.data()["News"].size(), 1u);
    EXPECT_EQ(one.data()["News"][0]["Title"], "Title 3");
    EXPECT_EQ(one.data()["News"][0]["Body"], "<b>Body</b> 3");
    EXPECT_EQ(c.call("GetTitleNews", {{"Count", 10}}).data()["News"].size(), 3u);

    ASSERT_EQ(c.call("WriteTitleEvent", {{"EventName", "RateUs"}, {"Body", {{"RateUs", true}}}}).status, 200);
    ASSERT_EQ(c.call("WriteTitleEvent", {{"EventName", "Login"}, {"Body", {{"loginType", "Guest"}}}}).status, 200);
    EXPECT_EQ(c.call("WriteTitleEvent", {{"EventName", "bad name!"}}).errorCode(), 1000);
    EXPECT_EQ(c.call("WriteTitleEvent", {{"Body", {}}}).errorCode(), 1000);
    auto [status, out] = admin({"list-events"});
    ASSERT_EQ(status, 0);
    EXPECT_NE(out.find(R"("EventName":"RateUs")"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("Body":{"RateUs":true})"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("loginType":"Guest")"), std::string::npos) << out;
    auto [status2, later] = admin({"list-events", "--since", "2100-01-01"});
    EXPECT_EQ(status2, 0);
    EXPECT_TRUE(later.empty()) << later;

    ASSERT_EQ(admin({"set-title-data", "testads", "1"}).first, 0);
    auto [s3, value] = admin({"get-title-data", "testads"});
    EXPECT_EQ(s3, 0);
    EXPECT_EQ(value, "1\n");
    EXPECT_NE(admin({"get-title-data", "nothing"}).first, 0);
    EXPECT_NE(admin({"player", "NOSUCHPLAYER"}).first, 0);
    EXPECT_NE(admin({"frobnicate"}).first, 0);
}

TEST_P(Account, LoginPayloadPartsAreOnlyThoseAskedFor)
{
    ASSERT_EQ(admin({"set-title-data", "admobpriority", "2"}).first, 0);
    ASSERT_EQ(admin({"set-title-data", "testads", "1"}).first, 0);
    Client c(port());
    ASSERT_EQ(c.login("device-parts").status, 200);
    c.call("UpdateUserData", {{"Data", {{"playerXP", "5"}, {"gamesPlayed", "2"}}}});
    json req = fullLoginRequest("device-parts");
    json& info = req["InfoRequestParameters"];
    info["GetUserVirtualCurrency"] = false;
    info["GetUserAccountInfo"] = false;
    info["UserDataKeys"] = {"gamesPlayed"};
    info["TitleDataKeys"] = {"testads"};
    json p;
    for (int i = 0; i < 40; ++i) {
        p = Client(port()).post("LoginWithCustomID", req).data()["InfoResultPayload"];
        if (p["TitleData"].contains("testads"))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(p.contains("UserVirtualCurrency"));
    EXPECT_FALSE(p.contains("AccountInfo"));
    EXPECT_EQ(p["UserData"].size(), 1u);
    EXPECT_EQ(p["UserData"]["gamesPlayed"]["Value"], "2");
    EXPECT_EQ(p["TitleData"], json({{"testads", "1"}}));
    req.erase("InfoRequestParameters");
    EXPECT_FALSE(Client(port()).post("LoginWithCustomID", req).data().contains("InfoResultPayload"));

    Reply title = c.call("GetTitleData", {{"Keys", {"admobpriority", "nothing"}}});
    EXPECT_EQ(title.data()["Data"], json({{"admobpriority", "2"}}));
    Reply data = c.call("GetUserData");
    int64_t version = data.data()["DataVersion"].get<int64_t>();
    EXPECT_TRUE(c.call("GetUserData", {{"IfChangedFromDataVersion", version}}).data()["Data"].empty());
    EXPECT_EQ(c.call("GetUserData", {{"IfChangedFromDataVersion", version - 1}}).data()["Data"].size(), 2u);
}

TEST_P(Account, HealthAndMetrics)
{
    Client c(port());
    EXPECT_EQ(c.get("/health"), R"({"status":"ok"})");
    ASSERT_EQ(c.login("device-metrics").status, 200);
    c.call("SubtractUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", 5000}});
    std::string m = c.get("/metrics");
    EXPECT_NE(m.find("mindi_backend_requests_total{operation=\"LoginWithCustomID\"} 1"), std::string::npos) << m;
    EXPECT_NE(m.find("mindi_backend_errors_total{operation=\"SubtractUserVirtualCurrency\"} 1"), std::string::npos);
    EXPECT_NE(m.find("mindi_backend_request_seconds_bucket{operation=\"LoginWithCustomID\",le=\"+Inf\"} 1"),
              std::string::npos);
    EXPECT_NE(m.find("mindi_backend_open_connections "), std::string::npos);
}

TEST_P(Account, SeededPlayersAreWholeAccountsOnTheBoards)
{
    mProcess->terminate();
    auto [status, out] = admin({"seed-players", "30", "seed-"});
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, "30 players made\n");
    start();
    Client c(port());
    Reply r = c.login("seed-7", false);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_FALSE(r.data()["NewlyCreated"].get<bool>());
    const json& p = r.data()["InfoResultPayload"];
    EXPECT_EQ(p["UserVirtualCurrency"]["CN"], 1000);
    EXPECT_EQ(p["PlayerProfile"]["DisplayName"], "Seed7");
    EXPECT_EQ(p["PlayerStatistics"].size(), 2u);
    EXPECT_EQ(player(c.playFabId())["LedgerTotal"]["CN"]["sum"], 1000);
    Reply top = c.call("GetLeaderboard", {{"StatisticName", "HighScoreLeaderboard"}, {"MaxResultsCount", 100}});
    const json& rows = top.data()["Leaderboard"];
    ASSERT_EQ(rows.size(), 30u);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GE(rows[i - 1]["StatValue"], rows[i]["StatValue"]);
    std::set<std::string> ids;
    for (const json& row : rows)
        ids.insert(row["PlayFabId"].get<std::string>());
    EXPECT_EQ(ids.size(), 30u);
}

MINDI_BACKEND_ON_BOTH_DATABASES(Account);

TEST(ServiceStart, AnUnreachableDatabaseStopsTheStartWithoutShowingItsPassword)
{
    TempDir dir;
    BackendProcess p("postgresql://mindi:hunter2secret@127.0.0.1:1/mindi", dir.path() + "/key");
    EXPECT_FALSE(p.running());
    std::string out = p.output();
    EXPECT_NE(out.find("cannot connect"), std::string::npos) << out;
    EXPECT_EQ(out.find("hunter2secret"), std::string::npos) << out;
}

} // namespace
} // namespace mindi::backend::test
