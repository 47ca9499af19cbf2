// The account windows of the menu against the real account service: two devices of an online
// title, each logged in as its own guest, add and remove each other as friends through the
// friends window, and read their standing in the profile window and on the leaderboard.
#include "../../server/backend/BackendHarness.h"
#include "../IntroFixture.h"

#include "account/Currency.h"
#include "account/PlayFabManager.h"
#include "account/PlayerProfile.h"
#include "config/GameSkins.h"
#include "framework/UIInputField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

using namespace mindi;
using namespace mindi::test;

namespace {

// A desktop platform with a device ID of the test's choosing. Devices in one process would
// otherwise have no IDs of their own to log in with as separate guests.
class FixedIdPlatform : public DesktopPlatform {
public:
    explicit FixedIdPlatform(std::string id) : DesktopPlatform({}), mId(std::move(id))
    {
        // Fixes the reachability, so the online title finds a network whatever the machine running
        // the test has.
        overrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    }
    std::string deviceUniqueIdentifier() override { return mId; }

private:
    std::string mId;
};

// A device with the intro scene, its backend client wired in as the program wires it.
struct WindowDevice {
    // The context owns the manager; the plain pointer beside it is good only as long as the
    // context lives.
    std::unique_ptr<AppContext> ctx;
    PlayFabManager* manager = nullptr;

    // Two devices live in one process, each with its own context. The preferences, profile and
    // services are reached through static calls, so the set-up runs under a scope that makes this
    // device's context the current one. The platform goes in before the manager is made and before
    // anything asks for the device ID.
    WindowDevice(const std::string& deviceId, uint16_t port, const std::string& name)
    {
        ctx = std::make_unique<AppContext>(introOptions());
        ContextScope scope(*ctx);
        ctx->setPlatform(std::make_unique<FixedIdPlatform>(deviceId));
        // Every skin is switched, so the title counts as online whichever skin is current.
        for (GameSkin& skin : GameSkinData::gameSkin()->skins)
            skin.gameData.setGameMode(GameMode::Online);
        PlayerPreference::ensureFirstLaunchSetUp();
        PlayerPreference::setDefaultLangSelected(true);
        PlayerPreference::setPlayerName(name);
        PlayerPreference::setAvatarIndex(3);
        manager = &ctx->emplace<PlayFabManager>(*ctx, "http://127.0.0.1:" + std::to_string(port));
        // One manager serves the profile, the currency, the achievements and the intro. The
        // destructor has to undo each link made here, so a new one needs its counterpart there.
        PlayerProfile::connectBackend(manager);
        PlayerProfile::connectAchievements(&manager->achievements());
        Currency::connectBackend(manager);
        IntroServices& intro = IntroServices::current();
        intro.backend = manager;
        intro.achievements = &manager->achievements();
        // This only registers how the scene is built; the nodes come into being when a test loads
        // it. The managers are added ahead of the intro's own nodes.
        ctx->scenes().registerScene(Game::INTROSCENENAME, [](Node& root) {
            root.addChild("GameManager").add<GameManager>();
            root.addChild("PlayerPreference").add<PlayerPreference>();
            root.addChild("SoundManager").add<SoundManager>();
            buildIntroScene(root);
        });
    }

    // The links are taken back under this device's scope while the manager still exists; resetting
    // the context then destroys the manager with it.
    ~WindowDevice()
    {
        ContextScope scope(*ctx);
        IntroServices& intro = IntroServices::current();
        intro.backend = nullptr;
        intro.achievements = nullptr;
        PlayerProfile::connectBackend(nullptr);
        PlayerProfile::connectAchievements(nullptr);
        Currency::connectBackend(nullptr);
        ctx.reset();
    }

    // Runs `f` with this device's context as the current one. The return type is plain `auto`, so
    // a reference handed back by `f` is copied: a list read this way is a snapshot and does not
    // grow with later taps.
    template <typename F>
    auto with(F&& f)
    {
        ContextScope scope(*ctx);
        return f();
    }

    // `seconds` of frames on the manual clock; the clock stands still while a request waits
    // for its reply, as it would barely move in the real game.
    void run(double seconds = 0)
    {
        ContextScope scope(*ctx);
        // Ten seconds of real time for the whole call, shared by all its waits, so a silent
        // service fails the test and does not hang it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Frames go on without advancing the manual clock, since it is the frames that let replies
        // be taken in. The assertion leaves only this lambda: after a timeout the failure is
        // recorded and run() carries on.
        auto drain = [&] {
            while (manager->pendingRequests() > 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ctx->frame();
            }
            ASSERT_EQ(manager->pendingRequests(), 0) << "the service did not answer in time";
        };
        drain();
        // A step of 1/32 s is exact in binary, so the frame count is predictable: 0.1 s gives four
        // frames, at 0, 0.03125, 0.0625 and 0.09375. With 0 seconds the loop is skipped and the
        // call just waits for open requests.
        for (double t = 0; t < seconds; t += 1.0 / 32.0) {
            ctx->manualClock()->advance(1.0 / 32.0);
            ctx->frame();
            // A request started by this frame is answered before the clock moves again, so timed
            // animations do not run ahead of the service.
            drain();
        }
    }

    // Logs in, then opens the intro scene, which goes straight to the main menu.
    void loginAndOpenMenu()
    {
        // The login has to be answered before the scene loads, because the splash decides by
        // whether the player is logged in.
        with([&] { manager->Login(LoginType::Guest); });
        run(0.1);
        with([&] { ctx->scenes().loadSceneNow(Game::INTROSCENENAME, LoadSceneMode::Single); });
        // Time for the splash to run its course and for the main menu to settle.
        run(3.5);
    }

    // Paths are given from below the scene's root; a path that leads nowhere gives null.
    Node* find(const std::string& path) { return with([&] { return ctx->world().find("IntroScene/" + path); }); }
    bool active(const std::string& path)
    {
        Node* n = find(path);
        // A missing node counts as not active, which suits list rows that may not have been built.
        return n && n->activeInHierarchy();
    }
    std::string text(const std::string& path)
    {
        Node* n = find(path);
        // The placeholders turn up in the failed comparison, so the output tells a missing node
        // from a wrong text.
        if (!n)
            return "<missing " + path + ">";
        // The node's own label goes first; for a button or a box the label is looked for among its
        // children.
        Label* l = n->get<Label>() ? n->get<Label>() : n->getInChildren<Label>();
        return l ? l->text() : "<no label>";
    }
    IntroScreenUIController& controller() { return *find("Canvas")->get<IntroScreenUIController>(); }
    std::string id() { return with([] { return PlayerProfile::playFabID(); }); }

    // Taps as a finger would, through the input system at the node's centre, then lets `settle`
    // seconds pass. A missing or inactive node ends the tap at once, and the test that called it
    // goes on.
    void tap(const std::string& path, double settle = 0.7)
    {
        Node* n = find(path);
        ASSERT_NE(n, nullptr) << path;
        ASSERT_TRUE(n->activeInHierarchy()) << path;
        with([&] {
            // The hit may be an icon or a label inside the button, so its parents are walked up to
            // see whether the node is among them. If something else lies on top, the failure names
            // it.
            Node* hit = ctx->input().hit(n->worldCenter());
            bool ours = false;
            for (Node* h = hit; h; h = h->parent())
                ours = ours || h == n;
            EXPECT_TRUE(ours) << path << " is covered by " << (hit ? hit->path() : "nothing");
            ctx->input().pointerDown(n->worldCenter());
            ctx->input().pointerUp(n->worldCenter());
        });
        run(settle);
    }
    bool dialogShown() { return with([] { return DialogBox::showingDialog(); }); }
    std::string dialogBody() { return text("Canvas/DialogBox/Dialog/DialogPanel/Box/Body"); }
    void answer(const char* button = "OkButton")
    {
        // The dialog needs time to come in before its button can be hit.
        run(0.6);
        tap(std::string("Canvas/DialogBox/Dialog/DialogPanel/Box/") + button, 1.0);
    }
};

// Runs the real account service as its own process for one test. A test first writes any title
// data with admin(), then calls start(), and only then makes its devices, because port() needs the
// running process.
class AccountWindowsService : public ::testing::Test {
protected:
    // Title data and news go in first: the service reads them at start.
    void start()
    {
        // Assigning a new process also lets go of a former one, so a test may start the service
        // more than once.
        mProcess = std::make_unique<backend::test::BackendProcess>(db(), key());
        ASSERT_TRUE(mProcess->running()) << mProcess->output();
    }
    void admin(const std::vector<std::string>& args)
    {
        // The tool works on the same database and key as the service, so both sides follow `mRoot`
        // when a test moves it.
        auto [status, out] = backend::test::runAdmin(db(), key(), args);
        ASSERT_EQ(status, 0) << out;
    }
    std::string db() const { return mRoot + "/backend.sqlite3"; }
    std::string key() const { return mRoot + "/ticket.key"; }
    uint16_t port() const { return mProcess->port(); }

    // The order of these members matters: `mRoot` is initialised from the directory, and the
    // process, declared last, is destroyed first, before the directory holding its database.
    backend::test::TempDir mDir;
    // Where the service keeps its database; a test may move it to start afresh.
    std::string mRoot = mDir.path();
    std::unique_ptr<backend::test::BackendProcess> mProcess;
};

const std::string FRIENDS = "Canvas/FriendsWindow/Card/";

TEST_F(AccountWindowsService, AFriendIsAddedByPlayerIdAndRemovedFromTheFriendsWindow)
{
    start();
    // Different device IDs make two separate guest accounts on the same service.
    WindowDevice asha("device-asha", port(), "Asha");
    WindowDevice bela("device-bela", port(), "Bela");
    asha.loginAndOpenMenu();
    bela.loginAndOpenMenu();
    ASSERT_TRUE(asha.active("Canvas/MainMenuScreen/FriendsButton"));
    const std::string belaId = bela.id();
    ASSERT_FALSE(belaId.empty());

    asha.tap("Canvas/MainMenuScreen/FriendsButton", 1.2);
    ASSERT_TRUE(asha.active("Canvas/FriendsWindow"));
    EXPECT_EQ(asha.text(FRIENDS + "PlayerId/Value"), asha.id());
    // The ID is handed on with a tap, for the friend to add.
    asha.tap(FRIENDS + "PlayerId");
    // A copy taken at this moment, kept alive by the reference it is bound to.
    const auto& shared =
        asha.with([&]() -> const std::vector<std::string>& {
            return static_cast<DesktopPlatform&>(asha.ctx->platform()).sharedTexts();
        });
    ASSERT_FALSE(shared.empty());
    EXPECT_EQ(shared.back(), asha.id());
    EXPECT_TRUE(asha.active(FRIENDS + "Empty"));
    EXPECT_FALSE(asha.active(FRIENDS + "List/Content/Row_0"));

    // Someone else's ID, with the blanks a paste brings along.
    asha.with([&] { asha.find(FRIENDS + "FriendField")->get<UIInputField>()->setText("  " + belaId + " "); });
    asha.tap(FRIENDS + "AddButton", 1.2);
    // The added friend shows that the blanks around the ID were dropped; had they been sent along,
    // no player would have matched.
    EXPECT_FALSE(asha.dialogShown());
    EXPECT_FALSE(asha.active(FRIENDS + "Empty"));
    EXPECT_EQ(asha.text(FRIENDS + "List/Content/Row_0/Name"), "Bela");
    EXPECT_FALSE(asha.active(FRIENDS + "List/Content/Row_0/ChallengeButton"));
    EXPECT_FALSE(asha.active(FRIENDS + "List/Content/Row_1"));
    EXPECT_EQ(asha.with([&] { return asha.find(FRIENDS + "FriendField")->get<UIInputField>()->text(); }), "");
    // The achievements are read from the manager's own data, which is optional and so is checked
    // before use.
    const auto& progress = asha.manager->achievements().achievementsData();
    ASSERT_TRUE(progress.has_value());
    const auto first = std::find_if(progress->achievements.begin(), progress->achievements.end(),
                                    [](const AchievementData& a) { return a.achievementID == "add1friend"; });
    ASSERT_NE(first, progress->achievements.end());
    EXPECT_TRUE(first->completed);

    // An ID nobody has, and the player's own.
    struct Case {
        std::string id;
        LKeys message;
    };
    // Both refusals come with their own message, and the list must stay at the one friend it had.
    for (const Case& c : {Case{"NOSUCHPLAYER", LKeys::ADDFRIENDFAILED}, Case{asha.id(), LKeys::CANNOTADDYOURSELF}}) {
        SCOPED_TRACE(c.id);
        asha.with([&] { asha.find(FRIENDS + "FriendField")->get<UIInputField>()->setText(c.id); });
        asha.tap(FRIENDS + "AddButton", 1.2);
        ASSERT_TRUE(asha.dialogShown());
        EXPECT_EQ(asha.dialogBody(), asha.with([&] { return Game::GetLocTxt(c.message); }));
        asha.answer();
        EXPECT_EQ(asha.text(FRIENDS + "List/Content/Row_0/Name"), "Bela");
        EXPECT_FALSE(asha.active(FRIENDS + "List/Content/Row_1"));
    }

    // Taking the friend off asks first; "Cancel" keeps the friend.
    asha.tap(FRIENDS + "List/Content/Row_0/RemoveButton");
    ASSERT_TRUE(asha.dialogShown());
    asha.answer("NoButton");
    EXPECT_EQ(asha.text(FRIENDS + "List/Content/Row_0/Name"), "Bela");
    asha.tap(FRIENDS + "List/Content/Row_0/RemoveButton");
    asha.answer("YesButton");
    // Answering already waits for the removal's reply; the extra second lets the list settle.
    asha.run(1.0);
    EXPECT_TRUE(asha.active(FRIENDS + "Empty"));
    EXPECT_FALSE(asha.active(FRIENDS + "List/Content/Row_0"));

    // The service agrees: a fresh opening finds no friends.
    asha.tap(FRIENDS + "CloseButton", 1.2);
    asha.tap("Canvas/MainMenuScreen/FriendsButton", 1.2);
    EXPECT_TRUE(asha.active(FRIENDS + "Empty"));
}

TEST_F(AccountWindowsService, AcceptingAFriendRequestOnTheMenusPanelAddsTheAskerToTheFriendsList)
{
    start();
    WindowDevice asha("device-asha", port(), "Asha");
    WindowDevice bela("device-bela", port(), "Bela");
    asha.loginAndOpenMenu();
    bela.loginAndOpenMenu();
    const std::string ashaId = asha.id();
    ASSERT_FALSE(ashaId.empty());

    // Asha's request as the chat hands it to Bela's menu.
    bela.with([&] {
        // The pieces join into {"sender":"<Asha's ID>","senderName":"Asha"}. The event belongs to
        // the game state of the current context, so it is raised inside Bela's scope to reach her
        // menu.
        Game::state().onFriendRequestEvent.raise(R"({"sender":")" + ashaId + R"(","senderName":"Asha"})");
    });
    bela.run(0.6);
    const std::string panel = "Canvas/FriendRequestPanel/Root/Card/";
    ASSERT_TRUE(bela.active(panel + "Message"));
    EXPECT_EQ(bela.text(panel + "Message"),
              "Asha " + bela.with([] { return Game::GetLocTxt(LKeys::SENDINGFREIENDREQUEST); }));
    bela.tap(panel + "AcceptButton", 1.0);
    EXPECT_FALSE(bela.active(panel + "Message"));

    // Bela's own list holds Asha now, and the first friend counts.
    bool answered = false;
    // The callback writes to these locals by reference, so the reply has to arrive before the test
    // leaves their scope; the run() below sees to that.
    std::vector<std::string> ids;
    bela.with([&] {
        bela.manager->GetFriendsList([&](bool ok, const std::vector<FriendInfo>& friends) {
            // `answered` stays false both when the service refuses and when no reply comes, so the
            // assertion covers the two alike.
            answered = ok;
            for (const auto& f : friends)
                ids.push_back(f.FriendPlayFabId);
        });
    });
    bela.run(0.1);
    ASSERT_TRUE(answered);
    // Comparing the whole list also rules out a second entry for the same friend.
    EXPECT_EQ(ids, std::vector<std::string>{ashaId});
    const auto& progress = bela.manager->achievements().achievementsData();
    ASSERT_TRUE(progress.has_value());
    const auto first = std::find_if(progress->achievements.begin(), progress->achievements.end(),
                                    [](const AchievementData& a) { return a.achievementID == "add1friend"; });
    ASSERT_NE(first, progress->achievements.end());
    EXPECT_TRUE(first->completed);
}

TEST_F(AccountWindowsService, TheProfileAndTheLeaderboardShowTheStandingTheServiceKeeps)
{
    start();
    WindowDevice asha("device-asha", port(), "Asha");
    WindowDevice bela("device-bela", port(), "Bela");
    asha.loginAndOpenMenu();
    bela.loginAndOpenMenu();
    bela.with([&] { bela.manager->SubmitStatistic(Game::HIGHSCORELEADERBOARD, 5); });
    // No seconds are asked for, so this only waits until the service has taken the score; Asha's
    // device must not read the board before that.
    bela.run();
    asha.with([&] {
        asha.manager->SubmitStatistic(Game::HIGHSCORELEADERBOARD, 2);
        asha.manager->SubmitStatistic(Game::WEEKLYLEADERBOARD, 2);
        // Four games against the two wins submitted above give the 50.00% expected in the profile.
        PlayerProfile::setGamesPlayed(4);
    });
    asha.run();

    asha.tap("Canvas/MainMenuScreen/ProfileButton", 1.2);
    const std::string stats = "Canvas/ProfileWindow/Card/Stats/";
    EXPECT_EQ(asha.text("Canvas/ProfileWindow/Card/Name"), "Asha");
    EXPECT_EQ(asha.text(stats + "GamesPlayed/Value"), "4");
    EXPECT_EQ(asha.text(stats + "GamesWon/Value"), "2");
    EXPECT_EQ(asha.text(stats + "WinPercent/Value"), "50.00%");
    // Bela's 5 stands ahead of Asha's 2, which makes Asha second.
    EXPECT_EQ(asha.text(stats + "Rank/Value"), "#2");
    asha.tap("Canvas/ProfileWindow/Card/CloseButton", 1.2);

    asha.tap("Canvas/MainMenuScreen/LeaderboardButton", 1.2);
    const std::string global = "Canvas/LeaderboardWindow/Card/GlobalList/Content/";
    EXPECT_EQ(asha.text(global + "Row_0/Name"), "Bela");
    EXPECT_EQ(asha.text(global + "Row_0/Score"), "5");
    // The player's own row says "You" in place of the name, so "Asha" does not appear on her own
    // board.
    EXPECT_EQ(asha.text(global + "Row_1/Name"), "You");
    EXPECT_EQ(asha.text(global + "Row_1/RankBadge/Rank"), "2");
    // Both chose guest avatar 3 on their devices; the board carries it.
    const std::string avatar = asha.with([] { return GameSkinData::currentGameData().guestAvatars()[3]; });
    // The index was set on the device, while the picture is checked in rows read back from the
    // service, Bela's among them.
    EXPECT_EQ(asha.find(global + "Row_0/Avatar")->get<Sprite>()->image(), avatar);
    EXPECT_EQ(asha.find(global + "Row_1/Avatar")->get<Sprite>()->image(), avatar);
    // Bela won nothing this week.
    asha.tap("Canvas/LeaderboardWindow/Card/WeeklyTab", 1.2);
    const std::string weekly = "Canvas/LeaderboardWindow/Card/WeeklyList/Content/";
    EXPECT_EQ(asha.text(weekly + "Row_0/Name"), "You");
    EXPECT_EQ(asha.text(weekly + "Row_0/Score"), "2");
    EXPECT_FALSE(asha.active(weekly + "Row_1"));
}

TEST_F(AccountWindowsService, ANewerTitleVersionAsksForTheUpdateAndTheNewsWindowShowsTheLatestItem)
{
    // The order matters twice: the items go in before the start, and the last one added is the one
    // the window has to show.
    admin({"add-news", "First", "one"});
    admin({"add-news", "Second", "two"});
    admin({"add-news", "Third", "The latest news"});
    // This build's configuration is version 1.
    admin({"set-title-data", "photongameversion", "2"});
    admin({"set-title-data", "shareurl", R"({"message":"Find Mindi in your store"})"});
    start();
    WindowDevice asha("device-asha", port(), "Asha");
    // A player known on the device logs in from the splash; the question follows the set-up.
    asha.with([] {
            // Nothing calls Login here. These two preferences are what make the splash log in by
            // itself when the scene loads.
            PlayerPreference::setIsLoggedIn(true);
            PlayerPreference::setLoginType(LoginType::Guest);
        });
    asha.with([&] { asha.ctx->scenes().loadSceneNow(Game::INTROSCENENAME, LoadSceneMode::Single); });
    // Longer than the usual opening, since the login now falls within the splash and the update
    // question comes after it.
    asha.run(4.5);
    ASSERT_TRUE(asha.active("Canvas/MainMenuScreen"));
    ASSERT_TRUE(asha.dialogShown());
    EXPECT_EQ(asha.dialogBody(), asha.with([] { return Game::GetLocTxt(LKeys::UPDATEGAME); }));
    asha.answer("YesButton");
    // Taken after the answer, because with() returns a copy of the list.
    const auto& opened = asha.with([&]() -> const std::vector<std::string>& {
        return static_cast<DesktopPlatform&>(asha.ctx->platform()).openedURLs();
    });
    ASSERT_FALSE(opened.empty());
    EXPECT_NE(opened.back().find("play.google.com"), std::string::npos) << opened.back();

    asha.tap("Canvas/MainMenuScreen/NewsButton", 1.5);
    ASSERT_TRUE(asha.active("Canvas/TitleNewsWindow"));
    // The latest item, the one added last.
    EXPECT_EQ(asha.text("Canvas/TitleNewsWindow/Card/NewsTitle"), "Third");
    EXPECT_EQ(asha.text("Canvas/TitleNewsWindow/Card/NewsBody"), "The latest news");
    EXPECT_FALSE(asha.dialogShown());
    asha.tap("Canvas/TitleNewsWindow/Card/CloseButton", 1.2);

    // Sharing the game names the store links of the title data.
    asha.tap("Canvas/MainMenuScreen/ShareButton");
    const auto& shared = asha.with([&]() -> const std::vector<std::string>& {
        return static_cast<DesktopPlatform&>(asha.ctx->platform()).sharedTexts();
    });
    ASSERT_FALSE(shared.empty());
    // The message out of the title data's JSON has to stand on a line of its own in the shared
    // text.
    EXPECT_NE(shared.back().find("\nFind Mindi in your store\n"), std::string::npos) << shared.back();
}

TEST_F(AccountWindowsService, TheSameVersionOrNoneNeverAsks)
{
    // "1" equals the version of this build's configuration, and the empty string stands for a
    // service with no version entry at all.
    for (const char* version : {"1", ""}) {
        SCOPED_TRACE(version);
        backend::test::TempDir fresh;
        // Each round gets its own database; otherwise the version written in the first round would
        // still be there in the second.
        mRoot = fresh.path();
        if (*version)
            admin({"set-title-data", "photongameversion", version});
        start();
        WindowDevice asha("device-asha", port(), "Asha");
        asha.with([] {
            PlayerPreference::setIsLoggedIn(true);
            PlayerPreference::setLoginType(LoginType::Guest);
        });
        asha.with([&] { asha.ctx->scenes().loadSceneNow(Game::INTROSCENENAME, LoadSceneMode::Single); });
        asha.run(4.5);
        ASSERT_TRUE(asha.active("Canvas/MainMenuScreen"));
        EXPECT_FALSE(asha.dialogShown());
        // The process has to end before `fresh` goes out of scope at the close of the round and
        // takes the database directory with it.
        mProcess.reset();
    }
}

} // namespace
