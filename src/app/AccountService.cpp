#include "app/AccountService.h"

#include "account/Currency.h"
#include "account/PlayFabManager.h"
#include "account/PlayerProfile.h"
#include "app/Options.h"
#include "config/GameSkins.h"
#include "engine/AppContext.h"
#include "engine/Log.h"
#include "engine/Process.h"
#include "engine/Web.h"
#include "table/GameBook.h"
#include "ui/intro/IntroScreenUIController.h"
#include "ui/intro/IntroServices.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace mindi {

namespace {

namespace fs = std::filesystem;

bool answers(const std::string& url, double timeout)
{
    WebRequest r;
    r.url = url + "/health";
    r.timeoutSeconds = timeout;
    r.connectTimeoutSeconds = timeout;
    r.maxReplyBytes = 4096;
    auto reply = Web::fetchNow(r);
    return reply && reply->status == 200;
}

// The folder every profile's service data shares: beside the profiles' own folders.
fs::path sharedServiceDir() { return profileDataDir("default").parent_path() / "service"; }

bool startLocalService()
{
    fs::path program = findBackendProgram();
    if (program.empty()) {
        Log::report("no account service program found beside the game or in its build tree");
        return false;
    }
    fs::path dir = sharedServiceDir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    auto started = startDetachedProcess(
        program,
        {"--port", "8450", "--bind", "127.0.0.1", "--db", (dir / "backend.sqlite3").string(), "--idle-exit", "600"},
        dir / "backend.log");
    if (!started) {
        Log::report("the account service did not start: " + started.error());
        return false;
    }
    Log::info("started the account service (process " + std::to_string(started.value()) + ")");
    return true;
}

struct ServiceLinks {
    bool connected = false;
    EventToken pauseToken = 0;
};

} // namespace

std::string serviceUrlFor(const Options& options)
{
    if (!options.service.empty())
        return options.service;
    if (const char* env = std::getenv("MINDI_SERVICE_URL"); env && *env)
        return env;
    return DEFAULT_SERVICE_URL;
}

fs::path findBackendProgram()
{
    fs::path self = currentExecutablePath();
    if (self.empty())
        return {};
    const fs::path dir = self.parent_path();
    // Installed side by side, or the build tree (build/<preset>/src/app/mindi).
    for (const fs::path& candidate : {dir / "mindi-backend", dir / "../../server/backend/mindi-backend"}) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec))
            return fs::weakly_canonical(candidate, ec);
    }
    return {};
}

bool connectAccountService(AppContext& ctx, const Options& options)
{
    const std::string url = serviceUrlFor(options);
    bool up = answers(url, 0.5);
    if (!up && url == DEFAULT_SERVICE_URL && startLocalService()) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!up && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            up = answers(url, 0.5);
        }
    }
    if (!up)
        Log::report("the account service does not answer at " + url + "; playing without it");
    if (auto* desktop = dynamic_cast<DesktopPlatform*>(&ctx.platform()))
        desktop->overrideReachability(up ? NetworkReachability::ReachableViaLocalAreaNetwork
                                         : NetworkReachability::NotReachable);

    PlayFabManager& manager = ctx.emplace<PlayFabManager>(ctx, url);
    // The login writes its progress on the intro scene's splash line while that is showing.
    manager.splashStatus = [&ctx](const std::string& text) {
        auto* intro = ctx.world().getInChildren<IntroScreenUIController>();
        if (intro && intro->splashScreenStatusLabel)
            intro->splashScreenStatusLabel->setText(text);
    };
    PlayerProfile::connectBackend(&manager);
    PlayerProfile::connectAchievements(&manager.achievements());
    Currency::connectBackend(&manager);
    GameBook::current().statistics = &manager;
    IntroServices& intro = IntroServices::current();
    intro.backend = &manager;
    intro.analytics = &manager;
    intro.achievements = &manager.achievements();
    ServiceLinks& links = ctx.getOrCreate<ServiceLinks>();
    links.connected = true;
    links.pauseToken = ctx.platform().onApplicationPause.add(
        [&manager](bool paused) { manager.achievements().OnApplicationPause(paused); });
    return up;
}

void disconnectAccountService(AppContext& ctx)
{
    ServiceLinks* links = ctx.find<ServiceLinks>();
    if (!links || !links->connected)
        return;
    ContextScope scope(ctx);
    if (PlayFabManager* manager = ctx.find<PlayFabManager>())
        manager->achievements().flushPendingSave();
    ctx.platform().onApplicationPause.remove(links->pauseToken);
    PlayerProfile::connectBackend(nullptr);
    PlayerProfile::connectAchievements(nullptr);
    Currency::connectBackend(nullptr);
    GameBook::current().statistics = nullptr;
    IntroServices& intro = IntroServices::current();
    intro.backend = nullptr;
    intro.analytics = nullptr;
    intro.achievements = nullptr;
    links->connected = false;
    ctx.erase<PlayFabManager>();
}

} // namespace mindi
