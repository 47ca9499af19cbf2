// A redis-server of a test's own, on a Unix socket in a temporary folder, keeping nothing on
// disk; `running()` is false when there is no redis-server on PATH (the tests that need one skip).
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mindi::relay::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/usr/sbin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        start = end + 1;
    }
    return {};
}

// A redis-server of its own, on a Unix socket, keeping nothing on disk.
class RedisProcess {
public:
    RedisProcess()
    {
        std::string program = findProgram("redis-server");
        if (program.empty())
            return;
        char dirTemplate[] = "/tmp/mindi-redis-XXXXXX";
        if (!mkdtemp(dirTemplate))
            return;
        mDir = dirTemplate;
        mSocket = (mDir / "redis.sock").string();
        std::vector<std::string> args = {program,        "--port", "0",     "--unixsocket", mSocket,      "--save", "",
                                         "--appendonly", "no",     "--dir", mDir.string(),  "--loglevel", "warning"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&mPid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            mPid = 0;
        posix_spawn_file_actions_destroy(&actions);
        // The socket file appears at bind, a moment before the server listens: ready means a
        // connection is taken.
        for (int i = 0; i < 200 && mPid != 0 && !accepts(); ++i)
            std::this_thread::sleep_for(10ms);
    }
    ~RedisProcess()
    {
        if (mPid != 0) {
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
        if (!mDir.empty()) {
            std::error_code ignored;
            fs::remove_all(mDir, ignored);
        }
    }
    bool running() const { return mPid != 0 && fs::exists(mSocket); }
    const std::string& socket() const { return mSocket; }

private:
    bool accepts() const
    {
        if (!fs::exists(mSocket))
            return false;
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        mSocket.copy(addr.sun_path, sizeof addr.sun_path - 1);
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    }

    pid_t mPid = 0;
    fs::path mDir;
    std::string mSocket;
};

inline RedisProcess& redis()
{
    static RedisProcess process;
    return process;
}

} // namespace mindi::relay::test
