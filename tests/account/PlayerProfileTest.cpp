/*
 * Tests the player's coins, experience, games played, name, pictures and stored record on a
 * headless device. Most cases turn on three things: whether the title is online, whether there is
 * a network and whether the backend is logged in. Together they decide if a change stays in the
 * local preferences or also goes to the backend. The fixture builds a device for the first two,
 * while a recording backend answers the third and keeps what it is sent. A test makes its device
 * first and connects the backend after that.
 */
#include "account/PlayerProfile.h"
#include "config/Game.h"
#include "config/PlayerPreference.h"
#include "config/TestFiles.h"
#include "engine/AppContext.h"
#include "services/SoundManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

using namespace mindi;
using mindi::test::LogCapture;
using mindi::test::TempDir;

namespace {

// Records what the profile asks of the backend.
struct RecordingBackend : ProfileBackend, CurrencyBackend {
    bool loggedIn = true;
    int avatarIndex = -1;
    std::string pictureURL;
    std::vector<std::pair<std::string, std::string>> writes;
    std::vector<std::pair<int, std::string>> added, subtracted;
    // The answer given to each currency request; a test replaces it to play a new balance or a
    // failure.
    VirtualCurrencyResult reply{true, 0, {}};

    bool loggedInToCurrentSession() const override { return loggedIn; }
    void UpdateUserData(const std::string& key, const std::string& value, bool isPrivate) override
    {
        // Checked on each write, so a value sent as public fails whichever test caused it.
        EXPECT_TRUE(isPrivate);
        writes.emplace_back(key, value);
    }
    int guestAvatarIndex() const override { return avatarIndex; }
    std::string profileURL() const override { return pictureURL; }
    // The two picture calls answer with different texts, so a test can tell which of them the
    // profile used and which address it passed on.
    void GetLocalPlayerProfileImage(const ProfileImageCallback& cb) override { cb("from-backend"); }
    void GetProfileImage(const std::string&, const std::string& url, const ProfileImageCallback& cb) override
    {
        cb("other:" + url);
    }
    void AddUserVirtualCurrency(int amount, const std::string& code, VirtualCurrencyCallback done) override
    {
        added.emplace_back(amount, code);
        // The reply comes before this call returns, so a test can check its effect on the very
        // next line.
        done(reply);
    }
    void SubtractUserVirtualCurrency(int amount, const std::string& code, VirtualCurrencyCallback done) override
    {
        subtracted.emplace_back(amount, code);
        done(reply);
    }
};

// Only lists the reported steps in order; it adds nothing up and completes nothing.
struct Tracker : AchievementTracker {
    std::vector<std::pair<std::string, int>> steps;
    void IncrementAchievement(const std::string& name, int count) override { steps.emplace_back(name, count); }
};

enum class Title { Offline, Online };

// There is no SetUp: each test calls makeDevice itself, because it has to choose the title and the
// network before the context exists.
struct ProfileFixture : ::testing::Test {
    TempDir assets;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<ContextScope> scope;
    RecordingBackend backend;

    void makeDevice(Title title, bool network)
    {
        assets.write("FX/CoinJingle.wav", "RIFF");
        // The skin list carries the title's game mode and three avatars, so the valid avatar
        // indexes are 0 to 2. Both files are written before the context is built, which gets this
        // folder as its asset root.
        assets.write("config/GameSkins.json",
                     test::skinListWith(std::string("{\"gameMode\": \"") +
                                        (title == Title::Online ? "Online" : "Offline") +
                                        R"(", "guestAvatars": ["svg/a0.svg", "svg/a1.svg", "svg/a2.svg"]})"));
        AppOptions o = AppOptions::manual();
        o.assetRoots = {assets.path()};
        ctx = std::make_unique<AppContext>(o);
        scope = std::make_unique<ContextScope>(*ctx);
        static_cast<DesktopPlatform&>(ctx->platform())
            .overrideReachability(network ? NetworkReachability::ReachableViaLocalAreaNetwork
                                          : NetworkReachability::NotReachable);
        // The first launch gives the player 1000 coins, the balance that the tests of coins count
        // from.
        PlayerPreference::ensureFirstLaunchSetUp();
        ctx->world().addChild("Sound").add<SoundManager>();
    }
    void connect()
    {
        PlayerProfile::connectBackend(&backend);
        Currency::connectBackend(&backend);
    }
    // The scope was made from the context, so it has to go first. Tests that build several devices
    // call this themselves; the framework's own call at the end then resets empty pointers, which
    // does nothing.
    void TearDown() override
    {
        scope.reset();
        ctx.reset();
    }
    // Counts only plays of the coin clip that are one-shot and at full volume; a looped or quieter
    // play would leave the count short.
    std::size_t jingles()
    {
        std::size_t n = 0;
        for (auto& p : static_cast<HeadlessAudioDevice&>(ctx->audio()).headlessEffects().journal)
            if (p.clip == "CoinJingle" && p.oneShot && p.volume == 1.0f)
                ++n;
        return n;
    }
};

using Changes = std::vector<std::pair<int, int>>;

} // namespace

// A stake the balance cannot cover is refused and the balance left alone, so a table that asks
// for it knows not to start.
TEST_F(ProfileFixture, OfflineStakesNeverTakeTheBalanceBelowZero)
{
    makeDevice(Title::Offline, true);
    Changes offline;
    PlayerPreference::OnPlayerOfflineCoinsUpdatedEvent().add([&](int a, int b) { offline.emplace_back(a, b); });
    EXPECT_EQ(PlayerProfile::totalCoins(), 1000);
    EXPECT_FALSE(PlayerProfile::SubtractCoins(1500));
    EXPECT_EQ(PlayerProfile::totalCoins(), 1000);
    // A stake equal to the balance is still covered: 1000 - 1000 = 0 is allowed, and only going
    // below zero is refused.
    EXPECT_TRUE(PlayerProfile::SubtractCoins(1000));
    EXPECT_EQ(PlayerProfile::totalCoins(), 0);
    EXPECT_FALSE(PlayerProfile::SubtractCoins(100));
    PlayerProfile::AddCoins(200);
    EXPECT_EQ(PlayerProfile::totalCoins(), 200);
    EXPECT_EQ(PlayerPreference::coins(), 200);
    // Each pair is the balance before and after. The refused stakes of 1500 and 100 tell nothing,
    // so only the stake of 1000 and the win of 200 appear.
    EXPECT_EQ(offline, (Changes{{1000, 0}, {0, 200}}));
    // One jingle for each change of the balance, spent or won, and none for a refusal.
    EXPECT_EQ(jingles(), 2u);
}

// Counters stop at the ends of the int range instead of wrapping round.
TEST_F(ProfileFixture, CountersSaturateAtTheIntRange)
{
    struct Case {
        const char* what;
        int start;
        std::function<void()> change;
        std::function<int()> read;
        int expected;
    };
    // Each start value lies so near the end of the range that the change would cross it. INT_MAX -
    // 48 + 200, for example, would be 152 too high and must stop at INT_MAX. The stake from a debt
    // is refused outright, so its balance does not move.
    const Case cases[] = {
        {"coins plus a win", INT_MAX - 48, [] { PlayerProfile::AddCoins(200); },
         [] { return PlayerProfile::totalCoins(); }, INT_MAX},
        {"a debt minus more", INT_MIN, [] { PlayerProfile::AddCoins(-100); },
         [] { return PlayerProfile::totalCoins(); }, INT_MIN},
        {"a stake from a debt", INT_MIN, [] { EXPECT_FALSE(PlayerProfile::SubtractCoins(100)); },
         [] { return PlayerProfile::totalCoins(); }, INT_MIN},
        {"experience", INT_MAX - 10, [] { PlayerProfile::UpdatePlayerXP(50, true); },
         [] { return PlayerProfile::playerXP(); }, INT_MAX},
        {"games played", INT_MAX, [] { PlayerProfile::addGamesPlayed(1); }, [] { return PlayerProfile::gamesPlayed(); },
         INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old scope and context have to go before makeDevice puts new ones in their place;
        // otherwise the old context would be destroyed while its scope still stood. In the first
        // round there is nothing to reset.
        TearDown();
        makeDevice(Title::Offline, true);
        // The start values go straight into the preferences, past the profile's own limits, and
        // into all three counters, as a case reads only the one it changes.
        PlayerPreference::setCoins(c.start);
        PlayerPreference::setPlayerXP(c.start);
        PlayerPreference::setGamesPlayed(c.start);
        c.change();
        EXPECT_EQ(c.read(), c.expected);
    }
}

TEST_F(ProfileFixture, OnlineBalanceStopsAtZeroAndAnswersThatTheStakeWasNotCovered)
{
    makeDevice(Title::Online, true);
    connect();
    PlayerProfile::InitCurrency(INT_MAX - 5);
    PlayerProfile::AddCoins(100);
    // INT_MAX - 5 + 100 would overflow by 95, so the online balance is capped just like the local
    // one.
    EXPECT_EQ(PlayerProfile::totalCoins(), INT_MAX);
    PlayerProfile::InitCurrency(300);
    EXPECT_TRUE(PlayerProfile::SubtractCoins(300));
    EXPECT_FALSE(PlayerProfile::SubtractCoins(100));
    EXPECT_EQ(PlayerProfile::totalCoins(), 0);
    // The stake that was answered with false still reached the backend, with its full amount. This
    // differs from an offline title, where a refused stake changes nothing.
    ASSERT_EQ(backend.subtracted.size(), 2u);
    EXPECT_EQ(backend.subtracted.back().first, 100);
}

TEST_F(ProfileFixture, OnlineLoggedInCoinsGoThroughTheCurrency)
{
    makeDevice(Title::Online, true);
    connect();
    Changes currency, offline;
    Currency::OnPlayerCoinsUpdatedEvent().add([&](int a, int b) { currency.emplace_back(a, b); });
    PlayerPreference::OnPlayerOfflineCoinsUpdatedEvent().add([&](int a, int b) { offline.emplace_back(a, b); });

    PlayerProfile::AddCoins(10); // before the login payload: no balance to change
    EXPECT_EQ(PlayerPreference::coins(), 1000);
    EXPECT_TRUE(backend.added.empty());

    PlayerProfile::InitCurrency(100);
    // The balance is 100, so this stake stops it at 0 and does not leave it at -400.
    PlayerProfile::SubtractCoins(500);
    EXPECT_EQ(PlayerProfile::totalCoins(), 0);
    // The preferences follow the online balance, from the first 1000 to 100 and then to 0, so the
    // device has a current figure when the network goes.
    EXPECT_EQ(PlayerPreference::coins(), 0);
    // Setting the first balance is told as a change from 0. The stake is told as the change that
    // really happened, 100 to 0, and not as the 500 asked for.
    EXPECT_EQ(currency, (Changes{{0, 100}, {100, 0}}));
    // The backend is asked for the full amount although the balance stopped at 0.
    EXPECT_EQ(backend.subtracted, (std::vector<std::pair<int, std::string>>{{500, "CN"}}));
    EXPECT_TRUE(offline.empty());
    PlayerProfile::AddCoins(70);
    EXPECT_EQ(PlayerProfile::totalCoins(), 70);
    EXPECT_EQ(backend.added, (std::vector<std::pair<int, std::string>>{{70, "CN"}}));
    // The stake of 500 and the win of 70 each play one. The first balance and the win before the
    // login payload are silent.
    EXPECT_EQ(jingles(), 2u);
}

TEST_F(ProfileFixture, CurrencyStartsAtZeroForANegativeBalance)
{
    makeDevice(Title::Online, true);
    // The negative balance is raised to 0 in the currency and in the preferences alike, so the
    // 1000 coins of the first launch do not remain.
    PlayerProfile::InitCurrency(-40);
    EXPECT_EQ(PlayerProfile::currency()->totalCoins(), 0);
    EXPECT_EQ(PlayerPreference::coins(), 0);
    // Without a backend connected nothing is sent, and nothing fails.
    PlayerProfile::AddCoins(5);
    EXPECT_EQ(PlayerProfile::totalCoins(), 5);
}

TEST_F(ProfileFixture, OnlineWithoutANetworkUsesTheLocalBalanceSilently)
{
    makeDevice(Title::Online, false);
    connect();
    // This puts 300 into both the currency and the preferences, so the two start level and the win
    // below shows which of them moves.
    PlayerProfile::InitCurrency(300);
    Changes currency, offline;
    Currency::OnPlayerCoinsUpdatedEvent().add([&](int a, int b) { currency.emplace_back(a, b); });
    PlayerPreference::OnPlayerOfflineCoinsUpdatedEvent().add([&](int a, int b) { offline.emplace_back(a, b); });
    PlayerProfile::AddCoins(50);
    EXPECT_EQ(PlayerPreference::coins(), 350);
    // Only the local copy grew, 300 + 50 = 350. The total is read from that copy while there is no
    // network, although the currency still holds 300.
    EXPECT_EQ(PlayerProfile::currency()->totalCoins(), 300);
    EXPECT_EQ(PlayerProfile::totalCoins(), 350);
    EXPECT_TRUE(currency.empty());
    EXPECT_TRUE(offline.empty()); // logged in: the offline event stays quiet
    EXPECT_TRUE(backend.added.empty());
}

TEST_F(ProfileFixture, CurrencyRepliesAreOnlyLogged)
{
    makeDevice(Title::Online, true);
    connect();
    PlayerProfile::InitCurrency(100);
    // Capturing starts after the first balance is set, so the text holds the messages of the three
    // requests below.
    LogCapture log;
    backend.reply = {true, 120, {}};
    PlayerProfile::AddCoins(20);
    // A refusal does not undo the change: 100 + 20 + 5 - 1 = 124, although the last two requests
    // failed.
    backend.reply = {false, 0, "server busy"};
    PlayerProfile::AddCoins(5);
    PlayerProfile::SubtractCoins(1);
    const std::string text = log.text();
    EXPECT_NE(text.find("Coins Updated. Balance : 120"), std::string::npos) << text;
    EXPECT_NE(text.find("Coins Updated Failed. Balance : server busy"), std::string::npos) << text;
    EXPECT_EQ(PlayerProfile::totalCoins(), 124); // the reply does not correct the balance
}

TEST_F(ProfileFixture, ExperienceNeverGoesBelowZero)
{
    struct Case {
        int start;
        int amount;
        bool increase;
        int expected;
    };
    // 10 - 30 and 0 - 5 would go below zero and stop there, while 100 - 100 reaches zero exactly.
    const Case cases[] = {
        {10, 30, false, 0}, {10, 30, true, 40}, {0, 5, false, 0}, {100, 100, false, 0}, {100, 1, false, 99},
    };
    makeDevice(Title::Offline, true);
    std::vector<int> told;
    PlayerProfile::onPlayerXPModifiedEvent().add([&](int xp) { told.push_back(xp); });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + (c.increase ? " + " : " - ") + std::to_string(c.amount));
        PlayerProfile::setPlayerXP(c.start);
        // Setting the start value may tell the listeners as well, so the list is emptied to leave
        // only what the update tells.
        told.clear();
        PlayerProfile::UpdatePlayerXP(c.amount, c.increase);
        EXPECT_EQ(PlayerProfile::playerXP(), c.expected);
        EXPECT_EQ(PlayerPreference::playerXP(), c.expected);
        // One update tells the resulting total once, even when it did not move, as with 0 - 5.
        EXPECT_EQ(told, std::vector<int>{c.expected});
    }
    // The limit also holds when the points are set directly, not just when they are changed by an
    // amount.
    PlayerProfile::setPlayerXP(-7);
    EXPECT_EQ(PlayerProfile::playerXP(), 0);
}

TEST_F(ProfileFixture, GainedExperienceCountsTowardsTheExperienceAchievements)
{
    makeDevice(Title::Offline, true);
    Tracker tracker;
    PlayerProfile::connectAchievements(&tracker);
    PlayerProfile::UpdatePlayerXP(50, true);
    PlayerProfile::UpdatePlayerXP(20, false);
    // The gain of 50 is reported once under each of the three names. The loss of 20 is not
    // reported, so the achievements count points gained and not the points held.
    EXPECT_EQ(tracker.steps, (std::vector<std::pair<std::string, int>>{
                                 {"score2000xp", 50}, {"score5000xp", 50}, {"score10000xp", 50}}));
    // The tracker lives in this test only, so it has to be disconnected before it goes out of
    // scope. The gain after that must still work with no tracker and add no fourth entry.
    PlayerProfile::connectAchievements(nullptr);
    PlayerProfile::UpdatePlayerXP(50, true);
    EXPECT_EQ(tracker.steps.size(), 3u);
}

TEST_F(ProfileFixture, OnlineExperienceAndGamesAreTheBackendsAndWrittenBack)
{
    makeDevice(Title::Online, true);
    connect();
    PlayerPreference::setPlayerXP(900); // a local copy from an earlier run
    // While logged in, the profile does not fall back on the local 900; its points are 0 until
    // they are set.
    EXPECT_EQ(PlayerProfile::playerXP(), 0);
    PlayerProfile::setPlayerXP(125);
    PlayerProfile::setGamesPlayed(4);
    EXPECT_EQ(PlayerProfile::playerXP(), 125);
    EXPECT_EQ(PlayerPreference::playerXP(), 125);
    EXPECT_EQ(PlayerProfile::gamesPlayed(), 4);
    // Both setters send their value as text under its own key, in the order of the calls. The 900
    // written straight to the preferences was not sent.
    EXPECT_EQ(backend.writes,
              (std::vector<std::pair<std::string, std::string>>{{"playerXP", "125"}, {"gamesPlayed", "4"}}));
    // The level reads the profile's points, not the local copy.
    PlayerPreference::setPlayerXP(0);
    // Starts at a value that no level has, so the check also fails when the callback never runs.
    int level = -1;
    Game::GetPlayerLevel([&](int l, float, bool) { level = l; });
    EXPECT_EQ(level, 2);
}

TEST_F(ProfileFixture, GamesPlayedOfAnOnlineTitleIsTheBackendsEvenWithoutANetwork)
{
    makeDevice(Title::Online, false);
    connect();
    PlayerPreference::setGamesPlayed(12);
    // Games played do not fall back on the device's 12 without a network. The coins of the same
    // title do use the local balance then, so the two must not be treated alike.
    EXPECT_EQ(PlayerProfile::gamesPlayed(), 0);
    PlayerProfile::setGamesPlayed(3);
    EXPECT_EQ(PlayerProfile::gamesPlayed(), 3);
    // The new count still goes to the preferences, replacing the 12, even though it cannot be
    // sent.
    EXPECT_EQ(PlayerPreference::gamesPlayed(), 3);
    EXPECT_TRUE(backend.writes.empty()); // no network: nothing sent
}

TEST_F(ProfileFixture, NameChangesAreStoredAndTold)
{
    makeDevice(Title::Offline, true);
    std::vector<std::string> told;
    PlayerProfile::onPlayerNameUpdatedEvent().add([&](const std::string& n) { told.push_back(n); });
    PlayerProfile::setPlayerName("Asha");
    EXPECT_EQ(PlayerProfile::playerName(), "Asha");
    EXPECT_EQ(PlayerPreference::playerName(), "Asha");
    // The listener hears the new name exactly once for one change.
    EXPECT_EQ(told, std::vector<std::string>{"Asha"});
}

TEST_F(ProfileFixture, PicturesOfAnOfflineTitleAreTheGuestAvatars)
{
    makeDevice(Title::Offline, true);
    std::vector<std::string> got;
    auto collect = [&](const std::string& image) { got.push_back(image); };
    PlayerPreference::setAvatarIndex(2);
    PlayerProfile::GetLocalPlayerProfileImage(collect);
    EXPECT_EQ(got, std::vector<std::string>{"svg/a2.svg"});
    // For a guest the picture's address is simply the avatar index as text, which is the form
    // GetProfileImage takes for other players.
    EXPECT_EQ(PlayerProfile::avatarURL(), "2");
    PlayerPreference::setAvatarIndex(3); // past the three avatars: no picture, no crash
    LogCapture log;
    PlayerProfile::GetLocalPlayerProfileImage(collect);
    // An empty callback has to be tolerated too, here together with an index that has no picture.
    PlayerProfile::GetLocalPlayerProfileImage({});
    EXPECT_EQ(got.size(), 1u);
    EXPECT_NE(log.text().find("avatar 3"), std::string::npos);

    // Other players' pictures: a number is a guest avatar, an address is never fetched.
    got.clear();
    // Only "1" names one of the avatars 0 to 2. "x7" is no number, and -1 and 9 lie outside the
    // range; for these the callback is not run at all, so the list holds a single picture.
    for (const char* url : {"1", "https://pictures.example/p.png", "x7", "-1", "9", ""})
        PlayerProfile::GetProfileImage("", url, collect);
    EXPECT_EQ(got, std::vector<std::string>{"svg/a1.svg"});
}

TEST_F(ProfileFixture, PicturesOfAnOnlineTitleComeFromTheBackend)
{
    makeDevice(Title::Online, true);
    std::vector<std::string> got;
    auto collect = [&](const std::string& image) { got.push_back(image); };
    // Unlike an offline title, this one does not fall back on the guest avatars: until a backend
    // is connected, neither call runs its callback.
    PlayerProfile::GetLocalPlayerProfileImage(collect); // no backend yet: nothing
    PlayerProfile::GetProfileImage("id", "1", collect);
    EXPECT_TRUE(got.empty());
    connect();
    PlayerProfile::GetLocalPlayerProfileImage(collect);
    PlayerProfile::GetProfileImage("id", "1", collect);
    EXPECT_EQ(got, (std::vector<std::string>{"from-backend", "other:1"}));
    // With a Facebook login the address is the backend's picture address and not an avatar index.
    PlayerPreference::setLoginType(LoginType::Facebook);
    backend.pictureURL = "https://pictures.example/p.png";
    EXPECT_EQ(PlayerProfile::avatarURL(), "https://pictures.example/p.png");
}

TEST_F(ProfileFixture, ProfileRecordRoundTripsThroughJson)
{
    makeDevice(Title::Offline, true);
    connect();
    backend.avatarIndex = 5;
    backend.pictureURL = "https://pictures.example/x.png";
    PlayerProfile::setPlayFabID("A1B2");
    // Quotes have to be escaped in JSON and the accented letter takes more than one byte, so a
    // careless writer or reader would change this name.
    PlayerProfile::setPlayerName("Zoë \"Ace\"");
    // A negative amount is allowed here and takes coins away: 1000 - 250 = 750, the total expected
    // in the record.
    PlayerProfile::AddCoins(-250);
    const PlayerProfileCC cc = PlayerProfile::GetProfileCC();
    // The avatar index and the picture address come from the connected backend although the title
    // is offline; only the coins are the device's.
    EXPECT_EQ(cc, PlayerProfileCC("Zoë \"Ace\"", "A1B2", 5, "https://pictures.example/x.png", 750));
    const auto back = PlayerProfile::ParseProfileCCJSON(PlayerProfile::GetProfileCCJSON());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, cc);
}

TEST_F(ProfileFixture, UnreadableProfileRecordsAreLoggedErrors)
{
    makeDevice(Title::Offline, true);
    struct Case {
        const char* json;
        const char* message;
    };
    // The errors are of two kinds: text that cannot be parsed, and members of the wrong type or
    // size, which the message names. 2147483648 is one past INT_MAX, and 18446744073709551615
    // would become -1 if cut to 32 bits. 1e700 is too large for a double, so it already fails in
    // the parser.
    const Case cases[] = {
        {"", "ParseProfileCCJSON parsing error : json is IsNullOrEmpty"},
        {"{\"_playerName\": ", "ParseProfileCCJSON parsing error"},
        {"[1]", "ParseProfileCCJSON parsing error"},
        {"{\"_totalCoins\": \"lots\"}", "\"_totalCoins\" must be a whole number"},
        // Above the int range, also where it would wrap round to a small number.
        {"{\"_totalCoins\": 18446744073709551615}", "\"_totalCoins\" must be a whole number"},
        {"{\"_avatarID\": 2147483648}", "\"_avatarID\" must be a whole number"},
        {"{\"_totalCoins\": 1e700}", "ParseProfileCCJSON parsing error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        LogCapture log;
        // Unreadable input comes back as an empty optional, with the reason in the log, so callers
        // must check the result before using it.
        EXPECT_FALSE(PlayerProfile::ParseProfileCCJSON(c.json).has_value());
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
    }
    // Members left out keep their defaults.
    auto partial = PlayerProfile::ParseProfileCCJSON(R"({"_playerName": "Ravi"})");
    ASSERT_TRUE(partial.has_value());
    EXPECT_EQ(*partial, PlayerProfileCC("Ravi", "", 0, "", 0));
}

// A network but no login (the service refused it, or there is no backend client at all): the
// backend owns nothing of this run, so coins, experience and games played are the device's and
// a stake is taken from them; nothing is sent.
TEST_F(ProfileFixture, OnlineWithoutALoginPlaysOnTheDevicesOwnData)
{
    // Both rounds must give the same figures: a backend that is connected but not logged in counts
    // for as little as none at all.
    for (bool withBackend : {true, false}) {
        SCOPED_TRACE(withBackend ? "backend not logged in" : "no backend");
        makeDevice(Title::Online, true);
        // Starts each round with empty records. It has to come before loggedIn is cleared, because
        // a new backend counts as logged in.
        backend = RecordingBackend{};
        backend.loggedIn = false;
        if (withBackend)
            connect();
        PlayerPreference::setPlayerXP(900);
        PlayerPreference::setGamesPlayed(12);
        EXPECT_FALSE(PlayerProfile::isOnline());
        EXPECT_TRUE(PlayerProfile::SubtractCoins(100));
        PlayerProfile::AddCoins(30);
        // 1000 - 100 + 30 = 930, the same in the profile and in the preferences, so here the
        // profile has no balance of its own.
        EXPECT_EQ(PlayerProfile::totalCoins(), 930);
        EXPECT_EQ(PlayerPreference::coins(), 930);
        EXPECT_EQ(PlayerProfile::playerXP(), 900);
        PlayerProfile::UpdatePlayerXP(50, true);
        EXPECT_EQ(PlayerPreference::playerXP(), 950);
        EXPECT_EQ(PlayerProfile::gamesPlayed(), 12);
        PlayerProfile::addGamesPlayed(1);
        EXPECT_EQ(PlayerPreference::gamesPlayed(), 13);
        EXPECT_TRUE(backend.writes.empty());
        EXPECT_TRUE(backend.added.empty());
        EXPECT_TRUE(backend.subtracted.empty());
        // Takes this round's scope and context down in the right order before the next round makes
        // new ones.
        TearDown();
    }
}
