#include "engine/Script.h"

#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "engine/FileIo.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace mindi {

namespace {

std::string trim(const std::string& s)
{
    std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

std::string lower(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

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

} // namespace

Result<std::vector<ScriptStep>> parseScript(const std::string& text, const std::string& fileName)
{
    std::vector<ScriptStep> steps;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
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
            auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
            // inf and nan parse as numbers; a wait without an end would spin the manual clock for ever.
            if (n.empty() || ec != std::errc() || p != n.data() + n.size() || !std::isfinite(v) || v < 0 ||
                v > MAX_WAIT_SECONDS)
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
            if (s.what != "text" && s.value != "true" && s.value != "false")
                return Error{where() + "expect " + s.what + " needs true or false"};
            s.kind = ScriptStep::Kind::Expect;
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
        std::error_code ec;
        bool folder = std::filesystem::is_directory(fileName, ec);
        return Error{fileName + (folder ? ": is a folder, not a script file" : ": is not a regular file")};
    }
    case FileRead::Status::TooLarge:
        return Error{fileName + ": is larger than a script can be (" + std::to_string(MAX_SCRIPT_BYTES) + " bytes)"};
    case FileRead::Status::Unreadable: break;
    }
    return Error{file.error};
}

ScriptRunner::ScriptRunner(AppContext& ctx, std::vector<ScriptStep> steps, std::string fileName)
    : mCtx(ctx), mSteps(std::move(steps)), mFile(std::move(fileName))
{}

bool ScriptRunner::fail(const ScriptStep& s, const std::string& message)
{
    mFailure = mFile + ":" + std::to_string(s.line) + ": " + message;
    mFinished = true;
    return false;
}

void ScriptRunner::run()
{
    while (!mFinished) {
        if (mWaiting) {
            if (mCtx.scheduler().now() + 1e-9 < mWaitEnd)
                return;
            mWaiting = false;
            if (mPaused) {
                mPaused = false;
                mCtx.platform().onApplicationPause.raise(false);
            }
        }
        if (mNext >= mSteps.size()) {
            mFinished = true;
            return;
        }
        const ScriptStep& s = mSteps[mNext++];
        if (!execute(s))
            return;
        // Input reaches the scene on the next frame; give it that frame before going on.
        if (s.kind == ScriptStep::Kind::Tap || s.kind == ScriptStep::Kind::Back || s.kind == ScriptStep::Kind::Key ||
            s.kind == ScriptStep::Kind::Type)
            return;
    }
}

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
        if (!n || n == &world)
            return fail(s, "tap: node " + s.path + " not found");
        if (!n->activeInHierarchy())
            return fail(s, "tap: node " + s.path + " is not active");
        Vec2 c = n->worldCenter();
        Node* hit = mCtx.input().hit(c);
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
        Node* n = world.find(s.path);
        if (!n || n == &world)
            return fail(s, "expect: node " + s.path + " not found");
        if (s.what == "text") {
            Label* l = n->get<Label>();
            if (!l)
                l = n->getInChildren<Label>();
            if (!l)
                return fail(s, "expect: node " + s.path + " has no text");
            if (l->text() != s.value)
                return fail(s, "expect: node " + s.path + " text is '" + l->text() + "', expected '" + s.value + "'");
            return true;
        }
        bool want = s.value == "true";
        bool have = n->activeInHierarchy();
        if (s.what == "visible")
            have = have && n->worldAlpha() > 0.01f;
        if (have != want)
            return fail(s, "expect: node " + s.path + " " + s.what + " is " + (have ? "true" : "false") +
                               ", expected " + s.value);
        return true;
    }
    case ScriptStep::Kind::Quit: mFinished = true; return false;
    }
    return true;
}

} // namespace mindi
