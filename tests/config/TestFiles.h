// Test helpers: a temporary folder that stands in for an asset root or a device's data folder,
// and a capture of what the diagnostics log writes.
#pragma once

#include "engine/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace mindi::test {

class TempDir {
public:
    TempDir()
    {
        static std::atomic<int> counter{0};
        std::random_device rd;
        mPath = std::filesystem::temp_directory_path() /
                ("mindi-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(mPath);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return mPath; }

    void write(const std::string& relative, const std::string& text) const
    {
        auto file = mPath / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }

    void remove(const std::string& relative) const { std::filesystem::remove(mPath / relative); }

private:
    std::filesystem::path mPath;
};

// Everything the log writes while it lives; the log is on meanwhile.
class LogCapture {
public:
    LogCapture() : mWasEnabled(Log::enabled())
    {
        Log::setEnabled(true);
        ::testing::internal::CaptureStderr();
    }
    ~LogCapture()
    {
        if (!mTaken)
            ::testing::internal::GetCapturedStderr();
        Log::setEnabled(mWasEnabled);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Ends the capture and answers what was written.
    std::string text()
    {
        if (!mTaken) {
            mText = ::testing::internal::GetCapturedStderr();
            mTaken = true;
        }
        return mText;
    }

private:
    bool mWasEnabled;
    bool mTaken = false;
    std::string mText;
};

// A skin list with one skin whose game data is given in place.
inline std::string skinListWith(const std::string& gameDataJson)
{
    return "{\"skins\": [{\"gameData\": " + gameDataJson + "}]}";
}

} // namespace mindi::test
