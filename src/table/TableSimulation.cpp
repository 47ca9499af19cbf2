/*
 * Plays offline games without a person or a renderer and tallies their results. A run checks its
 * frame step, makes its own context current, writes settings and coins, loads the table scene,
 * then sets seed, cards and timers before raising initApp, which starts play. From there a loop
 * advances the manual clock and runs one frame at a time, while a handler on the table's
 * finished-game event counts results until enough are in. A bad step, a missing table or a stuck
 * game comes back as an Error.
 */
#include "table/TableSimulation.h"

#include "cards/CardTemplate.h"
#include "config/PlayerPreference.h"
#include "config/TableSettings.h"
#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "engine/FramePacer.h"
#include "table/GamePlayManager.h"
#include "table/GameScene4P.h"
#include "table/TableHud.h"
#include "table/Timer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace mindi {

Node& buildHeadlessCardObject(Node& parent)
{
    // Which side shows is the Card's business (mIsFaceVisible, mIsFaceUpdated); without a
    // renderer the sides themselves are not needed.
    Node& card = parent.addChild("Card");
    card.setSize(CARD_SIZE);
    return card;
}

// Any winningTeam other than 1 counts for team 2. GameEnd::None raises no ending counter, so the
// three of them can sum to less than `games`.
void SimStats::add(int winningTeam, const TeamScores& scores, GameEnd end)
{
    ++games;
    (winningTeam == 1 ? team1Wins : team2Wins) += 1;
    // Read from the scores, apart from `end`, so this overlaps with the ending counters below.
    if (isMindiCot(scores))
        ++mindiCots;
    switch (end) {
    case GameEnd::MindiCot:
    case GameEnd::ByMindis: ++byMindis; break;
    case GameEnd::ByTricks: ++byTricks; break;
    case GameEnd::AfterThirteen: ++afterThirteen; break;
    case GameEnd::None: break;
    }
}

TableSimulation::TableSimulation(SimOptions options)
    : mOptions(options), mCtx(std::make_unique<AppContext>(AppOptions::manual()))
{}

TableSimulation::~TableSimulation()
{
    // Tear the scene down while the device is current: components talk to its services.
    ContextScope scope(*mCtx);
    // Done by hand because member destruction would come after the scope has closed.
    mCtx.reset();
}

Result<SimStats> TableSimulation::run(const GameObserver& onGame)
{
    // A frame far shorter than a millisecond would take the table billions of frames a game.
    if (!std::isfinite(mOptions.frameStep) || mOptions.frameStep < 0 ||
        (mOptions.frameStep > 0 && mOptions.frameStep < MIN_FRAME_STEP))
        return Error{"frame step " + std::to_string(mOptions.frameStep) + " s: 0 (skip idle time) or at least " +
                     std::to_string(MIN_FRAME_STEP) + " s"};
    ContextScope scope(*mCtx);
    AppContext& ctx = *mCtx;
    TableSettings& ts = TableSettings::current();
    ts.mTableType = Constants::OFFLINE;
    ts.mGameMode = mOptions.gameMode;
    ts.mBets = mOptions.bets;
    // The simulated player can always pay the stake: a table that cannot does not start.
    PlayerPreference::setCoins(static_cast<int>(std::min<long long>(
        std::numeric_limits<int>::max() / 2, static_cast<long long>(mOptions.bets) * (mOptions.games + 1))));

    ctx.scenes().registerScene(layout::SCENE_NAME, buildGameScene4P);
    ctx.scenes().loadSceneNow(layout::SCENE_NAME, LoadSceneMode::Single);
    Node* root = ctx.scenes().sceneRoot(layout::SCENE_NAME);
    // Stays null until a run gets this far, so table() gives nothing before run().
    mTable = root ? root->get<GamePlayManager>() : nullptr;
    if (!mTable)
        return Error{"the table scene has no GamePlayManager"};
    mTable->setSeed(mOptions.seed);
    if (!mOptions.cardArt && mTable->mCardsDeck) {
        mTable->mCardsDeck->mCardTemplates = {&buildHeadlessCardObject};
        mTable->mCardsDeck->CARD_THEME = 0;
    }
    for (const auto& seat : mTable->mScene.seats)
        if (Timer* t = seat.timer ? seat.timer->get<Timer>() : nullptr)
            t->duration = mOptions.turnSeconds;

    SimStats stats;
    int finished = 0;
    double lastResult = 0;
    ScopedHandler<const GameRecord&> watch(mTable->onGameFinished, [&](const GameRecord& r) {
        // The loop looks at the count only between frames, so results beyond the requested number
        // in the same frame are dropped here.
        if (finished >= mOptions.games)
            return;
        stats.add(r.winningTeam, r.scores, r.end);
        if (onGame)
            onGame(finished, r);
        ++finished;
        lastResult = r.resultAt;
    });

    TableHudEvents::current().initApp.raise();
    ManualClock& clock = *ctx.manualClock();
    constexpr double FOREVER = std::numeric_limits<double>::infinity();
    while (finished < mOptions.games) {
        double step;
        if (mOptions.frameStep > 0) {
            step = mOptions.frameStep;
        } else {
            // With nothing scheduled, time could never bring another result, so the run fails
            // instead of looping forever.
            auto due = ctx.scheduler().nextDueTime();
            if (!due)
                return Error{"the table stopped after " + std::to_string(finished) + " games: nothing is due at " +
                             std::to_string(ctx.scheduler().now()) + " s"};
            // Headless, so animation needs no frames of its own: straight to the next due moment.
            step = nextManualStep(ctx, due, FOREVER);
        }
        clock.advance(step);
        ctx.frame();
        ++stats.frames;
        // Measured from the last result, so the pause between games counts too: after a result at
        // 100 s and a limit of 600, the run fails once the clock passes 700.
        if (ctx.scheduler().now() - lastResult > mOptions.maxGameSeconds)
            return Error{"game " + std::to_string(finished + 1) + " did not end within " +
                         std::to_string(mOptions.maxGameSeconds) + " s of table time"};
    }
    stats.tableSeconds = ctx.scheduler().now();
    return stats;
}

} // namespace mindi
