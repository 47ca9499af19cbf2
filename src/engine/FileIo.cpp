/*
 * Reads small files with a size cap, replaces files so that a reader sees either the old or the
 * new content, and keeps a folder to one holder at a time. replaceFile() writes a temporary beside
 * the target, flushes it and renames it over the target; removeStaleTemporaries() clears what an
 * interrupted replacement left behind. ProfileLock owns a descriptor whose flock() lasts as long
 * as it stays open. Failures come back as statuses or error texts that name the path.
 */
#include "engine/FileIo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mindi {

namespace fs = std::filesystem;

namespace {

// Shared by replaceFile() and removeStaleTemporaries(): both must use the same mark, or leftovers
// are not found.
constexpr const char* TEMP_MARK = ".tmp";
constexpr const char* LOCK_NAME = ".lock";

// Takes the error number as an argument because later calls may overwrite errno.
std::string because(const fs::path& path, const char* what, int err)
{
    return path.string() + ": " + what + " (" + std::strerror(err) + ")";
}

// close() that keeps errno of an earlier failure intact.
void closeQuietly(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

bool writeAll(int fd, std::string_view text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // write() may take only part of the text: if 4 of 10 bytes go out, p moves on by 4 and the
        // loop tries the remaining 6.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

FileRead readSmallFile(const fs::path& file, std::size_t maxBytes)
{
    FileRead out;
    // O_NONBLOCK: opening a pipe with no writer would otherwise wait for ever.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A missing file is an ordinary answer, not a failure, so it gets its own status and no
        // error text.
        if (errno == ENOENT) {
            out.status = FileRead::Status::Missing;
            return out;
        }
        out.status = errno == EISDIR ? FileRead::Status::NotRegular : FileRead::Status::Unreadable;
        out.error = because(file, "cannot be read", errno);
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out.status = FileRead::Status::Unreadable;
        out.error = because(file, "cannot be read", errno);
        closeQuietly(fd);
        return out;
    }
    // Checked on the open descriptor rather than the path, so the answer is about the very file
    // that will be read. This also turns away folders, which open() accepts for reading.
    if (!S_ISREG(st.st_mode)) {
        out.status = FileRead::Status::NotRegular;
        out.error = file.string() + ": not a regular file";
        ::close(fd);
        return out;
    }
    if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        out.status = FileRead::Status::TooLarge;
        out.error = file.string() + ": larger than " + std::to_string(maxBytes) + " bytes";
        ::close(fd);
        return out;
    }
    // The size may change while reading; never take more than the cap.
    std::string text;
    std::vector<char> buffer(64 * 1024);
    while (true) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            out.status = FileRead::Status::Unreadable;
            out.error = because(file, "cannot be read", errno);
            closeQuietly(fd);
            return out;
        }
        if (n == 0)
            break;
        // A file of exactly maxBytes passes. With a cap of 100, 90 bytes held and 20 more read,
        // 110 is over and nothing is returned.
        if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
            out.status = FileRead::Status::TooLarge;
            out.error = file.string() + ": larger than " + std::to_string(maxBytes) + " bytes";
            ::close(fd);
            return out;
        }
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    // No status is set on success: the one a new FileRead starts with has to mean Ok.
    out.text = std::move(text);
    return out;
}

Result<void> replaceFile(const fs::path& file, std::string_view text)
{
    // A bare file name has an empty parent path, which could not be opened as a folder further
    // down.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            return Error{folder.string() + ": the folder cannot be created (" + ec.message() + ")"};
    }

    // The temporary lies in the target's own folder because rename() works only within one file
    // system.
    std::string name = file.string() + TEMP_MARK + "-XXXXXX";
    // mkostemp() writes the chosen name over the X characters, so it needs a writable buffer
    // ending in zero.
    std::vector<char> tmpl(name.begin(), name.end());
    tmpl.push_back('\0');
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return Error{because(folder, "cannot be written in", errno)};
    const fs::path tmp(tmpl.data());
    auto failWith = [&](const char* what) {
        // Saved first, since unlink() may change errno. This is also why the callers close with
        // closeQuietly().
        const int err = errno;
        ::unlink(tmp.c_str());
        return Error{because(file, what, err)};
    };
    // The new file is for its owner only; the mode of the file it replaces is not carried over.
    if (::fchmod(fd, 0600) != 0 || !writeAll(fd, text)) {
        closeQuietly(fd);
        return failWith("cannot be written");
    }
    // Must come before the rename: otherwise a power cut could leave the final name on data that
    // never reached the disk.
    if (::fsync(fd) != 0) {
        closeQuietly(fd);
        return failWith("cannot be flushed to the disk");
    }
    if (::close(fd) != 0)
        return failWith("cannot be flushed to the disk");
    if (::rename(tmp.c_str(), file.c_str()) != 0)
        return failWith("cannot be replaced");

    // The rename lives in the folder: flush it too. Some file systems cannot (EINVAL); the
    // file itself is already safe there.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // From here on the new content is already in place and the temporary is gone, so an error
    // means only that the rename may not outlast a crash.
    if (dirFd < 0)
        return Error{because(folder, "cannot be flushed to the disk", errno)};
    if (::fsync(dirFd) != 0 && errno != EINVAL) {
        const int err = errno;
        ::close(dirFd);
        return Error{because(folder, "cannot be flushed to the disk", err)};
    }
    ::close(dirFd);
    return {};
}

// Must not run while replaceFile() is at work on the same file: it would delete the temporary in
// use and make the rename fail.
void removeStaleTemporaries(const fs::path& file)
{
    const std::string prefix = file.filename().string() + TEMP_MARK;
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For a target named prefs this matches prefs.tmp-a1B2c3 but not prefs itself.
        if (name.compare(0, prefix.size(), prefix) == 0 && it->is_regular_file(ec))
            fs::remove(it->path(), ec);
    }
}

ProfileLock::~ProfileLock()
{
    // Closing the descriptor gives up the lock; the lock file itself stays in the folder.
    if (mFd >= 0)
        ::close(mFd);
}

ProfileLock::ProfileLock(ProfileLock&& other) noexcept
    : mFd(other.mFd), mStatus(other.mStatus), mHolder(other.mHolder), mError(std::move(other.mError))
{
    // The source must forget the descriptor, or its destructor would release the lock that has
    // just moved here.
    other.mFd = -1;
    other.mStatus = Status::Failed;
}

ProfileLock& ProfileLock::operator=(ProfileLock&& other) noexcept
{
    // Without this check, assigning a lock to itself would close its own descriptor. A lock held
    // before the assignment is released first.
    if (this != &other) {
        if (mFd >= 0)
            ::close(mFd);
        mFd = other.mFd;
        mStatus = other.mStatus;
        mHolder = other.mHolder;
        mError = std::move(other.mError);
        other.mFd = -1;
        other.mStatus = Status::Failed;
    }
    return *this;
}

ProfileLock ProfileLock::tryAcquire(const fs::path& folder)
{
    ProfileLock lock;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        lock.mError = folder.string() + ": the folder cannot be created (" + ec.message() + ")";
        return lock;
    }
    const fs::path file = folder / LOCK_NAME;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        lock.mError = because(file, "cannot be opened", errno);
        return lock;
    }
    // Does not wait. The lock belongs to this opening of the file, so a second attempt within the
    // same process is Busy as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) {
            lock.mStatus = Status::Busy;
            char text[32] = {};
            // The last byte of the zeroed buffer stays free as terminator; strtol() stops at the
            // newline, so "4321\n" gives 4321. A holder that has just taken the lock may not have
            // written its number yet, so treat mHolder as a hint.
            ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
            if (n > 0)
                lock.mHolder = std::strtol(text, nullptr, 10);
        } else {
            lock.mError = because(file, "cannot be locked", err);
        }
        ::close(fd);
        return lock;
    }
    // Who holds it, for the message another copy shows.
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    // Emptied first so that no digits of a longer, earlier number remain. A failure here is
    // ignored, because the lock rests on flock() and not on the file's content.
    if (::ftruncate(fd, 0) == 0)
        (void)::pwrite(fd, pid.data(), pid.size(), 0);
    lock.mFd = fd;
    lock.mStatus = Status::Held;
    return lock;
}

} // namespace mindi
