#include "BotRun.h"

#include "cards/Constants.h"
#include "config/PlayerPreference.h"
#include "config/TableSettings.h"
#include "engine/AppContext.h"
#include "net/PhotonManager.h"
#include "net/RelaySocketLink.h"
#include "table/AutoPerson.h"
#include "table/GamePlayManager.h"
#include "table/GameScene4P.h"
#include "table/HeadlessHud.h"
#include "table/TableHud.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace mindi::bot {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Real time the network must have been quiet before the clocks of a fast fleet leap on: a frame
// sent a moment ago has reached the relay and its answers the bots.
constexpr std::chrono::milliseconds QUIET{4};
// The longest leap of a fast fleet's clocks in one step.
constexpr double LONGEST_LEAP = 0.25;
// Seconds a result card stays up before a bot asks for the next game.
constexpr double RESULT_PAUSE = 3;

// The socket link, noting when anything last went out or came in.
class WatchedLink final : public RelayLink {
public:
    WatchedLink(std::string url, SteadyClock::time_point& lastActivity)
        : mSocket(std::move(url)), mLastActivity(lastActivity)
    {
    }
    bool open(std::string& error) override { return mSocket.open(error); }
    void send(const relay::Operation& op) override
    {
        mLastActivity = SteadyClock::now();
        mSocket.send(op);
    }
    void poll(const std::function<void(const relay::Event&)>& onEvent) override
    {
        mSocket.poll([&](const relay::Event& e) {
            mLastActivity = SteadyClock::now();
            onEvent(e);
        });
    }
    void close() override { mSocket.close(); }

private:
    RelaySocketLink mSocket;
    SteadyClock::time_point& mLastActivity;
};

struct Bot {
    std::string name;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<WatchedLink> link;
    std::unique_ptr<PhotonManager> net;
    HeadlessHud hud;
    GamePlayManager* table = nullptr;
    bool left = false;        // walked away from the table: no more frames
    bool wasOpen = false;     // the link has been open
    int reported = 0;         // results already counted
    double resultAt = -1;     // when the last result card came up
    bool askedNext = false;   // asked for the game after the last result

    ~Bot()
    {
        if (!ctx)
            return;
        ContextScope scope(*ctx);
        TableHud::setCurrent(nullptr);
        net.reset();
        link.reset();
    }
};

class Fleet {
public:
    Fleet(const BotOptions& options, std::FILE* out, std::FILE* err) : mOptions(options), mOut(out), mErr(err) {}
    int run();

private:
    bool addBot(const std::string& name, std::uint32_t seed);
    void sitDown(Bot& b, int tableType, const std::string& code);
    void tapIfDue(Bot& b);
    void step();
    void afterResults(Bot& b);
    bool everyBotDone() const;
    void printGame(int game);
    int fail(const std::string& reason);

    const BotOptions& mOptions;
    std::FILE* mOut;
    std::FILE* mErr;
    // Before the bots: their links note activity here up to their last goodbye.
    SteadyClock::time_point mLastActivity = SteadyClock::now();
    std::vector<std::unique_ptr<Bot>> mBots;
    SteadyClock::time_point mStart = SteadyClock::now();
    double mNow = 0;
    int mPrinted = 0;
    std::string mFailure;
};

bool Fleet::addBot(const std::string& name, std::uint32_t seed)
{
    auto b = std::make_unique<Bot>();
    b->name = name;
    b->ctx = std::make_unique<AppContext>(AppOptions::manual());
    ContextScope scope(*b->ctx);
    b->ctx->manualClock()->set(mNow);
    b->ctx->frame();
    PlayerPreference::setCoins(std::max(1000, mOptions.stake * 10));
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
    b->link = std::make_unique<WatchedLink>(mOptions.relay, mLastActivity);
    b->net = std::make_unique<PhotonManager>(*b->link);
    b->net->setSeed(seed);
    b->net->setPlayerIdentity(name, "https://pictures.example/" + name);
    mBots.push_back(std::move(b));
    return true;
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
    if (b.left)
        return;
    ContextScope scope(*b.ctx);
    tapAsComputerWould(*b.table, mOptions.thinkMs / 1000.0);
}

// After a result card: a random table asks for the next game when the card's pause is over; at
// a private table the first bot asks for a rematch and the others accept it.
void Fleet::afterResults(Bot& b)
{
    if (b.left || b.hud.results >= mOptions.games || b.askedNext || b.resultAt < 0)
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

// One moment: every bot takes what arrived, taps when due, and runs a frame at the fleet's
// time. A fast fleet leaps to the next due moment once the network is quiet; otherwise the
// clocks follow real time.
void Fleet::step()
{
    for (auto& b : mBots) {
        if (b->left)
            continue;
        ContextScope scope(*b->ctx);
        b->net->update();
    }
    for (auto& b : mBots)
        tapIfDue(*b);
    const auto real = SteadyClock::now();
    double target = mNow;
    if (mOptions.fast) {
        if (real - mLastActivity >= QUIET) {
            double next = std::numeric_limits<double>::infinity();
            for (auto& b : mBots)
                if (!b->left)
                    if (auto due = b->ctx->scheduler().nextDueTime())
                        next = std::min(next, *due);
            target = std::max(mNow, std::min(next, mNow + LONGEST_LEAP));
        }
    } else {
        target = std::max(mNow, std::chrono::duration<double>(real - mStart).count());
    }
    mNow = target;
    for (auto& b : mBots) {
        if (b->left)
            continue;
        ContextScope scope(*b->ctx);
        b->ctx->manualClock()->set(mNow);
        b->ctx->frame();
        if (b->net->linkOpen())
            b->wasOpen = true;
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
        if (!b->left && b->hud.results < mOptions.games)
            return false;
    return true;
}

void Fleet::printGame(int game)
{
    std::string line = "game " + std::to_string(game) + ":";
    for (auto& b : mBots) {
        if (b->left) {
            line += " " + b->name + " left;";
            continue;
        }
        const GameResult& r = b->hud.last;
        int people = 0;
        for (auto& p : b->table->mPlayers)
            people += p->mIsAI ? 0 : 1;
        line += " " + b->name + " at " + (b->net->InRoom() ? b->net->CurrentRoomName() : std::string("no room")) +
                " with " + std::to_string(people) + " people" + (r.localWon() ? " won" : r.winningTeam == 0 ? " drew" : " lost") + " (team " +
                std::to_string(r.localTeam) + ", tricks " + std::to_string(r.tricksOf(r.localTeam)) + ", mindis " +
                std::to_string(r.mindisOf(r.localTeam)) + ", coins " + std::to_string(r.coinBalance()) + ");";
    }
    line.pop_back();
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
        if (!addBot("bot" + std::to_string(i + 1), seed + static_cast<std::uint32_t>(i) * 7919u))
            return fail(mFailure);

    const int tableType =
        mOptions.createPrivate || !mOptions.code.empty() ? Constants::PRIVATE_TABLE : Constants::MULTIPLAYER;
    std::string code = mOptions.code;
    const auto deadline = mStart + std::chrono::duration_cast<SteadyClock::duration>(
                                       std::chrono::duration<double>(mOptions.timeout));
    // People arrive one after another: each bot asks for its table once the one before it sits
    // in a room, so it finds that room (or, at a private table, the code) already there.
    for (std::size_t i = 0; i < mBots.size(); ++i) {
        sitDown(*mBots[i], tableType, code);
        Bot& b = *mBots[i];
        while (!b.net->InRoom()) {
            if (SteadyClock::now() >= deadline)
                return fail(b.name + " found no room in time");
            if (b.wasOpen && !b.net->linkOpen())
                return fail(b.name + " has no connection to the relay");
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (i == 0 && mOptions.createPrivate) {
            ContextScope scope(*b.ctx);
            code = TableSettings::current().mJoinRoomCode;
            std::fprintf(mOut, "room code %s\n", code.c_str());
            std::fflush(mOut);
        }
    }

    while (!everyBotDone()) {
        if (SteadyClock::now() >= deadline) {
            std::string missing;
            for (auto& b : mBots)
                if (!b->left && b->hud.results < mOptions.games)
                    missing += " " + b->name + " (" + std::to_string(b->hud.results) + ")";
            return fail("timed out after " + std::to_string(mOptions.timeout) + " s; results missing for" + missing);
        }
        for (auto& b : mBots)
            if (!b->left && b->wasOpen && !b->net->linkOpen())
                return fail(b->name + " has no connection to the relay");
        if (mOptions.leaveAfter > 0 && mNow >= mOptions.leaveAfter && !mBots.back()->left) {
            Bot& b = *mBots.back();
            ContextScope scope(*b.ctx);
            b.net->leaveRoomAndDisconnect();
            b.left = true;
            std::fprintf(mOut, "%s left the table at %.1f s\n", b.name.c_str(), mNow);
            std::fflush(mOut);
        }
        step();
        int finished = std::numeric_limits<int>::max();
        for (auto& b : mBots)
            if (!b->left)
                finished = std::min(finished, b->hud.results);
        while (mPrinted < finished)
            printGame(++mPrinted);
        std::this_thread::sleep_for(std::chrono::milliseconds(mOptions.fast ? 1 : 5));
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
