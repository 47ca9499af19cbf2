#include "BotRun.h"

#include "account/Currency.h"
#include "account/PlayFabManager.h"
#include "account/PlayerProfile.h"
#include "cards/Constants.h"
#include "config/PlayerPreference.h"
#include "config/TableSettings.h"
#include "engine/AppContext.h"
#include "net/ChatClient.h"
#include "net/ChatSocketLink.h"
#include "net/PhotonManager.h"
#include "net/RelaySocketLink.h"
#include "table/AutoPerson.h"
#include "table/GameBook.h"
#include "table/GamePlayManager.h"
#include "table/GameScene4P.h"
#include "table/HeadlessHud.h"
#include "table/TableHud.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace mindi::bot {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Real time the network must have been quiet before the clocks of a fast fleet leap on: a frame
// sent a moment ago has reached the relay and its answers the bots.
constexpr std::chrono::milliseconds QUIET{4};
// The longest leap of a fast fleet's clocks in one step.
constexpr double LONGEST_LEAP = 0.25;
// A fleet in real time runs its devices' frames at 30 a second (a bot draws nothing, so more
// would only spend the machine that drives the load); the network is read every millisecond,
// so what arrives is taken as soon as it is there.
constexpr double FRAME_SECONDS = 1.0 / 30;
// Seconds a result card stays up before a bot asks for the next game.
constexpr double RESULT_PAUSE = 3;

// Delivery times of table messages between the bots of this fleet: a message is stamped when
// its sender hands it to the link and looked up when a receiver takes it from its link, both
// on the machine's steady clock, so the time includes the receiver's polling.
class LatencyBook {
public:
    // A message is known by its room, its sender and its bytes: tables repeat the same
    // messages, so the room and the sender tell them apart.
    void sent(std::uint64_t room, std::int32_t actor, const std::string& payload, SteadyClock::time_point at)
    {
        mSent[key(room, actor, payload)] = at;
        if (++mSinceSweep >= 4096)
            sweep(at);
    }
    void arrived(std::uint64_t room, std::int32_t sender, const std::string& payload, SteadyClock::time_point at)
    {
        auto it = mSent.find(key(room, sender, payload));
        if (it == mSent.end() || at < it->second)
            return;
        mMicros.push_back(static_cast<float>(std::chrono::duration<double, std::micro>(at - it->second).count()));
    }
    // One line of figures and one of buckets (upper bound in microseconds = count), which a
    // script can add up over several fleets.
    void print(std::FILE* out)
    {
        if (mMicros.empty()) {
            std::fprintf(out, "latency: no table messages between this fleet's bots\n");
            return;
        }
        std::sort(mMicros.begin(), mMicros.end());
        auto at = [&](double q) {
            std::size_t i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(mMicros.size()))) - 1;
            return mMicros[std::min(i, mMicros.size() - 1)] / 1000.0;
        };
        std::fprintf(out, "latency: %zu messages, p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", mMicros.size(), at(0.5),
                     at(0.99), static_cast<double>(mMicros.back()) / 1000.0);
        std::string line = "latency-buckets-us:";
        std::size_t next = 0;
        for (double bound : bounds()) {
            std::size_t count = 0;
            while (next < mMicros.size() && mMicros[next] <= bound) {
                ++next;
                ++count;
            }
            if (count)
                line += " " + std::to_string(static_cast<long long>(bound)) + "=" + std::to_string(count);
        }
        if (next < mMicros.size())
            line += " inf=" + std::to_string(mMicros.size() - next);
        std::fprintf(out, "%s\n", line.c_str());
    }

private:
    static std::uint64_t key(std::uint64_t room, std::int32_t actor, const std::string& payload)
    {
        std::uint64_t k = std::hash<std::string>{}(payload);
        k = (k ^ room) * 0x9E3779B97F4A7C15ull;
        return k ^ static_cast<std::uint32_t>(actor);
    }
    // Ten steps a decade from 10 us to 10 s.
    static const std::vector<double>& bounds()
    {
        static const std::vector<double> b = [] {
            std::vector<double> v;
            for (int i = 0; i <= 60; ++i)
                v.push_back(std::round(10 * std::pow(10.0, i / 10.0)));
            return v;
        }();
        return b;
    }
    // Stamps older than any delivery worth measuring go.
    void sweep(SteadyClock::time_point now)
    {
        mSinceSweep = 0;
        for (auto it = mSent.begin(); it != mSent.end();)
            it = now - it->second > std::chrono::seconds(30) ? mSent.erase(it) : std::next(it);
    }

    std::unordered_map<std::uint64_t, SteadyClock::time_point> mSent;
    std::size_t mSinceSweep = 0;
    std::vector<float> mMicros;
};

// The socket link, noting when anything last went out or came in (and, for the latency book,
// when table messages went and came). kill() ends it as a process that dies would: the socket
// closes and nothing more is said, no leave and no goodbye from the table.
class WatchedLink final : public RelayLink {
public:
    WatchedLink(std::string url, SteadyClock::time_point& lastActivity, LatencyBook* latency)
        : mSocket(std::move(url)), mLastActivity(lastActivity), mLatency(latency)
    {
    }
    bool open(std::string& error) override { return mSocket.open(error); }
    void send(const relay::Operation& op) override
    {
        if (mDead)
            return;
        mLastActivity = SteadyClock::now();
        if (mLatency)
            if (const auto* m = std::get_if<relay::OpRaiseMessage>(&op))
                mLatency->sent(mRoom, mActor, m->payload, mLastActivity);
        mSocket.send(op);
    }
    void poll(const std::function<void(const relay::Event&)>& onEvent) override
    {
        if (mDead)
            return;
        mSocket.poll([&](const relay::Event& e) {
            mLastActivity = SteadyClock::now();
            if (mLatency) {
                if (const auto* j = std::get_if<relay::EvJoined>(&e)) {
                    mActor = j->actorNumber;
                    mRoom = std::hash<std::string>{}(j->roomName);
                } else if (const auto* m = std::get_if<relay::EvMessage>(&e)) {
                    mLatency->arrived(mRoom, m->sender, m->payload, mLastActivity);
                }
            }
            onEvent(e);
        });
    }
    void close() override { mSocket.close(); }
    void kill()
    {
        mDead = true;
        mSocket.close();
    }

private:
    RelaySocketLink mSocket;
    SteadyClock::time_point& mLastActivity;
    LatencyBook* mLatency;
    std::int32_t mActor = 0;
    std::uint64_t mRoom = 0;
    bool mDead = false;
};

// A device of its own: its identifier names its guest account, and it counts as online while
// it plays against an account service.
class BotPlatform final : public DesktopPlatform {
public:
    BotPlatform(std::string id, bool online) : DesktopPlatform({}), mId(std::move(id))
    {
        overrideReachability(online ? NetworkReachability::ReachableViaLocalAreaNetwork
                                    : NetworkReachability::NotReachable);
    }
    std::string deviceUniqueIdentifier() override { return mId; }

private:
    std::string mId;
};

// How a bot came to stop playing before the fleet finished.
enum class Gone { No, Left, Dropped, Killed };

const char* goneWord(Gone g)
{
    switch (g) {
    case Gone::Left:
        return "left";
    case Gone::Dropped:
        return "dropped";
    case Gone::Killed:
        return "killed";
    case Gone::No:
        break;
    }
    return "";
}

struct Bot {
    std::string name;
    int number = 0;           // 1-based
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<WatchedLink> link;
    std::unique_ptr<PhotonManager> net;
    PlayFabManager* account = nullptr; // with --service
    bool loginEnded = false;
    bool chatSaid = false;    // its chat's sign-in has been reported
    std::string loginError;
    HeadlessHud hud;
    GamePlayManager* table = nullptr;
    Gone gone = Gone::No;     // no more frames once gone
    double resumeAt = -1;     // >= 0: in the background until then
    double silentUntil = -1;  // a fast fleet's relay would drop the silent connection then
    bool wasOpen = false;     // the link has been open
    int reported = 0;         // results already counted
    double resultAt = -1;     // when the last result card came up
    bool askedNext = false;   // asked for the game after the last result

    bool playing() const { return gone == Gone::No && resumeAt < 0; }

    ~Bot()
    {
        if (!ctx)
            return;
        ContextScope scope(*ctx);
        TableHud::setCurrent(nullptr);
        net.reset();
        link.reset();
        if (account) {
            GameBook::current().statistics = nullptr;
            PlayerProfile::connectBackend(nullptr);
            PlayerProfile::connectAchievements(nullptr);
            Currency::connectBackend(nullptr);
            ctx->erase<PlayFabManager>();
        }
    }
};

class Fleet {
public:
    Fleet(const BotOptions& options, std::FILE* out, std::FILE* err) : mOptions(options), mOut(out), mErr(err) {}
    int run();

private:
    bool addBot(int number, std::uint32_t seed, std::uint32_t runTag);
    bool logIn();
    bool settleAccounts(SteadyClock::time_point deadline);
    void sitDown(Bot& b, int tableType, const std::string& code);
    void tapIfDue(Bot& b);
    void runSchedule();
    int othersSeeingAway(Bot& b);
    void step();
    void afterResults(Bot& b);
    bool everyBotDone() const;
    void printGame(int game);
    void say(const std::string& line);
    int fail(const std::string& reason);

    const BotOptions& mOptions;
    std::FILE* mOut;
    std::FILE* mErr;
    LatencyBook mLatency;
    // Before the bots: their links note activity here up to their last goodbye.
    SteadyClock::time_point mLastActivity = SteadyClock::now();
    std::vector<std::unique_ptr<Bot>> mBots;
    std::vector<bool> mPauseDone;
    std::vector<bool> mKillDone;
    SteadyClock::time_point mStart = SteadyClock::now();
    double mNow = 0;
    double mLastFrame = 0;
    int mPrinted = 0;
    std::string mFailure;
};

bool Fleet::addBot(int number, std::uint32_t seed, std::uint32_t runTag)
{
    auto b = std::make_unique<Bot>();
    b->number = number;
    b->name = "bot" + std::to_string(number);
    b->ctx = std::make_unique<AppContext>(AppOptions::manual());
    ContextScope scope(*b->ctx);
    const bool withService = !mOptions.service.empty();
    if (withService) {
        // Its own device, so its own guest account; the same seed finds the same accounts again.
        char id[40];
        std::snprintf(id, sizeof id, "mindi-bot-%08x-%d", runTag, number);
        b->ctx->setPlatform(std::make_unique<BotPlatform>(id, true));
    }
    b->ctx->manualClock()->set(mNow);
    b->ctx->frame();
    if (withService) {
        PlayerPreference::ensureFirstLaunchSetUp();
        PlayerPreference::setPlayerName("Bot " + std::to_string(number));
        PlayFabManager& manager = b->ctx->emplace<PlayFabManager>(*b->ctx, mOptions.service);
        PlayerProfile::connectBackend(&manager);
        PlayerProfile::connectAchievements(&manager.achievements());
        Currency::connectBackend(&manager);
        GameBook::current().statistics = &manager;
        Bot* self = b.get();
        manager.onLoginComplete.add([self](bool ok, LoginType, bool, const PlayFabError* error) {
            if (!ok && !self->loginEnded)
                self->loginError = error ? error->errorMessage : std::string("the login failed");
            self->loginEnded = self->loginEnded || !ok;
        });
        manager.onPlayfabSetupCompleteEvent.add([self](bool ok) {
            if (!ok && self->loginError.empty())
                self->loginError = "the account's data did not arrive";
            self->loginEnded = true;
        });
        b->account = &manager;
    } else {
        PlayerPreference::setCoins(std::max(1000, mOptions.stake * 10));
    }
    b->ctx->scenes().registerScene(layout::SCENE_NAME, buildGameScene4P);
    b->ctx->scenes().loadSceneNow(layout::SCENE_NAME, LoadSceneMode::Single);
    Node* root = b->ctx->scenes().sceneRoot(layout::SCENE_NAME);
    b->table = root ? root->get<GamePlayManager>() : nullptr;
    if (!b->table) {
        mFailure = "the table scene did not load";
        return false;
    }
    b->table->setSeed(seed);
    TableHud::setCurrent(&b->hud);
    b->link = std::make_unique<WatchedLink>(mOptions.relay, mLastActivity, mOptions.latency ? &mLatency : nullptr);
    b->net = std::make_unique<PhotonManager>(*b->link);
    b->net->setSeed(seed);
    b->net->setPlayerIdentity(b->name, "https://pictures.example/" + b->name);
    mBots.push_back(std::move(b));
    return true;
}

// Every bot logs in as a guest, as the game does at its start, and waits for its account's
// data; a bot whose coins do not exceed the stake cannot sit at the table.
bool Fleet::logIn()
{
    for (auto& b : mBots) {
        ContextScope scope(*b->ctx);
        b->account->Login(LoginType::Guest);
    }
    const auto deadline = mStart + std::chrono::duration_cast<SteadyClock::duration>(
                                       std::chrono::duration<double>(mOptions.timeout));
    for (;;) {
        bool all = true;
        mNow = std::max(mNow, std::chrono::duration<double>(SteadyClock::now() - mStart).count());
        for (auto& b : mBots) {
            ContextScope scope(*b->ctx);
            b->ctx->manualClock()->set(mNow);
            b->ctx->frame();
            if (!b->loginError.empty()) {
                mFailure = b->name + " could not log in to " + mOptions.service + ": " + b->loginError;
                return false;
            }
                all = all && b->loginEnded && b->account->pendingRequests() == 0;
        }
        if (all)
            break;
        if (SteadyClock::now() >= deadline) {
            mFailure = "the account service at " + mOptions.service + " did not answer in time";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (auto& b : mBots) {
        ContextScope scope(*b->ctx);
        const int coins = PlayerProfile::totalCoins();
        say(b->name + " logged in as " + PlayerProfile::playFabID() + " (" + PlayerProfile::playerName() + ", coins " +
            std::to_string(coins) + ")");
        if (coins <= mOptions.stake) {
            mFailure = b->name + " has " + std::to_string(coins) + " coins, not more than the stake of " +
                       std::to_string(mOptions.stake);
            return false;
        }
        if (mOptions.chat) {
            // The relay's /chat endpoint on the same host, as the game finds it.
            std::string chatUrl = mOptions.relay;
            if (auto scheme = chatUrl.find("://"); scheme != std::string::npos)
                chatUrl = chatUrl.substr(0, chatUrl.find('/', scheme + 3)) + "/chat";
            b->net->setChatLinkFactory([chatUrl] { return std::make_unique<ChatSocketLink>(chatUrl); });
        }
    }
    return true;
}

// What the accounts still owe the service (a win's coins, the achievements) goes out before
// the fleet ends.
bool Fleet::settleAccounts(SteadyClock::time_point deadline)
{
    if (mOptions.service.empty())
        return true;
    for (auto& b : mBots) {
        ContextScope scope(*b->ctx);
        b->account->achievements().flushPendingSave();
    }
    for (;;) {
        bool idle = true;
        for (auto& b : mBots) {
            ContextScope scope(*b->ctx);
            b->ctx->frame();
            idle = idle && b->account->pendingRequests() == 0;
        }
        if (idle)
            return true;
        if (SteadyClock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The person asks for a table as the menu would.
void Fleet::sitDown(Bot& b, int tableType, const std::string& code)
{
    ContextScope scope(*b.ctx);
    TableSettings& ts = TableSettings::current();
    ts.mTableType = tableType;
    ts.mGameMode = mOptions.hideMode ? GamePlayManager::HIDE_MODE : GamePlayManager::CUT_MODE;
    ts.mBets = mOptions.stake;
    ts.mJoinRoomCode = code;
    TableHudEvents::current().initApp.raise();
}

// On its own turn, once it has thought long enough, the bot taps: the hidden card first in
// hide mode, then the card the computer player would choose for its seat.
void Fleet::tapIfDue(Bot& b)
{
    if (!b.playing())
        return;
    ContextScope scope(*b.ctx);
    tapAsComputerWould(*b.table, mOptions.thinkMs / 1000.0);
}

// After a result card: a random table asks for the next game when the card's pause is over; at
// a private table the first bot asks for a rematch and the others accept it.
void Fleet::afterResults(Bot& b)
{
    if (!b.playing() || b.hud.results >= mOptions.games || b.askedNext || b.resultAt < 0)
        return;
    ContextScope scope(*b.ctx);
    const bool privateTable = TableSettings::current().mTableType == Constants::PRIVATE_TABLE;
    if (privateTable) {
        if (&b == mBots.front().get() && mOptions.code.empty()) {
            if (mNow - b.resultAt < RESULT_PAUSE)
                return;
            b.askedNext = true;
            b.table->sendRematchRequest();
        } else if (b.table->lastDialog().find("has requested for a rematch") != std::string::npos) {
            b.askedNext = true;
            b.table->answerRematch(true);
        }
        return;
    }
    if (mNow - b.resultAt < RESULT_PAUSE)
        return;
    b.askedNext = true;
    b.hud.shown = false;
    TableHudEvents::current().startNewGame.raise();
}

// How many of the other bots' tables show this bot's seat as away.
int Fleet::othersSeeingAway(Bot& b)
{
    int id = 0;
    {
        ContextScope scope(*b.ctx);
        Player* me = b.table->localPlayer();
        if (!me)
            return 0;
        id = me->mID;
    }
    int count = 0;
    for (auto& o : mBots) {
        if (o.get() == &b || o->gone != Gone::No)
            continue;
        ContextScope scope(*o->ctx);
        if (Player* seat = o->table->playerById(id); seat && seat->mPaused)
            ++count;
    }
    return count;
}

// The pause and kill schedule, at the fleet's time. Going to the background is what a
// minimised window does: the table hears of it, then the device runs no frames and its link
// falls silent; on return the table hears again and catches up (or finds it was away too long
// and leaves). A killed bot's socket closes without a word and the bot is gone.
void Fleet::runSchedule()
{
    for (std::size_t i = 0; i < mOptions.kills.size(); ++i) {
        const BotKill& k = mOptions.kills[i];
        Bot& b = *mBots[static_cast<std::size_t>(k.bot - 1)];
        if (mKillDone[i] || mNow < k.at)
            continue;
        mKillDone[i] = true;
        if (b.gone != Gone::No)
            continue;
        b.link->kill();
        b.gone = Gone::Killed;
        b.resumeAt = -1;
        char line[80];
        std::snprintf(line, sizeof line, "%s was killed at %.1f s", b.name.c_str(), mNow);
        say(line);
    }
    for (auto& bp : mBots) {
        Bot& b = *bp;
        if (b.gone != Gone::No || b.resumeAt < 0 || b.silentUntil < 0 || mNow < b.silentUntil)
            continue;
        // The relay times silence on the real clock, which a fast fleet's clock outruns: the
        // fleet drops the connection itself once the allowance given to the relay has run out.
        b.silentUntil = -1;
        b.link->kill();
        char line[120];
        std::snprintf(line, sizeof line, "%s's silent connection was dropped at %.1f s", b.name.c_str(), mNow);
        say(line);
    }
    for (auto& bp : mBots) {
        Bot& b = *bp;
        if (b.gone != Gone::No || b.resumeAt < 0 || mNow < b.resumeAt)
            continue;
        const int sawAway = othersSeeingAway(b);
        ContextScope scope(*b.ctx);
        b.ctx->manualClock()->set(mNow);
        b.resumeAt = -1;
        b.silentUntil = -1;
        b.ctx->platform().onApplicationPause.raise(false);
        if (TableSettings::current().mDeliberateQuit) {
            b.gone = Gone::Dropped;
            char line[160];
            std::snprintf(line, sizeof line, "%s came back at %.1f s and was dropped from the table (allowance %.1f s)",
                          b.name.c_str(), mNow, static_cast<double>(b.table->mBgTimeOut));
            say(line);
        } else {
            char line[120];
            std::snprintf(line, sizeof line, "%s came back at %.1f s; %d others saw it away", b.name.c_str(), mNow,
                          sawAway);
            say(line);
        }
    }
    for (std::size_t i = 0; i < mOptions.pauses.size(); ++i) {
        const BotPause& p = mOptions.pauses[i];
        Bot& b = *mBots[static_cast<std::size_t>(p.bot - 1)];
        if (mPauseDone[i] || mNow < p.at)
            continue;
        mPauseDone[i] = true;
        if (!b.playing())
            continue;
        ContextScope scope(*b.ctx);
        b.ctx->platform().onApplicationPause.raise(true);
        b.resumeAt = mNow + p.seconds;
        // The allowance is what the table just asked of the relay as the keep-alive.
        if (mOptions.fast && !TableSettings::current().mDeliberateQuit)
            b.silentUntil = mNow + std::max(0.0, static_cast<double>(b.table->mBgTimeOut));
        char line[160];
        std::snprintf(line, sizeof line, "%s went to the background at %.1f s for %.1f s (allowance %.1f s)",
                      b.name.c_str(), mNow, p.seconds, static_cast<double>(b.table->mBgTimeOut));
        say(line);
    }
}

// One moment: every bot takes what arrived, taps when due, and runs a frame at the fleet's
// time. A fast fleet leaps to the next due moment once the network is quiet; otherwise the
// clocks follow real time. A bot in the background does none of it.
void Fleet::step()
{
    runSchedule();
    for (auto& b : mBots) {
        if (!b->playing())
            continue;
        ContextScope scope(*b->ctx);
        b->net->update();
    }
    // A fast fleet taps before it looks for quiet: a card just sent holds the clocks back.
    if (mOptions.fast)
        for (auto& b : mBots)
            tapIfDue(*b);
    const auto real = SteadyClock::now();
    double target = mNow;
    if (mOptions.fast) {
        if (real - mLastActivity >= QUIET) {
            double next = std::numeric_limits<double>::infinity();
            for (auto& b : mBots) {
                if (b->gone != Gone::No)
                    continue;
                if (b->resumeAt >= 0) {
                    next = std::min(next, b->resumeAt);
                    if (b->silentUntil >= 0)
                        next = std::min(next, b->silentUntil);
                }
                else if (auto due = b->ctx->scheduler().nextDueTime())
                    next = std::min(next, *due);
            }
            for (std::size_t i = 0; i < mOptions.pauses.size(); ++i)
                if (!mPauseDone[i])
                    next = std::min(next, mOptions.pauses[i].at);
            for (std::size_t i = 0; i < mOptions.kills.size(); ++i)
                if (!mKillDone[i])
                    next = std::min(next, mOptions.kills[i].at);
            target = std::max(mNow, std::min(next, mNow + LONGEST_LEAP));
        }
    } else {
        target = std::max(mNow, std::chrono::duration<double>(real - mStart).count());
        if (target - mLastFrame < FRAME_SECONDS)
            return;
        mLastFrame = target;
        for (auto& b : mBots)
            tapIfDue(*b);
    }
    mNow = target;
    for (auto& b : mBots) {
        if (!b->playing())
            continue;
        ContextScope scope(*b->ctx);
        b->ctx->manualClock()->set(mNow);
        b->ctx->frame();
        if (b->net->linkOpen())
            b->wasOpen = true;
        if (mOptions.chat && !b->chatSaid && b->net->chatClient && !b->net->chatClient->userId().empty()) {
            b->chatSaid = true;
            say(b->name + " chat signed in as " + b->net->chatClient->userId());
        }
        if (b->hud.results > b->reported) {
            b->reported = b->hud.results;
            b->resultAt = mNow;
            b->askedNext = false;
        }
    }
    for (auto& b : mBots)
        afterResults(*b);
}

bool Fleet::everyBotDone() const
{
    for (auto& b : mBots)
        if (b->gone == Gone::No && b->hud.results < mOptions.games)
            return false;
    return true;
}

void Fleet::printGame(int game)
{
    std::string line = "game " + std::to_string(game) + ":";
    for (auto& b : mBots) {
        if (b->gone != Gone::No && b->hud.results < game) {
            line += " " + b->name + " " + goneWord(b->gone) + ";";
            continue;
        }
        const GameResult& r = b->hud.last;
        int people = 0;
        for (auto& p : b->table->mPlayers)
            people += p->mIsAI ? 0 : 1;
        line += " " + b->name + " at " + (b->net->InRoom() ? b->net->CurrentRoomName() : std::string("no room")) +
                " with " + std::to_string(people) + " people" +
                (r.localWon() ? " won" : r.winningTeam == 0 ? " drew" : " lost") + " (team " +
                std::to_string(r.localTeam) + ", tricks " + std::to_string(r.tricksOf(r.localTeam)) + ", mindis " +
                std::to_string(r.mindisOf(r.localTeam)) + ", coins " + std::to_string(r.coinBalance()) + ");";
    }
    line.pop_back();
    say(line);
}

void Fleet::say(const std::string& line)
{
    std::fprintf(mOut, "%s\n", line.c_str());
    std::fflush(mOut);
}

int Fleet::fail(const std::string& reason)
{
    std::fprintf(mErr, "mindi-bot: %s\n", reason.c_str());
    return 1;
}

int Fleet::run()
{
    std::uint32_t seed = mOptions.seed ? mOptions.seed : std::random_device{}();
    for (int i = 0; i < mOptions.count; ++i)
        if (!addBot(i + 1, seed + static_cast<std::uint32_t>(i) * 7919u, seed))
            return fail(mFailure);
    mPauseDone.assign(mOptions.pauses.size(), false);
    mKillDone.assign(mOptions.kills.size(), false);
    if (!mOptions.service.empty() && !logIn())
        return fail(mFailure);

    const int tableType =
        mOptions.createPrivate || !mOptions.code.empty() ? Constants::PRIVATE_TABLE : Constants::MULTIPLAYER;
    std::string code = mOptions.code;
    const auto deadline = mStart + std::chrono::duration_cast<SteadyClock::duration>(
                                       std::chrono::duration<double>(mOptions.timeout));
    // People arrive one after another: each bot asks for its table once the one before it sits
    // in a room, so it finds that room (or, at a private table, the code) already there.
    for (std::size_t i = 0; i < mBots.size(); ++i) {
        Bot& b = *mBots[i];
        if (b.gone != Gone::No)
            continue;
        sitDown(b, tableType, code);
        while (!b.net->InRoom() && b.gone == Gone::No) {
            if (SteadyClock::now() >= deadline)
                return fail(b.name + " found no room in time");
            if (b.playing() && b.wasOpen && !b.net->linkOpen())
                return fail(b.name + " has no connection to the relay");
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (i == 0 && mOptions.createPrivate && b.gone == Gone::No) {
            ContextScope scope(*b.ctx);
            code = TableSettings::current().mJoinRoomCode;
            say("room code " + code);
        }
    }

    while (!everyBotDone()) {
        if (SteadyClock::now() >= deadline) {
            std::string missing;
            for (auto& b : mBots)
                if (b->gone == Gone::No && b->hud.results < mOptions.games)
                    missing += " " + b->name + " (" + std::to_string(b->hud.results) + ")";
            return fail("timed out after " + std::to_string(mOptions.timeout) + " s; results missing for" + missing);
        }
        for (auto& b : mBots)
            if (b->playing() && b->wasOpen && !b->net->linkOpen())
                return fail(b->name + " has no connection to the relay");
        if (mOptions.leaveAfter > 0 && mNow >= mOptions.leaveAfter && mBots.back()->gone == Gone::No) {
            Bot& b = *mBots.back();
            ContextScope scope(*b.ctx);
            b.net->leaveRoomAndDisconnect();
            b.gone = Gone::Left;
            b.resumeAt = -1;
            char line[80];
            std::snprintf(line, sizeof line, "%s left the table at %.1f s", b.name.c_str(), mNow);
            say(line);
        }
        step();
        int finished = std::numeric_limits<int>::max();
        for (auto& b : mBots)
            if (b->gone == Gone::No)
                finished = std::min(finished, b->hud.results);
        if (finished == std::numeric_limits<int>::max())
            finished = mPrinted; // nobody is left to finish a game
        while (mPrinted < finished)
            printGame(++mPrinted);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (mOptions.latency)
        mLatency.print(mOut);
    if (!settleAccounts(std::max(deadline, SteadyClock::now() + std::chrono::seconds(10))))
        return fail("the account service did not take every stake and win in time");
    if (!mOptions.service.empty())
        for (auto& b : mBots) {
            ContextScope scope(*b->ctx);
            say(b->name + " has " + std::to_string(PlayerProfile::totalCoins()) + " coins on its account");
        }
    return 0;
}

} // namespace

int runFleet(const BotOptions& options, std::FILE* out, std::FILE* err)
{
    Fleet fleet(options, out, err);
    return fleet.run();
}

} // namespace mindi::bot
