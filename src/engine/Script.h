// Plain-text scripts that drive a running program the way a person would: wait, tap a node,
// press back or a key, take a screenshot, check what is shown, quit. One step per line;
// blank lines and lines starting with '#' are ignored.
//
//   wait SECONDS                  (0 to MAX_WAIT_SECONDS)
//   pause SECONDS                 (the app goes to the background and comes back after SECONDS)
//   tap NODEPATH
//   back
//   key NAME                      (back, enter, space, left, right, up, down, f1, backspace)
//   type TEXT...                  (typed into the focused input field)
//   shot FILE.png
//   expect NODEPATH text VALUE... (the node's label, or the first label below it)
//   expect NODEPATH active true|false
//   expect NODEPATH visible true|false
//   waitfor NODEPATH text|active|visible VALUE [SECONDS]
//                                 (as expect, once it holds: checked every frame, failing
//                                 after SECONDS of the program's clock, 60 by default; with
//                                 text, a last word that is a number after another is the time)
//   autoplay on [SECONDS] | off   (at an online table, the local person's turns are played
//                                 with the computer player's choice once the turn has run
//                                 SECONDS, 0.5 by default)
//   mark FILE                     (writes FILE, for whoever watches the run from outside)
//   await FILE [SECONDS]          (with --fast the program's clock stands still until FILE
//                                 exists, failing after SECONDS of real time, 30 by default;
//                                 nothing timed runs meanwhile, keep-alives included, so at an
//                                 online table the relay drops a wait of more than a few seconds)
//   quit
#pragma once

#include "engine/Result.h"

#include <functional>
#include <string>
#include <vector>

namespace mindi {

class AppContext;

// The longest single wait a script may ask for.
constexpr double MAX_WAIT_SECONDS = 3600;
constexpr double DEFAULT_WAITFOR_SECONDS = 60;
constexpr double DEFAULT_AWAIT_SECONDS = 30;
constexpr double DEFAULT_AUTOPLAY_SECONDS = 0.5;

struct ScriptStep {
    enum class Kind { Wait, Pause, Tap, Back, Key, Type, Shot, Expect, WaitFor, AutoPlay, Mark, Await, Quit };
    Kind kind = Kind::Wait;
    double seconds = 0; // wait, pause; waitfor and await: the time allowed; autoplay: the thought
    std::string path;   // node path, file or key name
    std::string what;   // expect, waitfor: text, active, visible; autoplay: on, off
    std::string value;  // expect, waitfor: the wanted value
    int line = 0;
};

// The largest script file read; a script is a few hundred lines.
constexpr std::size_t MAX_SCRIPT_BYTES = 4 * 1024 * 1024;

Result<std::vector<ScriptStep>> parseScript(const std::string& text, const std::string& fileName);
// Reads and parses a script file. Anything but a readable regular file of at most
// MAX_SCRIPT_BYTES (a folder, a FIFO, a device) is refused, so it can neither hang the
// program nor pass for an empty script.
Result<std::vector<ScriptStep>> loadScript(const std::string& fileName);

class ScriptRunner {
public:
    ScriptRunner(AppContext& ctx, std::vector<ScriptStep> steps, std::string fileName);

    // Runs every step that is due now; stops at a wait that has not yet elapsed.
    void run();
    bool finished() const { return mFinished; }
    bool failed() const { return !mFailure.empty(); }
    const std::string& failure() const { return mFailure; }
    // Moment the current wait ends, when waiting (a waitfor looks again a frame later).
    bool waiting() const { return mWaiting || (mCondition && !mAwaiting); }
    double waitEnd() const { return mWaitEnd; }
    // An await step: the program's clock is to stand still until it is over.
    bool holdingClock() const { return mAwaiting; }

    // Writes a PNG of the current frame; answers false on failure.
    std::function<bool(const std::string&)> screenshot;
    // Plays the local person's turn as the computer would once it has run the given seconds;
    // called every time the runner runs while autoplay is on.
    std::function<void(double)> autoPlay;

private:
    bool execute(const ScriptStep& s);
    bool fail(const ScriptStep& s, const std::string& message);
    // Whether the node shows what an expect or waitfor step wants; else why not.
    bool holds(const ScriptStep& s, std::string& why) const;
    // A waitfor or await step under way: true while it goes on waiting.
    bool stillWaitingFor(const ScriptStep& s);

    AppContext& mCtx;
    std::vector<ScriptStep> mSteps;
    std::string mFile;
    std::size_t mNext = 0;
    bool mWaiting = false;
    bool mPaused = false; // a pause step: the return comes when the wait ends
    double mWaitEnd = 0;
    const ScriptStep* mCondition = nullptr; // the waitfor or await step under way
    bool mAwaiting = false;
    double mDeadline = 0;                   // waitfor: on the program's clock; await: real seconds
    bool mAutoPlay = false;
    double mAutoPlaySeconds = DEFAULT_AUTOPLAY_SECONDS;
    bool mFinished = false;
    std::string mFailure;
};

} // namespace mindi
