/*
 * Plays music and short sounds through SDL_mixer, or passes requests to the headless device when
 * the mixer could not be opened. loadClip takes a plain WAV's length from its header and leaves
 * the samples unread; chunkFor loads them at the first play and attaches them to the clip.
 * One-shots of both channels meet in playShot, which notes the owner and scale for each mixer
 * channel so that a later volume change also reaches sounds already under way. The mixer is global
 * state, so the constructor claims it and the destructor stops all sound before closing it.
 */
#include "sdl/SdlAudio.h"

#include "engine/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <unordered_set>

namespace mindi {

namespace {

// The mixer is process-wide: one device owns it at a time.
bool gMixerTaken = false;

// Chunks alive now, so a clip's native pointer is only used when it is one of ours.
std::unordered_set<const void*>& liveChunks()
{
    static std::unordered_set<const void*> chunks;
    return chunks;
}

// Maps 0..1 to the mixer's 0..128, rounded: 0.3 gives 38.4 and so 38. Products above 1 are clamped
// to full volume.
int mixVolume(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f); }

// The length of a RIFF/WAVE file from its header alone; nothing when the header is not whole
// and plain (then the file is read in full, which also tells whether it is sound at all).
std::optional<double> wavSeconds(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char head[12];
    if (!in.read(head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    auto u32 = [](const unsigned char* p) {
        return Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16 | Uint32(p[3]) << 24;
    };
    std::error_code ec;
    auto fileSize = std::filesystem::file_size(file, ec);
    if (ec)
        return std::nullopt;
    Uint32 byteRate = 0;
    // The limit bounds the walk through a file made of many tiny chunks.
    for (int chunks = 0; chunks < 64; ++chunks) {
        unsigned char c[8];
        if (!in.read(reinterpret_cast<char*>(c), 8))
            return std::nullopt;
        Uint32 size = u32(c + 4);
        if (std::memcmp(c, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            // A longer format chunk is accepted; only its first 16 bytes matter here.
            if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16))
                return std::nullopt;
            Uint16 format = Uint16(fmt[0] | fmt[1] << 8);
            byteRate = u32(fmt + 8);
            if (format != 1 || byteRate == 0) // plain PCM only
                return std::nullopt;
            // Skips the rest of the chunk and the pad byte that RIFF puts after an odd size. A
            // format chunk of 18 bytes leaves 2 to skip.
            in.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (std::memcmp(c, "data", 4) == 0) {
            auto at = static_cast<std::uint64_t>(in.tellg());
            // A byteRate of zero means the data came before any format chunk. A size of zero or
            // one reaching past the end of the file cannot give a true length, so the full read
            // decides instead.
            if (byteRate == 0 || size == 0 || at + size > fileSize)
                return std::nullopt;
            // For 16-bit stereo at 44100 Hz the byte rate is 176400, so 88200 bytes last 0.5
            // seconds.
            return static_cast<double>(size) / byteRate;
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
        if (!in)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// --- device ---------------------------------------------------------------

SdlAudioDevice::SdlAudioDevice()
{
    // mOpen stays false on this path, so the destructor leaves the mixer and the flag to the
    // device that holds them.
    if (gMixerTaken) {
        Log::warning("audio: the mixer is in use by another device; this one stays silent");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::warning(std::string("audio unavailable: ") + SDL_GetError());
        return;
    }
    // Only a warning: WAV files still play without the OGG decoder.
    if ((Mix_Init(MIX_INIT_OGG) & MIX_INIT_OGG) == 0)
        Log::warning(std::string("audio: no OGG support: ") + Mix_GetError());
    // The device may choose another rate, format or channel count than asked for, so the actual
    // values are queried below. On failure the two earlier steps are undone here, because the
    // destructor does nothing for a device that is not open.
    if (Mix_OpenAudioDevice(48000, MIX_DEFAULT_FORMAT, 2, 1024, nullptr, SDL_AUDIO_ALLOW_ANY_CHANGE) != 0) {
        Log::warning(std::string("audio device cannot open: ") + Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Uint16 format = 0;
    Mix_QuerySpec(&mFrequency, &format, &mChannels);
    mBytesPerSample = SDL_AUDIO_BITSIZE(format) / 8;
    Mix_AllocateChannels(MIXER_CHANNELS);
    // Keeps channel 0 for SdlEffectsChannel::play().
    Mix_ReserveChannels(1);
    // Channels 1 to 15 get tag 1, the group from which playShot picks the oldest sound.
    Mix_GroupChannels(1, MIXER_CHANNELS - 1, 1);
    Mix_VolumeMusic(MIX_MAX_VOLUME);
    mOpen = true;
    gMixerTaken = true;
}

// The music must be released before Mix_CloseAudio. Member destructors run after this body, so
// leaving it to ~SdlMusicChannel would free the music after the mixer had closed; that later call
// finds nothing left to do.
SdlAudioDevice::~SdlAudioDevice()
{
    if (!mOpen)
        return;
    Mix_HaltChannel(-1);
    mMusic.release();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gMixerTaken = false;
}

// mOpen is settled in the constructor, so a caller gets the same channel for the device's whole
// life.
AudioChannel& SdlAudioDevice::music() { return mOpen ? static_cast<AudioChannel&>(mMusic) : mHeadless.music(); }
AudioChannel& SdlAudioDevice::effects() { return mOpen ? static_cast<AudioChannel&>(mEffects) : mHeadless.effects(); }

ClipPtr SdlAudioDevice::loadClip(const std::filesystem::path& file)
{
    if (!mOpen)
        return mHeadless.loadClip(file);
    std::error_code ec;
    // A missing file gives null without a log line.
    if (!std::filesystem::is_regular_file(file, ec))
        return nullptr;
    // native stays unset here; chunkFor fills it when the clip is first played as a sound.
    if (auto seconds = wavSeconds(file)) {
        auto clip = std::make_shared<AudioClip>();
        clip->name = file.stem().string();
        clip->file = file;
        clip->seconds = *seconds;
        return clip;
    }
    return loadChunk(file);
}

ClipPtr SdlAudioDevice::loadChunk(const std::filesystem::path& file)
{
    Mix_Chunk* raw = Mix_LoadWAV(file.string().c_str());
    if (!raw) {
        Log::error("cannot read sound " + file.string() + ": " + Mix_GetError());
        return nullptr;
    }
    liveChunks().insert(raw);
    auto clip = std::make_shared<AudioClip>();
    clip->name = file.stem().string();
    clip->file = file;
    // The mixer has already converted the samples to the device's format, so the device's own rate
    // applies. At 48000 Hz, stereo and 2 bytes, 96000 bytes last 0.5 seconds.
    int bytesPerSecond = mFrequency * mChannels * mBytesPerSample;
    clip->seconds = bytesPerSecond > 0 ? static_cast<double>(raw->alen) / bytesPerSecond : 0;
    // The address leaves the set before the chunk is freed, since the allocator may hand the same
    // address out again.
    clip->native = std::shared_ptr<Mix_Chunk>(raw, [](Mix_Chunk* c) {
        liveChunks().erase(c);
        Mix_FreeChunk(c);
    });
    return clip;
}

Mix_Chunk* SdlAudioDevice::chunkFor(const ClipPtr& clip)
{
    if (!clip)
        return nullptr;
    // Membership in the set is what makes the cast valid: a native pointer that is not in it may
    // point to something other than a Mix_Chunk.
    if (clip->native && liveChunks().count(clip->native.get()))
        return static_cast<Mix_Chunk*>(clip->native.get());
    // Not read yet, or made elsewhere (another device): read its file now and keep the data
    // with it.
    ClipPtr own = loadChunk(clip->file);
    // A failure is not remembered, so the next play tries the file again.
    if (!own)
        return nullptr;
    // The clip now shares ownership of the chunk, which therefore outlives the temporary clip. The
    // measured length replaces the one from the header.
    clip->native = own->native;
    clip->seconds = own->seconds;
    return static_cast<Mix_Chunk*>(clip->native.get());
}

void SdlAudioDevice::playShot(const AudioChannel& owner, const ClipPtr& clip, float baseVolume, float scale)
{
    Mix_Chunk* chunk = chunkFor(clip);
    if (!chunk)
        return;
    int ch = -1;
    for (int i = 1; i < MIXER_CHANNELS && ch < 0; ++i)
        if (!Mix_Playing(i))
            ch = i;
    // All fifteen shared channels are busy, so the sound that started first gives way.
    if (ch < 0) {
        ch = Mix_GroupOldest(1);
        if (ch < 0)
            return;
        Mix_HaltChannel(ch);
    }
    // Overwriting the entry also ends the previous owner's hold on this channel's volume.
    mShots[ch] = {&owner, scale};
    // Set before the start, so no samples are heard at the previous sound's level. A base of 0.8
    // with scale 0.5 gives 51 of 128.
    Mix_Volume(ch, mixVolume(baseVolume * scale));
    if (Mix_PlayChannel(ch, chunk, 0) < 0)
        Log::warning(std::string("sound not played: ") + Mix_GetError());
}

// Entries outlive their sounds, so this may set the volume of an idle channel. That has no effect
// on later sounds, as playShot sets the volume again.
void SdlAudioDevice::applyShotVolumes(const AudioChannel& owner, float baseVolume)
{
    for (int i = 1; i < MIXER_CHANNELS; ++i)
        if (mShots[i].owner == &owner)
            Mix_Volume(i, mixVolume(baseVolume * mShots[i].scale));
}

// --- music ----------------------------------------------------------------

SdlMusicChannel::~SdlMusicChannel() { release(); }

// May be called repeatedly: the pointer is cleared, and an empty mLoaded makes the next play()
// read the file again.
void SdlMusicChannel::release()
{
    if (mMusic) {
        Mix_HaltMusic();
        Mix_FreeMusic(mMusic);
    }
    mMusic = nullptr;
    mLoaded.clear();
    mPaused = false;
}

void SdlMusicChannel::play()
{
    if (!mClip)
        return;
    // Resumes only if the paused music is still the current clip's file. After a change of clip
    // the new file is loaded and starts from its beginning.
    if (mPaused && mMusic && mLoaded == mClip->file && Mix_PausedMusic()) {
        mPaused = false;
        Mix_ResumeMusic();
        return;
    }
    if (!mMusic || mLoaded != mClip->file) {
        release();
        mMusic = Mix_LoadMUS(mClip->file.string().c_str());
        if (!mMusic) {
            Log::error("cannot read music " + mClip->file.string() + ": " + Mix_GetError());
            return;
        }
        mLoaded = mClip->file;
    }
    mPaused = false;
    applyVolume();
    // The number here counts plays, so 1 means once; Mix_PlayChannel counts repeats and gets 0 for
    // the same. -1 loops without end in both.
    if (Mix_PlayMusic(mMusic, mLoop ? -1 : 1) != 0)
        Log::warning(std::string("music not played: ") + Mix_GetError());
}

// The file stays loaded, so the next play() starts over without reading it again.
void SdlMusicChannel::stop()
{
    Mix_HaltMusic();
    mPaused = false;
}

void SdlMusicChannel::pause()
{
    // Mix_PlayingMusic stays true while music is paused, so both tests are needed, here and in
    // isPlaying.
    if (Mix_PlayingMusic() && !Mix_PausedMusic()) {
        Mix_PauseMusic();
        mPaused = true;
    }
}

bool SdlMusicChannel::isPlaying() const { return mMusic && Mix_PlayingMusic() && !Mix_PausedMusic(); }

void SdlMusicChannel::applyVolume()
{
    // Muting only silences: the music keeps its place.
    float v = mMute ? 0 : mVolume;
    Mix_VolumeMusic(mixVolume(v));
    mDevice.applyShotVolumes(*this, v);
}

void SdlMusicChannel::playOneShot(const ClipPtr& clip, float volumeScale)
{
    // A one-shot asked for while muted is never started, so unmuting does not reveal it halfway
    // through. Those already running are silenced by applyVolume and continue unheard.
    if (!mMute)
        mDevice.playShot(*this, clip, mVolume, volumeScale);
}

// --- effects --------------------------------------------------------------

void SdlEffectsChannel::play()
{
    constexpr int ch = SdlAudioDevice::EFFECTS_CHANNEL;
    if (!mClip)
        return;
    // The pointer is only compared, never followed. A different clip does not resume the paused
    // one but takes over the channel.
    if (mPausedClip == mClip.get() && Mix_Paused(ch)) {
        mPausedClip = nullptr;
        Mix_Resume(ch);
        return;
    }
    mPausedClip = nullptr;
    Mix_Chunk* chunk = mDevice.chunkFor(mClip);
    if (!chunk)
        return;
    Mix_Volume(ch, mixVolume(mMute ? 0 : mVolume));
    // Starting on the reserved channel replaces whatever it was playing.
    if (Mix_PlayChannel(ch, chunk, mLoop ? -1 : 0) < 0)
        Log::warning(std::string("sound not played: ") + Mix_GetError());
}

// This includes one-shots started through the music channel. The music itself does not play on
// these channels and continues.
void SdlEffectsChannel::stop()
{
    mPausedClip = nullptr;
    Mix_HaltChannel(-1); // the channel's clip and every one-shot
}

// Only the reserved channel pauses; one-shots play on to their end.
void SdlEffectsChannel::pause()
{
    constexpr int ch = SdlAudioDevice::EFFECTS_CHANNEL;
    if (Mix_Playing(ch) && !Mix_Paused(ch)) {
        Mix_Pause(ch);
        mPausedClip = mClip.get();
    }
}

bool SdlEffectsChannel::isPlaying() const
{
    constexpr int ch = SdlAudioDevice::EFFECTS_CHANNEL;
    return Mix_Playing(ch) && !Mix_Paused(ch);
}

void SdlEffectsChannel::applyVolume()
{
    float v = mMute ? 0 : mVolume;
    Mix_Volume(SdlAudioDevice::EFFECTS_CHANNEL, mixVolume(v));
    mDevice.applyShotVolumes(*this, v);
}

void SdlEffectsChannel::playOneShot(const ClipPtr& clip, float volumeScale)
{
    if (!mMute)
        mDevice.playShot(*this, clip, mVolume, volumeScale);
}

} // namespace mindi
