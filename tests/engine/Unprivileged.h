// Runs a piece of a test in a child process as a user without special rights, so permission
// checks hold even when the tests run as root (where the system would let everything through).
#pragma once

#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mindi::test {

// The child's answer (0 to 255), or -1 when it did not end normally.
inline int runUnprivileged(const std::function<int()>& body)
{
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (::geteuid() == 0) {
            constexpr gid_t NOBODY_GROUP = 65534;
            constexpr uid_t NOBODY = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY_GROUP) != 0 || ::setuid(NOBODY) != 0)
                ::_exit(250);
        }
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace mindi::test
