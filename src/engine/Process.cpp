/*
 * Launches a helper through posix_spawn, with input from /dev/null and output to a log file, and
 * later tells whether it has gone. The caller keeps the process id and polls reapIfExited() with
 * it, because even in its own session the helper remains this process's child. Finding the running
 * program's own file is separate and relies on Linux's /proc.
 */
#include "engine/Process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mindi {

Result<int> startDetachedProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const std::filesystem::path& logFile)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(program, ec))
        return Error{program.string() + " does not exist"};
    // ec is not checked here: without the folder the log cannot be opened, and the spawn itself
    // reports the failure.
    if (!logFile.parent_path().empty())
        std::filesystem::create_directories(logFile.parent_path(), ec);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Actions run in the order added, so descriptor 1 is already the log when 2 is copied from it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Its own session: closing the game's terminal or process group leaves the service running.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

    std::string path = program.string();
    std::vector<char*> argv;
    argv.push_back(path.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return Error{"cannot start " + path + ": " + std::strerror(rc)};
    return static_cast<int>(pid);
}

bool reapIfExited(int pid)
{
    // To waitpid, 0 and negative ids mean a whole group of children or any child, so they must not
    // reach it.
    if (pid <= 0)
        return true;
    int status = 0;
    pid_t r = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    // 0: still running; the pid itself: collected now; -1 (ECHILD): collected before.
    return r != 0;
}

std::filesystem::path currentExecutablePath()
{
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : p;
}

} // namespace mindi
