/*
 * Checks how LocalizationTable reads its CSV file, chooses a language column and answers lookups.
 * LocFixture writes a small table and gives its devices one data folder, so a second device acts
 * like a restart with the saved preferences. Init creates the table for the current context,
 * SetLanguage reads the file again and tells listeners, and GetText and Game::GetLocTxt then
 * answer from what was loaded. Bad rows and missing keys end up in the log and do not stop the
 * table. The last test goes through the shipped table.
 */
#include "config/LocalizationTable.h"
#include "config/Game.h"
#include "config/PlayerPreference.h"
#include "config/TestFiles.h"
#include "engine/AppContext.h"

#include <gtest/gtest.h>

using namespace mindi;
using mindi::test::LogCapture;
using mindi::test::TempDir;

namespace {

const std::string HEADING = "Token,English,French,German,Spanish,Italian,Portuguese\n";
const std::string TABLE = HEADING + "OK,OK,D'accord,Okay,Vale,Va bene,Certo\n"
                                    "  CANCEL  ,Cancel,Annuler,Abbrechen,Cancelar,Annulla,Cancelar\n"
                                    "QUIT,\"Quit, really?\",Quitter,\"Beenden, \"\"wirklich\"\"?\",Salir,Esci,Sair\n"
                                    "RULES,Line one\\nLine two,Un\\nDeux,Eins\\nZwei,x,x,x\n"
                                    "HOLE,Here,,Hier,Aquí,Qui,Aqui\n";

// The folders live as long as the test, longer than the devices made in it, so what one device
// saves is there for the next.
struct LocFixture : ::testing::Test {
    TempDir assets;
    TempDir data;

    void SetUp() override { assets.write("i18n/localization.csv", TABLE); }

    std::unique_ptr<AppContext> device()
    {
        AppOptions o = AppOptions::manual();
        o.assetRoots = {assets.path()};
        o.dataDir = data.path();
        auto ctx = std::make_unique<AppContext>(o);
        // Preferences are loaded before the table exists, because Init takes the saved language
        // from them.
        EXPECT_TRUE(ctx->prefs().load().ok());
        return ctx;
    }
};

} // namespace

TEST_F(LocFixture, FirstLaunchIsEnglish)
{
    auto ctx = device();
    ContextScope scope(*ctx);
    // instance() just looks and creates nothing. After Init it returns the same object that
    // repeated Init calls do.
    EXPECT_EQ(LocalizationTable::instance(), nullptr);
    LocalizationTable& table = LocalizationTable::Init();
    EXPECT_EQ(&LocalizationTable::Init(), &table);
    EXPECT_EQ(LocalizationTable::instance(), &table);
    EXPECT_EQ(table.CurrentLanguage(), LanguageCode::en);
    EXPECT_EQ(table.GetText("OK"), "OK");
    EXPECT_EQ(Game::GetLocTxt(LKeys::CANCEL), "Cancel"); // token blanks are trimmed
}

TEST_F(LocFixture, ChosenLanguageSurvivesARestart)
{
    {
        auto ctx = device();
        ContextScope scope(*ctx);
        LocalizationTable::Init().SetLanguage(LanguageCode::de);
        EXPECT_EQ(Game::GetLocTxt(LKeys::CANCEL), "Abbrechen");
        // The choice reaches the disk with this save. Without it the second device would find no
        // saved language and start in English.
        ASSERT_TRUE(ctx->prefs().save().ok());
    }
    auto ctx = device();
    ContextScope scope(*ctx);
    EXPECT_EQ(LocalizationTable::Init().CurrentLanguage(), LanguageCode::de);
    EXPECT_EQ(Game::GetLocTxt(LKeys::OK), "Okay");
}

TEST_F(LocFixture, SettingTheCurrentLanguageAgainReloadsAndTells)
{
    auto ctx = device();
    ContextScope scope(*ctx);
    LocalizationTable& table = LocalizationTable::Init();
    int told = 0;
    table.LanguageChanged.add([&] { ++told; });
    // The file changes after the table was loaded. The new text "Fine" can appear just because
    // setting the language reads the file again, even though English is already current.
    assets.write("i18n/localization.csv", HEADING + "OK,Fine,a,b,c,d,e\n");
    table.SetLanguage(LanguageCode::en);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(table.GetText("OK"), "Fine");
    table.SetLanguage(LanguageCode::fr);
    EXPECT_EQ(told, 2);
    // French is the third column, after the token and English, so the row gives "a".
    EXPECT_EQ(table.GetText("OK"), "a");
}

TEST_F(LocFixture, TextsKeepQuotedCommasQuotesAndLineBreaks)
{
    auto ctx = device();
    ContextScope scope(*ctx);
    LocalizationTable& table = LocalizationTable::Init();
    EXPECT_EQ(table.GetText("QUIT"), "Quit, really?");
    EXPECT_EQ(table.GetText("RULES"), "Line one\nLine two");
    table.SetLanguage(LanguageCode::de);
    EXPECT_EQ(table.GetText("QUIT"), "Beenden, \"wirklich\"?");
    EXPECT_EQ(table.GetText("RULES"), "Eins\nZwei");
}

TEST_F(LocFixture, MissingKeyAndMissingTextAreTold)
{
    auto ctx = device();
    ContextScope scope(*ctx);
    LocalizationTable& table = LocalizationTable::Init();
    {
        LogCapture log;
        // A missing key answers with its own name plus a suffix, so the gap is visible on screen
        // and the caller still gets a text.
        EXPECT_EQ(Game::GetLocTxt(LKeys::LOADINGAD), "LOADINGAD_key_not_found");
        EXPECT_NE(log.text().find("LOADINGAD"), std::string::npos);
    }
    // The capture starts before the language change, so it covers the reload as well as the
    // lookup.
    LogCapture log;
    table.SetLanguage(LanguageCode::fr);
    // An empty cell is an empty text, not a missing key.
    EXPECT_EQ(table.GetText("HOLE"), "");
    EXPECT_NE(log.text().find("i18n/localization.csv:6: \"HOLE\" has no fr text"), std::string::npos) << log.text();
}

TEST_F(LocFixture, MalformedRowsAreReportedByLineAndSkipped)
{
    struct Case {
        const char* what;
        std::string row;
        const char* message;
    };
    const Case cases[] = {
        {"unterminated quote", "BAD,\"open,x,x,x,x,x\n", "i18n/localization.csv:3: a quoted field is not closed"},
        {"too few columns", "BAD,only,two\n", "i18n/localization.csv:3: row has 3 columns, expected 7"},
        {"text after a quote", "BAD,\"a\"b,x,x,x,x,x\n",
         "i18n/localization.csv:3: unexpected text after a closing quote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        assets.write("i18n/localization.csv", HEADING + "OK,OK,a,b,c,d,e\n" + c.row + "CANCEL,Cancel,a,b,c,d,e\n");
        auto ctx = device();
        ContextScope scope(*ctx);
        LogCapture log;
        LocalizationTable& table = LocalizationTable::Init();
        const std::string text = log.text();
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_EQ(table.GetText("OK"), "OK");
        EXPECT_EQ(table.GetText("CANCEL"), "Cancel");
        // OK and CANCEL are counted and the bad row is not, so it leaves no partial entry behind.
        EXPECT_EQ(table.size(), 2u);
    }
}

TEST_F(LocFixture, NoTableMeansEveryKeyIsMissing)
{
    // Takes away the table that SetUp wrote. Init must still return a usable, empty table, and
    // changing the language must work on it too.
    assets.remove("i18n/localization.csv");
    auto ctx = device();
    ContextScope scope(*ctx);
    LogCapture log;
    LocalizationTable& table = LocalizationTable::Init();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.GetText("OK"), "OK_key_not_found");
    table.SetLanguage(LanguageCode::it);
    EXPECT_EQ(Game::GetLocTxt(LKeys::TITLE), "TITLE_key_not_found");
    EXPECT_NE(log.text().find("i18n/localization.csv: asset not found"), std::string::npos);
}

TEST_F(LocFixture, BomAndCrlfTableReads)
{
    // The byte order mark sits before the first heading and a carriage return ends each line.
    // Neither may end up in a heading, or a language column could not be matched by its name.
    assets.write("i18n/localization.csv", "\xEF\xBB\xBF"
                                          "Token,English,French,German,Spanish,Italian,Portuguese\r\n"
                                          "OK,OK,a,Okay,c,d,e\r\n");
    auto ctx = device();
    ContextScope scope(*ctx);
    LocalizationTable& table = LocalizationTable::Init();
    table.SetLanguage(LanguageCode::de);
    EXPECT_EQ(table.GetText("OK"), "Okay");
    EXPECT_EQ(table.size(), 1u);
}

TEST(ShippedLocalization, EveryKeyHasARowInEveryLanguage)
{
    AppContext ctx(AppOptions::manual());
    ContextScope scope(ctx);
    LogCapture log;
    LocalizationTable& table = LocalizationTable::Init();
    // The cast relies on the language codes running from 0 to LANGUAGE_COUNT - 1 without gaps.
    for (int lang = 0; lang < LANGUAGE_COUNT; ++lang) {
        table.SetLanguage(static_cast<LanguageCode>(lang));
        // An empty text passes here, since the search is for the suffix that marks a missing key.
        for (std::string_view token : LKEY_NAMES)
            EXPECT_EQ(table.GetText(token).find("_key_not_found"), std::string::npos)
                << token << " in " << languageCodeName(static_cast<LanguageCode>(lang));
    }
    const std::string text = log.text();
    // The captured log spans the first load and the reload for each language. Messages of a lower
    // level do not fail the test.
    EXPECT_EQ(text.find("[error]"), std::string::npos) << text;
}
