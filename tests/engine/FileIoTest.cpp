/*
 * Checks the file layer that saved data rests on: replacing a file whole, reading only small
 * regular files, clearing stale temporaries, locking a profile and keeping a device id. Every test
 * works in a directory of its own from the Folder fixture, and several compare its sorted listing
 * to prove that nothing was left behind or removed by mistake. Where a failure depends on
 * permissions or process limits, the body runs through runUnprivileged and answers with a number
 * that the test then checks. The suite relies on Linux features such as /proc and /dev/zero.
 */
#include "engine/FileIo.h"
#include "engine/Platform.h"

#include "engine/Unprivileged.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace mindi;
namespace fs = std::filesystem;

namespace {

struct Folder : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        // The random number keeps parallel runs apart, and the test's name tells whose folder it
        // is. Removing the path first guards against leftovers should a name ever repeat.
        dir = fs::temp_directory_path() / ("mindi-fileio-" + std::to_string(std::random_device{}()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        // Permissions are opened up first because tests change the folder's mode, and deleting
        // entries needs write access to it. The error code overloads keep a failed clean-up from
        // throwing.
        fs::permissions(dir, fs::perms::all, ec);
        fs::remove_all(dir, ec);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted to allow comparison
        // with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
    // The count includes the descriptor that the iteration itself opens on /proc/self/fd. That
    // extra one is there on every call, so compare two counts and do not read one as exact.
    static int openFiles()
    {
        int n = 0;
        for (auto& e : fs::directory_iterator("/proc/self/fd")) {
            (void)e;
            ++n;
        }
        return n;
    }
};

} // namespace

TEST_F(Folder, ReplacingAFileLeavesOnlyTheNewTextAndNoTemporary)
{
    const fs::path file = dir / "data.json";
    ASSERT_TRUE(replaceFile(file, "one").ok());
    ASSERT_TRUE(replaceFile(file, "two").ok());
    FileRead read = readSmallFile(file, 100);
    ASSERT_EQ(read.status, FileRead::Status::Ok);
    EXPECT_EQ(read.text, "two");
    EXPECT_EQ(names(), (std::vector<std::string>{"data.json"}));
    // Written for the player alone.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// The folder is opened to everyone with mode 0777 so that the unprivileged body can create its
// temporary there; the failure then comes from the size limit and not from permissions.
TEST_F(Folder, AFailedWriteClosesItsFileAndRemovesItsTemporary)
{
    const fs::path file = dir / "data.json";
    ASSERT_TRUE(replaceFile(file, "old").ok());
    ::chmod(file.c_str(), 0644);
    ::chmod(dir.c_str(), 0777);
    // 1: the write did not fail, 2: a handle was left open, 3: the old file changed.
    int rc = test::runUnprivileged([&] {
        // By default, going over the file size limit kills the process with SIGXFSZ. With the
        // signal ignored, the write returns an error instead, which is the path under test.
        std::signal(SIGXFSZ, SIG_IGN);
        // At 16 bytes, the 1000 characters written below cannot fit, so each attempt fails while
        // writing its data and after its file has been opened.
        rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int before = openFiles();
        for (int i = 0; i < 20; ++i)
            if (replaceFile(file, std::string(1000, 'x')).ok())
                return 1;
        if (openFiles() != before)
            return 2;
        return readSmallFile(file, 100).text == "old" ? 0 : 3;
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"data.json"}));
}

TEST_F(Folder, AFolderThatCannotBeWrittenIsNamedWithTheRealCause)
{
    ::chmod(dir.c_str(), 0755);
    struct Case {
        const char* what;
        fs::path file;
    };
    // In the first row the parent folders are missing too, so a later step could fail with "No
    // such file" and hide the refusal that caused it. Both rows must name the permission.
    const Case cases[] = {
        {"a missing profile folder below it", dir / "mindi" / "default" / "preferences.json"},
        {"a file directly in it", dir / "preferences.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 1: it was written, 2: the message blames a missing file.
        int rc = test::runUnprivileged([&] {
            auto r = replaceFile(c.file, "{}");
            if (r.ok())
                return 1;
            return r.error().find("Permission denied") != std::string::npos &&
                           r.error().find("No such file") == std::string::npos
                       ? 0
                       : 2;
        });
        EXPECT_EQ(rc, 0);
    }
}

TEST_F(Folder, OnlySmallRegularFilesAreRead)
{
    // Opening a pipe that has no writer blocks an ordinary read, and /dev/zero never ends, so a
    // reader that does not check the kind of file would hang here or read without limit.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "big") << std::string(2000, 'a');
    std::ofstream(dir / "small") << "hello";
    struct Case {
        const char* name;
        FileRead::Status status;
    };
    const Case cases[] = {
        {"pipe", FileRead::Status::NotRegular},   {"zero", FileRead::Status::NotRegular},
        {"folder", FileRead::Status::NotRegular}, {"big", FileRead::Status::TooLarge},
        {"missing", FileRead::Status::Missing},   {"small", FileRead::Status::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileRead read = readSmallFile(dir / c.name, 1000);
        EXPECT_EQ(read.status, c.status);
        // A file that is merely missing is left out of this check, which asks that a refusal name
        // the file concerned.
        if (c.status != FileRead::Status::Ok && c.status != FileRead::Status::Missing) {
            EXPECT_NE(read.error.find(c.name), std::string::npos);
        }
    }
    EXPECT_EQ(readSmallFile(dir / "small", 1000).text, "hello");
}

TEST_F(Folder, StaleTemporariesOfOneFileAreRemovedAndNothingElse)
{
    std::ofstream(dir / "preferences.json") << "{}";
    std::ofstream(dir / "preferences.json.tmp") << "{";
    std::ofstream(dir / "preferences.json.tmp-a1b2c3") << "{";
    std::ofstream(dir / "preferences.json.corrupt-1") << "x";
    std::ofstream(dir / "device-id.tmp-zzzzzz") << "x";
    // Both the plain ".tmp" and the suffixed form go, but only for this file's name. The set-aside
    // copy stays, as does the temporary of device-id, which may belong to a write of another file.
    removeStaleTemporaries(dir / "preferences.json");
    EXPECT_EQ(names(),
              (std::vector<std::string>{"device-id.tmp-zzzzzz", "preferences.json", "preferences.json.corrupt-1"}));
}

TEST_F(Folder, AProfileLockIsHeldByOneOwnerAtATimeAndDiesWithItsProcess)
{
    const fs::path profile = dir / "profile";
    {
        ProfileLock first = ProfileLock::tryAcquire(profile);
        ASSERT_TRUE(first.held()) << first.error();
        // The lock excludes a second owner even within one process, so the holder reported here is
        // the test's own pid.
        ProfileLock second = ProfileLock::tryAcquire(profile);
        EXPECT_EQ(second.status(), ProfileLock::Status::Busy);
        EXPECT_EQ(second.holderPid(), static_cast<long>(::getpid()));
    }
    // Both locks ended with the block above, so the profile is free again. This temporary lock is
    // released at the end of the statement, before the fork.
    EXPECT_TRUE(ProfileLock::tryAcquire(profile).held());

    // A process killed while holding it leaves the profile free.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reports through the pipe only after trying the lock, so the parent's blocking
        // read also makes it wait. Without that, the parent could look before the lock was taken.
        // The child then sleeps, still holding it.
        ProfileLock lock = ProfileLock::tryAcquire(profile);
        char c = lock.held() ? 'y' : 'n';
        (void)::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(ProfileLock::tryAcquire(profile).status(), ProfileLock::Status::Busy);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child was killed and never ran its destructors, so the release comes from the end of the
    // process. Waiting for the child first makes sure that it is gone.
    EXPECT_TRUE(ProfileLock::tryAcquire(profile).held());
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(Folder, TheDeviceIdIsKeptAndADamagedOneIsReplacedWithoutWaiting)
{
    std::string id;
    {
        DesktopPlatform platform(dir);
        id = platform.deviceUniqueIdentifier();
        EXPECT_EQ(id.size(), 32u);
    }
    // A second platform object has no memory of the first, so the equal id must have come from the
    // folder.
    EXPECT_EQ(DesktopPlatform(dir).deviceUniqueIdentifier(), id);
    EXPECT_EQ(names(), (std::vector<std::string>{"device-id"}));

    // A pipe in its place would stall a plain read for ever.
    fs::remove(dir / "device-id");
    ASSERT_EQ(::mkfifo((dir / "device-id").c_str(), 0600), 0);
    const std::string fresh = DesktopPlatform(dir).deviceUniqueIdentifier();
    EXPECT_EQ(fresh.size(), 32u);
    // The pipe was replaced by a regular file, which is what lets the next start read the same new
    // id back.
    EXPECT_TRUE(fs::is_regular_file(dir / "device-id"));
    EXPECT_EQ(DesktopPlatform(dir).deviceUniqueIdentifier(), fresh);
}
