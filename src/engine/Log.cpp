/*
 * Writes diagnostics to stderr behind a switch shared by all threads, which is settled on first
 * use.
 */
#include "engine/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mindi {

namespace {
// -1 means undecided: enabled() then asks the environment once, unless setEnabled() has already
// chosen.
std::atomic<int> gEnabled{-1};

bool fromEnvironment()
{
    const char* v = std::getenv("MINDI_LOG");
    // Unset, empty and "0" mean off; any other value means on.
    return v && *v && std::strcmp(v, "0") != 0;
}
} // namespace

void Log::setEnabled(bool on) { gEnabled = on ? 1 : 0; }

bool Log::enabled()
{
    int v = gEnabled.load();
    if (v < 0) {
        v = fromEnvironment() ? 1 : 0;
        gEnabled = v;
    }
    return v == 1;
}

void Log::write(LogType type, std::string_view message)
{
    if (!enabled())
        return;
    const char* tag = "log";
    switch (type) {
    case LogType::Error: tag = "error"; break;
    case LogType::Assert: tag = "assert"; break;
    case LogType::Warning: tag = "warning"; break;
    case LogType::Exception: tag = "exception"; break;
    case LogType::Log: break;
    }
    // A string_view need not end in a null, so its length is passed too.
    std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(message.size()), message.data());
}

void Log::report(std::string_view message)
{
    std::fprintf(stderr, "mindi: %.*s\n", static_cast<int>(message.size()), message.data());
}

} // namespace mindi
