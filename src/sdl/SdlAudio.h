// Sound over SDL2_mixer: a music channel (streamed, looping, mute keeps its place) and an
// effects channel (one reserved mixer channel for play(), the others shared by one-shots).
// When no audio device can be opened it keeps working as the headless device does.
#pragma once

#include "engine/Audio.h"

#include <array>
#include <filesystem>

typedef struct _Mix_Music Mix_Music;
struct Mix_Chunk;

namespace mindi {

class SdlAudioDevice;

class SdlMusicChannel final : public AudioChannel {
public:
    explicit SdlMusicChannel(SdlAudioDevice& device) : mDevice(device) {}
    ~SdlMusicChannel() override;
    void play() override;
    void stop() override;
    void pause() override;
    bool isPlaying() const override;
    void playOneShot(const ClipPtr& clip, float volumeScale) override;
    void release();

protected:
    void applyVolume() override;

private:
    SdlAudioDevice& mDevice;
    Mix_Music* mMusic = nullptr;
    std::filesystem::path mLoaded;
    bool mPaused = false;
};

class SdlEffectsChannel final : public AudioChannel {
public:
    explicit SdlEffectsChannel(SdlAudioDevice& device) : mDevice(device) {}
    void play() override;
    void stop() override;
    void pause() override;
    bool isPlaying() const override;
    void playOneShot(const ClipPtr& clip, float volumeScale) override;

protected:
    void applyVolume() override;

private:
    SdlAudioDevice& mDevice;
    const AudioClip* mPausedClip = nullptr;
};

class SdlAudioDevice final : public AudioDevice {
public:
    // Opens the default output (SDL_AUDIODRIVER chooses the driver). Only one device drives
    // the mixer at a time; a second one stays headless. A WAV clip's samples are read on its
    // first play (music streams from its file and never needs them), the rest at once.
    SdlAudioDevice();
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    bool isOpen() const { return mOpen; }
    ClipPtr loadClip(const std::filesystem::path& file) override;
    AudioChannel& music() override;
    AudioChannel& effects() override;

    static constexpr int MIXER_CHANNELS = 16;
    static constexpr int EFFECTS_CHANNEL = 0; // reserved for SdlEffectsChannel::play()

private:
    friend class SdlMusicChannel;
    friend class SdlEffectsChannel;
    Mix_Chunk* chunkFor(const ClipPtr& clip);
    // Reads and converts the whole file into mixer memory now.
    ClipPtr loadChunk(const std::filesystem::path& file);
    // On a free shared channel, or the oldest one when all are busy.
    void playShot(const AudioChannel& owner, const ClipPtr& clip, float baseVolume, float scale);
    void applyShotVolumes(const AudioChannel& owner, float baseVolume);

    bool mOpen = false;
    int mFrequency = 0;
    int mChannels = 0;
    int mBytesPerSample = 2;
    HeadlessAudioDevice mHeadless;
    SdlMusicChannel mMusic{*this};
    SdlEffectsChannel mEffects{*this};
    struct Shot {
        const AudioChannel* owner = nullptr;
        float scale = 1;
    };
    std::array<Shot, MIXER_CHANNELS> mShots{};
};

} // namespace mindi
