#include "app/SaveNotice.h"

#include "config/Game.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"

namespace mindi {

namespace {

struct SaveNoticeSlot {
    SaveNotice* instance = nullptr;
};

} // namespace

std::string SaveNotice::bodyText(const SaveProblem& problem)
{
    switch (problem.kind) {
    case SaveProblem::Kind::SetAside: return Game::GetLocTxt(LKeys::SAVEDGAMEDAMAGED) + " " + problem.detail;
    case SaveProblem::Kind::InUse:
        return Game::GetLocTxt(LKeys::SAVEDGAMENOTSAVED) + " " + Game::GetLocTxt(LKeys::SAVEDGAMEINUSE);
    case SaveProblem::Kind::CannotSave: break;
    }
    return Game::GetLocTxt(LKeys::SAVEDGAMENOTSAVED) + " " + problem.detail;
}

void SaveNotice::awake()
{
    // One per run, kept across scene loads like the other process-wide objects.
    AppContext& ctx = context();
    auto& slot = ctx.getOrCreate<SaveNoticeSlot>();
    if (slot.instance && slot.instance != this) {
        node().destroy();
        return;
    }
    slot.instance = this;
    ctx.scenes().dontDestroyOnLoad(node());
}

void SaveNotice::update(double)
{
    ContextScope scope(context());
    if (!mWaiting)
        mWaiting = PlayerPreference::takeSaveProblem();
    if (!mWaiting)
        return;
    // A dialog, loading screen or screen change of the game's own goes first; a scene without
    // a dialog layer (the boot logo) waits for the next one.
    if (!DialogBox::mInst() || DialogBox::showingDialog() || DialogBox::showingLoadingScreen() ||
        Game::state().tweeningUI)
        return;
    DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), bodyText(*mWaiting), Game::GetLocTxt(LKeys::OK), {});
    if (DialogBox::showingDialog())
        mWaiting.reset();
}

void SaveNotice::onDestroy()
{
    if (auto* slot = context().find<SaveNoticeSlot>(); slot && slot->instance == this)
        slot->instance = nullptr;
}

} // namespace mindi
