// The catalogue's parts that need no network: the settings file, the order of the games, the
// device cache and the three sources' parsers.
#include "ads/MG_AdditionSettings.h"
#include "ads/MG_Data.h"
#include "ads/MG_GooglePlayStore.h"
#include "ads/MG_Itunes.h"
#include "ads/MG_LocalCache.h"
#include "ads/MG_MoreGames.h"
#include "ads/MG_OwnServer.h"
#include "engine/PreferenceStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace mindi;

namespace {

MG_Data gamesNamed(const std::vector<std::string>& ids)
{
    MG_Data d;
    for (const auto& id : ids)
        d.AddGame(id, "http://h/" + id + ".png", "http://s/" + id);
    return d;
}

} // namespace

TEST(CatalogueSettings, HeadingsSetOrderBadgeAndButtonIcon)
{
    struct Case {
        const char* text;
        std::vector<std::string> sorted;
        bool badge;
        std::string button;
    };
    // The second case shows how loosely headings match: "// sort order" counts as sort despite the
    // space and the extra word, and the blank line between A and B neither ends the list nor adds
    // an empty entry. In the fourth case the lines come before any heading, so they belong to
    // nothing and are dropped.
    const Case cases[] = {
        {"//sort\nA\nB\n//badge\nshow", {"A", "B"}, true, ""},
        {"// sort order\nA\n\nB\n// button\nC\n// badge\nhide", {"A", "B"}, false, "C"},
        // Lines are not trimmed: " show" still contains "show", "A " stays as typed.
        {"//badge\n show\n//sort\nA \n", {"A "}, true, ""},
        {"no heading\nA\nB", {}, false, ""},
        // A value line that is a heading is no value.
        {"//badge\n//button\nX", {}, false, "X"},
        {"", {}, false, ""},
    };
    for (const Case& c : cases) {
        MG_AdditionSettings s;
        // Both fields start with values that no case expects by default. A text without a badge
        // heading must turn the badge off and one without a button heading must empty the id, so
        // Parse has to reset old settings as well as read new ones.
        s.ShowBadge = true;
        s.ButtonIconID = "old";
        s.Parse(c.text);
        EXPECT_EQ(s.SortedList, c.sorted) << c.text;
        EXPECT_EQ(s.ShowBadge, c.badge) << c.text;
        EXPECT_EQ(s.ButtonIconID, c.button) << c.text;
        // No case has a heading for this list, so an entry here would have leaked in from another
        // section.
        EXPECT_TRUE(s.BubbleList.empty());
    }
}

TEST(CatalogueData, SortPutsListedGamesFirstThenTheRestInTheirOrder)
{
    MG_Data d = gamesNamed({"X", "B", "Y", "A", "Z"});
    MG_AdditionSettings s;
    // The order list is awkward on purpose: "missing" names no game and A comes twice. Sorting may
    // neither invent an entry for the first nor list A a second time, which leaves A, B and then
    // X, Y, Z as they were added.
    s.Parse("//sort\nA\nB\nmissing\nA\n//badge\nshow");
    d.SortGames(s.SortedList);
    EXPECT_EQ(d.IconsPath.keys(), (std::vector<std::string>{"A", "B", "X", "Y", "Z"}));
    // The icon has to move together with its key; a sort that reordered only the keys would fail
    // here.
    EXPECT_EQ(d.IconsPath.get("A"), "http://h/A.png");
    EXPECT_TRUE(s.ShowBadge);
}

TEST(CatalogueData, AGameAddedAgainIsListedOnceWithItsNewValues)
{
    MG_Data d = gamesNamed({"A", "B"});
    // Adding a known id replaces its icon and link but keeps its place, so A stays ahead of B.
    d.AddGame("A", "http://h/new.png", "http://s/new");
    EXPECT_EQ(d.IconsPath.keys(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(d.IconsPath.get("A"), "http://h/new.png");
    EXPECT_EQ(d.GameStoreLink.get("A"), "http://s/new");
}

TEST(CatalogueCache, ReadsBackAtMostTheLimitInOrderAndNothingFromBadText)
{
    PreferenceStore prefs;
    // This test works only with the text kept in the preferences, so the cache gets an empty
    // directory path.
    MG_LocalCache cache(prefs, {});
    MG_OrderedMap fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen.set("game" + std::to_string(i), "icon" + std::to_string(i));
    cache.SaveToCache(fifteen, "hostMG_MoreGamesIds");
    // The limit applies on reading, not on saving: with 10 the first ten games come back in order,
    // while the later read with 20 still finds all fifteen.
    MG_OrderedMap back = cache.ReadFromCache("hostMG_MoreGamesIds", 10);
    ASSERT_EQ(back.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(back.entries()[i], (MG_OrderedMap::Entry{"game" + std::to_string(i), "icon" + std::to_string(i)}));
    EXPECT_EQ(cache.ReadFromCache("hostMG_MoreGamesIds", 20).size(), 15u);

    // The texts fail at different depths: no JSON at all, a root that is no object, "games" that
    // is no list, and finally valid JSON in which each item lacks a usable key and value pair. All
    // must end as an empty map, just as a key that was never stored does.
    for (const char* bad : {"", "not json", "[]", "{\"games\":5}", "{\"games\":[1,{\"key\":2},{\"value\":\"x\"}]}"}) {
        prefs.setString("bad", bad);
        EXPECT_TRUE(cache.ReadFromCache("bad", 10).empty()) << bad;
    }
    EXPECT_TRUE(cache.ReadFromCache("absent", 10).empty());
}

TEST(CatalogueCache, IconFilesOnlyForPlainStoreIdentifiers)
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    auto dir = std::filesystem::temp_directory_path() / ("mg-cache-" + std::to_string(::getpid()));
    PreferenceStore prefs;
    MG_LocalCache cache(prefs, dir);
    auto saved = cache.SaveSpriteToCache("com.maker.game_2-b", "<svg/>");
    ASSERT_TRUE(saved) << saved.error();
    // Dots, digits, the underscore and the hyphen of the identifier pass into the file name
    // unchanged; only ".dat" is added.
    EXPECT_EQ(*saved, dir / "MoreGames" / "com.maker.game_2-b.dat");
    std::ifstream in(*saved);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<svg/>");

    // The identifier becomes a file name, so separators of either kind, a leading dot, a space and
    // an empty name are refused. Both the path lookup and the save must refuse, since a caller may
    // use either one.
    for (const char* id : {"../escape", "a/b", ".hidden", "", "..", "a\\b", "sp ace"}) {
        EXPECT_FALSE(cache.iconFile(id)) << id;
        EXPECT_FALSE(cache.SaveSpriteToCache(id, "<svg/>")) << id;
    }
    // "../escape" joined below MoreGames would resolve to dir/escape.dat, so this is where a
    // wrongly accepted identifier would have left its file.
    EXPECT_FALSE(std::filesystem::exists(dir / "escape.dat"));

    MG_OrderedMap icons;
    icons.set("com.maker.game_2-b", "http://x");
    icons.set("com.maker.absent", "http://y");
    MG_OrderedMap sprites;
    // Each icon gets an entry in the sprite map: the file's path when it is cached, an empty
    // string when it is not.
    cache.ReadSpriteFromCache(icons, sprites, 160);
    EXPECT_EQ(sprites.get("com.maker.game_2-b"), saved->string());
    // Checked apart from the value, because an entry with an empty path and no entry at all are
    // different answers.
    EXPECT_TRUE(sprites.contains("com.maker.absent"));
    EXPECT_EQ(sprites.get("com.maker.absent"), "");
    std::filesystem::remove_all(dir);
}

TEST(CatalogueOwnServer, RelativeIconsLieBesideTheList)
{
    struct Case {
        const char* icon;
        const char* list;
        const char* expected;
    };
    // A relative icon replaces what follows the last slash of the list's address: "list.json" goes
    // and "icons/a.png" takes its place. An address with its own scheme stays as it is, and an
    // empty icon stays empty instead of turning into the address of the directory.
    const Case cases[] = {
        {"icons/a.png", "http://server/games/list.json", "http://server/games/icons/a.png"},
        {"https://cdn/x.png", "http://server/games/list.json", "https://cdn/x.png"},
        {"b.svg", "http://server/list.json", "http://server/b.svg"},
        {"", "http://server/games/list.json", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MG_OwnServer::resolveIcon(c.icon, c.list), c.expected) << c.icon;

    // The old entry must be gone after parsing: a list replaces the catalogue and is not merged
    // into it.
    MG_Data d = gamesNamed({"stale"});
    // Items with an empty or missing bundleid, and the bare 7, are skipped without failing the
    // whole list. The second com.a overwrites the icon and link of the first but keeps its place
    // ahead of com.b.
    ASSERT_TRUE(MG_OwnServer::ParseList(
        R"({"games":[{"bundleid":"com.a","icon":"icons/a.png","path":"http://store/a"},
                     {"bundleid":"","icon":"x"},{"icon":"y"},7,
                     {"bundleid":"com.b","icon":"http://cdn/b.png","path":"http://store/b"},
                     {"bundleid":"com.a","icon":"icons/a2.png","path":"http://store/a2"}]})",
        "http://server/games/list.json", d));
    EXPECT_EQ(d.IconsPath.keys(), (std::vector<std::string>{"com.a", "com.b"}));
    EXPECT_EQ(d.IconsPath.get("com.a"), "http://server/games/icons/a2.png");
    EXPECT_EQ(d.GameStoreLink.get("com.b"), "http://store/b");

    // A refused text still empties the catalogue, so a caller that gets false has no old games
    // left in it. The last text is cut off before its closing brace.
    for (const char* bad : {"", "<html>", "{\"games\":{}}", "[1,2]", "{\"games\":[{\"bundleid\":1}]"}) {
        MG_Data e = gamesNamed({"stale"});
        EXPECT_FALSE(MG_OwnServer::ParseList(bad, "http://server/list.json", e)) << bad;
        EXPECT_TRUE(e.IconsPath.empty()) << bad;
    }
}

TEST(CatalogueItunes, SkipsTheDeveloperAndAsksForIconsOfTheWantedSize)
{
    // The first result describes the developer and the third has no bundleId; neither can become a
    // game, so two of the four results remain.
    const std::string answer = R"({"resultCount":4,"results":[
        {"wrapperType":"artist","artistName":"Maker"},
        {"bundleId":"com.maker.one","trackViewUrl":"https://apps/one","artworkUrl100":"https://img/one/100x100bb.jpg"},
        {"trackViewUrl":"https://apps/none"},
        {"bundleId":"com.maker.two","trackViewUrl":"https://apps/two","artworkUrl100":"https://img/two/512x512bb.jpg"}]})";
    MG_Data d;
    ASSERT_TRUE(MG_Itunes::ParseLookup(answer, 160, d));
    EXPECT_EQ(d.IconsPath.keys(), (std::vector<std::string>{"com.maker.one", "com.maker.two"}));
    // The size is part of the artwork's file name: 100x100 becomes 160x160. The second game's
    // address has no 100x100 in it and therefore passes through untouched.
    EXPECT_EQ(d.IconsPath.get("com.maker.one"), "https://img/one/160x160bb.jpg");
    EXPECT_EQ(d.IconsPath.get("com.maker.two"), "https://img/two/512x512bb.jpg");
    EXPECT_EQ(d.GameStoreLink.get("com.maker.one"), "https://apps/one");

    for (const char* bad : {"", "{}", "{\"results\":\"x\"}", "{\"results\":[1,2,3]", "null"}) {
        MG_Data e = gamesNamed({"stale"});
        // Only the emptied catalogue is checked here, not the return value.
        MG_Itunes::ParseLookup(bad, 160, e);
        EXPECT_TRUE(e.IconsPath.empty()) << bad;
    }
}

TEST(CatalogueGooglePlay, ScansCoversAndLinksInPageOrderUpToTheLimit)
{
    // Builds one card as the scanner expects it: the cover first, with a size suffix after "=",
    // then the link that carries the id.
    auto game = [](const std::string& cover, const std::string& id) {
        return "<div class=\"card\"><img data-cover-small=\"" + cover +
               "=w170-rw\" alt=\"\"><a class=\"title\" href=\"/store/apps/details?id=" + id + "\">" + id + "</a></div>";
    };
    const std::string page = "<html><body>" + game("//lh3.example/one", "com.maker.one") +
                             game("https://lh3.example/two", "com.maker.two") + game("//lh3.example/three", "com.maker.three") +
                             "</body></html>";
    MG_Data d;
    // The return value is the number of games found, here three because the limit of 10 is not
    // reached.
    EXPECT_EQ(MG_GooglePlayStore::ParsePage(page, 10, 160, "https://store/details?id=", d), 3);
    EXPECT_EQ(d.IconsPath.keys(), (std::vector<std::string>{"com.maker.one", "com.maker.two", "com.maker.three"}));
    // A cover without a scheme gets "http:" in front, and the suffix "=w170-rw" gives way to the
    // wanted width, "=w160". A cover that already has https keeps it.
    EXPECT_EQ(d.IconsPath.get("com.maker.one"), "http://lh3.example/one=w160");
    EXPECT_EQ(d.IconsPath.get("com.maker.two"), "https://lh3.example/two=w160");
    // The link is built from the base address passed in plus the id, not from the href on the
    // page.
    EXPECT_EQ(d.GameStoreLink.get("com.maker.three"), "https://store/details?id=com.maker.three");

    MG_Data limited;
    EXPECT_EQ(MG_GooglePlayStore::ParsePage(page, 2, 160, "s", limited), 2);

    // Pages that stop matching part way give what was found before, never more.
    for (const std::string& bad :
         {std::string(), std::string("<html>nothing here</html>"), std::string("data-cover-small=\"//x"),
          std::string("xxxxxdata-cover-small=\"//x=w1<a class=\"title\" href=\"/store/apps/details?id=abc"),
          page.substr(0, page.size() / 2)}) {
        MG_Data e;
        // One is the most that can be found: half of the page holds the first card whole and
        // breaks off inside the second, before its id. The other texts hold no complete card.
        EXPECT_LE(MG_GooglePlayStore::ParsePage(bad, 10, 160, "s", e), 1);
    }
}

TEST(CatalogueIcons, OnlyPictureBytesCountAsAnIcon)
{
    EXPECT_TRUE(MG_looksLikeImage("\x89PNG\r\n\x1a\nrest"));
    // An XML declaration may stand before the svg element, so looking only at the very first tag
    // would not be enough.
    EXPECT_TRUE(MG_looksLikeImage("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
    // The first four bytes of a JPEG are enough; the length is given because these are raw bytes
    // and not text.
    EXPECT_TRUE(MG_looksLikeImage(std::string("\xff\xd8\xff\xe0", 4)));
    // An error page served in place of a picture is markup too, so a leading "<" alone must not
    // count.
    EXPECT_FALSE(MG_looksLikeImage("<html><body>Not found</body></html>"));
    EXPECT_FALSE(MG_looksLikeImage(""));
}

TEST(CatalogueLinks, OnlyWebAddressesAreOpened)
{
    // The scheme is compared without regard to case.
    for (const char* ok : {"https://play.google.com/store/apps/details?id=a", "http://x/y", "HTTPS://X"})
        EXPECT_TRUE(MG_isWebLink(ok)) << ok;
    for (const char* bad : {"", "file:///etc/passwd", "javascript:alert(1)", "market://details?id=a", "https://",
                            " https://x", "httpx://y"})
        EXPECT_FALSE(MG_isWebLink(bad)) << bad;
}
