// The catalogue's three readers against recorded-style pages served by the real account
// service's file route on loopback: what each reads, the icons it downloads into the device
// cache, the settings' order and badge, and what a failed or unmatched answer leaves.
#include "ads/MG_Events.h"
#include "ads/MG_GooglePlayStore.h"
#include "ads/MG_Itunes.h"
#include "ads/MG_MoreGames.h"
#include "ads/MG_OwnServer.h"
#include "../server/backend/BackendHarness.h"
#include "engine/AppContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace mindi;
namespace bt = mindi::backend::test;
namespace fs = std::filesystem;

namespace {

// Served as every icon that is meant to load; the cached copy is compared with this text byte for
// byte.
const char* SVG = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\"/></svg>";

struct Served {
    // The members depend on this order: the paths come from the directory, and as destruction runs
    // backwards, the service goes before the directory it serves from.
    bt::TempDir dir;
    std::string files = dir.path() + "/files";
    std::unique_ptr<bt::BackendProcess> service;
    std::string base;

    void put(const std::string& path, const std::string& text)
    {
        fs::path file = fs::path(files) / path;
        // Creates the folders in between, so a path such as games/icons/a.svg can be put directly.
        // Binary mode keeps line ends unchanged on each platform.
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    void start()
    {
        // Needed when a test has put nothing yet, as in the failure test, because the service is
        // given this folder at launch.
        fs::create_directories(files);
        service = std::make_unique<bt::BackendProcess>(dir.path() + "/db.sqlite3", dir.path() + "/key",
                                                       std::vector<std::string>{"--static", files});
        ASSERT_TRUE(service->running()) << service->output();
        // The port is known only once the service runs. Pages that quote base must therefore be
        // put after start, which works because the files are looked up per request.
        base = "http://127.0.0.1:" + std::to_string(service->port()) + "/static";
    }
};

AppOptions deviceWithFolder(const std::string& folder)
{
    AppOptions o = AppOptions::manual();
    o.dataDir = folder;
    return o;
}

struct ReaderFixture : ::testing::Test {
    Served server;
    bt::TempDir device;
    // Built from the device folder's path, so the folder must be declared above it; each test thus
    // gets an empty cache and preferences of its own.
    AppContext ctx{deviceWithFolder(device.path())};
    ContextScope scope{ctx};
    std::vector<std::vector<MG_OrderedMap::Entry>> iconEvents;
    std::vector<MG_OrderedMap::Entry> lastLinks;
    std::vector<std::string> buttonIcons;
    std::vector<bool> badges;

    ReaderFixture()
    {
        MG_Events::current().onLoadIconComplete.add([this](const MG_OrderedMap& icons, const MG_OrderedMap& links) {
            // Copies are kept because the maps are only lent for the call. There is one entry per
            // event, so the size of iconEvents counts the finished reads, while lastLinks holds
            // just the latest.
            iconEvents.push_back(icons.entries());
            lastLinks = links.entries();
        });
        MG_Events::current().onSettingsReadComplete.add(
            [this](bool badge, const std::string& icon, const std::vector<std::string>&) {
                badges.push_back(badge);
                buttonIcons.push_back(icon);
            });
    }

    template <typename T>
    T& reader()
    {
        Node& n = ctx.world().addChild("Reader");
        // The node is switched off before the reader is added, so a test can fill in the address
        // and settings first. Switching it on then starts the read, unless ReadOnStart is false.
        n.setActive(false);
        return n.add<T>();
    }

    // Frames until every request is answered and the reader is idle (or ten seconds pass).
    bool settle(const MG_MoreGames& r)
    {
        // Real time is used although the context has a manual clock, because the answers come from
        // another process over a socket.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto idle = [&] { return MG_MoreGames::pendingRequests(ctx) == 0 && !r.inProcess && !r.loadingIcons(); };
        // A frame runs before the first idle check, or a reader that has just been switched on
        // could look idle before it has begun.
        do {
            ctx.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (!idle() && std::chrono::steady_clock::now() < deadline);
        // One more frame delivers whatever the last answer left queued, before the result is
        // worked out afresh.
        ctx.frame();
        return idle();
    }

    static std::string fileText(const std::string& path)
    {
        // A missing file reads as an empty string, so comparing with SVG fails instead of
        // crashing.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ReaderFixture, OwnServerListWithSettingsIconsCacheAndASecondRead)
{
    // The icon paths are relative to the list's own address: icons/a.svg is fetched from
    // /games/icons/a.svg. The icon of com.maker.b is deliberately never put.
    server.put("games/list.json", R"({"games":[
        {"bundleid":"com.maker.a","icon":"icons/a.svg","path":"https://store/a"},
        {"bundleid":"com.maker.b","icon":"icons/missing.svg","path":"https://store/b"},
        {"bundleid":"com.maker.c","icon":"icons/c.svg","path":"https://store/c"}]})");
    server.put("games/icons/a.svg", SVG);
    server.put("games/icons/c.svg", SVG);
    // Each // line names a section and the line after it holds the value: the game to put first,
    // whether the badge shows, and the game whose icon goes on the button.
    server.put("games/settings.txt", "//sort\ncom.maker.c\n//badge\nshow\n//button\ncom.maker.a\n");
    server.start();

    auto& r = reader<MG_OwnServer>();
    r.DeveloperID = server.base + "/games/list.json";
    // Settings is optional and empty by default; without this line there would be no object to
    // give the address to.
    r.Settings.emplace();
    r.Settings->URL = server.base + "/games/settings.txt";
    r.node().setActive(true);
    ASSERT_TRUE(settle(r));

    EXPECT_EQ(badges, std::vector<bool>{true});
    EXPECT_EQ(buttonIcons, std::vector<std::string>{"com.maker.a"});
    // One event for the whole list, sent after the downloads, not one per icon.
    ASSERT_EQ(iconEvents.size(), 1u);
    const auto& icons = iconEvents[0];
    ASSERT_EQ(icons.size(), 3u);
    // The settings' game first, the others in the list's order.
    EXPECT_EQ(icons[0].first, "com.maker.c");
    EXPECT_EQ(icons[1].first, "com.maker.a");
    EXPECT_EQ(icons[2].first, "com.maker.b");
    const fs::path cached = fs::path(device.path()) / "MoreGames" / "com.maker.a.dat";
    EXPECT_EQ(icons[1].second, cached.string());
    EXPECT_EQ(fileText(cached.string()), SVG);
    EXPECT_EQ(icons[2].second, "") << "an icon that failed to download leaves no picture";
    EXPECT_EQ(r.GamesData->IconsPath.get("com.maker.a"), server.base + "/games/icons/a.svg");
    EXPECT_EQ(r.GamesData->GameStoreLink.get("com.maker.b"), "https://store/b");
    EXPECT_NE(ctx.prefs().getString("hostMG_MoreGamesIds").find("com.maker.c"), std::string::npos);
    EXPECT_NE(ctx.prefs().getString("MG_ASettings").find("//sort"), std::string::npos);

    // Switched on again it reads again: the same three games, no copies.
    r.node().setActive(false);
    r.node().setActive(true);
    ASSERT_TRUE(settle(r));
    ASSERT_EQ(iconEvents.size(), 2u);
    EXPECT_EQ(iconEvents[1].size(), 3u);
    EXPECT_EQ(r.GamesData->IconsPath.size(), 3u);
}

TEST_F(ReaderFixture, OwnServerFailureKeepsTheCachedCatalogueAndItsIconFiles)
{
    server.start();
    // What an earlier run left: the list in the preferences and one icon file.
    ctx.prefs().setString("hostMG_MoreGamesIds", R"({"games":[{"key":"com.maker.old","value":"http://x/old.svg"}]})");
    // The link is kept under a second key but the same game id, and both are needed to rebuild the
    // catalogue entry.
    ctx.prefs().setString("hostMG_MoreGamesLink", R"({"games":[{"key":"com.maker.old","value":"https://store/old"}]})");
    fs::create_directories(fs::path(device.path()) / "MoreGames");
    std::ofstream(fs::path(device.path()) / "MoreGames" / "com.maker.old.dat") << SVG;

    auto& r = reader<MG_OwnServer>();
    r.DeveloperID = server.base + "/games/absent.json";
    r.node().setActive(true);
    // The read begun by switching on must finish first, since a read asked for while another runs
    // is skipped and the outcome below would not be that of a fresh one.
    ASSERT_TRUE(settle(r));
    std::vector<bool> outcomes;
    r.ManualReadPage([&](bool ok) { outcomes.push_back(ok); }, true);
    ASSERT_TRUE(settle(r));

    EXPECT_EQ(outcomes, std::vector<bool>{false});
    ASSERT_FALSE(iconEvents.empty());
    ASSERT_EQ(iconEvents.back().size(), 1u);
    EXPECT_EQ(iconEvents.back()[0].first, "com.maker.old");
    EXPECT_FALSE(iconEvents.back()[0].second.empty());
    EXPECT_EQ(lastLinks.at(0).second, "https://store/old");
}

TEST_F(ReaderFixture, AnswersThatDoNotMatchGiveAnEmptyCatalogue)
{
    server.put("games/list.json", "<html><body>Service moved</body></html>");
    // Valid JSON of the wrong shape, a number where the list should be; the page above is not JSON
    // at all. Both arrive as successful answers, so it is the reading that must reject them.
    server.put("lookup", "{\"results\": 12}");
    server.start();

    auto& own = reader<MG_OwnServer>();
    own.DeveloperID = server.base + "/games/list.json";
    own.ReadOnStart = false;
    own.node().setActive(true);
    // Planted to show that an unmatched answer empties the catalogue, unlike a failed download,
    // which keeps what was cached.
    own.GamesData->AddGame("com.maker.stale", "x", "y");
    std::vector<bool> outcomes;
    own.ManualReadPage([&](bool ok) { outcomes.push_back(ok); }, true);
    ASSERT_TRUE(settle(own));

    auto& apple = reader<MG_Itunes>();
    apple.LookupHost = server.base;
    apple.DeveloperID = "42";
    apple.ReadOnStart = false;
    apple.node().setActive(true);
    apple.ManualReadPage([&](bool ok) { outcomes.push_back(ok); }, true);
    ASSERT_TRUE(settle(apple));

    EXPECT_EQ(outcomes, (std::vector<bool>{false, false}));
    EXPECT_TRUE(own.GamesData->IconsPath.empty());
    EXPECT_TRUE(apple.GamesData->IconsPath.empty());
    // An empty catalogue is still announced, once per reader, so a listener is not left waiting.
    ASSERT_EQ(iconEvents.size(), 2u);
    EXPECT_TRUE(iconEvents[0].empty());
}

TEST_F(ReaderFixture, ItunesLookupAsksForIconsAtTheWantedSize)
{
    server.start();
    // Only the 160x160 picture is served: the reader must ask for that one.
    server.put("art/one/160x160bb.svg", SVG);
    // Three results give two games: the artist row has no bundleId and must be passed over. Both
    // pictures are announced at 100x100, and the reader has to rewrite that part of the address to
    // 160x160.
    server.put("lookup", R"({"resultCount":3,"results":[
        {"wrapperType":"artist","artistName":"Maker"},
        {"bundleId":"com.maker.one","trackViewUrl":"https://apps/one","artworkUrl100":")" +
                             server.base + R"(/art/one/100x100bb.svg"},
        {"bundleId":"com.maker.two","trackViewUrl":"https://apps/two","artworkUrl100":")" +
                             server.base + R"(/art/two/100x100bb.svg"}]})");

    auto& r = reader<MG_Itunes>();
    r.LookupHost = server.base;
    r.DeveloperID = "1234";
    r.node().setActive(true);
    ASSERT_TRUE(settle(r));
    EXPECT_EQ(r.developerUrl, server.base + "/lookup?id=1234&entity=software&limit=10");
    ASSERT_EQ(iconEvents.size(), 1u);
    ASSERT_EQ(iconEvents[0].size(), 2u);
    EXPECT_EQ(iconEvents[0][0].first, "com.maker.one");
    EXPECT_FALSE(iconEvents[0][0].second.empty());
    // No 160x160 picture exists for the second game. It keeps its place and its store link, only
    // without an icon.
    EXPECT_TRUE(iconEvents[0][1].second.empty());
    EXPECT_EQ(lastLinks.at(1).second, "https://apps/two");
    EXPECT_NE(ctx.prefs().getString("iosMG_MoreGamesLink").find("https://apps/one"), std::string::npos);
}

TEST_F(ReaderFixture, GooglePlayDeveloperPageScannedAndIconsLoaded)
{
    server.start();
    // The cover address ends in =w120-rw while the files put below end in =w160, so the icons load
    // only if the reader replaces the size suffix.
    auto card = [&](const std::string& name) {
        return "<div><img data-cover-small=\"" + server.base + "/covers/" + name +
               "=w120-rw\"><a class=\"title\" href=\"/store/apps/details?id=com.maker." + name + "\" title=\"" + name +
               "\">" + name + "</a></div>";
    };
    const std::string page = "<!doctype html><html><body>" + card("one") + card("two") + "</body></html>";
    // The same page is put under both developer addresses, so the test does not depend on which
    // one the reader picks for "Maker".
    server.put("store/apps/dev", page);
    server.put("store/apps/developer", page);
    server.put("covers/one=w160", SVG);
    server.put("covers/two=w160", SVG);

    auto& r = reader<MG_GooglePlayStore>();
    r.StoreHost = server.base;
    r.DeveloperID = "Maker";
    r.node().setActive(true);
    ASSERT_TRUE(settle(r));
    ASSERT_EQ(iconEvents.size(), 1u);
    ASSERT_EQ(iconEvents[0].size(), 2u);
    EXPECT_FALSE(iconEvents[0][0].second.empty());
    EXPECT_FALSE(iconEvents[0][1].second.empty());
    // The page's link is relative, starting at /store, and the reader must put StoreHost in front
    // of it.
    EXPECT_EQ(lastLinks.at(0).second, server.base + "/store/apps/details?id=com.maker.one");

    // A second read while the first runs is skipped, not doubled.
    r.ReadPage();
    r.ReadPage();
    ASSERT_TRUE(settle(r));
    // One event from switching on and one from the two calls above; a doubled read would have made
    // three.
    EXPECT_EQ(iconEvents.size(), 2u);
    EXPECT_EQ(r.GamesData->IconsPath.size(), 2u);
}

} // namespace
