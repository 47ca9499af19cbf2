// The backend client against the real account service.
#include "ServiceDevice.h"

#include "config/Game.h"
#include "framework/Dialog.h"
#include "framework/DialogBox.h"
#include "table/GameBook.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace mindi;
using namespace mindi::test;
using nlohmann::json;

namespace {

using PlayFabManagerService = ServiceFixture;

// Two devices with one identifier log in one after the other. The first login has to create the
// account and write the starting data, and the second has to reach the same account without
// creating another.
TEST_F(PlayFabManagerService, FirstLoginCreatesTheAccountAndASecondFindsIt)
{
    start();
    Device d("device-one", port());
    std::vector<bool> newAccount;
    d.with([&] {
        // Added before the login, because the event fires while the login settles. Each call
        // appends its flag, so comparing the whole vector with one true value also fails when the
        // event fires twice.
        d.manager->onLoginComplete.add([&](bool ok, LoginType type, bool isNew, const PlayFabError* e) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(type, LoginType::Guest);
            EXPECT_EQ(e, nullptr);
            newAccount.push_back(isNew);
        });
        PlayerPreference::setPlayerName("Asha");
        return 0;
    });
    int setups = 0;
    // Only successful set-ups are counted, so a failed one leaves the count at 0 and fails the
    // check for exactly 1.
    d.manager->onPlayfabSetupCompleteEvent.add([&](bool ok) { setups += ok ? 1 : 0; });
    d.login();
    ASSERT_EQ(newAccount, std::vector<bool>{true});
    EXPECT_TRUE(d.manager->isNewAccount());
    EXPECT_TRUE(d.manager->loggedInToCurrentSession());
    EXPECT_EQ(setups, 1);
    const std::string id = d.with([] { return PlayerProfile::playFabID(); });
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(d.with([] { return PlayerPreference::isLoggedIn(); }));

    // The account got the local name, the device's avatar, the initial deposit and the
    // default data; the login was recorded.
    json p = player(id);
    EXPECT_EQ(p["DisplayName"], "Asha");
    EXPECT_EQ(p["VirtualCurrency"]["CN"], 1000);
    EXPECT_EQ(d.with([] { return PlayerProfile::totalCoins(); }), 1000);
    backend::test::Client c(port());
    // A plain client with the same identifier reads the account from the service, so these checks
    // do not rest on the device's own copy. The values are stored as text, hence "false" and "0"
    // as strings.
    c.login("device-one", false);
    json data = c.call("GetUserData").data()["Data"];
    EXPECT_EQ(data["adsRemoved"]["Value"], "false");
    EXPECT_EQ(data["playerXP"]["Value"], "0");
    EXPECT_EQ(data["playerXP"]["Permission"], "Private");
    EXPECT_TRUE(data.contains("achievements"));
    bool loginEvent = false;
    // The body is compared as a whole, so an extra field in it would fail as well. The flag starts
    // false, so a log without this player's login fails too.
    for (const json& e : events())
        if (e["EventName"] == "Login" && e["PlayFabId"] == id)
            loginEvent = e["Body"] == json{{"loginType", "Guest"}};
    EXPECT_TRUE(loginEvent);

    // A separate context with the same identifier while the first device is still alive. The
    // account can be matched only by the identifier, which is why the two player ids must be
    // equal.
    Device again("device-one", port());
    again.login();
    EXPECT_FALSE(again.manager->isNewAccount());
    EXPECT_EQ(again.with([] { return PlayerProfile::playFabID(); }), id);
}

TEST_F(PlayFabManagerService, TheDeviceIdentifierIsCutToThirtyCharacters)
{
    start();
    struct Case {
        std::string deviceId;
        std::string loginKey;
    };
    // Forty characters: ten digits, ten small letters, ten capitals, then ten digits again. The
    // cut leaves "0123456789abcdefghijABCDEFGHIJ", so the second case, already exactly thirty
    // long, must pass unchanged, and the eight characters of "short-id" must not be padded.
    const std::string forty = "0123456789abcdefghijABCDEFGHIJ0123456789";
    const std::vector<Case> cases = {
        {forty, forty.substr(0, 30)},
        {forty.substr(0, 30), forty.substr(0, 30) /* same account as the cut one */},
        {"short-id", "short-id"},
    };
    for (const Case& c : cases) {
        Device d(c.deviceId, port());
        d.login();
        const std::string id = d.with([] { return PlayerProfile::playFabID(); });
        ASSERT_FALSE(id.empty()) << c.deviceId;
        // The key is read from the service's record of the player, so it is what was really sent
        // at login.
        EXPECT_EQ(player(id)["CustomId"], c.loginKey) << c.deviceId;
    }
}

TEST_F(PlayFabManagerService, TheLoginPayloadFillsTheProfileAndTheTitleSwitches)
{
    // A known player whose device lost its data: the account has everything.
    AchievementsData stored;
    // Every defined achievement gets an entry with its own step count, because the progress is
    // compared further down as a whole document. Only play25games has progress, 7 steps, so a
    // profile left at zero would be noticed.
    for (const Achievement& a : AchievementsHandler::definitions())
        stored.achievements.emplace_back(a.achievementID, a.achievementID == "play25games" ? 7 : 0, a.stepsToComplete);
    // Five keys are written before the start, and the manager must later hold five. "two" is there
    // to be refused as a number, and the share text has a message but no Android address, so that
    // address must come out empty.
    ASSERT_EQ(admin({"set-title-data", "photongameversion", "7"}).first, 0);
    ASSERT_EQ(admin({"set-title-data", "testads", "1"}).first, 0);
    ASSERT_EQ(admin({"set-title-data", "admobpriority", "two"}).first, 0);
    ASSERT_EQ(admin({"set-title-data", "shareurl", R"({"message":"Get it on the stores"})"}).first, 0);
    ASSERT_EQ(admin({"set-title-data", "crosspromotiondata", R"({"appurl":"https://x","showad":true})"}).first, 0);
    start();
    backend::test::Client c(port());
    // This login creates the account, so the device's login below finds an existing one. The 1000
    // coins a new account starts with and the 234 added here make the 1234 expected later.
    ASSERT_EQ(c.login("device-known").status, 200);
    c.call("UpdateUserTitleDisplayName", {{"DisplayName", "Ravi"}});
    c.call("UpdateAvatarUrl", {{"ImageUrl", "2"}});
    c.call("AddUserVirtualCurrency", {{"VirtualCurrency", "CN"}, {"Amount", 234}});
    c.call("UpdateUserData", {{"Data", {{"playerXP", "330"}, {"achievements", stored.toJson()}}}});

    Device d("device-known", port());
    // Each local value differs from the account's: "Player" against "Ravi", avatar 1 against 2, 5
    // coins against 1234. The checks after the login therefore show which side won.
    d.with([] {
        PlayerPreference::setPlayerName("Player");
        PlayerPreference::setAvatarIndex(1);
        PlayerPreference::setCoins(5);
        return 0;
    });
    d.login();
    EXPECT_FALSE(d.manager->isNewAccount());
    d.with([&] {
        EXPECT_EQ(PlayerProfile::totalCoins(), 1234);
        EXPECT_EQ(PlayerPreference::coins(), 1234);
        EXPECT_EQ(PlayerProfile::playerName(), "Ravi");
        EXPECT_EQ(PlayerProfile::playerXP(), 330);
        // The manager keeps the index it read from the account, 2, even though the device's own
        // choice, 1, is what the account holds once the login has settled.
        EXPECT_EQ(d.manager->guestAvatarIndex(), 2);
        const auto& progress = d.manager->achievements().achievementsData();
        // The pointer-like result is tested first in the same expression, so missing progress
        // fails the check instead of being dereferenced.
        EXPECT_TRUE(progress && progress->toJson() == stored.toJson());
        EXPECT_EQ(d.manager->completeTitleData().size(), 5u);
        EXPECT_EQ(Game::state().photonRemoteGameVersion, 7);
        EXPECT_TRUE(Game::state().useTestAds);
        EXPECT_EQ(Game::state().admobPriority, 0); // not a number
        EXPECT_EQ(d.manager->shareUrlAvailablePlatformsMessage(), "Get it on the stores");
        EXPECT_EQ(d.manager->androidShareURL(), "");
        EXPECT_EQ(d.manager->crossPromotionDataJSON(), R"({"appurl":"https://x","showad":true})");
        return 0;
    });
    // The device's chosen avatar wins over the account's.
    json account = c.call("GetAccountInfo").data()["AccountInfo"];
    EXPECT_EQ(account["TitleInfo"]["AvatarUrl"], "1");

    // A later login with other switches: a key still there takes its new value, "true" is
    // not the number 1, and a key that went keeps the earlier value.
    ASSERT_EQ(admin({"set-title-data", "testads", "true"}).first, 0);
    ASSERT_EQ(admin({"set-title-data", "admobpriority", "3"}).first, 0);
    // The admin tool writes to the database beside the running service, so the new values count
    // only after the service's copy has aged. The wait is in real time, since neither manual clock
    // is moved here.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // the service's title-data copy
    // The same manager logs in a second time, so the new payload lands on state that the first one
    // already filled.
    d.login();
    d.with([&] {
        EXPECT_FALSE(Game::state().useTestAds);
        EXPECT_EQ(Game::state().admobPriority, 3);
        // This key was not written again, so the 7 from the first login has to survive the second
        // one.
        EXPECT_EQ(Game::state().photonRemoteGameVersion, 7);
        return 0;
    });
}

TEST_F(PlayFabManagerService, AWinSubmitsBothStatisticsAndTheBoardsRankThePlayers)
{
    start();
    const int64_t monday = 1799020800; // 2027-01-04 00:00 UTC
    // Two days after the Monday is a Wednesday, well inside the weekly board's week. The clock
    // moves before the logins because a ticket issued earlier would not outlast a jump of more
    // than a day.
    setTime(monday + 2 * 86400);
    Device a("device-a", port()), b("device-b", port());
    a.with([] {
        PlayerPreference::setPlayerName("Alpha");
        return 0;
    });
    b.with([] {
        PlayerPreference::setPlayerName("Bravo");
        return 0;
    });
    a.login();
    b.login();
    GameResult win;
    win.localTeam = 1;
    win.winningTeam = 1;
    // Books one won game the way the game does: the book gets the manager as its statistics sink
    // and submits to both boards. Settling at the end makes sure the service has counted the win
    // before the next one or a read.
    auto winOnce = [&win](Device& d) {
        d.with([&] {
            GameBook book;
            book.statistics = d.manager;
            book.bookResult(win);
            return 0;
        });
        d.settle();
    };
    // One win for Alpha and two for Bravo give both boards the same order, Bravo with 2 and then
    // Alpha with 1. Alpha logged in first, so login order cannot explain the result.
    winOnce(a);
    winOnce(b);
    winOnce(b);

    for (const char* board : {Game::HIGHSCORELEADERBOARD, Game::WEEKLYLEADERBOARD}) {
        std::vector<PlayerLeaderboardEntry> rows;
        a.with([&] {
            a.manager->GetTopPlayersLeaderboard(board, 100, [&](bool ok, const std::vector<PlayerLeaderboardEntry>& e) {
                EXPECT_TRUE(ok);
                rows = e;
            });
            return 0;
        });
        a.settle();
        // This stops the test on a wrong size, because both rows are indexed next. Positions count
        // from 0, so the leader has 0 and the second player 1.
        ASSERT_EQ(rows.size(), 2u) << board;
        EXPECT_EQ(rows[0].DisplayName, "Bravo");
        EXPECT_EQ(rows[0].StatValue, 2);
        EXPECT_EQ(rows[0].Position, 0);
        EXPECT_EQ(rows[1].DisplayName, "Alpha");
        EXPECT_EQ(rows[1].StatValue, 1);
        EXPECT_EQ(rows[1].Position, 1);
        // No avatar was chosen on this device, and its index 0 reaches the account as the text
        // "0".
        EXPECT_EQ(rows[1].AvatarUrl, "0");
    }
    // The profile window's reads: the player's own entry and statistic.
    std::vector<PlayerLeaderboardEntry> around;
    int value = 0;
    a.with([&] {
        a.manager->GetLeaderboardAroundCurrentUser(
            Game::HIGHSCORELEADERBOARD, 10, [&](bool, const std::vector<PlayerLeaderboardEntry>& e) { around = e; });
        // A failed read is stored as -1, so it cannot be mistaken for a statistic whose value is
        // 0.
        a.manager->GetPlayerStatistic(Game::WEEKLYLEADERBOARD, [&](bool ok, int v) { value = ok ? v : -1; });
        return 0;
    });
    a.settle();
    // The flag makes an empty list, or one without the player, fail; the loop alone would pass
    // without checking anything.
    bool found = false;
    for (const auto& e : around)
        if (e.PlayFabId == a.with([] { return PlayerProfile::playFabID(); })) {
            found = true;
            // Positions start at 0, so one is added for the rank a player sees: position 1 is rank
            // 2.
            EXPECT_EQ(e.Position + 1, 2);
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(value, 1);

    // Monday 00:00 UTC starts a new week: the weekly board is empty again, the all-time one
    // keeps every win, and the next win counts on both. The players log in again after the
    // jump (tickets last a day).
    setTime(monday + 7 * 86400);
    // Only this device logs in again, since all later requests go through it.
    a.login();
    auto top = [&a](const char* board) {
        std::vector<PlayerLeaderboardEntry> rows;
        a.with([&] {
            a.manager->GetTopPlayersLeaderboard(board, 100,
                                                [&](bool, const std::vector<PlayerLeaderboardEntry>& e) { rows = e; });
            return 0;
        });
        // The reply fills the local vector through a reference, so it has to arrive before the
        // function returns.
        a.settle();
        return rows;
    };
    // An empty board passes, and so does one that still lists the players with 0. Only a value
    // carried over from last week fails.
    for (const auto& e : top(Game::WEEKLYLEADERBOARD))
        EXPECT_EQ(e.StatValue, 0);
    EXPECT_EQ(top(Game::HIGHSCORELEADERBOARD).size(), 2u);
    winOnce(a);
    auto weekly = top(Game::WEEKLYLEADERBOARD);
    ASSERT_FALSE(weekly.empty());
    EXPECT_EQ(weekly[0].DisplayName, "Alpha");
    EXPECT_EQ(weekly[0].StatValue, 1);
    // Alpha now has 1 + 1 = 2 wins, level with Bravo's 2. Only the value is checked, so it does
    // not matter which of the two comes first.
    EXPECT_EQ(top(Game::HIGHSCORELEADERBOARD)[0].StatValue, 2);
}

TEST_F(PlayFabManagerService, FriendsAreAddedAndRemovedAndAFailedAdditionIsRecorded)
{
    start();
    Device a("device-a", port()), b("device-b", port());
    b.with([] {
        PlayerPreference::setPlayerName("Bravo");
        return 0;
    });
    a.login();
    b.login();
    const std::string bId = b.with([] { return PlayerProfile::playFabID(); });
    // Read before the addition, because the achievement's reward raises the balance by 100 as part
    // of it.
    const int coinsBefore = a.with([] { return PlayerProfile::totalCoins(); });
    a.with([&] {
        a.manager->AddFriend(bId);
        return 0;
    });
    a.settle();
    // Asks the service for the list each time, so an addition or removal is judged by what the
    // account holds. The settle before the return is needed because the callback writes into the
    // local list.
    auto friends = [&a] {
        std::vector<FriendInfo> list;
        a.with([&] {
            a.manager->GetFriendsList([&](bool ok, const std::vector<FriendInfo>& f) {
                EXPECT_TRUE(ok);
                list = f;
            });
            return 0;
        });
        a.settle();
        return list;
    };
    auto list = friends();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].FriendPlayFabId, bId);
    EXPECT_EQ(list[0].DisplayName, "Bravo");
    // The first friend completes "add1friend" and pays its reward.
    EXPECT_EQ(a.with([] { return PlayerProfile::totalCoins(); }), coinsBefore + 100);

    a.with([&] {
        a.manager->RemoveFriend(bId);
        return 0;
    });
    a.settle();
    EXPECT_TRUE(friends().empty());

    a.with([&] {
        a.manager->AddFriend("NOSUCHPLAYER");
        return 0;
    });
    a.settle();
    a.settle(); // the error event
    // The failure is looked for in the service's event log: a GameError whose body has the
    // AddFriendError key, whatever its value.
    bool recorded = false;
    for (const json& e : events())
        if (e["EventName"] == "GameError" && e["Body"].contains("AddFriendError"))
            recorded = true;
    EXPECT_TRUE(recorded);
}

TEST_F(PlayFabManagerService, ACompletionPaysOnceAndABurstSavesOnce)
{
    start();
    Device d("device-a", port());
    d.login();
    AchievementsHandler& h = d.manager->achievements();
    // The login may save progress itself, so later saves are counted from here.
    const int savesAtLogin = h.savesSent();
    const int coins = d.with([] { return PlayerProfile::totalCoins(); });
    int completions = 0;
    h.onAchievementComplete.add([&](const Achievement& a) {
        EXPECT_EQ(a.achievementID, "play1game");
        ++completions;
    });
    d.with([&] {
        // The achievement has one step, so the first increment completes it and the other four
        // must neither fire the event nor pay again: one completion and 50 coins. The unknown
        // identifier must have no effect at all.
        for (int i = 0; i < 5; ++i)
            h.IncrementAchievement("play1game", 1);
        h.IncrementAchievement("nosuchachievement", 1);
        return 0;
    });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(d.with([] { return PlayerProfile::totalCoins(); }), coins + 50);
    // A save waits for the burst to end. After about 0.2 seconds none has gone out, after about
    // 0.6 in total exactly one has, and a further second without changes adds none.
    d.advance(0.2);
    EXPECT_EQ(h.savesSent(), savesAtLogin); // not yet: the burst may go on
    d.advance(0.4);
    EXPECT_EQ(h.savesSent(), savesAtLogin + 1);
    d.advance(1.0);
    EXPECT_EQ(h.savesSent(), savesAtLogin + 1);
    d.with([&] {
        // Marking a finished achievement again fires no event and pays nothing, but it does lead
        // to one more save, hence two since the login.
        h.MarkAchievementAsCompleted("play1game");
        return 0;
    });
    d.advance(0.6);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(h.savesSent(), savesAtLogin + 2); // still saved

    // The service holds the completed progress and the coins.
    backend::test::Client c(port());
    c.login("device-a", false);
    json doc = json::parse(
        c.call("GetUserData", {{"Keys", {"achievements"}}}).data()["Data"]["achievements"]["Value"].get<std::string>());
    // The first entry is compared whole. It shows 1 step of 1 after five increments, so the stored
    // count stops at the step count.
    EXPECT_EQ(doc["achievements"][0],
              json::parse(R"({"achievementID":"play1game","completedSteps":1,"stepsToComplete":1,"completed":true})"));
    EXPECT_EQ(player(d.with([] { return PlayerProfile::playFabID(); }))["VirtualCurrency"]["CN"], coins + 50);
}

TEST_F(PlayFabManagerService, PicturesAreGuestAvatarsFromTheTextOrTheOtherPlayersAccount)
{
    start();
    Device a("device-a", port()), b("device-b", port());
    b.with([] {
        // Set before the login, because the login is what writes the device's avatar to the
        // account, where the other device can find it.
        PlayerPreference::setAvatarIndex(2);
        return 0;
    });
    a.login();
    b.login();
    const std::string bId = b.with([] { return PlayerProfile::playFabID(); });
    struct Case {
        std::string avatarUrl;
        std::vector<std::string> shown;
    };
    // The fixture lists three guest avatars counted from 0, so the text "1" means svg/a1.svg. With
    // an empty text the other player's account is asked, which holds "2" and so gives svg/a2.svg.
    const std::vector<Case> cases = {
        {"1", {"svg/a1.svg"}},
        {"https://example.com/p.png", {}}, // never downloaded, never called back
        {"", {"svg/a2.svg"}},              // asked of the service: the player's own avatar
    };
    for (const Case& c : cases) {
        // Every call is collected, so a missing callback and a repeated one both differ from the
        // expected list.
        std::vector<std::string> shown;
        a.with([&] {
            a.manager->GetProfileImage(bId, c.avatarUrl, [&](const std::string& image) { shown.push_back(image); });
            return 0;
        });
        a.settle();
        EXPECT_EQ(shown, c.shown) << c.avatarUrl;
    }
    std::optional<UserAccountInfo> other;
    a.with([&] {
        a.manager->GetPlayerAccountInfo(bId, [&](bool ok, const std::optional<UserAccountInfo>& info) {
            EXPECT_TRUE(ok);
            other = info;
        });
        return 0;
    });
    a.settle();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->PlayFabId, bId);
    EXPECT_EQ(other->AvatarUrl, "2");
}

TEST_F(PlayFabManagerService, NewsWithThreeItemsYieldsTheLatest)
{
    ASSERT_EQ(admin({"add-news", "First", "one"}).first, 0);
    ASSERT_EQ(admin({"add-news", "Second", "two"}).first, 0);
    ASSERT_EQ(admin({"add-news", "Third", "three"}).first, 0);
    start();
    Device d("device-a", port());
    d.login();
    std::vector<std::string> shown;
    d.with([&] {
        d.manager->FetchTitleNews([&](bool ok, const std::string& title, const std::string& body) {
            EXPECT_TRUE(ok);
            shown = {title, body};
        });
        return 0;
    });
    d.settle();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(shown, (std::vector<std::string>{"Third", "three"}));
}

TEST_F(PlayFabManagerService, WithoutALoginOrANetworkNothingIsSent)
{
    start();
    Device d("device-a", port());
    // None of these calls may reach the queue before a login. The count of pending requests is
    // checked without running a frame, so it shows that they were dropped at once and not sent and
    // answered.
    d.with([&] {
        d.manager->UpdateUserData("k", "v", true);
        d.manager->SubmitStatistic(Game::HIGHSCORELEADERBOARD, 1);
        d.manager->AddFriend("X");
        d.manager->LogEvent(GameEvents::RateUs, EventBody("RateUs", true));
        d.manager->GetFriendsList(
            [](bool, const std::vector<FriendInfo>&) { ADD_FAILURE() << "no callback expected"; });
        return 0;
    });
    EXPECT_EQ(d.manager->pendingRequests(), 0);
    d.login();
    d.with([&] {
        // The cast holds because each device's platform derives from DesktopPlatform. The override
        // changes only what the client believes about the network; the loopback service can still
        // be reached, so a request sent by mistake would show as pending.
        static_cast<DesktopPlatform&>(AppContext::require().platform())
            .overrideReachability(NetworkReachability::NotReachable);
        d.manager->SubmitStatistic(Game::HIGHSCORELEADERBOARD, 1);
        d.manager->AddUserVirtualCurrency(5, "CN", nullptr);
        return 0;
    });
    EXPECT_EQ(d.manager->pendingRequests(), 0);
    // Events need only the login.
    d.with([&] {
        // The network still counts as unreachable here, and the event must go out all the same.
        d.manager->LogEvent(GameEvents::RateUs, EventBody("RateUs", true));
        return 0;
    });
    d.settle();
    bool rate = false;
    for (const json& e : events())
        if (e["EventName"] == "RateUs")
            rate = e["Body"] == json{{"RateUs", true}};
    EXPECT_TRUE(rate);
}

TEST_F(PlayFabManagerService, AFailingDataWriteIsTriedSixTimes)
{
    start();
    Device d("device-a", port());
    d.login();
    // The login's set-up writes user data too, so only the difference from this count belongs to
    // the long value.
    const long before = requestsOf("UpdateUserData");
    // The service refuses a value this long every time.
    d.with([&] {
        d.manager->UpdateUserData("big", std::string(40000, 'x'), true);
        return 0;
    });
    // A retry may start only after the previous reply was handled, so one settle need not cover
    // them all. Eight rounds are more than the six expected tries, which leaves room for a seventh
    // to show up.
    for (int i = 0; i < 8; ++i)
        d.settle();
    EXPECT_EQ(requestsOf("UpdateUserData") - before, 6);
}

TEST_F(PlayFabManagerService, AnUnavailableServiceShowsTheConnectFailedDialogOnlyToANewPlayer)
{
    start();
    // The port is read while the process still runs, so the devices aim at an address where the
    // service has just stopped.
    const uint16_t gone = port();
    mProcess->terminate();
    // The two outcomes exclude each other. A new player gets the dialog and no set-up event, so
    // the flag stays false; a known player gets no dialog, but a set-up event that reports
    // failure.
    for (bool known : {false, true}) {
        Device d("device-a", gone);
        bool setupFailed = false;
        d.with([&] {
            // The device's world starts without a dialog box, so one is added before the login can
            // need it.
            d.ctx->world().addChild("DialogBox").add<DialogBox>();
            PlayerPreference::setIsLoggedIn(known);
            d.manager->onPlayfabSetupCompleteEvent.add([&](bool ok) { setupFailed = !ok; });
            d.manager->Login(LoginType::Guest);
            return 0;
        });
        d.settle();
        d.with([&] {
            EXPECT_EQ(DialogBox::showingDialog(), !known) << known;
            if (!known) {
                Dialog* box = DialogBox::messageBox();
                if (!box) {
                    // A fatal assertion returns without a value, which does not compile in a
                    // lambda that returns an int. The failure is therefore recorded by hand and
                    // the lambda left before the null box is used.
                    ADD_FAILURE() << "no dialog";
                    return 0;
                }
                // The dialog shows its title in capitals.
                std::string title = Game::GetLocTxt(LKeys::NETWORKERROR);
                for (char& ch : title)
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                EXPECT_EQ(box->title->text(), title);
                EXPECT_EQ(box->body->text(), Game::GetLocTxt(LKeys::CONNECTFAILED));
            }
            return 0;
        });
        EXPECT_EQ(setupFailed, known);
    }
}

TEST_F(PlayFabManagerService, AServiceThatIsNotThereFailsTheLoginAsUnavailable)
{
    // Nothing listens on the port of a service that was stopped.
    start();
    const uint16_t gone = port();
    mProcess->terminate();
    Device d("device-a", gone);
    int code = 0;
    bool setupFailed = false;
    d.with([&] {
        // For a new player the failure would end in the dialog without a set-up event, and the
        // check of that event below would fail.
        PlayerPreference::setIsLoggedIn(true); // a player known on the device
        d.manager->onLoginComplete.add([&](bool ok, LoginType, bool, const PlayFabError* e) {
            EXPECT_FALSE(ok);
            // A missing error is stored as 0, so a failure reported without its error does not
            // pass as an unavailable service.
            code = e ? e->errorCode : 0;
        });
        d.manager->onPlayfabSetupCompleteEvent.add([&](bool ok) { setupFailed = !ok; });
        d.manager->Login(LoginType::Guest);
        return 0;
    });
    d.settle();
    EXPECT_EQ(code, static_cast<int>(PlayFabErrorCode::ServiceUnavailable));
    EXPECT_TRUE(setupFailed);
    EXPECT_FALSE(d.manager->loggedInToCurrentSession());
}

} // namespace
