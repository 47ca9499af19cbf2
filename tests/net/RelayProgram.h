// The relay program on a free loopback port for a test, given extra command-line options; the
// port is read from its "listening on" line, and the process is killed when the test ends.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mindi::relay::test {

class RelayProcess {
public:
    // `quiet` sends the program's error output to /dev/null.
    explicit RelayProcess(std::vector<std::string> extra = {}, bool quiet = false)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (quiet)
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {MINDI_RELAY_BINARY, "--port", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&mPid, MINDI_RELAY_BINARY, &actions, nullptr, argv.data(), environ) != 0)
            mPid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string line;
        char ch = 0;
        while (read(fds[0], &ch, 1) == 1 && ch != '\n')
            line += ch;
        ::close(fds[0]);
        auto colon = line.rfind(':');
        if (colon != std::string::npos)
            mPort = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
    }
    ~RelayProcess() { stop(SIGKILL); }
    RelayProcess(const RelayProcess&) = delete;
    RelayProcess& operator=(const RelayProcess&) = delete;

    std::uint16_t port() const { return mPort; }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(mPort) + "/"; }
    void stop(int signal)
    {
        if (mPid == 0)
            return;
        kill(mPid, signal);
        int status = 0;
        waitpid(mPid, &status, 0);
        mPid = 0;
    }

private:
    pid_t mPid = 0;
    std::uint16_t mPort = 0;
};

} // namespace mindi::relay::test
