// The real program (offscreen, on the manual clock, driven by a script) on a prepared profile
// folder: whatever the saved game looks like, the game starts, keeps what can be kept, tells
// the player in a dialog, logs it without --log, and exits normally.
#include "app/ProgramRun.h"

#include <algorithm>
#include <functional>
#include <random>

using namespace mindi;
using namespace mindi::test;
namespace fs = std::filesystem;

namespace {

// Puts the value into the JSON as it stands, so a text value must bring its own quotes: "\"Asha\""
// gives "value": "Asha". That also lets a test pair a type with a value that does not fit it.
std::string entry(const std::string& key, const std::string& type, const std::string& value)
{
    return "\"" + key + "\": {\"type\": \"" + type + "\", \"value\": " + value + "}";
}

// Builds a preferences file of format 1 from ready-made entries, with a comma before each one but
// the first. MARKER alone gives {"format": 1, "values": {"1": {"type": "int", "value": 1}}}.
// Nothing is checked or escaped here, so damaged values reach the program unchanged.
std::string prefsWith(const std::vector<std::string>& entries)
{
    std::string out = "{\"format\": 1, \"values\": {";
    for (std::size_t i = 0; i < entries.size(); ++i)
        out += (i ? ", " : "") + entries[i];
    return out + "}}";
}

// The first-launch marker. A file that has it but no coins counts as damaged, while a file with
// coins and no marker is an older save and is accepted.
const std::string MARKER = entry("1", "int", "1");

// Gives each test its own data folder, which the child process gets as XDG_DATA_HOME and HOME,
// with the profile the program uses at mindi/default inside it. The folder is opened to all users
// because some runs give up root rights and still have to work in it.
struct Profile : ::testing::Test {
    fs::path home;
    fs::path profile;
    void SetUp() override
    {
        home = fs::temp_directory_path() / ("mindi-program-" + std::to_string(std::random_device{}()));
        fs::remove_all(home);
        profile = home / "mindi" / "default";
        fs::create_directories(profile);
        ::chmod(home.c_str(), 0777);
    }
    void TearDown() override
    {
        // With an error code the removal reports failure instead of throwing, so leftovers that
        // cannot be deleted do not fail the test.
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    fs::path prefs() const { return profile / "preferences.json"; }

    // Writes the script (with @PROFILE@ standing for the profile folder) and runs it.
    fs::path script(const std::string& text) const
    {
        std::string t = text;
        // The 9 is the length of @PROFILE@. Each round searches again from the start, so a script
        // may name the folder more than once.
        for (std::size_t at; (at = t.find("@PROFILE@")) != std::string::npos;)
            t.replace(at, 9, profile.string());
        // The script lies beside the mindi folder and not in the profile, so it stays out of the
        // listings that tests make of the profile. The name is fixed: a second call replaces the
        // first script.
        const fs::path file = home / "script.txt";
        writeFile(file, t);
        ::chmod(file.c_str(), 0644);
        return file;
    }
    // Loads what the program left behind with the engine's own store. A clean load with nothing
    // set aside shows that the file on disk is whole, so call it after the program has ended;
    // loading a damaged file would fail these checks.
    PreferenceStore reread() const
    {
        PreferenceStore s(prefs());
        EXPECT_TRUE(s.load().ok());
        EXPECT_FALSE(s.setAside().has_value());
        return s;
    }
};

// The same dialog panel has a different path in each scene: runs without --table meet it in the
// intro, runs with --table in the table's HUD.
const std::string INTRO_DIALOG = "IntroScene/Canvas/DialogBox/Dialog/DialogPanel";
const std::string HUD_DIALOG = "GameSceneHUD/Canvas/DialogBox/Dialog/DialogPanel";

// The dialog is up with this text, and OK closes it.
std::string dialogSteps(const std::string& panel, const std::string& body, double after = 3.5,
                        const std::string& title = "ALERT")
{
    // The body may contain @PROFILE@, since script() fills it in later. After the tap one second
    // passes before the panel is expected to be gone, which leaves time for it to close. The
    // default wait of 3.5 seconds suits the intro; table runs pass 0.5.
    return "wait " + std::to_string(after) + "\nexpect " + panel + " active true\nexpect " + panel +
           "/Box/Title text " + title + "\nexpect " + panel + "/Box/Body text " + body + "\ntap " + panel +
           "/Box/OkButton\nwait 1.0\nexpect " + panel + " active false\n";
}

// The number 1 holds for a profile without earlier set-aside copies; with older copies present the
// name in the message changes.
const std::string DAMAGED =
    "Your saved game could not be read; a copy was kept at @PROFILE@/preferences.json.corrupt-1";

} // namespace

TEST_F(Profile, EveryDamagedSaveIsSetAsideShownOnceAndTheGameGoesOn)
{
    // The damage is made by a function and not given as text, because a pipe, a link or a folder
    // cannot be written as file content. The field logged is a fragment that must appear on
    // stderr.
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> make;
        const char* logged;
    };
    // The first cases fail at different depths: 1e700 is beyond the largest double, about 1.8e308,
    // so the number itself cannot be read, while 99999999999 reads well but does not fit an int,
    // whose limit is 2147483647. The last three are not regular files, and opening or reading them
    // carelessly could block or never end.
    const Case cases[] = {
        {"a number beyond a double",
         [](const fs::path& f) {
             writeFile(f, prefsWith({MARKER, entry("coins", "int", "1e700")}));
         },
         "number overflow"},
        {"coins as text",
         [](const fs::path& f) {
             writeFile(f, prefsWith({MARKER, entry("coins", "string", "\"abc\"")}));
         },
         "\"coins\" is not a whole number"},
        {"coins with a fraction",
         [](const fs::path& f) {
             writeFile(f, prefsWith({MARKER, entry("coins", "int", "900.5")}));
         },
         "\"coins\""},
        {"coins beyond the int range",
         [](const fs::path& f) {
             writeFile(f, prefsWith({MARKER, entry("coins", "int", "99999999999")}));
         },
         "\"coins\" is out of range"},
        {"coins missing",
         [](const fs::path& f) {
             writeFile(f, prefsWith({MARKER, entry("playerName", "string", "\"Asha\"")}));
         },
         "\"coins\" is missing"},
        {"a pipe", [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); }, "not a regular file"},
        {"a link to an endless device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         "not a regular file"},
        {"a folder", [](const fs::path& f) { fs::create_directories(f / "x"); }, "preferences.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework prepares the folder once per test, so each case renews it by hand.
        // Otherwise the copy from the case before would already hold the name corrupt-1.
        TearDown();
        SetUp();
        c.make(prefs());
        // symlink_status looks at the link itself, so the link to /dev/zero does not count as a
        // regular file. Reading it would never end, and reading the pipe would wait for a writer;
        // for these cases the text stays empty and the comparison below is skipped.
        const std::string before = fs::is_regular_file(fs::symlink_status(prefs())) ? readFile(prefs()) : "";
        ProgramRun run(
            {home, {"--offscreen", "--fast", "--script", script(dialogSteps(INTRO_DIALOG, DAMAGED) + "quit\n")}});
        EXPECT_EQ(run.finish(), 0) << run.text();
        EXPECT_NE(run.text().find(c.logged), std::string::npos) << run.text();
        EXPECT_NE(run.text().find("set aside as " + profile.string() + "/preferences.json.corrupt-1"),
                  std::string::npos);
        // A fresh start on a whole file, and the damaged one kept as it was.
        EXPECT_EQ(reread().getInt("coins", -1), 1000);
        const fs::path kept = profile / "preferences.json.corrupt-1";
        // Asks about the entry itself without following or opening it, which works for a link and
        // a pipe as well as for a file.
        EXPECT_TRUE(fs::exists(fs::symlink_status(kept)));
        if (!before.empty()) {
            EXPECT_EQ(readFile(kept), before);
        }
    }
}

TEST_F(Profile, TheDialogAlsoShowsAtATableStartedFromTheCommandLine)
{
    ::mkfifo(prefs().c_str(), 0600);
    // A pipe in place of the save leads to a fresh start with 1000 coins, and sitting down at the
    // table takes the stake of 100, hence 900 on the label and in the file.
    ProgramRun run({home,
                    {"--offscreen", "--fast", "--table", "offline", "--seed", "22", "--script",
                     script(dialogSteps(HUD_DIALOG, DAMAGED, 0.5) +
                            "wait 2\nexpect GameSceneHUD/Canvas/GameplayScreen/CoinsLabel text 900\nquit\n")}});
    EXPECT_EQ(run.finish(), 0) << run.text();
    EXPECT_EQ(reread().getInt("coins", -1), 900);
}

// 55,555 coins in a file the game may not read: kept aside for real, never written over.
TEST_F(Profile, AnUnreadableSaveIsSetAsideForRealAndNeverOverwritten)
{
    const std::string original = prefsWith({MARKER, entry("coins", "int", "55555")});
    writeFile(prefs(), original);
    ::chmod(prefs().c_str(), 0);
    ::chmod(profile.c_str(), 0777);
    // The last argument makes the child give up root rights, since root could read the file
    // despite its mode of 0. The folder was opened for writing because moving a file aside needs
    // rights on the folder, not on the file.
    ProgramRun run(
        {home, {"--offscreen", "--fast", "--script", script(dialogSteps(INTRO_DIALOG, DAMAGED) + "quit\n")}, true});
    EXPECT_EQ(run.finish(), 0) << run.text();
    EXPECT_NE(run.text().find("Permission denied"), std::string::npos) << run.text();
    EXPECT_EQ(readFile(profile / "preferences.json.corrupt-1"), original);
    EXPECT_EQ(reread().getInt("coins", -1), 1000);
}

// The home folder can be entered but not written by the user the child becomes, so creating mindi
// inside it fails. The dialog must give that first cause; a later "No such file" from trying to
// save into the missing folder must not appear in its place.
TEST_F(Profile, AFolderThatCannotBeWrittenIsShownWithItsRealCause)
{
    fs::remove_all(home / "mindi");
    ::chmod(home.c_str(), 0755);
    const std::string body = "Your progress cannot be saved: " + home.string() +
                             "/mindi/default: the folder cannot be created (Permission denied)";
    ProgramRun run(
        {home, {"--offscreen", "--fast", "--script", script(dialogSteps(INTRO_DIALOG, body) + "quit\n")}, true});
    EXPECT_EQ(run.finish(), 0) << run.text();
    EXPECT_NE(run.text().find("Permission denied"), std::string::npos) << run.text();
    EXPECT_EQ(run.text().find("No such file"), std::string::npos) << run.text();
}

// An older player's file without the first-launch marker keeps its values and says nothing.
TEST_F(Profile, AnOlderSaveWithoutTheMarkerKeepsItsCoins)
{
    writeFile(prefs(), prefsWith({entry("coins", "int", "123456"), entry("playerName", "string", "\"Asha\"")}));
    // The substr call cuts the path before /Dialog/, which leaves GameSceneHUD/Canvas/DialogBox,
    // the parent of the dialog and not the panel that shows a message. The label then shows 123456
    // - 100 = 123356.
    ProgramRun run(
        {home,
         {"--offscreen", "--fast", "--table", "offline", "--seed", "22", "--script",
          script("wait 2.5\nexpect " + HUD_DIALOG.substr(0, HUD_DIALOG.find("/Dialog/")) +
                 " active true\nexpect GameSceneHUD/Canvas/GameplayScreen/CoinsLabel text 123356\nquit\n")}});
    EXPECT_EQ(run.finish(), 0) << run.text();
    // Not one line on stderr: an older save is no damage. The checks after it show that the name
    // survived and that the marker was added to the file.
    EXPECT_TRUE(run.text().empty()) << run.text();
    PreferenceStore s = reread();
    EXPECT_EQ(s.getInt("coins"), 123356);
    EXPECT_EQ(s.getString("playerName"), "Asha");
    EXPECT_EQ(s.getInt("1"), 1);
}

TEST_F(Profile, OnlyTheNewestSetAsideCopiesAreKeptAndTheMessageIsTrue)
{
    // With copies 1 to 999 in place the next one is 1000. As text, 1000 sorts before 999, so
    // clearing out by name order would delete the very copy that the dialog has just promised.
    for (int n = 1; n <= 999; ++n)
        writeFile(profile / ("preferences.json.corrupt-" + std::to_string(n)), std::to_string(n));
    writeFile(prefs(), "{ broken");
    const std::string body =
        "Your saved game could not be read; a copy was kept at @PROFILE@/preferences.json.corrupt-1000";
    ProgramRun run({home, {"--offscreen", "--fast", "--script", script(dialogSteps(INTRO_DIALOG, body) + "quit\n")}});
    EXPECT_EQ(run.finish(), 0) << run.text();
    EXPECT_EQ(readFile(profile / "preferences.json.corrupt-1000"), "{ broken");
    int kept = 0;
    // Adds one for each name with .corrupt- in it, so the new copy is one of the five and 995 of
    // the old ones have to go.
    for (auto& e : fs::directory_iterator(profile))
        kept += e.path().filename().string().find(".corrupt-") != std::string::npos;
    EXPECT_EQ(kept, 5);
}

// The menu's rule holds on the command line too: a balance must be greater than the stake.
TEST_F(Profile, ATableTheBalanceCannotStakeDoesNotStart)
{
    struct Case {
        int coins;
        int exitCode;
    };
    // A balance of 100 equals the stake and is refused, while 101 is enough and leaves 1. A
    // refused start ends with exit code 2 and must leave the saved balance alone, even a negative
    // one.
    for (Case c : {Case{40, 2}, Case{100, 2}, Case{-4100, 2}, Case{101, 0}}) {
        SCOPED_TRACE(c.coins);
        writeFile(prefs(), prefsWith({MARKER, entry("coins", "int", std::to_string(c.coins))}));
        ProgramRun run({home,
                        {"--offscreen", "--fast", "--table", "offline", "--bet", "100", "--seed", "22", "--script",
                         script("wait 3\nquit\n")}});
        EXPECT_EQ(run.finish(), c.exitCode) << run.text();
        const int after = reread().getInt("coins", -1);
        if (c.exitCode == 2) {
            EXPECT_NE(run.text().find("not enough coins for a table of 100"), std::string::npos) << run.text();
            EXPECT_EQ(after, c.coins);
        } else {
            EXPECT_EQ(after, c.coins - 100);
        }
    }
}

// Two copies on one profile: the first keeps the profile and every change it makes; the second
// says so in its own language, saves nothing and leaves nothing behind.
TEST_F(Profile, ASecondCopyOnTheSameProfileSaysSoAndTheFirstLosesNothing)
{
    writeFile(prefs(), prefsWith({MARKER, entry("coins", "int", "5000"), entry("defaultLangSelected", "int", "1"),
                                  entry("defaultSelectedLangCode", "string", "\"de\""),
                                  entry("localizationLanguage", "string", "\"de\""),
                                  entry("playerName", "string", "\"Johanna\""), entry("isLoggedIn", "int", "1"),
                                  entry("loginType", "string", "\"Guest\"")}));
    // The first copy runs in real time: it holds the profile while the second starts.
    const fs::path first = home / "first.txt";
    // Written directly and not through script(), whose fixed file name is needed for the second
    // copy while this one is still running.
    writeFile(first, "wait 4\nexpect GameSceneHUD/Canvas/GameplayScreen/CoinsLabel text 4900\nquit\n");
    ProgramRun a({home, {"--offscreen", "--table", "offline", "--seed", "22", "--script", first.string()}});
    // Gives the first copy half a second to take hold of the profile before the second starts.
    // Without this pause either of them could win.
    a.readUntil(0.5);
    const std::string body =
        "Dein Fortschritt kann nicht gespeichert werden: eine andere Kopie des Spiels nutzt dieses "
        "Profil. Was du in diesem Fenster spielst, wird nicht gespeichert.";
    ProgramRun b({home,
                  {"--offscreen", "--fast", "--table", "offline", "--seed", "22", "--script",
                   script(dialogSteps(HUD_DIALOG, body, 0.5, "HINWEIS") + "wait 2\nquit\n")}});
    // The second copy is awaited first: it runs fast, while the first still has its four real
    // seconds to wait and so keeps the profile for that time.
    EXPECT_EQ(b.finish(), 0) << b.text();
    EXPECT_NE(b.text().find("another copy of the game (process"), std::string::npos) << b.text();
    EXPECT_EQ(a.finish(), 0) << a.text();
    EXPECT_TRUE(a.text().empty()) << a.text();
    // The first copy's stake is kept; the second's was never written.
    EXPECT_EQ(reread().getInt("coins"), 4900);
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(profile))
        names.push_back(e.path().filename().string());
    // A folder listing comes in no fixed order, so the names are sorted before the comparison. The
    // lock file may stay; a set-aside copy or a temporary file may not.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".lock", "preferences.json"}));
}

// MINDI_LOG keeps the diagnostics on for the whole run, like --log.
TEST_F(Profile, TheLogSwitchOfTheEnvironmentWorksLikeTheOption)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<std::string> extra;
        bool logged;
    };
    // ProgramRun removes MINDI_LOG from the child's environment before it applies these pairs, so
    // a setting in the tester's own shell cannot disturb the cases. The value 0 counts as off, not
    // merely as "present".
    const Case cases[] = {
        {"MINDI_LOG=1", {{"MINDI_LOG", "1"}}, {}, true},
        {"--log", {}, {"--log"}, true},
        {"MINDI_LOG=0", {{"MINDI_LOG", "0"}}, {}, false},
        {"neither", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--offscreen", "--fast", "--script", script("wait 3\nquit\n").string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ProgramRun run({home, args, false, c.env});
        EXPECT_EQ(run.finish(), 0) << run.text();
        // Written by the intro, well after the start-up switched the engine's log off.
        EXPECT_EQ(run.text().find("[log] ShowScreen SplashScreen") != std::string::npos, c.logged) << run.text();
    }
}
