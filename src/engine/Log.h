// Diagnostics. Off by default: the shipped game writes nothing; `--log` or MINDI_LOG=1 sends
// every text to stderr for debugging. What the player must hear of even without them (their
// saved game could not be read or written) goes through report(), which always writes.
#pragma once

#include <string_view>

namespace mindi {

enum class LogType { Error, Assert, Warning, Log, Exception };

class Log {
public:
    static void setEnabled(bool on);
    static bool enabled();
    static void write(LogType type, std::string_view message);
    static void info(std::string_view m) { write(LogType::Log, m); }
    static void warning(std::string_view m) { write(LogType::Warning, m); }
    static void error(std::string_view m) { write(LogType::Error, m); }
    // Written whether or not diagnostics are on.
    static void report(std::string_view message);
};

} // namespace mindi
