#include "app/RelayClient.h"

#include "app/AccountService.h"
#include "app/Options.h"
#include "engine/AppContext.h"
#include "engine/Log.h"
#include "engine/Process.h"
#include "engine/Web.h"
#include "net/PhotonManager.h"
#include "net/ChatSocketLink.h"
#include "net/RelaySocketLink.h"
#include "ui/HudServices.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mindi {

namespace {

// The socket link, which on its first opening makes sure a relay answers at the loopback
// default: a run that never sits down at an online table starts nothing.
class LocalRelayLink final : public RelayLink {
public:
    LocalRelayLink(std::string url, bool startLocal) : mSocket(std::move(url)), mStartLocal(startLocal) {}
    bool open(std::string& error) override;
    void send(const relay::Operation& op) override { mSocket.send(op); }
    void poll(const std::function<void(const relay::Event&)>& onEvent) override { mSocket.poll(onEvent); }
    void close() override { mSocket.close(); }

private:
    RelaySocketLink mSocket;
    bool mStartLocal;
};

struct RelayClient {
    std::unique_ptr<LocalRelayLink> link;
    std::unique_ptr<PhotonManager> client;
    RoutineHandle pump;
};

// Every frame while the link or the chat is open; a look twice a second otherwise, so a run
// that never goes online keeps its idle time.
Routine pumpRoutine(PhotonManager* client)
{
    for (;;) {
        client->update();
        if (client->linkOpen() || client->chatClient)
            co_await nextFrame();
        else
            co_await wait(0.5);
    }
}

namespace fs = std::filesystem;

constexpr const char* DEFAULT_RELAY_HEALTH = "http://127.0.0.1:8460/health";

bool relayAnswers()
{
    WebRequest r;
    r.url = DEFAULT_RELAY_HEALTH;
    r.timeoutSeconds = 0.5;
    r.connectTimeoutSeconds = 0.5;
    r.maxReplyBytes = 4096;
    auto reply = Web::fetchNow(r);
    return reply && reply->status == 200;
}

fs::path findRelayProgram()
{
    fs::path self = currentExecutablePath();
    if (self.empty())
        return {};
    const fs::path dir = self.parent_path();
    // Installed side by side, or the build tree (build/<preset>/src/app/mindi).
    for (const fs::path& candidate : {dir / "mindi-relay", dir / "../../server/relay/mindi-relay"}) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec))
            return fs::weakly_canonical(candidate, ec);
    }
    return {};
}

// Nothing answers at the loopback default: one relay for every local profile, which stops
// itself after ten idle minutes.
void startLocalRelay()
{
    fs::path program = findRelayProgram();
    if (program.empty()) {
        Log::report("no relay program found beside the game or in its build tree");
        return;
    }
    fs::path dir = profileDataDir("default").parent_path() / "relay";
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The account service's ticket key turns the relay's chat on: tickets the local service
    // signs are the ones the chat accepts. A service that never ran makes the file later; the
    // relay reads it when the first chat login comes.
    std::vector<std::string> args{"--port",      "8460", "--bind", "127.0.0.1", "--idle-exit", "600",
                                  "--ticket-key-file", localServiceKeyFile().string()};
    auto started = startDetachedProcess(program, args, dir / "relay.log");
    if (!started)
        Log::report("the relay did not start: " + started.error());
    else
        Log::info("started the relay (process " + std::to_string(started.value()) + ")");
}

// The chat's socket link to the relay's /chat. At the loopback default, a connect that finds
// nothing listening starts the local relay (at most once a minute), without waiting for it: the
// chat's next try finds it up.
class LocalChatLink final : public ChatLink {
public:
    LocalChatLink(std::string url, bool startLocal) : mSocket(std::move(url)), mStartLocal(startLocal) {}
    bool open(std::string& error) override { return mSocket.open(error); }
    void send(const chat::Operation& op) override { mSocket.send(op); }
    void poll(const std::function<void(const chat::Event&)>& onEvent) override
    {
        mSocket.poll([&](const chat::Event& ev) {
            if (mStartLocal && std::holds_alternative<chat::EvDisconnected>(ev) && mSocket.unreachable())
                startLocalRelayForChat();
            onEvent(ev);
        });
    }
    void close() override { mSocket.close(); }

private:
    static void startLocalRelayForChat()
    {
        static std::optional<std::chrono::steady_clock::time_point> last;
        const auto now = std::chrono::steady_clock::now();
        if (last && now - *last < std::chrono::minutes(1))
            return;
        last = now;
        startLocalRelay();
    }

    ChatSocketLink mSocket;
    bool mStartLocal;
};

bool LocalRelayLink::open(std::string& error)
{
    if (mStartLocal) {
        mStartLocal = false;
        if (!relayAnswers()) {
            startLocalRelay();
            // A fresh relay listens within moments; the table waits that long at most.
            for (int i = 0; i < 20 && !relayAnswers(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return mSocket.open(error);
}

} // namespace

std::string relayUrlFor(const Options& options)
{
    if (!options.relay.empty())
        return options.relay;
    if (const char* env = std::getenv("MINDI_RELAY_URL"); env && *env)
        return env;
    return DEFAULT_RELAY_URL;
}

void connectRelayClient(AppContext& ctx, const Options& options)
{
    ContextScope scope(ctx);
    RelayClient& r = ctx.getOrCreate<RelayClient>();
    if (r.client)
        return;
    std::string error;
    const std::string url = relayUrlFor(options);
    if (!parseRelayUrl(url, error)) {
        Log::report("the relay address cannot be used: " + error);
        return;
    }
    r.link = std::make_unique<LocalRelayLink>(url, url == DEFAULT_RELAY_URL);
    r.client = std::make_unique<PhotonManager>(*r.link);
    // The chat is the relay's /chat endpoint on the same host.
    std::string chatUrl = url;
    if (auto scheme = chatUrl.find("://"); scheme != std::string::npos) {
        auto path = chatUrl.find('/', scheme + 3);
        chatUrl = chatUrl.substr(0, path) + "/chat";
    }
    // Only the local account service's tickets are the ones a local relay can check.
    const bool startLocal = url == DEFAULT_RELAY_URL && serviceUrlFor(options) == DEFAULT_SERVICE_URL;
    r.client->setChatLinkFactory([chatUrl, startLocal] { return std::make_unique<LocalChatLink>(chatUrl, startLocal); });
    r.pump = ctx.scheduler().start(&r, pumpRoutine(r.client.get()));
    // The table's screens read the room for their label and leave it on the way out.
    HudServices::current().relay = r.client.get();
}

void disconnectRelayClient(AppContext& ctx)
{
    ContextScope scope(ctx);
    RelayClient* r = ctx.find<RelayClient>();
    if (!r || !r->client)
        return;
    ctx.scheduler().stopAll(r);
    if (HudServices* services = ctx.find<HudServices>(); services && services->relay == r->client.get())
        services->relay = nullptr;
    r->client->leaveRoomAndDisconnect();
    r->client.reset();
    r->link.reset();
}

bool relayLinkOpen(AppContext& ctx)
{
    const RelayClient* r = ctx.find<RelayClient>();
    return r && r->client && r->client->linkOpen();
}

} // namespace mindi
