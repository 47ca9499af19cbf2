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

struct ScriptStep {
    enum class Kind { Wait, Pause, Tap, Back, Key, Type, Shot, Expect, Quit };
    Kind kind = Kind::Wait;
    double seconds = 0;
    std::string path;  // node path, file or key name
    std::string what;  // expect: text, active, visible
    std::string value; // expect: the wanted value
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
    // Moment the current wait ends, when waiting.
    bool waiting() const { return mWaiting; }
    double waitEnd() const { return mWaitEnd; }

    // Writes a PNG of the current frame; answers false on failure.
    std::function<bool(const std::string&)> screenshot;

private:
    bool execute(const ScriptStep& s);
    bool fail(const ScriptStep& s, const std::string& message);

    AppContext& mCtx;
    std::vector<ScriptStep> mSteps;
    std::string mFile;
    std::size_t mNext = 0;
    bool mWaiting = false;
    bool mPaused = false; // a pause step: the return comes when the wait ends
    double mWaitEnd = 0;
    bool mFinished = false;
    std::string mFailure;
};

} // namespace mindi
