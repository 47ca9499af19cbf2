// A device of an online title logged in to the real account service: the service runs as a
// child process on an ephemeral loopback port with a temporary SQLite file, each device is an
// AppContext on the manual clock with its own device identifier and a PlayFabManager wired in
// the way the program wires it.
#pragma once

#include "../../server/backend/BackendHarness.h"
#include "account/PlayFabManager.h"
#include "account/PlayerProfile.h"
#include "config/PlayerPreference.h"
#include "config/TestFiles.h"
#include "engine/AppContext.h"
#include "services/SoundManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace mindi::test {

class FixedIdPlatform : public DesktopPlatform {
public:
    explicit FixedIdPlatform(std::string id) : DesktopPlatform({}), mId(std::move(id))
    {
        overrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    }
    std::string deviceUniqueIdentifier() override { return mId; }

private:
    std::string mId;
};

struct Device {
    TempDir assets;
    std::unique_ptr<AppContext> ctx;
    PlayFabManager* manager = nullptr;

    Device(const std::string& deviceId, uint16_t port)
    {
        assets.write("FX/CoinJingle.wav", "RIFF");
        assets.write("config/GameSkins.json", skinListWith(R"({"gameMode": "Online", "playfabID": "MINDI",
                                      "guestAvatars": ["svg/a0.svg", "svg/a1.svg", "svg/a2.svg"]})"));
        AppOptions o = AppOptions::manual();
        o.assetRoots = {assets.path()};
        ctx = std::make_unique<AppContext>(o);
        ContextScope scope(*ctx);
        ctx->setPlatform(std::make_unique<FixedIdPlatform>(deviceId));
        PlayerPreference::ensureFirstLaunchSetUp();
        ctx->world().addChild("Sound").add<SoundManager>();
        manager = &ctx->emplace<PlayFabManager>(*ctx, "http://127.0.0.1:" + std::to_string(port));
        PlayerProfile::connectBackend(manager);
        PlayerProfile::connectAchievements(&manager->achievements());
        Currency::connectBackend(manager);
    }

    ~Device()
    {
        ContextScope scope(*ctx);
        PlayerProfile::connectBackend(nullptr);
        PlayerProfile::connectAchievements(nullptr);
        Currency::connectBackend(nullptr);
        ctx.reset();
    }

    // Runs frames until every reply has been handled (or ten seconds pass).
    void settle()
    {
        ContextScope scope(*ctx);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            ctx->manualClock()->advance(1.0 / 60.0);
            ctx->frame();
            if (manager->pendingRequests() == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < deadline);
        ASSERT_EQ(manager->pendingRequests(), 0) << "the service did not answer in time";
    }

    // Moves the manual clock on (due calls run), then settles.
    void advance(double seconds)
    {
        {
            ContextScope scope(*ctx);
            ctx->manualClock()->advance(seconds);
            ctx->frame();
        }
        settle();
    }

    // Logs in as a guest and waits for the whole set-up.
    void login()
    {
        {
            ContextScope scope(*ctx);
            manager->Login(LoginType::Guest);
        }
        settle();
        // The set-up's own writes (name, avatar, data) are answered too.
        settle();
    }

    template <typename F>
    auto with(F&& f)
    {
        ContextScope scope(*ctx);
        return f();
    }
};

// One real service per test.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDb = mDir.path() + "/backend.sqlite3";
        mKey = mDir.path() + "/ticket.key";
    }

    // Title data and news go in first: the service reads them fresh at start.
    void start()
    {
        mProcess = std::make_unique<backend::test::BackendProcess>(mDb, mKey,
                                                                   std::vector<std::string>{"--manual-clock"});
        ASSERT_TRUE(mProcess->running()) << mProcess->output();
    }
    uint16_t port() const { return mProcess->port(); }
    // The service's clock (it runs on a manual one here).
    void setTime(int64_t seconds)
    {
        backend::test::Client c(port());
        ASSERT_EQ(c.raw("/Test/SetTime", nlohmann::json{{"Now", seconds}}.dump()).status, 200);
    }

    std::pair<int, std::string> admin(const std::vector<std::string>& args)
    {
        return backend::test::runAdmin(mDb, mKey, args);
    }
    nlohmann::json player(const std::string& playFabId)
    {
        auto [status, out] = admin({"player", playFabId});
        EXPECT_EQ(status, 0) << out;
        return nlohmann::json::parse(out, nullptr, false);
    }
    // The recorded events, one JSON object each.
    std::vector<nlohmann::json> events()
    {
        std::vector<nlohmann::json> out;
        auto [status, text] = admin({"list-events"});
        EXPECT_EQ(status, 0) << text;
        size_t at = 0;
        while (at < text.size()) {
            size_t nl = text.find('\n', at);
            if (nl == std::string::npos)
                nl = text.size();
            auto j = nlohmann::json::parse(text.substr(at, nl - at), nullptr, false);
            if (!j.is_discarded())
                out.push_back(j);
            at = nl + 1;
        }
        return out;
    }
    // Requests the service counted for one operation (its metrics).
    long requestsOf(const std::string& operation)
    {
        backend::test::Client c(port());
        std::string metrics = c.get("/metrics");
        long total = 0;
        size_t at = 0;
        const std::string tag = "operation=\"" + operation + "\"";
        while ((at = metrics.find('\n', at)) != std::string::npos) {
            ++at;
            size_t end = metrics.find('\n', at);
            std::string line = metrics.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (line.rfind("mindi_backend_requests_total{", 0) == 0 && line.find(tag) != std::string::npos)
                total += std::stol(line.substr(line.rfind(' ') + 1));
        }
        return total;
    }

    backend::test::TempDir mDir;
    std::string mDb, mKey;
    std::unique_ptr<backend::test::BackendProcess> mProcess;
};

} // namespace mindi::test
