// The intro scene of an online title around the backend's login: what the set-up event leads
// to (the games played from the player data, the device's own count when there is none) and
// a device whose saved game was lost. The backend is a stand-in that records the logins and
// answers with the data a test gives it.
#include "IntroFixture.h"

#include "../config/TestFiles.h"
#include "account/PlayerProfile.h"
#include "config/GameSkins.h"

#include <map>
#include <optional>

using namespace mindi;
using namespace mindi::test;

namespace {

struct StandInBackend : BackendLogin {
    std::vector<LoginType> logins;
    bool newAccount = false;
    int avatar = -1;
    std::map<std::string, std::string> data;
    void Login(LoginType type) override { logins.push_back(type); }
    bool isNewAccount() const override { return newAccount; }
    void setGuestAvatarIndex(int index) override { avatar = index; }
    void GetLocalPlayerTitleData(const std::string& key, const PlayerDataCallback& callback) const override
    {
        auto it = data.find(key);
        callback(it != data.end(), it != data.end() ? it->second : std::string());
    }
};

void playOnline()
{
    for (GameSkin& skin : GameSkinData::gameSkin()->skins)
        skin.gameData.setGameMode(GameMode::Online);
}

struct OnlineIntro : IntroFixture {
    StandInBackend backend;
    OnlineIntro()
    {
        playOnline();
        IntroServices::current().backend = &backend;
    }
    ~OnlineIntro() override { IntroServices::current().backend = nullptr; }
};

TEST_F(OnlineIntro, TheSetUpTakesTheGamesPlayedFromThePlayerDataOrKeepsTheDevicesOwn)
{
    struct Case {
        const char* what;
        bool setUp;
        std::optional<std::string> stored;
        int expected;
    };
    const Case cases[] = {
        {"stored", true, "7", 7},
        {"unreadable", true, "7x", 0},
        {"absent", true, std::nullopt, 0},
        // A failed login keeps the device's count rather than wiping it.
        {"no set-up", false, "7", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        knownPlayer("Marta");
        PlayerPreference::setLoginType(LoginType::Guest);
        PlayerPreference::setGamesPlayed(4);
        backend.logins.clear();
        backend.data.clear();
        if (c.stored)
            backend.data[Game::PLAYERDATA_GAMESPLAYEDCOUNT] = *c.stored;
        loadIntro();
        run(2.5);
        ASSERT_EQ(backend.logins, std::vector<LoginType>{LoginType::Guest});
        EXPECT_FALSE(active("Canvas/MainMenuScreen"));
        backend.onPlayfabSetupCompleteEvent.raise(c.setUp);
        run(1.5);
        EXPECT_TRUE(active("Canvas/MainMenuScreen"));
        EXPECT_EQ(PlayerProfile::gamesPlayed(), c.expected);
        EXPECT_EQ(PlayerPreference::gamesPlayed(), c.expected);
    }
}

TEST_F(OnlineIntro, AnAvatarChosenInTheGuestWindowGoesToTheBackend)
{
    PlayerPreference::setDefaultLangSelected(true);
    loadIntro();
    run(5);
    ASSERT_TRUE(active("Canvas/GuestLoginWindow"));
    tap("Canvas/GuestLoginWindow/Card/AvatarRow/Content/Avatar_02");
    EXPECT_EQ(backend.avatar, 2);
}

// A device whose saved game could not be read logs in from the splash; the account it reaches
// gives the main menu, and one just made for it (the device never had one) sends the player to
// the login screen like any new player.
TEST(OnlineIntroLostSave, ItLogsInFromTheSplashAndANewAccountStillNamesItsGuest)
{
    for (bool newAccount : {false, true}) {
        SCOPED_TRACE(newAccount ? "new account" : "known account");
        TempDir folder;
        folder.write("preferences.json", "{\"format\": 1, \"values\": {\"coins\": ");
        AppOptions options = introOptions();
        options.dataDir = folder.path();
        AppContext ctx(options);
        ContextScope scope(ctx);
        static_cast<DesktopPlatform&>(ctx.platform())
            .overrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        EXPECT_FALSE(PlayerPreference::loadSavedGame().ok());
        ASSERT_TRUE(PlayerPreference::savedGameLost());
        playOnline();
        StandInBackend backend;
        backend.newAccount = newAccount;
        IntroServices::current().backend = &backend;
        ctx.scenes().registerScene(Game::INTROSCENENAME, [](Node& root) {
            root.addChild("GameManager").add<GameManager>();
            root.addChild("PlayerPreference").add<PlayerPreference>();
            root.addChild("SoundManager").add<SoundManager>();
            buildIntroScene(root);
        });
        ctx.scenes().loadSceneNow(Game::INTROSCENENAME, LoadSceneMode::Single);
        auto run = [&ctx](double seconds) {
            for (double t = 0; t < seconds; t += 1.0 / 32.0) {
                ctx.manualClock()->advance(1.0 / 32.0);
                ctx.frame();
            }
        };
        run(2.5);
        // The device no longer knows how it logged in: a guest login.
        ASSERT_EQ(backend.logins, std::vector<LoginType>{LoginType::Guest});
        PlayerPreference::setIsLoggedIn(true); // as the successful login does
        backend.onPlayfabSetupCompleteEvent.raise(true);
        run(1.5);
        auto active = [&ctx](const char* path) {
            Node* n = ctx.world().find(std::string("IntroScene/") + path);
            return n && n->activeInHierarchy();
        };
        EXPECT_EQ(active("Canvas/MainMenuScreen"), !newAccount);
        EXPECT_EQ(active("Canvas/LanguageChooser"), newAccount);
        EXPECT_EQ(PlayerPreference::isLoggedIn(), !newAccount);
        IntroServices::current().backend = nullptr;
    }
}

} // namespace
