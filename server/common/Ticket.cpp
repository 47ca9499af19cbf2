/*
 * Builds and checks signed ticket strings, and loads or creates the key that signs them. issue()
 * and verify() both pass the body through mac(), so checking a ticket means computing its
 * signature again and comparing. loadOrCreateKey() ends in loadKey(), which hands the text to
 * parseKey(), so a key just made and one found on disk take the same route. Problems come back as
 * Result values: a TicketProblem for tickets, a readable text for keys.
 */
#include "Ticket.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mindi::backend {

namespace {

constexpr char HEX[] = "0123456789abcdef";

// Two digits per byte, high half first: byte 175 becomes "af". The digits are lower case, which
// verify() relies on when it compares.
std::string toHex(const unsigned char* data, size_t size)
{
    std::string out(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        out[2 * i] = HEX[data[i] >> 4];
        out[2 * i + 1] = HEX[data[i] & 15];
    }
    return out;
}

// Returns -1 for a character that is no hex digit; callers test for a negative value.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool parseInt(std::string_view text, int64_t& out)
{
    // The largest int64_t has 19 digits. A 19-digit number above it still fails, since from_chars
    // reports the overflow.
    if (text.empty() || text.size() > 19)
        return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be consumed, so "12x" is refused rather than read as 12.
    return ec == std::errc() && p == text.data() + text.size();
}

} // namespace

std::string TicketSigner::mac(std::string_view text) const
{
    // Room for the longest digest OpenSSL has; SHA-256 fills 32 bytes, hence 64 hex digits in the
    // result.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), mKey.data(), static_cast<int>(mKey.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), out, &size);
    return toHex(out, size);
}

std::string TicketSigner::issue(const TicketClaims& claims) const
{
    // Account 7 with id "AB12" and expiry 1000 gives "1.7.AB12.1000". The signature covers all
    // four fields, so changing one of them invalidates the ticket.
    std::string body = "1." + std::to_string(claims.seq) + "." + claims.playFabId + "." +
                       std::to_string(claims.expires);
    std::string sig = mac(body);
    return body + "." + sig;
}

Result<TicketClaims, TicketProblem> TicketSigner::verify(std::string_view ticket, int64_t now) const
{
    // Bounds the work before any hashing is done.
    if (ticket.size() > 200)
        return fail(TicketProblem::Malformed);
    // The signature is hex and holds no dot, so the last dot is where the body ends.
    size_t lastDot = ticket.rfind('.');
    if (lastDot == std::string_view::npos)
        return fail(TicketProblem::Malformed);
    std::string_view body = ticket.substr(0, lastDot);
    std::string_view sig = ticket.substr(lastDot + 1);
    // Besides checking the form, this keeps the 64-byte comparison below within `given`.
    if (sig.size() != 64)
        return fail(TicketProblem::Malformed);
    std::string expected = mac(body);
    std::string given(sig);
    // mac() writes lower case and the comparison is byte by byte, so upper-case digits are folded
    // first.
    for (char& c : given) {
        if (hexValue(c) < 0)
            return fail(TicketProblem::Malformed);
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // Takes the same time wherever the first difference lies, unlike memcmp.
    if (CRYPTO_memcmp(expected.data(), given.data(), 64) != 0)
        return fail(TicketProblem::BadSignature);

    // The signature holds, so the body is ours: "1.<seq>.<id>.<expiry>".
    std::string_view parts[4];
    size_t start = 0;
    // The first three fields end at a dot and the fourth takes the rest. An id with a dot in it
    // would push its tail into the expiry field, where parseInt() refuses it.
    for (int i = 0; i < 4; ++i) {
        size_t dot = i < 3 ? body.find('.', start) : body.size();
        if (dot == std::string_view::npos)
            return fail(TicketProblem::Malformed);
        parts[i] = body.substr(start, dot - start);
        start = dot + 1;
    }
    TicketClaims claims;
    if (parts[0] != "1" || !parseInt(parts[1], claims.seq) || !parseInt(parts[3], claims.expires))
        return fail(TicketProblem::Malformed);
    claims.playFabId = std::string(parts[2]);
    // The expiry second itself is too late: with expiry 1000, a ticket passes at 999 and fails at
    // 1000.
    if (claims.expires <= now)
        return fail(TicketProblem::Expired);
    return claims;
}

Result<TicketSigner::Key, std::string> TicketSigner::loadOrCreateKey(const std::string& path)
{
    Key key{};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
            return fail(std::string("cannot draw random bytes for the ticket key"));
        std::string hex = toHex(key.data(), key.size()) + "\n";
        // The key is written under a name of this process's own and linked into place when
        // complete, so a reader of `path` does not meet a half-written key.
        std::string tmp = path + ".tmp" + std::to_string(::getpid());
        int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0)
            return fail("cannot create the ticket key file " + path + ": " + std::strerror(errno));
        // A short write counts as a failure, and fsync() comes before the link so that the final
        // name refers to data already flushed.
        bool written = ::write(out, hex.data(), hex.size()) == static_cast<ssize_t>(hex.size()) && ::fsync(out) == 0;
        ::close(out);
        // link() keeps a key another process made first, so two services never disagree.
        if (!written || (::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST)) {
            ::unlink(tmp.c_str());
            return fail("cannot write the ticket key file " + path);
        }
        ::unlink(tmp.c_str());
    } else if (fd >= 0) {
        ::close(fd);
    }
    // Read back even after creating: if another process linked its key first, that key is the one
    // returned. An open error other than a missing file is also reported from here.
    return loadKey(path);
}

Result<TicketSigner::Key, std::string> TicketSigner::loadKey(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail("cannot read the ticket key file " + path + ": " + std::strerror(errno));
    char buf[128];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    // Covers a failed read (-1) as well as a short file.
    if (n < 64)
        return fail("the ticket key file " + path + " is damaged");
    // Only the first 64 bytes count, so the line break written after the digits is left out.
    auto key = parseKey(std::string_view(buf, 64));
    if (!key)
        return fail("the ticket key file " + path + " is damaged");
    return key;
}

Result<TicketSigner::Key, std::string> TicketSigner::parseKey(std::string_view hex)
{
    while (!hex.empty() && (hex.front() == ' ' || hex.front() == '\t'))
        hex.remove_prefix(1);
    while (!hex.empty() && (hex.back() == ' ' || hex.back() == '\t' || hex.back() == '\n' || hex.back() == '\r'))
        hex.remove_suffix(1);
    Key key{};
    // Checked before the loop, which indexes two digits per key byte without further bounds
    // checks.
    if (hex.size() != 2 * key.size())
        return fail(std::string("a ticket key is 64 hex digits"));
    for (size_t i = 0; i < key.size(); ++i) {
        int hi = hexValue(hex[2 * i]), lo = hexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return fail(std::string("a ticket key is 64 hex digits"));
        // "af" gives 10 * 16 + 15 = 175, the reverse of toHex().
        key[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return key;
}

} // namespace mindi::backend
