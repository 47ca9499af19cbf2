/*
 * Writes small configuration trees into temporary folders, opens an AppContext on them and checks
 * which skins GameSkinData hands out. The list is read at the first request under a current
 * ContextScope and then kept for that context, so files have to be in place before that request.
 * Broken input is reported in the log and dropped, and reads then fall back to empty records. The
 * last test reads the program's own assets instead of a temporary folder.
 */
#include "config/GameSkins.h"
#include "config/Game.h"
#include "config/TestFiles.h"
#include "engine/AppContext.h"

#include <gtest/gtest.h>

using namespace mindi;
using mindi::test::LogCapture;
using mindi::test::TempDir;

namespace {

// A device whose only asset root is a temporary folder.
struct SkinFixture : ::testing::Test {
    TempDir assets;

    // A new context starts without a loaded skin list, so a test that changes the files calls this
    // again to see the change. Callers open their own ContextScope on the result.
    std::unique_ptr<AppContext> device()
    {
        AppOptions o = AppOptions::manual();
        o.assetRoots = {assets.path()};
        return std::make_unique<AppContext>(o);
    }

    // Writes skins whose title and button style carry their position, so skin 2 has the title
    // "skin2" and the style "Style2". A mismatch between game data and UI data therefore shows.
    // The index is written as given, even when it lies past the end of the list.
    void writeSkinList(int skinCount, int skinIndex)
    {
        std::string skins;
        // The comma goes before each entry but the first, because JSON allows none after the last
        // one.
        for (int i = 0; i < skinCount; ++i)
            skins += std::string(i ? "," : "") + "{\"gameData\": {\"gameTitle\": \"skin" + std::to_string(i) +
                     "\"}, \"uiData\": {\"buttonStyles\": [\"Style" + std::to_string(i) + "\"]}}";
        assets.write("config/GameSkins.json",
                     "{\"skins\": [" + skins + "], \"skinIndex\": " + std::to_string(skinIndex) + "}");
    }
};

} // namespace

TEST_F(SkinFixture, EmptySkinListIsBuiltFromRecordsPairedByPosition)
{
    // An empty list makes the loader collect the record folders instead. Index 1 then selects the
    // second of the two skins built that way.
    assets.write("config/GameSkins.json", R"({"skins": [], "skinIndex": 1})");
    // Listed out of name order on purpose: records are taken in name order.
    assets.write("config/gamedata/b_second.json", R"({"gameTitle": "Second", "gameMode": "Online"})");
    assets.write("config/gamedata/a_first.json", R"({"gameTitle": "First", "rewardAdCoins": 25})");
    assets.write("config/uidata/only.json", R"({"buttonStyles": ["ButtonStyle_Primary"]})");
    auto ctx = device();
    ContextScope scope(*ctx);

    // Two game records meet one UI record. Pairing goes by position, so a_first gets only.json and
    // b_second is left without UI data; the number of skins follows the game records.
    GameSkins* list = GameSkinData::gameSkin();
    ASSERT_EQ(list->skins.size(), 2u);
    EXPECT_EQ(list->skins[0].gameData.gameTitle(), "First");
    EXPECT_EQ(list->skins[0].gameData.rewardAdCoins(), 25);
    ASSERT_TRUE(list->skins[0].uiData.has_value());
    EXPECT_EQ(list->skins[0].uiData->buttonStyles, std::vector<std::string>{"ButtonStyle_Primary"});
    EXPECT_EQ(list->skins[1].gameData.gameTitle(), "Second");
    EXPECT_EQ(list->skins[1].gameData.gameMode(), GameMode::Online);
    EXPECT_FALSE(list->skins[1].uiData.has_value());
    // The last skin has no UI data of its own: reads answer an empty one rather than fail.
    EXPECT_TRUE(list->currentUIData().buttonStyles.empty());
}

TEST_F(SkinFixture, SkinIndexChoosesItsSkinOrTheLast)
{
    // An index past the end falls back to the last skin: with three skins, 3 and 7 both give
    // skin2, and with one skin, 4 gives skin0.
    struct Case {
        int skinCount;
        int skinIndex;
        const char* expected;
    };
    const Case cases[] = {
        {1, 0, "skin0"}, {1, 4, "skin0"}, {3, 0, "skin0"}, {3, 1, "skin1"},
        {3, 2, "skin2"}, {3, 3, "skin2"}, {3, 7, "skin2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("skins " + std::to_string(c.skinCount) + ", index " + std::to_string(c.skinIndex));
        writeSkinList(c.skinCount, c.skinIndex);
        auto ctx = device();
        ContextScope scope(*ctx);
        GameSkins* list = GameSkinData::gameSkin();
        // The index is reported exactly as configured, even when it is too large. The limit is
        // applied when a record is read, so callers must not use this number to index the skins
        // themselves.
        EXPECT_EQ(list->currentSkinIndex(), c.skinIndex);
        EXPECT_EQ(list->currentGameData().gameTitle(), c.expected);
        // Taking the text after "skin" leaves the position, so "skin2" becomes "Style2". This
        // checks that UI data is limited the same way as game data.
        EXPECT_EQ(list->currentUIData().buttonStyles.at(0), std::string("Style") + std::string(c.expected).substr(4));
    }
}

TEST_F(SkinFixture, SkinCleanerForcesTheFirstSkin)
{
    writeSkinList(3, 2);
    auto ctx = device();
    ContextScope scope(*ctx);
    GameSkins* list = GameSkinData::gameSkin();
    // Without this check the test would also pass if the configured index were ignored from the
    // start.
    ASSERT_EQ(list->currentGameData().gameTitle(), "skin2");
    // The flag is looked up on each read, so it takes effect on a list that is already loaded and
    // overrides the configured index 2.
    Game::state().useGameSkinCleaner = true;
    EXPECT_EQ(list->currentSkinIndex(), 0);
    EXPECT_EQ(list->currentGameData().gameTitle(), "skin0");
    EXPECT_EQ(list->currentUIData().buttonStyles.at(0), "Style0");
}

TEST_F(SkinFixture, ListIsLoadedOncePerDevice)
{
    writeSkinList(1, 0);
    auto first = device();
    {
        ContextScope scope(*first);
        EXPECT_EQ(GameSkinData::currentGameData().gameTitle(), "skin0");
    }
    // The file changes while the first device is alive. That device must keep answering from its
    // loaded list, and a device created later must see the new title.
    assets.write("config/GameSkins.json", R"({"skins": [{"gameData": {"gameTitle": "changed"}}]})");
    {
        ContextScope scope(*first);
        EXPECT_EQ(GameSkinData::currentGameData().gameTitle(), "skin0");
    }
    auto second = device();
    ContextScope scope(*second);
    EXPECT_EQ(GameSkinData::currentGameData().gameTitle(), "changed");
}

TEST_F(SkinFixture, SkinsMayNameRecordFilesOrHoldThemInPlace)
{
    // A text value names a record file, and an object is the record itself. One skin may mix the
    // two forms, as here with the game data in a file and the UI data in place.
    assets.write("config/GameSkins.json",
                 R"({"skins": [{"gameData": "config/gamedata/title.json", "uiData": {"buttonStyles": ["A", "B"]}}]})");
    assets.write("config/gamedata/title.json",
                 R"({"gameTitle": "Mindi", "guestAvatars": ["svg/avatars/avatar_00.svg", "svg/avatars/avatar_01.svg"],
                     "baseGoogleLink": "developer", "appShareURLAndroid": "https://mindi.example/a"})");
    auto ctx = device();
    ContextScope scope(*ctx);
    const GameData& data = GameSkinData::currentGameData();
    EXPECT_EQ(data.gameTitle(), "Mindi");
    EXPECT_EQ(data.guestAvatars().size(), 2u);
    EXPECT_EQ(data.baseGoogleLink(), BaseGoogleLink::developer);
    // The share address is picked for the running platform. Just the Android one is configured
    // here, and it is the one expected back.
    EXPECT_EQ(data.appShareCurPlatformURL(), "https://mindi.example/a");
    EXPECT_EQ(GameSkinData::gameSkin()->currentUIData().buttonStyles, (std::vector<std::string>{"A", "B"}));
}

// Each case damages the configuration in one way. The outcome is the same throughout: a usable
// list pointer, no skins, and a log message that names the file or the field at fault.
TEST_F(SkinFixture, BrokenConfigurationIsReportedAndLeavesNoSkins)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* message; // must appear in the log
    };
    // The syntax error is the second comma on the third line of the text, which is why the message
    // carries ":3". The oversized record is "{}" followed by as many blanks as the cap allows, so
    // it is two bytes too long yet valid JSON, and its size is the sole reason to refuse it.
    const Case cases[] = {
        {"nothing packaged", {}, "config/: no skin list packaged"},
        {"syntax error on line 3",
         {{"config/GameSkins.json", "{\n  \"skins\": [],\n  \"skinIndex\": 0,,\n}"}},
         "config/GameSkins.json:3: not valid JSON"},
        {"skin list is not an object", {{"config/GameSkins.json", "[1, 2]"}}, "config/GameSkins.json: the skin list"},
        {"missing record file",
         {{"config/GameSkins.json", R"({"skins": [{"gameData": "config/gamedata/gone.json"}]})"}},
         "config/gamedata/gone.json: asset not found"},
        {"record with a mistyped field",
         {{"config/GameSkins.json", R"({"skins": [{"gameData": {"gameVersion": "one"}}]})"}},
         "\"gameVersion\" must be a whole number"},
        {"unknown game mode",
         {{"config/GameSkins.json", R"({"skins": [{"gameData": {"gameMode": "Sometimes"}}]})"}},
         "\"gameMode\" has no member \"Sometimes\""},
        {"broken record file",
         {{"config/GameSkins.json", R"({"skins": [{"gameData": "config/gamedata/x.json"}]})"},
          {"config/gamedata/x.json", "{\n\"gameTitle\": \"unterminated\n}"}},
         "config/gamedata/x.json:"},
        {"negative index", {{"config/GameSkins.json", R"({"skins": [], "skinIndex": -1})"}}, "\"skinIndex\" must be"},
        // Valid syntax that the JSON library still refuses to hold.
        {"number beyond a double in the list",
         {{"config/GameSkins.json", R"({"skins": [], "skinIndex": 1e700})"}},
         "config/GameSkins.json: not readable JSON"},
        {"number beyond a double in a record file",
         {{"config/GameSkins.json", R"({"skins": [{"gameData": "config/gamedata/x.json"}]})"},
          {"config/gamedata/x.json", R"({"gameVersion": -1e700})"}},
         "config/gamedata/x.json: not readable JSON"},
        {"record file beyond the size cap",
         {{"config/GameSkins.json", R"({"skins": [{"gameData": "config/gamedata/x.json"}]})"},
          {"config/gamedata/x.json", "{}" + std::string(Assets::MAX_TEXT_BYTES, ' ')}},
         "x.json: larger than"},
        {"empty list and no records",
         {{"config/GameSkins.json", R"({"skins": []})"}},
         "no records in config/gamedata/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own. In a shared one, a record file from an earlier case
        // could hide a missing file in a later one.
        TempDir root;
        for (auto& [path, text] : c.files)
            root.write(path, text);
        AppOptions o = AppOptions::manual();
        o.assetRoots = {root.path()};
        AppContext ctx(o);
        ContextScope scope(ctx);
        // Capturing has to start before gameSkin(), because that call does the loading and writes
        // the messages.
        LogCapture log;
        GameSkins* list = GameSkinData::gameSkin();
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->skins.empty());
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        // Reads still answer, with an empty offline record.
        EXPECT_EQ(list->currentGameData().gameTitle(), "");
        EXPECT_EQ(list->currentGameData().gameMode(), GameMode::Offline);
        EXPECT_TRUE(list->currentGameData().guestAvatars().empty());
    }
}

// In the folder form one bad record costs just itself. In a written list, as the cases above show,
// a bad record leaves no skins at all.
TEST_F(SkinFixture, BrokenRecordInTheFolderIsSkippedOthersStay)
{
    assets.write("config/GameSkins.json", R"({"skins": []})");
    assets.write("config/gamedata/a.json", R"({"gameTitle": "A"})");
    assets.write("config/gamedata/b.json", R"({"gameTitle": 7})");
    // An unknown key is reported but the record stays, unlike the wrong type in b.json. C
    // therefore moves up to position 1 after A.
    assets.write("config/gamedata/c.json", R"({"gameTitle": "C", "gameVerison": 2})");
    auto ctx = device();
    ContextScope scope(*ctx);
    LogCapture log;
    GameSkins* list = GameSkinData::gameSkin();
    ASSERT_EQ(list->skins.size(), 2u);
    EXPECT_EQ(list->skins[0].gameData.gameTitle(), "A");
    EXPECT_EQ(list->skins[1].gameData.gameTitle(), "C");
    const std::string text = log.text();
    EXPECT_NE(text.find("config/gamedata/b.json: \"gameTitle\" must be a text (record skipped)"), std::string::npos)
        << text;
    // A misspelt key is not silently lost.
    EXPECT_NE(text.find("config/gamedata/c.json: unknown key \"gameVerison\""), std::string::npos) << text;
}

TEST(ShippedConfiguration, TheTitleHasOneCompleteOnlineSkin)
{
    AppContext ctx(AppOptions::manual()); // the program's own asset roots
    ContextScope scope(ctx);
    LogCapture log;
    GameSkins* list = GameSkinData::gameSkin();
    // The shipped files must load without a single message, so even a warning about an unknown key
    // fails here.
    EXPECT_EQ(log.text(), "");
    ASSERT_FALSE(list->skins.empty());
    const GameData& data = list->currentGameData();
    EXPECT_EQ(data.gameTitle(), "Mindi");
    EXPECT_EQ(data.gameVersion(), 1);
    EXPECT_EQ(data.gameMode(), GameMode::Online);
    EXPECT_EQ(data.backgroundMusicClip(), "Music/BackgroundMusic.wav");
    EXPECT_GT(data.rewardAdCoins(), 0);
    // The computer players use avatars up to 15; every listed picture must ship.
    ASSERT_GE(data.guestAvatars().size(), 16u);
    EXPECT_EQ(data.guestAvatars().front(), "svg/avatars/avatar_00.svg");
    for (const auto& avatar : data.guestAvatars())
        EXPECT_TRUE(ctx.assets().resolve(avatar).has_value()) << avatar;
    EXPECT_FALSE(data.privacyPolicyURL().empty());
    EXPECT_FALSE(data.appShareCurPlatformURL().empty());
    // Signing settings belong to the build tooling, never to the shipped data.
    EXPECT_EQ(data.keystorePass(), "");
    EXPECT_EQ(data.keyaliasPass(), "");
    EXPECT_FALSE(list->currentUIData().buttonStyles.empty());
}
