// The few file operations the game's own data needs, with the operating system's answers kept
// as they are: reading a small regular file (never a pipe, a device or a folder, never more
// than a cap), replacing a file so that a crash leaves the old copy or the new one, and a lock
// that keeps two copies of the game off one profile folder.
#pragma once

#include "engine/Result.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace mindi {

struct FileRead {
    enum class Status {
        Ok,
        Missing,    // nothing at the path (or a link to nothing)
        NotRegular, // a folder, pipe, device or socket
        TooLarge,   // more than the cap
        Unreadable, // the system refused (permissions, I/O error)
    };
    Status status = Status::Ok;
    std::string text;
    // For anything but Ok and Missing: the path and the cause, in the system's words.
    std::string error;
};

// Reads the whole file if it is a regular file of at most maxBytes. Opening never blocks (a
// pipe is refused, not waited on).
FileRead readSmallFile(const std::filesystem::path& file, std::size_t maxBytes);

// Writes text to a uniquely named temporary file beside `file`, flushes it to the disk, renames
// it over `file` and flushes the folder, so the new name survives a power cut too. A folder
// that is missing is created. On failure nothing but the temporary is touched, and it is
// removed; the error names the real cause.
Result<void> replaceFile(const std::filesystem::path& file, std::string_view text);

// Removes temporaries that replaceFile() left beside `file` when a process died mid-write.
// Only call it while holding the folder's ProfileLock: another copy's write may be in flight.
void removeStaleTemporaries(const std::filesystem::path& file);

// An exclusive lock on a folder, held until the object goes (or the process dies: the system
// drops it then, so a killed game never leaves its profile locked).
class ProfileLock {
public:
    enum class Status { Held, Busy, Failed };

    ProfileLock() = default;
    ~ProfileLock();
    ProfileLock(ProfileLock&& other) noexcept;
    ProfileLock& operator=(ProfileLock&& other) noexcept;
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    // Tries once, without waiting. Busy: another process holds it (its id in holderPid()).
    static ProfileLock tryAcquire(const std::filesystem::path& folder);

    Status status() const { return mStatus; }
    bool held() const { return mStatus == Status::Held; }
    // The process that holds the lock when Busy (0 when unknown).
    long holderPid() const { return mHolder; }
    // Why the lock could not be taken when Failed.
    const std::string& error() const { return mError; }

private:
    int mFd = -1;
    Status mStatus = Status::Failed;
    long mHolder = 0;
    std::string mError;
};

} // namespace mindi
