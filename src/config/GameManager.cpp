/*
 * Keeps one GameManager per AppContext through a slot stored in that context, and does the
 * start-up work once, in awake. A later copy finds the slot taken and destroys its own node before
 * it counts a launch or touches the log.
 */
#include "config/GameManager.h"

#include "config/Counters.h"
#include "config/PlayerPreference.h"
#include "engine/AppContext.h"
#include "engine/Log.h"

#include <atomic>

namespace mindi {

namespace {

struct GameManagerSlot {
    GameManager* instance = nullptr;
};

std::atomic<bool> gKeepEngineLog{false};

} // namespace

GameManager* GameManager::instance()
{
    AppContext* ctx = AppContext::current();
    if (!ctx)
        return nullptr;
    auto* slot = ctx->find<GameManagerSlot>();
    return slot ? slot->instance : nullptr;
}

void GameManager::keepEngineLog(bool keep) { gKeepEngineLog = keep; }

void GameManager::awake()
{
    AppContext& ctx = context();
    auto& slot = ctx.getOrCreate<GameManagerSlot>();
    if (slot.instance && slot.instance != this) {
        node().destroy();
        return;
    }
    slot.instance = this;
    ctx.scenes().dontDestroyOnLoad(node());
    ContextScope scope(ctx);
    PlayerPreference::setLaunchCount(addSaturating(PlayerPreference::launchCount(), 1));
    if (!gKeepEngineLog)
        Log::setEnabled(false);
}

void GameManager::onDestroy()
{
    // The comparison with this keeps a rejected copy from clearing the slot that the live instance
    // holds.
    if (auto* slot = context().find<GameManagerSlot>(); slot && slot->instance == this)
        slot->instance = nullptr;
}

} // namespace mindi
