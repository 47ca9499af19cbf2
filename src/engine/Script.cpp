/*
 * Turns script text into a list of steps and plays them against the running program. Parsing stops
 * at the first malformed line, so its file and line number are reported before any step has run.
 * The runner keeps its place between calls of run(): each call plays the steps that are due and
 * returns at an unfinished wait or after input. That place is mNext plus either mWaiting with
 * mWaitEnd, or mCondition with mDeadline. A failing step sets mFailure and mFinished, and no later
 * step is played.
 */
#include "engine/Script.h"

#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "engine/FileIo.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace mindi {

namespace {

// Counts a carriage return as blank, so scripts with Windows line ends parse the same.
std::string trim(const std::string& s)
{
    std::size_t a = s.find_first_not_of(" \t\r");
    // Without this, substr would be given npos as its start and throw on a blank line.
    if (a == std::string::npos)
        return {};
    std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

std::string lower(std::string s)
{
    // tolower is undefined for negative values other than EOF, and a plain char from a UTF-8 byte
    // can be negative, hence the cast.
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Ignores case, and "Escape" and "back" both give Key::Back. An unknown name leaves out untouched,
// so a caller must test the answer or preset the key.
bool keyFromName(const std::string& name, Key& out)
{
    static const std::pair<const char*, Key> keys[] = {
        {"back", Key::Back}, {"escape", Key::Back},         {"enter", Key::Enter},   {"space", Key::Space},
        {"left", Key::Left}, {"right", Key::Right},         {"up", Key::Up},         {"down", Key::Down},
        {"f1", Key::F1},     {"backspace", Key::Backspace}, {"delete", Key::Delete}, {"home", Key::Home},
        {"end", Key::End},
    };
    for (auto& [n, k] : keys)
        if (lower(name) == n) {
            out = k;
            return true;
        }
    return false;
}

// A number of seconds from 0 to MAX_WAIT_SECONDS. inf and nan parse as numbers; a wait without
// an end would spin the manual clock for ever.
bool parseSeconds(const std::string& n, double& v)
{
    // from_chars stops at the first character it cannot use, so "5s" is refused because p ends on
    // the s, not at the end. It also takes no leading blank or plus sign and ignores the locale. v
    // may be written even when the answer is false, as for 4000, so it must not be used then.
    auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
    return !n.empty() && ec == std::errc() && p == n.data() + n.size() && std::isfinite(v) && v >= 0 &&
           v <= MAX_WAIT_SECONDS;
}

// Steady, so a change of the system time cannot shorten or stretch an await. Only differences
// between two readings mean anything.
double realSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

Result<std::vector<ScriptStep>> parseScript(const std::string& text, const std::string& fileName)
{
    std::vector<ScriptStep> steps;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        // Blank lines and comments are counted too, so the number in a message matches the one an
        // editor shows.
        ++lineNo;
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        // Arguments are read from here word by word, so a node path or file name cannot contain
        // blanks. Steps with free text take the remainder of the line with getline instead.
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        verb = lower(verb);
        ScriptStep s;
        s.line = lineNo;
        auto where = [&] { return fileName + ":" + std::to_string(lineNo) + ": "; };
        if (verb == "wait" || verb == "pause") {
            std::string n;
            words >> n;
            double v = 0;
            if (!parseSeconds(n, v))
                return Error{where() + verb + " needs a number of seconds from 0 to " +
                             std::to_string(static_cast<int>(MAX_WAIT_SECONDS)) + ", got '" + n + "'"};
            s.kind = verb == "wait" ? ScriptStep::Kind::Wait : ScriptStep::Kind::Pause;
            s.seconds = v;
        } else if (verb == "tap") {
            words >> s.path;
            if (s.path.empty())
                return Error{where() + "tap needs a node path"};
            s.kind = ScriptStep::Kind::Tap;
        } else if (verb == "back") {
            s.kind = ScriptStep::Kind::Back;
        } else if (verb == "key") {
            words >> s.path;
            Key k;
            if (!keyFromName(s.path, k))
                return Error{where() + "unknown key '" + s.path + "'"};
            s.kind = ScriptStep::Kind::Key;
        } else if (verb == "type") {
            // The stream stands right behind the verb, so for "type  hi" with two blanks rest is "
            // hi" and one blank is kept before "hi". A bare "type" gives an empty value.
            std::string rest;
            std::getline(words, rest);
            // One blank separates the verb from the text; the rest is typed as it stands.
            s.value = rest.empty() ? rest : rest.substr(1);
            s.kind = ScriptStep::Kind::Type;
        } else if (verb == "shot") {
            words >> s.path;
            if (s.path.empty())
                return Error{where() + "shot needs a file name"};
            s.kind = ScriptStep::Kind::Shot;
        } else if (verb == "expect") {
            words >> s.path >> s.what;
            s.what = lower(s.what);
            std::string rest;
            std::getline(words, rest);
            s.value = trim(rest);
            if (s.path.empty() || (s.what != "text" && s.what != "active" && s.what != "visible"))
                return Error{where() + "expect needs NODEPATH text|active|visible VALUE"};
            // The value is not lowered as the property name is, so "True" is refused. Because of
            // this check holds() can take whatever is not "true" as false.
            if (s.what != "text" && s.value != "true" && s.value != "false")
                return Error{where() + "expect " + s.what + " needs true or false"};
            s.kind = ScriptStep::Kind::Expect;
        } else if (verb == "waitfor") {
            words >> s.path >> s.what;
            s.what = lower(s.what);
            std::string rest;
            std::getline(words, rest);
            s.value = trim(rest);
            s.seconds = DEFAULT_WAITFOR_SECONDS;
            if (s.path.empty() || (s.what != "text" && s.what != "active" && s.what != "visible"))
                return Error{where() + "waitfor needs NODEPATH text|active|visible VALUE [SECONDS]"};
            // The time allowed is the last word, after at least one word of the value.
            if (auto cut = s.value.find_last_of(" \t"); cut != std::string::npos) {
                // "Score 10 5" gives the value "Score 10" and 5 seconds. A lone "10" has no blank,
                // so it stays the text and the default time applies.
                const std::string last = s.value.substr(cut + 1);
                double v = 0;
                if (parseSeconds(last, v)) {
                    s.seconds = v;
                    s.value = trim(s.value.substr(0, cut));
                } else if (s.what != "text") {
                    // In a text the last word may simply belong to it: "Score 5000" stays whole,
                    // as 5000 is above the limit. For active and visible nothing but a time can
                    // follow the value.
                    return Error{where() + "waitfor needs a number of seconds from 0 to " +
                                 std::to_string(static_cast<int>(MAX_WAIT_SECONDS)) + ", got '" + last + "'"};
                }
            }
            if (s.what != "text" && s.value != "true" && s.value != "false")
                return Error{where() + "waitfor " + s.what + " needs true or false"};
            s.kind = ScriptStep::Kind::WaitFor;
        } else if (verb == "autoplay") {
            std::string n;
            words >> s.what >> n;
            s.what = lower(s.what);
            s.seconds = DEFAULT_AUTOPLAY_SECONDS;
            if (s.what != "on" && s.what != "off")
                return Error{where() + "autoplay needs on [SECONDS] or off"};
            // An absent number keeps the default set above. Writing straight into s.seconds does
            // no harm on failure, since the step is then dropped with the error.
            if (!n.empty() && (s.what == "off" || !parseSeconds(n, s.seconds)))
                return Error{where() + "autoplay needs on [SECONDS] or off, got '" + n + "'"};
            s.kind = ScriptStep::Kind::AutoPlay;
        } else if (verb == "mark") {
            words >> s.path;
            if (s.path.empty())
                return Error{where() + "mark needs a file name"};
            s.kind = ScriptStep::Kind::Mark;
        } else if (verb == "await") {
            std::string n;
            words >> s.path >> n;
            s.seconds = DEFAULT_AWAIT_SECONDS;
            if (s.path.empty())
                return Error{where() + "await needs a file name"};
            if (!n.empty() && !parseSeconds(n, s.seconds))
                return Error{where() + "await needs a number of seconds from 0 to " +
                             std::to_string(static_cast<int>(MAX_WAIT_SECONDS)) + ", got '" + n + "'"};
            s.kind = ScriptStep::Kind::Await;
        } else if (verb == "quit") {
            s.kind = ScriptStep::Kind::Quit;
        } else {
            return Error{where() + "unknown step '" + verb + "'"};
        }
        steps.push_back(std::move(s));
    }
    return steps;
}

Result<std::vector<ScriptStep>> loadScript(const std::string& fileName)
{
    FileRead file = readSmallFile(fileName, MAX_SCRIPT_BYTES);
    switch (file.status) {
    case FileRead::Status::Ok: return parseScript(file.text, fileName);
    case FileRead::Status::Missing: return Error{fileName + ": cannot be read (" + std::strerror(ENOENT) + ")"};
    case FileRead::Status::NotRegular: {
        // The overload with an error code does not throw; if the query fails, folder is false and
        // the general message is used.
        std::error_code ec;
        bool folder = std::filesystem::is_directory(fileName, ec);
        return Error{fileName + (folder ? ": is a folder, not a script file" : ": is not a regular file")};
    }
    case FileRead::Status::TooLarge:
        return Error{fileName + ": is larger than a script can be (" + std::to_string(MAX_SCRIPT_BYTES) + " bytes)"};
    // Leaves the switch for the return below, which passes on the reader's own message.
    case FileRead::Status::Unreadable: break;
    }
    return Error{file.error};
}

ScriptRunner::ScriptRunner(AppContext& ctx, std::vector<ScriptStep> steps, std::string fileName)
    : mCtx(ctx), mSteps(std::move(steps)), mFile(std::move(fileName))
{}

// Ends the run. The answer is always false, so execute() can return it directly and make run()
// stop.
bool ScriptRunner::fail(const ScriptStep& s, const std::string& message)
{
    mFailure = mFile + ":" + std::to_string(s.line) + ": " + message;
    mFinished = true;
    return false;
}

namespace {

std::string formatSeconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

} // namespace

// Also answers true when the time has run out: fail() has then set mFinished, and run() must
// return without going on to the next step.
bool ScriptRunner::stillWaitingFor(const ScriptStep& s)
{
    if (s.kind == ScriptStep::Kind::Await) {
        std::error_code ec;
        // An error while looking counts as "not there yet", so the wait goes on until its
        // deadline.
        if (std::filesystem::exists(s.path, ec)) {
            mAwaiting = false;
            return false;
        }
        if (realSeconds() >= mDeadline) {
            // Lets the program's clock go again, since holdingClock() reports this flag.
            mAwaiting = false;
            fail(s, "await: " + s.path + " did not appear within " + formatSeconds(s.seconds));
        }
        return true;
    }
    std::string why;
    // Tested before the deadline, so a condition that comes true on the last look still passes. A
    // node that does not exist yet is just one more reason to wait.
    if (holds(s, why))
        return false;
    const double now = mCtx.scheduler().now();
    // The small tolerance absorbs rounding in the sums of times, which could otherwise leave the
    // clock a hair short of the deadline.
    if (now + 1e-9 >= mDeadline) {
        fail(s, "waitfor: " + why + ", still after " + formatSeconds(s.seconds));
        return true;
    }
    // Look again at the next frame.
    mWaitEnd = std::min(mDeadline, now + 1.0 / 60.0);
    // mWaitEnd only tells the caller when to look again; mWaiting stays false, so an earlier run()
    // checks anyway. With now at 10 and the deadline at 10.01 it is 10.01, not 10.0167.
    return true;
}

void ScriptRunner::run()
{
    // Comes before the steps and once per call, so turns are played even while a wait is under
    // way. An autoplay step therefore takes effect from the next call.
    if (mAutoPlay && autoPlay && !mFinished)
        autoPlay(mAutoPlaySeconds);
    while (!mFinished) {
        if (mCondition) {
            if (stillWaitingFor(*mCondition))
                return;
            mCondition = nullptr;
        }
        if (mWaiting) {
            // The next wait counts from the moment this one is seen to be over, not from mWaitEnd.
            // If calls come every 16 ms, "wait 0.5" ends at 0.512 and a second one is due at
            // 1.012.
            if (mCtx.scheduler().now() + 1e-9 < mWaitEnd)
                return;
            mWaiting = false;
            if (mPaused) {
                mPaused = false;
                mCtx.platform().onApplicationPause.raise(false);
            }
        }
        // Tested after the waits, so a wait on the last line still runs its full time before the
        // script ends.
        if (mNext >= mSteps.size()) {
            mFinished = true;
            return;
        }
        // mNext moves on before the step is played, so a later call resumes behind it. The
        // reference stays good because mSteps is not changed after construction.
        const ScriptStep& s = mSteps[mNext++];
        if (!execute(s))
            return;
        // Input reaches the scene on the next frame; give it that frame before going on.
        if (s.kind == ScriptStep::Kind::Tap || s.kind == ScriptStep::Kind::Back || s.kind == ScriptStep::Kind::Key ||
            s.kind == ScriptStep::Kind::Type)
            return;
    }
}

// Answers false when run() must stop, on a failure or on quit. Steps that wait answer true and
// only record what to wait for; the next turn of the loop in run() tests it, so "wait 0" goes
// straight on.
bool ScriptRunner::execute(const ScriptStep& s)
{
    Node& world = mCtx.world();
    switch (s.kind) {
    case ScriptStep::Kind::Wait:
        mWaiting = true;
        mWaitEnd = mCtx.scheduler().now() + s.seconds;
        return true;
    case ScriptStep::Kind::Pause:
        // As when the window is minimised: the program is told, time goes on, and it is told
        // again when it is back.
        mCtx.platform().onApplicationPause.raise(true);
        mPaused = true;
        mWaiting = true;
        mWaitEnd = mCtx.scheduler().now() + s.seconds;
        return true;
    case ScriptStep::Kind::Tap: {
        Node* n = world.find(s.path);
        // A path that resolves to the root itself is treated as not found.
        if (!n || n == &world)
            return fail(s, "tap: node " + s.path + " not found");
        if (!n->activeInHierarchy())
            return fail(s, "tap: node " + s.path + " is not active");
        Vec2 c = n->worldCenter();
        Node* hit = mCtx.input().hit(c);
        // The tap counts if the node hit is the wanted one or lies below it, such as a label
        // inside a button. A hit on a parent or a sibling means a person could not have tapped
        // this node.
        bool ours = false;
        for (Node* h = hit; h; h = h->parent())
            if (h == n)
                ours = true;
        if (!ours)
            return fail(s, "tap: node " + s.path + " is covered by " +
                               (hit ? hit->path() : std::string("nothing that takes taps")));
        mCtx.input().pointerDown(c);
        mCtx.input().pointerUp(c);
        return true;
    }
    case ScriptStep::Kind::Back:
        mCtx.input().keyDown(Key::Back);
        mCtx.input().keyUp(Key::Back);
        return true;
    case ScriptStep::Kind::Key: {
        // The parser has already refused unknown names, so the lookup succeeds here and its answer
        // is not needed.
        Key k = Key::Other;
        keyFromName(s.path, k);
        mCtx.input().keyDown(k);
        mCtx.input().keyUp(k);
        return true;
    }
    case ScriptStep::Kind::Type:
        if (!mCtx.input().focus())
            return fail(s, "type: no input field has the focus");
        mCtx.input().textInput(s.value);
        return true;
    case ScriptStep::Kind::Shot:
        if (!screenshot)
            return fail(s, "shot: no renderer in this run");
        if (!screenshot(s.path))
            return fail(s, "shot: could not write " + s.path);
        return true;
    case ScriptStep::Kind::Expect: {
        std::string why;
        if (!holds(s, why))
            return fail(s, "expect: " + why);
        return true;
    }
    case ScriptStep::Kind::WaitFor:
        // Points into mSteps, so s must be an element of it, as run() passes. The first check
        // follows in the same call.
        mCondition = &s;
        mDeadline = mCtx.scheduler().now() + s.seconds;
        return true;
    case ScriptStep::Kind::AutoPlay:
        mAutoPlay = s.what == "on";
        mAutoPlaySeconds = s.seconds;
        if (mAutoPlay && !autoPlay)
            return fail(s, "autoplay: no table player in this run");
        return true;
    case ScriptStep::Kind::Mark: {
        // Written whole under another name first: a watcher never sees half a file.
        namespace fs = std::filesystem;
        // The temporary name lies beside the target, so the rename stays within one folder. A
        // failure to create the folders is not reported here but shows when the file cannot be
        // written.
        const fs::path file = s.path;
        std::error_code ec;
        if (file.has_parent_path())
            fs::create_directories(file.parent_path(), ec);
        const fs::path part = file.string() + ".part";
        {
            std::ofstream out(part, std::ios::trunc);
            out << mCtx.scheduler().now() << "\n";
            // Flushing brings out errors that buffering would hide, including a failed open. The
            // block then closes the file before it is renamed.
            if (!out.flush())
                return fail(s, "mark: could not write " + s.path);
        }
        fs::rename(part, file, ec);
        if (ec)
            return fail(s, "mark: could not write " + s.path + " (" + ec.message() + ")");
        return true;
    }
    case ScriptStep::Kind::Await:
        mCondition = &s;
        mAwaiting = true;
        // Measured in real seconds because the program's clock may stand still meanwhile, and a
        // deadline on it would then never come.
        mDeadline = realSeconds() + s.seconds;
        return true;
    // Leaves mFailure empty, so the run ends as a success.
    case ScriptStep::Kind::Quit: mFinished = true; return false;
    }
    return true;
}

bool ScriptRunner::holds(const ScriptStep& s, std::string& why) const
{
    Node& world = mCtx.world();
    Node* n = world.find(s.path);
    // A missing node fails whatever is asked, so "active false" is not met by a node that does not
    // exist.
    if (!n || n == &world) {
        why = "node " + s.path + " not found";
        return false;
    }
    if (s.what == "text") {
        Label* l = n->get<Label>();
        if (!l)
            l = n->getInChildren<Label>();
        if (!l) {
            why = "node " + s.path + " has no text";
            return false;
        }
        // The whole text must match, case included; the wanted value lost its outer blanks when it
        // was parsed.
        if (l->text() != s.value) {
            why = "node " + s.path + " text is '" + l->text() + "', expected '" + s.value + "'";
            return false;
        }
        return true;
    }
    bool want = s.value == "true";
    bool have = n->activeInHierarchy();
    // Visible asks for more than active: a node faded to an alpha of 0.01 or less counts as hidden
    // though it is still active.
    if (s.what == "visible")
        have = have && n->worldAlpha() > 0.01f;
    if (have != want) {
        why = "node " + s.path + " " + s.what + " is " + (have ? "true" : "false") + ", expected " + s.value;
        return false;
    }
    return true;
}

} // namespace mindi
