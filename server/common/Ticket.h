// Session tickets: a signed statement "player P may act until time T". The account service
// issues them; the realtime and chat services check one with the shared key alone, without
// asking the database.
//
// Form: "1.<account number>.<PlayFabId>.<expiry>.<HMAC-SHA256 of the part before, in hex>".
// The key is 32 random bytes kept in a file (64 hex digits) made at first start; it is never
// logged.
#pragma once

#include "Result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mindi::backend {

struct TicketClaims {
    int64_t seq = 0;       // the account's number in the database
    std::string playFabId; // the account's public identifier
    int64_t expires = 0;   // seconds since the epoch
};

enum class TicketProblem { Malformed, BadSignature, Expired };

class TicketSigner {
public:
    using Key = std::array<unsigned char, 32>;
    explicit TicketSigner(const Key& key) : mKey(key) {}

    std::string issue(const TicketClaims& claims) const;
    Result<TicketClaims, TicketProblem> verify(std::string_view ticket, int64_t now) const;

    // Reads the key file, or makes one (owner read/write only) when there is none.
    static Result<Key, std::string> loadOrCreateKey(const std::string& path);
    // Reads an existing key file; a service that only checks tickets never makes one.
    static Result<Key, std::string> loadKey(const std::string& path);
    // A key written as 64 hex digits (surrounding blanks and a line break allowed).
    static Result<Key, std::string> parseKey(std::string_view hex);

private:
    std::string mac(std::string_view text) const;
    Key mKey;
};

} // namespace mindi::backend
