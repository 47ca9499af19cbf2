// Helpers shared by the fuzz targets: a checked property that stops the run with a message
// (a crash to libFuzzer, a failed test in the replay), a private scratch folder for targets
// that read real files, an input read as a sequence of steps, and the split of an input into
// command-line arguments.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace mindi::fuzz {

[[noreturn]] inline void failed(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::mindi::fuzz::failed(#cond, __FILE__, __LINE__);                                                          \
    } while (0)

inline std::string_view asText(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// An input read front to back as the steps of a sequence: past its end every byte reads 0
// and every run of bytes is empty.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
    bool empty() const { return mPos >= mSize; }
    std::uint8_t byte() { return mPos < mSize ? mData[mPos++] : 0; }
    std::string_view bytes(std::size_t n)
    {
        n = std::min(n, mSize - mPos);
        std::string_view v(reinterpret_cast<const char*>(mData + mPos), n);
        mPos += n;
        return v;
    }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mPos = 0;
};

// A folder of this process's own, emptied on request; in memory when /dev/shm exists.
class Scratch {
public:
    Scratch()
    {
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                         : std::filesystem::temp_directory_path();
        mDir = base / ("mindi-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(mDir);
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::filesystem::path& dir() const { return mDir; }

    // Empties the folder (and recreates it).
    void clear() const
    {
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
        std::filesystem::create_directories(mDir);
    }

    std::filesystem::path write(const std::filesystem::path& relative, std::string_view text) const
    {
        std::filesystem::path p = mDir / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
        return p;
    }

private:
    std::filesystem::path mDir;
};

// One argument per line (a NUL or a line break ends one); an empty input is no arguments.
inline std::vector<std::string> splitArguments(std::string_view text)
{
    std::vector<std::string> args;
    if (text.empty())
        return args;
    std::string current;
    for (char c : text) {
        if (c == '\n' || c == '\0') {
            args.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        args.push_back(std::move(current));
    return args;
}

} // namespace mindi::fuzz
