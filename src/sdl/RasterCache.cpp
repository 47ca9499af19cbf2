/*
 * Keeps each picture as one file, an 80-byte header followed by raw pixel bytes, and hands it back
 * only after the header, length and checksum agree. Both read and write derive the file name from
 * key, variant and size, so a caller must repeat all three exactly to find its entry again. A
 * write goes to a temporary file, is renamed into place and then passes through trim, which keeps
 * a running total of the folder and deletes old files once the cap is exceeded.
 */
#include "sdl/RasterCache.h"

#include "engine/Log.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace mindi {

namespace fs = std::filesystem;

namespace {

constexpr char MAGIC[8] = {'M', 'R', 'A', 'S', 'T', 'E', 'R', 0};
// Raise this when the header layout changes: read deletes files that carry another number, and
// they are then drawn again.
constexpr std::uint32_t VERSION = 1;
// The fields fill bytes 0 to 75; the last four stay zero from the initialisation in header.
constexpr std::size_t HEADER_BYTES = 80;
// With at most 4 bytes per pixel, this bounds a payload accepted by read to 16384 × 16384 × 4 =
// 2^30 bytes.
constexpr int MAX_SIDE = 16384;

// s must lie between 1 and 63, since shifting a 64-bit value by 64 is undefined.
std::uint64_t rotl(std::uint64_t v, int s) { return (v << s) | (v >> (64 - s)); }

// Every step is reversible (a shifted xor, or a multiplication by an odd number), so two different
// states cannot become equal here.
std::uint64_t mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

// Two unrelated word-at-a-time hashes; together they make an accidental clash of two
// sources negligible.
std::array<std::uint64_t, 2> hashBytes(const std::uint8_t* p, std::size_t n)
{
    // The length is part of both starting states. Without it, "a" and "a" followed by a zero byte
    // would hash alike, because the tail below is padded with zeros.
    std::uint64_t a = 0x9e3779b97f4a7c15ull ^ n, b = 0x2545f4914f6cdd1dull + n;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        // Copied rather than cast, because p + i need not be aligned for a 64-bit read.
        std::memcpy(&w, p + i, 8);
        a = (a ^ w) * 0x100000001b3ull;
        a ^= a >> 29;
        b = rotl(b + w * 0xc2b2ae3d27d4eb4full, 31) * 0x9e3779b185ebca87ull;
    }
    // Zero to seven bytes remain. The step runs even when none do, with a tail of zero.
    std::uint64_t tail = 0;
    std::memcpy(&tail, p + i, n - i);
    a = (a ^ tail) * 0x100000001b3ull;
    b = rotl(b + tail * 0xc2b2ae3d27d4eb4full, 31) * 0x9e3779b185ebca87ull;
    return {mix(a), mix(b ^ rotl(a, 17))};
}

// Least significant byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02
// 01. get32 and get64 reverse this.
void put32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(std::uint8_t* at, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const std::uint8_t* at)
{
    std::uint32_t v = 0;
    // Widened before the shift, since a byte would be promoted to int and 0x80 << 24 does not fit
    // there.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return v;
}
std::uint64_t get64(const std::uint8_t* at)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return v;
}

// Header: magic, version, variant, key (a, b, length), width, height, bytes per pixel,
// format, natural width and height, payload checksum, the size asked for.
std::array<std::uint8_t, HEADER_BYTES> header(const RasterCache::Key& key, char variant, int size,
                                              const RasterCache::Pixels& px, std::uint64_t checksum)
{
    std::array<std::uint8_t, HEADER_BYTES> h{};
    std::memcpy(h.data(), MAGIC, 8);
    put32(&h[8], VERSION);
    // Through unsigned char, so a negative char is not sign-extended; read compares with the same
    // cast.
    put32(&h[12], static_cast<unsigned char>(variant));
    put64(&h[16], key.a);
    put64(&h[24], key.b);
    put64(&h[32], key.length);
    put32(&h[40], static_cast<std::uint32_t>(px.width));
    put32(&h[44], static_cast<std::uint32_t>(px.height));
    put32(&h[48], static_cast<std::uint32_t>(px.bytesPerPixel));
    put32(&h[52], px.format);
    put32(&h[56], static_cast<std::uint32_t>(px.naturalWidth));
    put32(&h[60], static_cast<std::uint32_t>(px.naturalHeight));
    put64(&h[64], checksum);
    put32(&h[72], static_cast<std::uint32_t>(size));
    return h;
}

// Covers the pixel bytes alone, not the header.
std::uint64_t checksumOf(const std::vector<std::uint8_t>& bytes) { return hashBytes(bytes.data(), bytes.size())[0]; }

// Always 16 digits with leading zeros, so two of them joined in a file name cannot be split in two
// ways. 255 gives fourteen zeros and then ff.
std::string hex(std::uint64_t v)
{
    static const char* digits = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4)
        s[static_cast<std::size_t>(i)] = digits[v & 15];
    return s;
}

} // namespace

RasterCache::Key RasterCache::keyOf(std::string_view content)
{
    auto h = hashBytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    return {h[0], h[1], content.size()};
}

RasterCache::RasterCache(fs::path folder, std::uint64_t capBytes) : mFolder(std::move(folder)), mCap(capBytes) {}

// The name ends like "-r320.px" for variant 'r' and size 320. The source length is not in it, so
// read compares that from the header.
fs::path RasterCache::fileFor(const Key& key, char variant, int size) const
{
    return mFolder / (hex(key.a) + hex(key.b) + "-" + variant + std::to_string(size) + ".px");
}

// The checks run from cheap to costly: the identity and dimensions come first, then the file
// length, and only then is the buffer allocated. A damaged header therefore cannot ask for more
// memory than the file really holds. A disabled cache returns before either counter moves.
std::optional<RasterCache::Pixels> RasterCache::read(const Key& key, char variant, int size) const
{
    if (!enabled())
        return std::nullopt;
    fs::path file = fileFor(key, variant, size);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ++mMisses;
        return std::nullopt;
    }
    auto reject = [&](const char* why) -> std::optional<Pixels> {
        // Closed first, because Windows does not delete a file that is open. A failed removal is
        // ignored; the lookup is a miss either way.
        in.close();
        Log::warning("art cache: " + file.filename().string() + " " + why + "; drawing it afresh");
        std::error_code ec;
        fs::remove(file, ec);
        ++mMisses;
        return std::nullopt;
    };
    std::array<std::uint8_t, HEADER_BYTES> h{};
    if (!in.read(reinterpret_cast<char*>(h.data()), HEADER_BYTES))
        return reject("is truncated");
    if (std::memcmp(h.data(), MAGIC, 8) != 0 || get32(&h[8]) != VERSION)
        return reject("is not a cache file of this version");
    Pixels px;
    px.width = static_cast<int>(get32(&h[40]));
    px.height = static_cast<int>(get32(&h[44]));
    px.bytesPerPixel = static_cast<int>(get32(&h[48]));
    px.format = get32(&h[52]);
    px.naturalWidth = static_cast<int>(get32(&h[56]));
    px.naturalHeight = static_cast<int>(get32(&h[60]));
    Key stored{get64(&h[16]), get64(&h[24]), get64(&h[32])};
    if (stored != key || get32(&h[12]) != static_cast<unsigned char>(variant) ||
        get32(&h[72]) != static_cast<std::uint32_t>(size))
        return reject("belongs to other art");
    // A stored value above the int range has turned negative in the casts above, such as
    // 0xFFFFFFFF into -1, and is caught here too.
    if (px.width <= 0 || px.height <= 0 || px.width > MAX_SIDE || px.height > MAX_SIDE || px.bytesPerPixel < 1 ||
        px.bytesPerPixel > 4)
        return reject("has an impossible size");
    std::size_t payload = static_cast<std::size_t>(px.width) * px.height * px.bytesPerPixel;
    std::error_code ec;
    // An exact match is required, so extra bytes at the end are refused as well as missing ones. A
    // 256 × 144 map of one byte per pixel must be 36864 + 80 = 36944 bytes long.
    auto onDisk = fs::file_size(file, ec);
    if (ec || onDisk != HEADER_BYTES + payload)
        return reject("has the wrong length");
    px.bytes.resize(payload);
    if (!in.read(reinterpret_cast<char*>(px.bytes.data()), static_cast<std::streamsize>(payload)))
        return reject("is truncated");
    if (checksumOf(px.bytes) != get64(&h[64]))
        return reject("is damaged");
    ++mHits;
    return px;
}

bool RasterCache::write(const Key& key, char variant, int size, const Pixels& px)
{
    if (!enabled())
        return false;
    std::size_t payload = static_cast<std::size_t>(px.width) * px.height * px.bytesPerPixel;
    // The buffer must hold exactly the rows without padding; anything else is turned away without
    // a log line.
    if (px.width <= 0 || px.height <= 0 || px.bytes.size() != payload)
        return false;
    std::error_code ec;
    // An error here is not tested on its own: the temporary file then fails to open, which takes
    // the common failure path.
    fs::create_directories(mFolder, ec);
    fs::path file = fileFor(key, variant, size);
    // A name of its own, so two copies of the game writing the same entry do not mix bytes.
    static std::mt19937_64 names{std::random_device{}()};
    // In the same folder as the target, so the rename stays within one file system and never has
    // to copy.
    fs::path temp = file;
    temp += ".tmp" + hex(names());
    bool ok = false;
    {
        // The inner scope closes the stream before the rename, which Windows needs. The flush
        // comes before good() so that errors in buffered writes are noticed.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out) {
            auto h = header(key, variant, size, px, checksumOf(px.bytes));
            out.write(reinterpret_cast<const char*>(h.data()), HEADER_BYTES);
            out.write(reinterpret_cast<const char*>(px.bytes.data()), static_cast<std::streamsize>(payload));
            out.flush();
            ok = out.good();
        }
    }
    if (ok) {
        fs::rename(temp, file, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(temp, ec);
        if (!mWarned)
            Log::warning("art cache: cannot write to " + mFolder.string() + "; drawing art afresh each run");
        mWarned = true;
        return false;
    }
    trim(HEADER_BYTES + payload);
    return true;
}

void RasterCache::trim(std::uint64_t justWritten)
{
    std::error_code ec;
    // The first call counts the folder after the new file was renamed into it, so justWritten is
    // already included. Later calls only add, even when an entry was overwritten or read deleted
    // one, so the total may run high until the scan below recounts it.
    if (!mTotal) {
        std::uint64_t total = 0;
        for (auto& e : fs::directory_iterator(mFolder, ec))
            if (e.is_regular_file(ec))
                total += e.file_size(ec);
        mTotal = total;
    } else {
        *mTotal += justWritten;
    }
    if (*mTotal <= mCap)
        return;
    // Over the cap: drop the oldest entries down to three quarters of it.
    struct Entry {
        fs::file_time_type time;
        std::uint64_t size;
        fs::path path;
    };
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    // Every regular file counts, so temporary files left by an interrupted run age out like
    // entries.
    for (auto& e : fs::directory_iterator(mFolder, ec)) {
        if (!e.is_regular_file(ec))
            continue;
        std::uint64_t size = e.file_size(ec);
        total += size;
        entries.push_back({e.last_write_time(ec), size, e.path()});
    }
    // By time of writing: reading an entry does not make it younger.
    std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.time < y.time; });
    for (auto& e : entries) {
        // Going below the cap leaves room before the next full scan. The default 96 MiB is cut to
        // 72 MiB, so about 24 MiB can be written first.
        if (total <= mCap / 4 * 3)
            break;
        // A file that could not be removed stays in the total.
        if (fs::remove(e.path, ec))
            total -= e.size;
    }
    mTotal = total;
}

} // namespace mindi
