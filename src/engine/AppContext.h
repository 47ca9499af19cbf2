// One running device: everything the game treats as process-wide lives here (clock,
// scheduler, tweens, preferences, scenes, input, platform, audio and the game's singletons),
// so a test can hold several devices in one process. Code reaches the device whose frame is
// running through AppContext::current().
#pragma once

#include "engine/Assets.h"
#include "engine/Audio.h"
#include "engine/Clock.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Platform.h"
#include "engine/PreferenceStore.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"

#include <cassert>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

namespace mindi {

enum class LoadSceneMode { Single, Additive };

struct AppOptions {
    std::string profile = "default";
    // Where preferences and the device id live; empty keeps everything in memory.
    std::filesystem::path dataDir;
    bool manualClock = false;
    std::vector<std::filesystem::path> assetRoots; // empty: Assets::defaultRoots()

    // A device on the manual clock, keeping everything in memory: what tests want.
    static AppOptions manual()
    {
        AppOptions o;
        o.manualClock = true;
        return o;
    }
};

class AppContext;

class SceneManager {
public:
    using Builder = std::function<void(Node& root)>;
    explicit SceneManager(AppContext& ctx) : mCtx(ctx) {}

    void registerScene(const std::string& name, Builder builder);
    bool hasScene(const std::string& name) const { return mBuilders.count(name) != 0; }
    // Loads at the end of the current frame, like a background load; onLoaded runs after.
    void loadScene(const std::string& name, LoadSceneMode mode, std::function<void()> onLoaded = {});
    // Loads now (start-up and tests).
    void loadSceneNow(const std::string& name, LoadSceneMode mode);
    Node* sceneRoot(const std::string& name) const;
    std::vector<std::string> loadedScenes() const;
    // Keeps the node alive across single loads.
    void dontDestroyOnLoad(Node& n);
    Node& persistentRoot();
    // A second kept root, drawn and hit above every scene: what must cover the whole window
    // whichever scene is loaded (a full-window advertisement).
    Node& overlayRoot();

    void performPending();
    bool hasPending() const { return !mPending.empty(); }

private:
    struct Pending {
        std::string name;
        LoadSceneMode mode;
        std::function<void()> onLoaded;
    };
    AppContext& mCtx;
    std::map<std::string, Builder> mBuilders;
    std::vector<Pending> mPending;
};

class AppContext {
public:
    explicit AppContext(AppOptions options = {});
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    static AppContext* current();
    static AppContext& require();

    const AppOptions& options() const { return mOptions; }
    const std::filesystem::path& dataDir() const { return mOptions.dataDir; }

    Clock& clock() { return *mClock; }
    ManualClock* manualClock() { return mManual; }
    Scheduler& scheduler() { return mScheduler; }
    TweenManager& tweens() { return mTweens; }
    PreferenceStore& prefs() { return mPrefs; }
    Assets& assets() { return mAssets; }
    SceneManager& scenes() { return mScenes; }
    Input& input() { return mInput; }
    Platform& platform() { return *mPlatform; }
    AudioDevice& audio() { return *mAudio; }
    Node& world() { return *mWorld; }

    void setPlatform(std::unique_ptr<Platform> p) { mPlatform = std::move(p); }
    void setAudio(std::unique_ptr<AudioDevice> a) { mAudio = std::move(a); }

    // Game singletons: one object per type and device, destroyed in reverse order of creation.
    template <typename T>
    T* find() const
    {
        auto it = mServices.find(std::type_index(typeid(T)));
        return it == mServices.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <typename T, typename... Args>
    T& emplace(Args&&... args)
    {
        assert(!find<T>());
        auto sp = std::make_shared<T>(std::forward<Args>(args)...);
        T& ref = *sp;
        mServices[std::type_index(typeid(T))] = sp;
        mServiceOrder.push_back(std::type_index(typeid(T)));
        return ref;
    }
    template <typename T>
    T& getOrCreate()
    {
        if (auto p = find<T>())
            return *p;
        return emplace<T>();
    }
    template <typename T>
    void erase()
    {
        mServices.erase(std::type_index(typeid(T)));
    }

    // From any thread: runs fn on the frame loop before the next routines.
    void post(std::function<void()> fn);

    // One frame: input, posted work, due calls and routines, components, tweens, then the
    // deferred destructions and scene loads. Rendering is the caller's.
    void frame();
    double lastFrameDelta() const { return mLastDelta; }

    // The last frame started components or loaded scenes: what they set going (tweens, calls)
    // shows only after one more frame, so idle time must not be skipped yet.
    bool lastFrameWasBusy() const { return mBusyFrames > 0; }
    void noteStarted() { ++mStartsThisFrame; }

    bool renderDirty() const { return mRenderDirty; }
    void markRenderDirty() { mRenderDirty = true; }
    void clearRenderDirty() { mRenderDirty = false; }

    // Used by nodes.
    void queueDestroy(Node* n) { mDestroyQueue.push_back(n); }
    void onNodeGone(Node* n) { mInput.forget(n); }
    void flushDestroyed();

private:
    AppOptions mOptions;
    std::unique_ptr<Clock> mClock;
    ManualClock* mManual = nullptr;
    Scheduler mScheduler;
    TweenManager mTweens{mScheduler};
    PreferenceStore mPrefs;
    Assets mAssets;
    std::unique_ptr<Node> mWorld;
    Input mInput{*mWorld};
    SceneManager mScenes{*this};
    std::unique_ptr<Platform> mPlatform;
    std::unique_ptr<AudioDevice> mAudio;
    std::map<std::type_index, std::shared_ptr<void>> mServices;
    std::vector<std::type_index> mServiceOrder;
    std::vector<Node*> mDestroyQueue;
    std::mutex mPostMutex;
    std::vector<std::function<void()>> mPosted;
    int mStartsThisFrame = 0;
    int mBusyFrames = 1;
    double mLastTime = 0;
    double mLastDelta = 0;
    bool mRenderDirty = true;
};

// Makes a device current for the scope (nestable).
class ContextScope {
public:
    explicit ContextScope(AppContext& ctx);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    AppContext* mPrevious;
};

// The preferences folder of a profile: $XDG_DATA_HOME/mindi/<profile> (or ~/.local/share).
std::filesystem::path profileDataDir(const std::string& profile);

} // namespace mindi
