// Starts the real game as a child process on a given data folder and collects what it writes
// to stderr, each line with the moment it arrived; the run can be killed at a chosen moment.
#pragma once

#include "engine/PreferenceStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mindi::test {

using Clock = std::chrono::steady_clock;

struct ProgramLine {
    double at = 0; // seconds since the start
    std::string text;
};

class ProgramRun {
public:
    struct Options {
        Options(std::filesystem::path home, std::vector<std::string> arguments, bool withoutRights = false,
                std::vector<std::pair<std::string, std::string>> environment = {})
            : dataHome(std::move(home)), args(std::move(arguments)), unprivileged(withoutRights),
              env(std::move(environment))
        {}
        std::filesystem::path dataHome; // XDG_DATA_HOME
        std::vector<std::string> args;
        bool unprivileged = false; // as a user without special rights when run as root
        std::vector<std::pair<std::string, std::string>> env;
    };

    explicit ProgramRun(const Options& o) : mStart(Clock::now())
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            ::dup2(out[1], STDERR_FILENO);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::setenv("XDG_DATA_HOME", o.dataHome.c_str(), 1);
            ::setenv("HOME", o.dataHome.c_str(), 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::unsetenv("MINDI_LOG");
            for (const auto& [name, value] : o.env)
                ::setenv(name.c_str(), value.c_str(), 1);
            if (::chdir(o.dataHome.c_str()) != 0)
                ::_exit(126);
            if (o.unprivileged && ::geteuid() == 0) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(125);
            }
            std::vector<char*> argv;
            std::string exe = MINDI_EXE;
            argv.push_back(exe.data());
            // The program plays the offline title here unless a run asks for the online one,
            // so no run looks for (or starts) an account service it did not ask for.
            std::vector<std::string> args = o.args;
            if (std::find(args.begin(), args.end(), "--online") == args.end())
                args.insert(args.begin(), "--offline");
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        mFd = out[0];
    }
    ~ProgramRun()
    {
        if (mPid > 0 && !mDone) {
            ::kill(mPid, SIGKILL);
            finish(5);
        }
        if (mFd >= 0)
            ::close(mFd);
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    double elapsed() const { return std::chrono::duration<double>(Clock::now() - mStart).count(); }

    // Reads what arrives until the moment `until` (seconds since the start) or the end.
    void readUntil(double until)
    {
        while (mFd >= 0) {
            const double left = until - elapsed();
            if (left <= 0)
                return;
            pollfd p{mFd, POLLIN, 0};
            int n = ::poll(&p, 1, static_cast<int>(left * 1000) + 1);
            if (n <= 0)
                continue;
            char buffer[4096];
            ssize_t got = ::read(mFd, buffer, sizeof buffer);
            if (got <= 0) {
                ::close(mFd);
                mFd = -1;
                if (!mPartial.empty())
                    mLines.push_back({elapsed(), mPartial});
                mPartial.clear();
                return;
            }
            const double now = elapsed();
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[i] == '\n') {
                    mLines.push_back({now, mPartial});
                    mPartial.clear();
                } else {
                    mPartial += buffer[i];
                }
            }
        }
    }

    // Waits for the end (killing the program after `limit` seconds: it must never hang).
    // Answers the exit code, or -1 when it did not exit on its own.
    int finish(double limit = 60)
    {
        if (mDone)
            return mExit;
        readUntil(limit);
        int status = 0;
        if (mFd >= 0) {
            // Still writing at the limit: a hang.
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, &status, 0);
            mDone = true;
            mExit = -1;
            return mExit;
        }
        ::waitpid(mPid, &status, 0);
        mDone = true;
        mExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return mExit;
    }

    void kill()
    {
        ::kill(mPid, SIGKILL);
        int status = 0;
        ::waitpid(mPid, &status, 0);
        mDone = true;
        mExit = -1;
        readUntil(elapsed() + 1);
    }

    const std::vector<ProgramLine>& lines() const { return mLines; }
    std::string text() const
    {
        std::string out;
        for (auto& l : mLines)
            out += l.text + "\n";
        return out;
    }

private:
    Clock::time_point mStart;
    pid_t mPid = -1;
    int mFd = -1;
    bool mDone = false;
    int mExit = -1;
    std::string mPartial;
    std::vector<ProgramLine> mLines;
};

inline std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

} // namespace mindi::test
