/*
 * Turns a sound into a 16-bit PCM WAV image in memory, then puts it on disk through a temporary
 * file. Encoding finishes before any file is opened, and the rename comes last, so a failed write
 * leaves whatever was at the target path untouched. Failures come back as a message in the status
 * rather than as an exception from the stream.
 */
#include "synth/Wav.h"

#include "synth/Dsp.h"

#include <cmath>
#include <fstream>
#include <system_error>

namespace mindi::synth {

namespace {

constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t BITS_PER_SAMPLE = 16;
constexpr std::size_t HEADER_BYTES = 44;

// WAV fields are little-endian, low byte first whatever the host's order: 0x1234 goes out as 34
// 12.
void put16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

// The array reference admits only four-letter literals; their terminating zero is not written.
void putTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

} // namespace

// Scales symmetrically to ±32767, so -32768 never occurs. 0.5 gives 16383.5, which rounds away
// from zero to 16384.
std::int16_t toPcm16(float sample)
{
    if (!(sample > -1.0F)) // also catches NaN, which would otherwise become garbage
        return sample < 0.0F ? -32767 : 0;
    if (sample >= 1.0F)
        return 32767;
    return static_cast<std::int16_t>(std::lround(sample * 32767.0F));
}

std::vector<std::uint8_t> encodeWav(const Sound& sound)
{
    auto channels = static_cast<std::uint16_t>(sound.channels);
    auto blockAlign = static_cast<std::uint16_t>(channels * BITS_PER_SAMPLE / 8);
    auto dataBytes = static_cast<std::uint32_t>(sound.samples.size() * sizeof(std::int16_t));

    std::vector<std::uint8_t> out;
    out.reserve(HEADER_BYTES + dataBytes);
    putTag(out, "RIFF");
    // The RIFF size leaves out its own eight-byte tag and size field: 36 plus the data, so 40 for
    // two mono samples.
    put32(out, static_cast<std::uint32_t>(HEADER_BYTES - 8) + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, FORMAT_PCM);
    put16(out, channels);
    put32(out, SAMPLE_RATE);
    put32(out, static_cast<std::uint32_t>(SAMPLE_RATE) * blockAlign);
    put16(out, blockAlign);
    put16(out, BITS_PER_SAMPLE);
    putTag(out, "data");
    put32(out, dataBytes);
    for (float s : sound.samples)
        put16(out, static_cast<std::uint16_t>(toPcm16(s)));
    return out;
}

WriteStatus writeWav(const std::filesystem::path& path, const Sound& sound)
{
    std::vector<std::uint8_t> bytes = encodeWav(sound);
    std::filesystem::path temporary = path;
    temporary += ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file)
            return {"cannot write " + path.string() + ": cannot create " + temporary.string()};
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes buffered bytes, so a late failure such as a full disk shows in the check
        // below.
        file.close();
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return {"cannot write " + path.string() + ": writing " + temporary.string() + " failed"};
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        // A separate code, so the cleanup can't overwrite the rename error being reported.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return {"cannot write " + path.string() + ": " + error.message()};
    }
    return {};
}

} // namespace mindi::synth
