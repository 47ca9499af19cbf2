/*
 * Checks the generated sound files by writing them to a temporary folder and parsing them back,
 * and checks that a folder that cannot be created is reported. Where MINDI_SYNTH_EXECUTABLE is
 * defined, the command-line tool is also run through the shell, with its standard error caught in
 * a file and searched for the message.
 */
#include "TestSupport.h"

#include "synth/AudioAssets.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace mindi::synth {
namespace {

// The order counts: whole vectors are compared, both with audioAssets() and with the order in
// which the writer reports files.
const std::vector<std::string> EXPECTED_FILES = {
    "FX/ButtonTap.wav", "FX/CoinJingle.wav",  "FX/coinSlide.wav", "FX/CoinTick.wav",           "FX/LevelLose.wav",
    "FX/LevelWin.wav",  "FX/MessagePing.wav", "FX/Slide.wav",     "Music/BackgroundMusic.wav",
};

TEST(AudioAssetSet, ListsEveryFileTheGameLoads)
{
    std::vector<std::string> paths;
    for (const AudioAsset& asset : audioAssets())
        paths.push_back(asset.relativePath);
    EXPECT_EQ(paths, EXPECTED_FILES);
}

TEST(AudioAssetSet, WritesEveryFileAsReadableWav)
{
    test::TempDir dir;
    std::vector<std::string> reported;
    WriteStatus status = writeAudioAssets(dir.path(), [&](const std::filesystem::path& path, const Sound& sound) {
        // generic_string gives forward slashes on every platform, as in the expected list.
        reported.push_back(std::filesystem::relative(path, dir.path()).generic_string());
        std::string error;
        std::optional<test::ParsedWav> wav = test::parseWav(test::readFile(path), error);
        // Inside the lambda, ASSERT leaves only this callback; the writer goes on to the next file
        // and the test still fails.
        ASSERT_TRUE(wav.has_value()) << path << ": " << error;
        EXPECT_EQ(wav->channels, sound.channels) << path;
        EXPECT_EQ(wav->channels, path.parent_path().filename() == "Music" ? 2 : 1) << path;
        EXPECT_EQ(wav->samples.size(), sound.samples.size()) << path;
    });
    ASSERT_TRUE(status.ok()) << status.error;
    EXPECT_EQ(reported, EXPECTED_FILES);
    for (const std::string& file : EXPECTED_FILES)
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / file)) << file;
}

TEST(AudioAssetSet, UnwritableFolderIsReported)
{
    test::TempDir dir;
    std::filesystem::path blocker = dir.path() / "not-a-folder";
    {
        // A regular file where a folder is needed stops the writer whatever the user's
        // permissions. The unnamed stream closes, and so flushes, at the end of this statement.
        std::ofstream(blocker) << "x";
    }
    WriteStatus status = writeAudioAssets(blocker);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.error.find(blocker.string()), std::string::npos) << status.error;
}

#ifdef MINDI_SYNTH_EXECUTABLE
// The build runs the tool; a failure has to stop the build with a message, not pass silently.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    out += text;
    out += '"';
    return out;
}

int runTool(const std::string& arguments, const std::filesystem::path& errors)
{
    std::string command = quoted(MINDI_SYNTH_EXECUTABLE);
    command += " " + arguments + " 2>" + quoted(errors.string());
    // The form of this result depends on the platform, so callers only compare it with 0.
    return std::system(command.c_str());
}

std::string contents(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string, so the searches for a message fail
    // instead of throwing.
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(SynthTool, FailsWithMessageWhenOutputCannotBeWritten)
{
    test::TempDir dir;
    std::filesystem::path blocker = dir.path() / "not-a-folder";
    {
        std::ofstream(blocker) << "x";
    }
    // Lies beside the blocking file, not below it, so the message can be saved although the output
    // cannot.
    std::filesystem::path errors = dir.path() / "errors.txt";
    EXPECT_NE(runTool(quoted(blocker.string()), errors), 0);
    std::string message = contents(errors);
    EXPECT_NE(message.find("mindi-synth:"), std::string::npos) << message;
    EXPECT_NE(message.find(blocker.string()), std::string::npos) << message;
}

TEST(SynthTool, UsageErrorWithoutFolder)
{
    test::TempDir dir;
    std::filesystem::path errors = dir.path() / "errors.txt";
    EXPECT_NE(runTool("", errors), 0);
    EXPECT_NE(contents(errors).find("usage"), std::string::npos);
}
#endif

} // namespace
} // namespace mindi::synth
