// A helper program started in the background: it runs detached, and once it has exited it is
// collected rather than left as a zombie of the game.
#include "engine/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace mindi;

namespace {

// The state letter of /proc/PID/stat ('Z' for a zombie), or 0 when the process is gone.
char processState(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

TEST(DetachedProcess, AnExitedChildIsCollectedAndARunningOneIsLeftAlone)
{
    const std::filesystem::path log = std::filesystem::temp_directory_path() / "mindi-process-test.log";
    auto quick = startDetachedProcess("/bin/true", {}, log);
    ASSERT_TRUE(quick.ok()) << quick.error();
    auto slow = startDetachedProcess("/bin/sleep", {"5"}, log);
    ASSERT_TRUE(slow.ok()) << slow.error();

    // The quick one exits at once; until it is collected it stays a zombie.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (processState(*quick) != 'Z' && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(processState(*quick), 'Z');
    EXPECT_TRUE(reapIfExited(*quick));
    EXPECT_EQ(processState(*quick), 0);
    // Asking again about a collected child is harmless.
    EXPECT_TRUE(reapIfExited(*quick));

    EXPECT_FALSE(reapIfExited(*slow));
    const char running = processState(*slow);
    EXPECT_TRUE(running != 0 && running != 'Z') << running;
    ::kill(*slow, SIGKILL);
    while (!reapIfExited(*slow))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::filesystem::remove(log);
}

} // namespace
