// Starting a helper program in the background: the game uses it to start the account service
// on this machine when none answers. The child is detached (its own session, no terminal,
// output to a log file) so it outlives the game and exits by its own rules.
#pragma once

#include "engine/Result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace mindi {

// Starts program with args (not through a shell); stdout and stderr go to logFile (appended).
// Answers the child's process id.
Result<int> startDetachedProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const std::filesystem::path& logFile);

// Collects a child started here once it has exited, so it does not linger as a zombie for the
// rest of the game. Answers whether it is gone (exited now or before, or not our child).
bool reapIfExited(int pid);

// The running program's own file, or empty when it cannot be told.
std::filesystem::path currentExecutablePath();

} // namespace mindi
