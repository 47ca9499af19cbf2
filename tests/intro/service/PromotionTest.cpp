// The intro scene's promotion of the maker's other games against files served by the real
// account service: the catalogue window opened twice, and the house advertisement on the
// launches and records that show it and those that do not.
#include "../server/backend/BackendHarness.h"
#include "IntroFixture.h"
#include "ads/MG_MoreGames.h"
#include "ui/UIMoreGamesPanel.h"

#include <chrono>
#include <thread>

namespace mindi::test {
namespace {

namespace bt = mindi::backend::test;
namespace fs = std::filesystem;

// A tiny picture used for the four game icons and the banner, so the file service has something
// real to hand over and the tests can tell a loaded picture from a missing one.
const char* SVG = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\"/></svg>";

// A menu backend whose cross-promotion JSON is whatever a test last put in `record`. News is
// answered at once with a failure, inside the call itself, so the menu never waits for it.
struct Record : MenuBackend {
    std::string record;
    void FetchTitleNews(GetTitleNews callback) override { callback(false, {}, {}); }
    std::string shareUrlAvailablePlatformsMessage() const override { return {}; }
    std::string crossPromotionDataJSON() const override { return record; }
};

// Member order matters: members go in reverse, so the service process ends before the temporary
// directory that holds its database, key and files.
struct PromotionFixture : IntroFixture {
    bt::TempDir dir;
    std::unique_ptr<bt::BackendProcess> service;
    std::string base;
    Record title;

    // The files are written first, then the service starts on their folder. The addresses come
    // last because they need the port, which is known only from the running service.
    PromotionFixture()
    {
        const fs::path files = fs::path(dir.path()) / "files";
        // Takes a path relative to the served folder and makes the missing parents, since opening
        // a stream does not create directories. The stream is a temporary, so the file is flushed
        // and closed when the statement ends.
        auto put = [&](const std::string& path, const std::string& text) {
            fs::create_directories((files / path).parent_path());
            std::ofstream(files / path, std::ios::binary) << text;
        };
        std::string list = "{\"games\":[";
        // Builds entries g0 to g3. The comma goes before an entry and is skipped for i = 0, which
        // keeps the JSON valid. Icon paths are written relative to the folder of list.json, and
        // the icons are put in that same folder's icons directory.
        for (int i = 0; i < 4; ++i) {
            const std::string n = std::to_string(i);
            list += std::string(i ? "," : "") + "{\"bundleid\":\"com.maker.g" + n + "\",\"icon\":\"icons/g" + n +
                    ".svg\",\"path\":\"https://store/g" + n + "\"}";
            put("games/icons/g" + n + ".svg", SVG);
        }
        put("games/list.json", list + "]}");
        put("promo/banner.svg", SVG);
        service = std::make_unique<bt::BackendProcess>(dir.path() + "/db.sqlite3", dir.path() + "/key",
                                                       std::vector<std::string>{"--static", files.string()});
        base = "http://127.0.0.1:" + std::to_string(service->port()) + "/static";
        MG_Sources::current().ownServerListUrl = base + "/games/list.json";
        IntroServices::current().menu = &title;
    }
    // The services hold a plain pointer to `title`. This body runs before the members are
    // destroyed, so the pointer is cleared while `title` still exists.
    ~PromotionFixture() override { IntroServices::current().menu = nullptr; }

    // Frames without moving the clock until the catalogue's requests are answered, then
    // `seconds` of game time.
    void settle(double seconds)
    {
        // The deadline is real time, because the answers come from another process, while the game
        // clock stands still. The loop draws a frame before it first looks at the count, so
        // requests started in that frame are waited for. Running past ten seconds is not reported
        // here; the caller's expectations then fail.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            ctx.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (MG_MoreGames::pendingRequests(ctx) > 0 && std::chrono::steady_clock::now() < deadline);
        run(seconds);
    }

    // Counts the grid children that carry a catalogue item, so a child of another kind would not
    // be taken for a game.
    int entries()
    {
        int n = 0;
        for (const auto& child : at("Canvas/MoreGamesWindow/Card/Grid").children())
            n += child->get<UIMoreGamesItem>() != nullptr;
        return n;
    }

    // Returns a copy of the list as it stands now, so a test has to call it again after a tap to
    // see a new address.
    std::vector<std::string> opened() { return static_cast<DesktopPlatform&>(ctx.platform()).openedURLs(); }
};

// The second opening is the point: if the window added its entries again without removing the old
// ones, the count would be 8 instead of 4.
TEST_F(PromotionFixture, CatalogueOpenedTwiceListsEachGameOnceAndOpensItsStorePage)
{
    ASSERT_TRUE(service->running()) << service->output();
    knownPlayer();
    launch();
    ASSERT_EQ(screenShown(), "MainMenuScreen");
    // Requests still pending after the launch are answered before the button is tapped.
    settle(1);
    tap("Canvas/MainMenuScreen/MoreGamesButton");
    settle(1.5);
    ASSERT_TRUE(active("Canvas/MoreGamesWindow"));
    EXPECT_FALSE(DialogBox::showingLoadingScreen());
    EXPECT_EQ(entries(), 4);
    EXPECT_FALSE(active("Canvas/MoreGamesWindow/Card/EmptyNote"));

    tap("Canvas/MoreGamesWindow/Card/CloseButton", 1.2);
    ASSERT_FALSE(active("Canvas/MoreGamesWindow"));
    tap("Canvas/MainMenuScreen/MoreGamesButton");
    settle(1.5);
    ASSERT_TRUE(active("Canvas/MoreGamesWindow"));
    EXPECT_EQ(entries(), 4);

    tap("Canvas/MoreGamesWindow/Card/Grid/Game_2");
    // Stops the test here if nothing was opened, because back() on an empty vector is undefined.
    ASSERT_FALSE(opened().empty());
    EXPECT_EQ(opened().back(), "https://store/g2");
    tap("Canvas/MoreGamesWindow/Card/DeveloperPageButton");
    EXPECT_EQ(opened().back(), "https://play.google.com/store/apps/developer?id=Mindi+Table+Games");

    // The back key puts the window away, as any window of the menu.
    pressBack();
    run(1.2);
    EXPECT_FALSE(active("Canvas/MoreGamesWindow"));
    EXPECT_EQ(screenShown(), "MainMenuScreen");
}

TEST_F(PromotionFixture, CatalogueWithoutANetworkAsksForOne)
{
    knownPlayer();
    launch();
    // The network goes after the launch, so the menu is already up and the tap alone meets the
    // missing connection.
    setNetwork(false);
    tap("Canvas/MainMenuScreen/MoreGamesButton");
    EXPECT_FALSE(active("Canvas/MoreGamesWindow"));
    EXPECT_TRUE(dialogShown());
}

TEST_F(PromotionFixture, HouseAdvertisementOnTheSixthLaunchOnlyWhenItsRecordSaysSo)
{
    ASSERT_TRUE(service->running()) << service->output();
    struct Case {
        // The launch number the scene should reach when it loads; the stored count is set to one
        // less.
        int launch;
        std::string record;
        bool shown;
        // Left open, the window goes with the device: its buttons go before it.
        bool leaveOpen = false;
    };
    // Built at run time because the address contains the service's port.
    const std::string good = "{\"showad\":true,\"picurl\":\"" + base + "/promo/banner.svg\",\"appurl\":\"https://store/new\"}";
    // The first two rows show the window: launches 6 and 12 with a good record. The others change
    // one thing at a time: a launch that is not a multiple of six, showad false or a string
    // instead of a boolean, text that is not JSON, a picture the service does not have, and an
    // empty record.
    const Case cases[] = {
        {6, good, true},
        {12, good, true, true},
        {7, good, false},
        {1, good, false},
        {6, "{\"showad\":false,\"picurl\":\"" + base + "/promo/banner.svg\",\"appurl\":\"x\"}", false},
        {6, "{\"showad\":\"yes\",\"picurl\":\"" + base + "/promo/banner.svg\"}", false},
        {6, "not json {", false},
        {6, "{\"showad\":true,\"picurl\":\"" + base + "/promo/missing.svg\",\"appurl\":\"x\"}", false},
        {6, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.launch) + " " + c.record);
        AppContext device{introOptions()};
        // Calls that take no context, such as Game::state(), act on `device` while this scope
        // lives, which is why the menu is set again below. Declared after the device, the scope
        // ends before it.
        ContextScope deviceScope{device};
        // Each case is a fresh process on its own device.
        IntroServices::current().menu = &title;
        title.record = c.record;
        static_cast<DesktopPlatform&>(device.platform())
            .overrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        device.scenes().registerScene(Game::INTROSCENENAME, [](Node& root) {
            root.addChild("GameManager").add<GameManager>();
            root.addChild("PlayerPreference").add<PlayerPreference>();
            root.addChild("SoundManager").add<SoundManager>();
            buildIntroScene(root);
        });
        PlayerPreference::setDefaultLangSelected(true);
        PlayerPreference::setIsLoggedIn(true);
        PlayerPreference::setPlayerName("Marta");
        // Loading the scene counts one launch: for launch 6 the store holds 5, and the check after
        // loading expects 6.
        device.prefs().setInt(PlayerPreference::LAUNCH_COUNT, c.launch - 1);
        device.scenes().loadSceneNow(Game::INTROSCENENAME, LoadSceneMode::Single);
        // A step of 1/32 second is exact in binary, so the sum does not drift: advance(1) draws 32
        // frames, and 3.4 seconds rounds up to 109.
        auto advance = [&](double seconds) {
            for (double t = 0; t < seconds; t += 1.0 / 32) {
                device.manualClock()->advance(1.0 / 32);
                device.frame();
            }
        };
        advance(3.4);
        ASSERT_EQ(PlayerPreference::launchCount(), c.launch);
        auto* intro = device.world().find("IntroScene/Canvas")->get<IntroScreenUIController>();
        // The test reports the finished set-up by hand; this is the call that leads to the check
        // for the advertisement.
        intro->OnPlayfabSetupComplete(true);
        advance(1.1);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The clock stays still while the picture is fetched, so a slow answer costs no game time.
        // The frames above have already given the request a chance to start.
        while (MG_MoreGames::pendingRequests(device) > 0 && std::chrono::steady_clock::now() < deadline) {
            device.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        advance(1);
        Node* window = device.world().find("IntroScene/Canvas/KiteAdsWindow");
        // The window's node exists in hidden cases too, so hidden means inactive, not absent.
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->activeInHierarchy(), c.shown);
        if (c.shown) {
            auto* banner = device.world().find("IntroScene/Canvas/KiteAdsWindow/Card/Banner")->get<Sprite>();
            EXPECT_FALSE(banner->image().empty());
        }
        // Once per process, whatever the first check found.
        EXPECT_TRUE(Game::state().showedKiteAds == (c.launch % 6 == 0));
        if (!c.shown || c.leaveOpen)
            continue;
        // The visit button opens the link once, records the visit and puts the window away.
        Node* visit = device.world().find("IntroScene/Canvas/KiteAdsWindow/VisitButton");
        // Press and release at the same point make a click, sent through the input as a player's
        // would be.
        device.input().pointerDown(visit->worldCenter());
        device.input().pointerUp(visit->worldCenter());
        advance(1.5);
        // The platform belongs to this case's device, so addresses opened in earlier cases are not
        // counted.
        auto& urls = static_cast<DesktopPlatform&>(device.platform()).openedURLs();
        EXPECT_EQ(std::count(urls.begin(), urls.end(), "https://store/new"), 1);
        EXPECT_FALSE(window->activeInHierarchy());
        // A second set-up in the same process shows nothing more.
        intro->OnPlayfabSetupComplete(true);
        advance(2);
        EXPECT_FALSE(window->activeInHierarchy());
    }
}

} // namespace
} // namespace mindi::test
