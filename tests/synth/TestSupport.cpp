/*
 * Implements the measuring and file helpers behind the tests. parseWav walks a file's chunks,
 * reading fields through le16 and le32 and stopping at the first inconsistency. For sound, excerpt
 * cuts a mono slice, magnitudeAt measures one frequency in it, and dominantHz and spectralCentroid
 * repeat that over a grid of frequencies. Their cost is slice length times grid points, so short
 * slices matter.
 */
#include "TestSupport.h"

#include "synth/Dsp.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

namespace mindi::synth::test {

namespace {

// Building the value byte by byte gives the same result on any host byte order: 44 AC 00 00 reads
// as 0xAC44, 44100. Bytes are widened before shifting because a promoted int could overflow at <<
// 24. The caller must ensure four bytes exist at `at`.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Compares exactly four characters, so the trailing space in "fmt " counts.
bool tagIs(const std::vector<std::uint8_t>& b, std::size_t at, const char* tag)
{
    return std::equal(tag, tag + 4, b.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace

std::optional<ParsedWav> parseWav(const std::vector<std::uint8_t>& bytes, std::string& error)
{
    // The length test comes first, so the tag reads stay within the buffer.
    if (bytes.size() < 12 || !tagIs(bytes, 0, "RIFF") || !tagIs(bytes, 8, "WAVE")) {
        error = "not a RIFF/WAVE file";
        return std::nullopt;
    }
    // The stored size leaves out the tag and the size field itself: a 44-byte file stores 36.
    if (le32(bytes, 4) != bytes.size() - 8) {
        error = "RIFF size " + std::to_string(le32(bytes, 4)) + " but file holds " + std::to_string(bytes.size() - 8);
        return std::nullopt;
    }
    ParsedWav wav;
    bool haveFormat = false;
    bool haveData = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = le32(bytes, at + 4);
        std::size_t body = at + 8;
        // Checked before the body is read, so the field and sample reads below stay inside the
        // file.
        if (body + size > bytes.size()) {
            error = "chunk runs past the end of the file";
            return std::nullopt;
        }
        if (tagIs(bytes, at, "fmt ")) {
            // The last field read starts at offset 14 and takes two bytes, hence 16.
            if (size < 16) {
                error = "fmt chunk too short";
                return std::nullopt;
            }
            wav.format = le16(bytes, body);
            wav.channels = le16(bytes, body + 2);
            wav.sampleRate = le32(bytes, body + 4);
            wav.byteRate = le32(bytes, body + 8);
            wav.blockAlign = le16(bytes, body + 12);
            wav.bitsPerSample = le16(bytes, body + 14);
            haveFormat = true;
        } else if (tagIs(bytes, at, "data")) {
            if (!haveFormat) {
                error = "data before fmt";
                return std::nullopt;
            }
            // The zero test must come first, or the remainder would divide by zero.
            if (wav.blockAlign == 0 || size % wav.blockAlign != 0) {
                error = "data size is not a whole number of frames";
                return std::nullopt;
            }
            // Samples are read as 16-bit whatever bitsPerSample says, so callers check that field
            // themselves.
            for (std::size_t i = 0; i + 1 < size; i += 2)
                wav.samples.push_back(static_cast<std::int16_t>(le16(bytes, body + i)));
            haveData = true;
        }
        // Also steps over chunks with other tags. A body of 5 bytes advances 6.
        at = body + size + (size & 1); // chunks are padded to even sizes
    }
    if (!haveFormat || !haveData) {
        error = "missing fmt or data chunk";
        return std::nullopt;
    }
    return wav;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, not an error.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TempDir::TempDir()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // There is no current test outside a running one, hence the fallback name.
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "synth";
    for (char& c : name) {
        // Parameterised test names contain slashes, which would otherwise become nested folders.
        if (c == '/')
            c = '_';
    }
    std::random_device random;
    mPath = std::filesystem::temp_directory_path() / ("mindi-synth-" + name + "-" + std::to_string(random()));
    std::filesystem::create_directories(mPath);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload does not throw on a failed removal; an exception leaving a
    // destructor would end the program.
    std::filesystem::remove_all(mPath, ignored);
}

std::vector<float> excerpt(const Sound& sound, double from, double to)
{
    // Clamping both ends makes a range beyond the sound short or empty instead of out of bounds.
    std::size_t first = std::min(secondsToFrames(from), sound.frames());
    std::size_t last = std::min(secondsToFrames(to), sound.frames());
    std::vector<float> out;
    for (std::size_t i = first; i < last; ++i) {
        float sum = 0.0F;
        for (int c = 0; c < sound.channels; ++c)
            sum += sound.at(i, c);
        out.push_back(sum / static_cast<float>(sound.channels));
    }
    return out;
}

double magnitudeAt(const std::vector<float>& samples, double hz)
{
    double re = 0.0;
    double im = 0.0;
    double n = static_cast<double>(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The Hann window fades the slice's edges, limiting the leakage from tones that do not
        // complete whole cycles.
        double window = 0.5 - 0.5 * std::cos(2.0 * PI * static_cast<double>(i) / n);
        double angle = 2.0 * PI * hz * static_cast<double>(i) / SAMPLE_RATE;
        re += samples[i] * window * std::cos(angle);
        im -= samples[i] * window * std::sin(angle);
    }
    // Combining the cosine and sine parts makes the result independent of phase. It is not divided
    // by length, so compare magnitudes within one slice only.
    return std::hypot(re, im);
}

double dominantHz(const std::vector<float>& samples, double lo, double hi)
{
    double best = lo;
    // Starting below zero lets the first grid point win, so a silent or empty slice returns lo.
    double bestMagnitude = -1.0;
    for (double hz = lo; hz <= hi; hz *= 1.003) { // about a twentieth of a semitone
        double magnitude = magnitudeAt(samples, hz);
        if (magnitude > bestMagnitude) {
            bestMagnitude = magnitude;
            best = hz;
        }
    }
    return best;
}

double spectralCentroid(const std::vector<float>& samples, double lo, double hi)
{
    double weighted = 0.0;
    double total = 0.0;
    for (double hz = lo; hz <= hi; hz *= 1.05) {
        double power = std::pow(magnitudeAt(samples, hz), 2.0);
        // Power 3 at 1000 Hz and 1 at 2000 Hz give 5000 / 4 = 1250 Hz.
        weighted += hz * power;
        total += power;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

} // namespace mindi::synth::test
