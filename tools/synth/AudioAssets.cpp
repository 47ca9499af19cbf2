/*
 * Lists the effect clips and then the music loop, each as a relative path with a render function,
 * and writes them in that order. The list holds function pointers, so building it renders nothing;
 * each sound exists only while its own file is handled.
 */
#include "synth/AudioAssets.h"

#include "synth/Effects.h"
#include "synth/Music.h"

#include <system_error>

namespace mindi::synth {

const std::vector<AudioAsset>& audioAssets()
{
    static const std::vector<AudioAsset> ASSETS = [] {
        std::vector<AudioAsset> list;
        for (const EffectClip& clip : effectClips())
            list.push_back({"FX/" + std::string(clip.name) + ".wav", clip.render});
        list.push_back({"Music/BackgroundMusic.wav", renderBackgroundMusic});
        return list;
    }();
    return ASSETS;
}

WriteStatus writeAudioAssets(const std::filesystem::path& outDir, const WrittenCallback& onWritten)
{
    for (const AudioAsset& asset : audioAssets()) {
        std::filesystem::path path = outDir / asset.relativePath;
        // With an error code, a failed folder comes back as a status instead of an exception.
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error)
            return {"cannot create folder " + path.parent_path().string() + ": " + error.message()};
        Sound sound = asset.render();
        // A failure here leaves the files written before it in place.
        WriteStatus status = writeWav(path, sound);
        if (!status.ok())
            return status;
        if (onWritten)
            onWritten(path, sound);
    }
    return {};
}

} // namespace mindi::synth
