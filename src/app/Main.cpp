// The game's entry point: one device, one window, the frame loop, and optionally a script
// that drives the program like a person would.
#include "account/PlayFabManager.h"
#include "ads/MG_MoreGames.h"
#include "app/Advertising.h"
#include "app/FrameBench.h"
#include "app/Options.h"
#include "app/RelayClient.h"
#include "app/Scenes.h"
#include "engine/AppContext.h"
#include "engine/FramePacer.h"
#include "engine/Log.h"
#include "engine/Script.h"
#include "sdl/SdlAudio.h"
#include "sdl/SdlWindow.h"
#include "table/AutoPerson.h"
#include "table/GamePlayManager.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>

using namespace mindi;

namespace {

// Returns the exit code so that a caller can write `return fail(...)`. A run that could not start
// ends with 2, which keeps it apart from a script that ran and failed, which ends with 1.
int fail(const std::string& message)
{
    std::fprintf(stderr, "mindi: %s\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Taken before anything else, so the first-frame time includes option parsing, script loading
    // and opening the window. realSeconds below counts from the same instant.
    const auto startedAt = std::chrono::steady_clock::now();
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = parseOptions(args);
    if (!parsed) {
        std::fprintf(stderr, "mindi: %s\n%s", parsed.error().c_str(), usageText());
        return 2;
    }
    Options opts = parsed.value();
    if (opts.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    if (opts.log)
        Log::setEnabled(true);

    // A bad script is refused before any window opens.
    std::vector<ScriptStep> steps;
    if (opts.script) {
        auto parsedSteps = loadScript(*opts.script);
        if (!parsedSteps)
            return fail(parsedSteps.error());
        steps = std::move(parsedSteps.value());
    }

    AppOptions appOptions;
    appOptions.profile = opts.profile;
    appOptions.dataDir = profileDataDir(opts.profile);
    // The bench and --fast both move time by hand. The --fast branch of the loop calls
    // ctx.manualClock() without a check, so this condition must keep covering opts.fast.
    appOptions.manualClock = opts.fast || opts.benchFrames > 0;
    AppContext ctx(appOptions);
    ContextScope scope(ctx);

    SdlWindowOptions wo;
    wo.width = opts.width;
    wo.height = opts.height;
    wo.offscreen = opts.offscreen;
    if (auto cache = Assets::userCacheDir(); !cache.empty())
        wo.artCache = cache / "art";
    auto window = SdlWindow::open(ctx, wo);
    if (!window)
        return fail("no window: " + window.error());
    // A borrowed reference: `window` stays the owner, and the screenshot callback below captures
    // `win` by reference, so `window` has to outlive the runner.
    SdlWindow& win = *window.value();

    if (!opts.offscreen) {
        // Without a sound card the device stays headless and the game plays on silently.
        auto audio = std::make_unique<SdlAudioDevice>();
        if (audio->isOpen())
            ctx.setAudio(std::move(audio));
    }

    std::unique_ptr<ScriptRunner> runner;
    if (opts.script) {
        runner = std::make_unique<ScriptRunner>(ctx, std::move(steps), *opts.script);
        // A failed screenshot is printed here and handed back as false, leaving the runner to
        // decide what it means for the script.
        runner->screenshot = [&win](const std::string& file) {
            auto r = win.screenshot(file);
            if (!r)
                std::fprintf(stderr, "mindi: %s\n", r.error().c_str());
            return r.ok();
        };
        runner->autoPlay = [&ctx](double thinkSeconds) {
            if (auto* table = ctx.world().getInChildren<GamePlayManager>())
                tapAsComputerWould(*table, thinkSeconds);
        };
    }

    // startGame has already installed advertising when its stake check can fail, so the failure
    // path goes through stopGame too instead of just returning.
    if (auto started = startGame(ctx, opts); !started) {
        stopGame(ctx);
        return fail(started.error());
    }
    // The bench takes the place of the frame loop: it runs on the started game, and its own result
    // becomes the exit code.
    if (opts.benchFrames > 0) {
        int rc = runFrameBench(ctx, win, opts.benchFrames);
        stopGame(ctx);
        return rc;
    }
    // The first scene starts its components before any script step looks at it.
    ctx.frame();

    int exitCode = 0;
    const double frameStep = 1.0 / 60.0;
    bool shownFirst = false;
    AmbientPacer ambientPacer(frameStep);
    RealTimeLeash leash;
    auto realSeconds = [&startedAt] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    };
    while (true) {
        // Idle means nothing would change by drawing again: no animation, no routine waiting for a
        // frame, no pending redraw and no scene about to load. A new source of per-frame change
        // has to be added here, or the loop may sleep up to a quarter of a second over it.
        bool idle = !ctx.tweens().animating() && !ctx.scheduler().hasFrameWaiters() && !ctx.renderDirty() &&
                    !ctx.scenes().hasPending();
        // Only endless decoration moves: draw as often as that motion needs, not 60 times a second.
        bool ambient = !opts.fast && !runner && ctx.tweens().animatingOnlyAmbient() &&
                       !ctx.scheduler().hasFrameWaiters() && !ctx.renderDirty() && !ctx.scenes().hasPending() &&
                       !ctx.lastFrameWasBusy();
        double waitFor = 0;
        // A script or --fast keeps the wait at zero, because both must get round the loop without
        // waiting for input.
        if (!opts.fast && !runner && (idle || ambient)) {
            // Sleep in the event wait until the next due call or frame (or an event).
            double now = ctx.clock().now();
            // The limit caps the sleep and a due call shortens it. When idle with a call due in
            // 0.1 s the wait is 0.1 s, with nothing due it is 0.25 s, and an overdue call clamps
            // it to 0. In the ambient case the cap is the time left until the pacer's next frame.
            double limit = idle ? 0.25 : std::max(0.0, ambientPacer.nextFrameAt() - now);
            auto due = ctx.scheduler().nextDueTime();
            waitFor = due ? std::clamp(*due - now, 0.0, limit) : limit;
        }
        if (!win.pumpEvents(waitFor))
            break;
        if (runner) {
            // The script acts before the clock moves and before ctx.frame(), so its input is
            // handled in this same round. Once it has finished, the loop ends without another
            // frame.
            runner->run();
            if (runner->finished())
                break;
        }
        // On the manual clock time stands still while the services are answering, so
        // a script sees the same screens whatever the network's speed.
        const PlayFabManager* backend = PlayFabManager::instance();
        const bool answering = (backend && backend->pendingRequests() > 0) || MG_MoreGames::pendingRequests(ctx) > 0 ||
                               advertisingRequestsPending(ctx) > 0;
        // Only the clock is held: ctx.frame() below still runs each round. The 1 ms delay keeps
        // that from spinning a core.
        if (opts.fast && (answering || (runner && runner->holdingClock()))) {
            SDL_Delay(1);
        } else if (opts.fast) {
            // A script wait hands its end to nextManualStep as a limit, so that skipped idle time
            // is measured against the moment the script is waiting for.
            std::optional<double> limit;
            if (runner && runner->waiting())
                limit = runner->waitEnd();
            const double step = nextManualStep(ctx, limit, frameStep);
            // At an online table the other players answer in real time.
            const double allowed = leash.allow(ctx.scheduler().now(), realSeconds(), step, relayLinkOpen(ctx));
            // When the leash grants less than the step, the clock advances by that part alone. The
            // remainder is not stored, since the next round works out a new step from wherever the
            // clock then stands.
            if (allowed < step)
                SDL_Delay(1);
            ctx.manualClock()->advance(allowed);
        }
        ctx.frame();
        if (ctx.platform().quitRequested())
            break;
        // With --fast the loop never calls render(); pictures come only from the script's
        // screenshots.
        if (!opts.fast) {
            Uint64 start = SDL_GetPerformanceCounter();
            const FrameStats& st = win.stats();
            // Summed before render() and compared after it, to tell whether this call built a
            // frame. framesSkipped is left out, so a skipped frame does not move the ambient pacer
            // on.
            auto builds = st.framesWhole + st.framesPartial + st.framesUnchanged;
            bool drew = win.render();
            if (st.framesWhole + st.framesPartial + st.framesUnchanged != builds)
                ambientPacer.built(ctx.clock().now(), st.movedPixels);
            if (drew && !shownFirst) {
                shownFirst = true;
                double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - startedAt)
                                .count();
                if (opts.benchStartup) {
                    std::printf("first frame: %.1f ms\n", ms);
                    // Leaves the loop rather than the function, so --bench-startup still saves and
                    // disconnects through stopGame.
                    break;
                }
                Log::info("first frame shown " + std::to_string(ms) + " ms after start");
            }
            // Ambient and idle rounds already slept in pumpEvents and must not be slowed twice.
            // Otherwise the rest of the frame is slept away: 4 ms spent of 16.67 leaves 12.67, cut
            // to 12 whole milliseconds.
            if ((!drew || opts.offscreen) && !ambient) {
                // Without vsync keep to about 60 frames a second.
                double spent = double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
                if (spent < frameStep && !idle)
                    SDL_Delay(static_cast<Uint32>((frameStep - spent) * 1000));
            }
        }
    }
    {
        const FrameStats& st = win.stats();
        Log::info("frames: " + std::to_string(st.framesWhole) + " whole, " + std::to_string(st.framesPartial) +
                  " in part, " + std::to_string(st.framesUnchanged) + " unchanged, " +
                  std::to_string(st.framesSkipped) + " not drawn");
    }
    // Checked however the loop ended, so closing the window does not hide a script failure.
    if (runner && runner->failed()) {
        std::fprintf(stderr, "mindi: %s\n", runner->failure().c_str());
        exitCode = 1;
    }
    // Quit handlers run first because stopGame begins by saving the preferences; what the handlers
    // change can then still be part of that save.
    ctx.platform().onApplicationQuit.raise();
    stopGame(ctx);
    return exitCode;
}
