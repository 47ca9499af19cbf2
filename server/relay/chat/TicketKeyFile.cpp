/*
 * Loads the ticket key from disk on the first request for a signer and keeps that signer in
 * memory. Each request takes the lock, returns the stored signer if there is one, and otherwise
 * reads the file unless the last try is too recent. A failed read leaves its reason for problem().
 */
#include "TicketKeyFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mindi::chat {

using backend::fail;

TicketKeyFile::TicketKeyFile(std::string path, std::chrono::milliseconds retryAfter)
    : mPath(std::move(path)), mRetryAfter(retryAfter), mProblem("the ticket key file " + mPath + " has not been read")
{}

const backend::TicketSigner* TicketKeyFile::signer()
{
    std::lock_guard lock(mMutex);
    if (mSigner)
        return &*mSigner;
    // A burst of logins while the file is missing looks at the disk once, not once each.
    const auto now = std::chrono::steady_clock::now();
    if (mLastTry && now - *mLastTry < mRetryAfter)
        return nullptr;
    // With a 250 ms wait, a read failing at 1000 ms makes a call at 1100 return null with the old
    // reason, while one at 1250 reads again.
    mLastTry = now;
    auto key = readOwnerOnly(mPath);
    if (!key) {
        mProblem = key.error();
        return nullptr;
    }
    // Nothing replaces the signer later, so the returned pointer stays valid outside the lock
    // while this object lives.
    mSigner.emplace(*key);
    mProblem.clear();
    return &*mSigner;
}

std::string TicketKeyFile::problem() const
{
    std::lock_guard lock(mMutex);
    return mProblem;
}

backend::Result<backend::TicketSigner::Key, std::string> TicketKeyFile::readOwnerOnly(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return fail("the ticket key file " + path + " does not exist yet");
        return fail("cannot read the ticket key file " + path + ": " + std::strerror(errno));
    }
    struct stat st {};
    // The open descriptor is examined, not the path, so the checks and the read concern the same
    // file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("the ticket key file " + path + " is not a regular file");
    }
    // Anyone who can read the key can sign tickets for any player.
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        return fail("the ticket key file " + path + " must belong to this user and be closed to others (mode 600)");
    }
    char buf[128];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    // A failed read gives -1 and ends here too, before the cast to an unsigned size.
    if (n < 64)
        return fail("the ticket key file " + path + " is damaged");
    auto key = backend::TicketSigner::parseKey(std::string_view(buf, static_cast<std::size_t>(n)));
    if (!key)
        return fail("the ticket key file " + path + " is damaged");
    return key;
}

} // namespace mindi::chat
