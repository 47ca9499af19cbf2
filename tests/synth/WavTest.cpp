/*
 * Checks the WAV writer in layers. encodeWav is tested in memory by reading its bytes back through
 * parseWav, toPcm16 by a table of single values, and writeWav on disk inside a TempDir. The disk
 * test compares the file with encodeWav's output, so it relies on the in-memory tests for the
 * content being right.
 */
#include "TestSupport.h"

#include "synth/Dsp.h"
#include "synth/Wav.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>

namespace mindi::synth {
namespace {

using test::ParsedWav;
using test::parseWav;

// A parse error is recorded without stopping the test, and an empty ParsedWav is returned so the
// caller never dereferences an empty optional.
ParsedWav parseOrFail(const std::vector<std::uint8_t>& bytes)
{
    std::string error;
    std::optional<ParsedWav> wav = parseWav(bytes, error);
    EXPECT_TRUE(wav.has_value()) << error;
    return wav.value_or(ParsedWav{});
}

TEST(WavWriter, HeaderAReaderAccepts)
{
    struct Case {
        int channels;
        std::size_t frames;
    };
    // The last case has no frames: a header with an empty data chunk must still parse.
    for (Case c : {Case{1, 1000}, Case{2, 1000}, Case{1, 1}, Case{2, 0}}) {
        Sound sound = Sound::silence(c.channels, c.frames);
        std::vector<std::uint8_t> bytes = encodeWav(sound);
        // 44 is 12 bytes of RIFF header, 24 of fmt chunk and 8 of data chunk header; each sample
        // adds two.
        ASSERT_EQ(bytes.size(), 44 + 2 * sound.samples.size());
        ParsedWav wav = parseOrFail(bytes);
        EXPECT_EQ(wav.format, 1) << "PCM";
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.sampleRate, 44100U);
        EXPECT_EQ(wav.bitsPerSample, 16);
        EXPECT_EQ(wav.blockAlign, 2 * c.channels);
        EXPECT_EQ(wav.byteRate, 44100U * 2 * static_cast<unsigned>(c.channels));
        EXPECT_EQ(wav.samples.size(), sound.samples.size());
    }
}

TEST(WavWriter, SamplesRoundTripInterleaved)
{
    Sound sound = Sound::silence(2, 500);
    for (std::size_t i = 0; i < sound.frames(); ++i) {
        sound.at(i, 0) = 0.9F * sine(440.0 * static_cast<double>(i) / SAMPLE_RATE);
        sound.at(i, 1) = -0.25F; // a constant, so a swapped or shifted channel shows
    }
    ParsedWav wav = parseOrFail(encodeWav(sound));
    ASSERT_EQ(wav.samples.size(), sound.samples.size());
    // The tolerance is one quantisation step.
    for (std::size_t i = 0; i < sound.samples.size(); ++i)
        ASSERT_NEAR(wav.samples[i] / 32767.0, sound.samples[i], 1.0 / 32767.0) << "sample " << i;
}

TEST(WavWriter, QuantisationSaturates)
{
    struct Case {
        float in;
        std::int16_t out;
    };
    // The scale is symmetric, so -1.0 gives -32767, not -32768. Half scale is 16383.5 and rounds
    // away from zero on both sides; truncation would give 16383.
    const Case cases[] = {
        {0.0F, 0},
        {1.0F, 32767},
        {-1.0F, -32767},
        {1.5F, 32767},
        {-7.0F, -32767},
        {0.5F, 16384},
        {-0.5F, -16384},
        {1e-6F, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 32767},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toPcm16(c.in), c.out) << c.in;
}

TEST(WavWriter, WritesFileAndLeavesNoTemporary)
{
    test::TempDir dir;
    Sound sound{1, {0.0F, 0.5F, -0.5F, 0.0F}};
    std::filesystem::path path = dir.path() / "clip.wav";
    {
        // The unnamed stream is destroyed at the end of the statement, so the old content is
        // flushed and the file closed before writeWav replaces it.
        std::ofstream(path) << "an older, longer file that must be replaced entirely";
    }
    WriteStatus status = writeWav(path, sound);
    ASSERT_TRUE(status.ok()) << status.error;
    EXPECT_EQ(test::readFile(path), encodeWav(sound));
    // A single directory entry means only clip.wav is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(WavWriter, FailureNamesTheFile)
{
    test::TempDir dir;
    // The parent folder is never created, so the write has to fail, and the error must carry the
    // full path.
    std::filesystem::path path = dir.path() / "missing-folder" / "clip.wav";
    WriteStatus status = writeWav(path, Sound::silence(1, 10));
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.error.find(path.string()), std::string::npos) << status.error;
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
} // namespace mindi::synth
