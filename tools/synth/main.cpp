// mindi-synth: renders the game's sound effects and background music into an asset folder.
//
//   mindi-synth [--stats] OUTDIR
//
// --stats prints the length, peak and loudness of every file and the time taken.

#include "synth/AudioAssets.h"
#include "synth/Dsp.h"

#include <chrono>
#include <cstdio>
#include <string_view>

namespace {

// Returns the exit code as well as printing, so main can end with `return usage()`; 2 marks a bad
// command line, 1 a failed write.
int usage()
{
    std::fprintf(stderr, "usage: mindi-synth [--stats] OUTDIR\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace mindi::synth;
    bool stats = false;
    const char* outDir = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--stats")
            stats = true;
        else if (outDir == nullptr && !arg.starts_with("-"))
            outDir = argv[i];
        else
            return usage();
    }
    if (outDir == nullptr)
        return usage();

    auto started = std::chrono::steady_clock::now();
    auto lastFile = started;
    WriteStatus status = writeAudioAssets(outDir, [&](const std::filesystem::path& path, const Sound& sound) {
        // Read before the peak and rms scans, so their cost and the printing count towards the
        // next file's time, not this one's.
        auto now = std::chrono::steady_clock::now();
        if (stats) {
            std::printf("%-40s %7.3f s  %d ch  peak %6.2f dBFS  rms %6.2f dBFS  %6.1f ms\n", path.string().c_str(),
                        sound.seconds(), sound.channels, gainToDb(peak(sound)), gainToDb(rms(sound)),
                        std::chrono::duration<double, std::milli>(now - lastFile).count());
        }
        // Each interval runs from the previous callback, the first from `started`.
        lastFile = now;
    });
    if (!status.ok()) {
        std::fprintf(stderr, "mindi-synth: %s\n", status.error.c_str());
        return 1;
    }
    if (stats) {
        std::printf("total %.1f ms\n",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    return 0;
}
