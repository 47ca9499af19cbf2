// The account service's session-ticket key as the chat finds it: a file that may not exist yet
// when the relay starts (the account service makes it at its own first start). The file is read
// when a ticket first needs checking and kept once read; while it is missing, unreadable or
// open to other users, no ticket can be checked and the reason says why. The key itself is
// never printed. Callable from any thread.
#pragma once

#include "Ticket.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace mindi::chat {

class TicketKeyFile {
public:
    // `retryAfter`: how long a failed read stands before the file is looked at again.
    explicit TicketKeyFile(std::string path, std::chrono::milliseconds retryAfter = std::chrono::milliseconds(250));

    // The signer made from the file's key, or null while the key cannot be had.
    const backend::TicketSigner* signer();
    // Why signer() is null (empty once the key is read).
    std::string problem() const;
    const std::string& path() const { return mPath; }

    // Reads a key file that must belong to this user and be closed to everyone else.
    static backend::Result<backend::TicketSigner::Key, std::string> readOwnerOnly(const std::string& path);

private:
    const std::string mPath;
    const std::chrono::milliseconds mRetryAfter;
    mutable std::mutex mMutex;
    std::optional<backend::TicketSigner> mSigner;
    std::optional<std::chrono::steady_clock::time_point> mLastTry;
    std::string mProblem;
};

} // namespace mindi::chat
