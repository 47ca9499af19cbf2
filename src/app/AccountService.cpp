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
#include "framework/UIController.h"
#include "table/GameBook.h"
#include "ui/intro/IntroScreenUIController.h"
#include "ui/intro/IntroServices.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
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

// Starts the service at the loopback default; answers its process id, or 0.
int startLocalService()
{
    fs::path program = findBackendProgram();
    if (program.empty()) {
        Log::report("no account service program found beside the game or in its build tree");
        return 0;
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
        return 0;
    }
    Log::info("started the account service (process " + std::to_string(started.value()) + ")");
    return started.value();
}

// Waits up to ten seconds for a service just started to answer; one that exits meanwhile (its
// port taken, its database unusable) is not waited for, nor is it once `stopped` says so.
// Clears child when it has exited.
bool awaitService(const std::string& url, int& child, const std::function<bool()>& stopped = {})
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < deadline && !(stopped && stopped())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        up = answers(url, 0.5);
        if (!up && reapIfExited(child)) {
            Log::report("the account service stopped at once; see its log in " + sharedServiceDir().string());
            child = 0;
            break;
        }
    }
    return up;
}

// What the watch found, on the main thread: the reachability the game reads, and a new login
// once the service is back.
void applyReachability(AppContext& ctx, bool up)
{
    ContextScope scope(ctx);
    if (auto* desktop = dynamic_cast<DesktopPlatform*>(&ctx.platform()))
        desktop->overrideReachability(up ? NetworkReachability::ReachableViaLocalAreaNetwork
                                         : NetworkReachability::NotReachable);
    if (!up) {
        Log::report("the account service stopped answering; playing on the device's data");
        return;
    }
    Log::info("the account service answers again");
    if (PlayFabManager* manager = ctx.find<PlayFabManager>())
        manager->Reconnect();
}

// Keeps the device's network in step with the service for the whole run: a thread asks the
// service every few seconds whether it answers (which also keeps a service started here from
// stopping for idleness while a game runs), collects a started service that has exited, and
// at the loopback default starts it again when it is gone. What it finds is applied on the
// main thread: the reachability the game reads, and a new login once the service is back.
class ServiceWatch {
public:
    static constexpr auto INTERVAL = std::chrono::seconds(5);
    static constexpr auto RESTART_PAUSE = std::chrono::seconds(60);

    ServiceWatch(AppContext& ctx, std::string url, bool up, int child)
        : mCtx(ctx), mUrl(std::move(url)), mUp(up), mChild(child), mAlive(std::make_shared<bool>(true))
    {
        mThread = std::thread([this] { run(); });
    }
    ~ServiceWatch()
    {
        *mAlive = false;
        {
            std::lock_guard lock(mMutex);
            mStop = true;
        }
        mWake.notify_all();
        if (mThread.joinable())
            mThread.join();
        // A started service that already exited is collected; a running one keeps running.
        reapIfExited(mChild);
    }
    ServiceWatch(const ServiceWatch&) = delete;
    ServiceWatch& operator=(const ServiceWatch&) = delete;

private:
    void run()
    {
        std::unique_lock lock(mMutex);
        while (!mWake.wait_for(lock, INTERVAL, [this] { return mStop; })) {
            lock.unlock();
            check();
            lock.lock();
        }
    }

    void check()
    {
        if (mChild > 0 && reapIfExited(mChild)) {
            Log::info("the account service started here (process " + std::to_string(mChild) + ") has exited");
            mChild = 0;
        }
        bool up = answers(mUrl, 1.0);
        const auto now = std::chrono::steady_clock::now();
        if (!up && mUrl == DEFAULT_SERVICE_URL && mChild == 0 && now >= mNextStart) {
            // A start that fails (the port held by another program) is not retried at once.
            mNextStart = now + RESTART_PAUSE;
            mChild = startLocalService();
            up = mChild > 0 && awaitService(mUrl, mChild, [this] {
                     std::lock_guard lock(mMutex);
                     return mStop;
                 });
        }
        if (up == mUp)
            return;
        mUp = up;
        std::shared_ptr<bool> alive = mAlive;
        AppContext* ctx = &mCtx;
        mCtx.post([alive, ctx, up] {
            if (*alive)
                applyReachability(*ctx, up);
        });
    }

    AppContext& mCtx;
    const std::string mUrl;
    bool mUp;   // the watch thread's own view
    int mChild; // a service started here, 0 when none (or collected)
    std::chrono::steady_clock::time_point mNextStart{};
    std::shared_ptr<bool> mAlive;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStop = false;
    std::thread mThread;
};

struct ServiceLinks {
    bool connected = false;
    EventToken pauseToken = 0;
    std::unique_ptr<ServiceWatch> watch;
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

fs::path localServiceKeyFile() { return sharedServiceDir() / "backend.sqlite3.key"; }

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
    int child = 0;
    if (!up && url == DEFAULT_SERVICE_URL) {
        child = startLocalService();
        up = child > 0 && awaitService(url, child);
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
    // The connect-failed dialog's button leads back to the login screen.
    manager.showLoginScreen = [&ctx] {
        if (auto* intro = ctx.world().getInChildren<IntroScreenUIController>())
            intro->ShowLoginScreen();
    };
    UIController::setLoggedInQuery([&manager] { return manager.loggedInToCurrentSession(); });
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
    links.watch = std::make_unique<ServiceWatch>(ctx, url, up, child);
    return up;
}

void disconnectAccountService(AppContext& ctx)
{
    ServiceLinks* links = ctx.find<ServiceLinks>();
    if (!links || !links->connected)
        return;
    ContextScope scope(ctx);
    links->watch.reset();
    if (PlayFabManager* manager = ctx.find<PlayFabManager>())
        manager->achievements().flushPendingSave();
    UIController::setLoggedInQuery({});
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
