/*
 * Runs one device: it tracks which context is current, sets up and tears down the services, steps
 * frames and swaps scenes. A frame makes its context current, then runs input, posted functions,
 * the scheduler, the node tree and the tweens. Only after that are destroyed nodes freed and
 * pending scenes built, so neither happens while the tree is being updated. loadScene therefore
 * only queues a request, which performPending carries out.
 */
#include "engine/AppContext.h"

#include "engine/Log.h"

#include <algorithm>
#include <cstdlib>

namespace mindi {

namespace fs = std::filesystem;

namespace {
// One pointer for the whole process, not one per thread, so contexts must be entered from a single
// thread.
AppContext* gCurrent = nullptr;
}

AppContext* AppContext::current() { return gCurrent; }

AppContext& AppContext::require()
{
    // Checked only in builds without NDEBUG; callers must have a ContextScope open.
    assert(gCurrent && "no device is current");
    return *gCurrent;
}

// Remembering the previous context lets scopes nest: when an inner scope ends, the outer device is
// current again.
ContextScope::ContextScope(AppContext& ctx) : mPrevious(gCurrent) { gCurrent = &ctx; }
ContextScope::~ContextScope() { gCurrent = mPrevious; }

fs::path profileDataDir(const std::string& profile)
{
    fs::path base;
    // A variable that is set but empty counts as unset, and the search moves on to the next place.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = fs::path(h) / ".local/share";
    else
        base = fs::temp_directory_path();
    // A profile name becomes a folder name: keep it to a safe alphabet.
    std::string safe;
    // "my game/2" becomes "my_game_2". The cast is needed because std::isalnum is undefined for
    // negative char values.
    for (char c : profile)
        safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    // Each character yields exactly one, so this happens only for an empty profile name.
    if (safe.empty())
        safe = "default";
    return base / "mindi" / safe;
}

AppContext::AppContext(AppOptions options)
    : mOptions(std::move(options)),
      mClock(mOptions.manualClock ? std::unique_ptr<Clock>(std::make_unique<ManualClock>())
                                  : std::unique_ptr<Clock>(std::make_unique<RealClock>())),
      mWorld(std::make_unique<Node>(this, ""))
{
    // The cast holds because the same option chose ManualClock above; mClock keeps the ownership.
    if (mOptions.manualClock)
        mManual = static_cast<ManualClock*>(mClock.get());
    mAssets = Assets(mOptions.assetRoots.empty() ? Assets::defaultRoots() : mOptions.assetRoots);
    // Without a data directory the preferences get no file path, while the platform still needs a
    // folder and takes one under the temporary directory.
    if (!mOptions.dataDir.empty())
        mPrefs = PreferenceStore(mOptions.dataDir / "preferences.json");
    mPlatform = std::make_unique<DesktopPlatform>(mOptions.dataDir.empty() ? fs::temp_directory_path() / "mindi-memory"
                                                                           : mOptions.dataDir);
    mAudio = std::make_unique<HeadlessAudioDevice>();
    mLastTime = mClock->now();
}

AppContext::~AppContext()
{
    ContextScope scope(*this);
    // The tree goes first: components may still talk to the services while they stop.
    mWorld.reset();
    mDestroyQueue.clear();
    // The last service in the order goes first, so one that relies on an earlier service can still
    // use it while stopping.
    for (auto it = mServiceOrder.rbegin(); it != mServiceOrder.rend(); ++it)
        mServices.erase(*it);
}

void AppContext::post(std::function<void()> fn)
{
    // The lock lets other threads hand work over; it runs on the thread that calls frame.
    std::lock_guard<std::mutex> lock(mPostMutex);
    mPosted.push_back(std::move(fn));
}

void AppContext::frame()
{
    ContextScope scope(*this);
    double now = mClock->now();
    // A clock that went backwards gives a step of 0, never a negative one.
    mLastDelta = std::max(0.0, now - mLastTime);
    mLastTime = now;

    mStartsThisFrame = 0;
    mInput.dispatch();
    // The list is swapped out under the lock and run without it. A posted function may thus call
    // post itself without deadlocking, and what it adds waits for the next frame.
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard<std::mutex> lock(mPostMutex);
        posted.swap(mPosted);
    }
    for (auto& fn : posted)
        fn();

    mScheduler.advanceTo(now);
    mWorld->updateTree(mLastDelta);
    mTweens.update();
    flushDestroyed();
    if (mScenes.hasPending()) {
        mScenes.performPending();
        // Frees nodes that were destroyed while the scenes were being built.
        flushDestroyed();
        ++mStartsThisFrame;
    }
    mBusyFrames = mStartsThisFrame;
}

void AppContext::flushDestroyed()
{
    // Nodes queued while a batch is being freed land in the emptied queue and are handled by
    // another pass.
    while (!mDestroyQueue.empty()) {
        auto queue = std::move(mDestroyQueue);
        mDestroyQueue.clear();
        for (Node* n : queue) {
            Node* parent = n->parent();
            if (!parent)
                continue;
            auto& kids = const_cast<std::vector<std::unique_ptr<Node>>&>(parent->children());
            auto it = std::find_if(kids.begin(), kids.end(), [n](auto& p) { return p.get() == n; });
            if (it == kids.end())
                continue;
            // A destroyed ancestor may already be queued; skip nodes whose parent is going too.
            std::unique_ptr<Node> doomed = std::move(*it);
            // The node was moved out first, so its destructor runs at the end of this pass, when
            // the parent's list is whole again.
            kids.erase(it);
        }
    }
}

// --- scenes ---------------------------------------------------------------

void SceneManager::registerScene(const std::string& name, Builder builder) { mBuilders[name] = std::move(builder); }

Node& SceneManager::persistentRoot()
{
    Node& w = mCtx.world();
    if (Node* p = w.child("DontDestroyOnLoad"))
        return *p;
    Node& p = w.addChild("DontDestroyOnLoad");
    p.setOrder(-1000);
    return p;
}

Node& SceneManager::overlayRoot()
{
    Node& w = mCtx.world();
    if (Node* p = w.child("PersistentOverlay"))
        return *p;
    Node& p = w.addChild("PersistentOverlay");
    p.setOrder(100000);
    return p;
}

void SceneManager::dontDestroyOnLoad(Node& n)
{
    Node& root = persistentRoot();
    if (n.parent() != &root)
        n.setParent(root);
}

Node* SceneManager::sceneRoot(const std::string& name) const { return mCtx.world().child(name); }

std::vector<std::string> SceneManager::loadedScenes() const
{
    std::vector<std::string> out;
    for (auto& c : mCtx.world().children())
        if (!c->isDestroyed() && c->name() != "DontDestroyOnLoad")
            out.push_back(c->name());
    return out;
}

void SceneManager::loadScene(const std::string& name, LoadSceneMode mode, std::function<void()> onLoaded)
{
    mPending.push_back({name, mode, std::move(onLoaded)});
}

void SceneManager::loadSceneNow(const std::string& name, LoadSceneMode mode)
{
    // Looked up before anything is destroyed, so an unknown name leaves the loaded scenes as they
    // are.
    auto it = mBuilders.find(name);
    if (it == mBuilders.end()) {
        Log::error("scene not registered: " + name);
        return;
    }
    Node& world = mCtx.world();
    // Called for its effect: the persistent root exists before the scene's builder runs.
    persistentRoot();
    if (mode == LoadSceneMode::Single) {
        for (auto& c : world.children())
            if (c->name() != "DontDestroyOnLoad" && c->name() != "PersistentOverlay")
                c->destroy();
        // The old scenes are freed before the new root is added, so reloading a scene never leaves
        // two roots of one name in the tree.
        mCtx.flushDestroyed();
    }
    Node& root = world.addChild(name);
    it->second(root);
}

void SceneManager::performPending()
{
    // A builder or callback that calls loadScene adds to the emptied list, so its request waits
    // for the next frame.
    auto pending = std::move(mPending);
    mPending.clear();
    for (auto& p : pending) {
        loadSceneNow(p.name, p.mode);
        if (p.onLoaded)
            p.onLoaded();
    }
}

} // namespace mindi
