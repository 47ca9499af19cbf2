// Two audio channels (music, effects) over whatever device the program has. The headless
// device keeps the same state and records what was asked of it, so sound logic is testable.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mindi {

struct AudioClip {
    std::string name;
    std::filesystem::path file;
    double seconds = 0;
    std::shared_ptr<void> native; // back-end data
};
using ClipPtr = std::shared_ptr<AudioClip>;

class AudioChannel {
public:
    virtual ~AudioChannel() = default;
    void setClip(ClipPtr c) { mClip = std::move(c); }
    const ClipPtr& clip() const { return mClip; }
    void setVolume(float v)
    {
        mVolume = v;
        applyVolume();
    }
    float volume() const { return mVolume; }
    void setMute(bool m)
    {
        mMute = m;
        applyVolume();
    }
    bool mute() const { return mMute; }
    void setLoop(bool l) { mLoop = l; }
    bool loop() const { return mLoop; }
    void setIgnoreListenerVolume(bool on) { mIgnoreListener = on; }
    bool ignoreListenerVolume() const { return mIgnoreListener; }

    virtual void play() = 0; // the channel's clip, from its start (or its pause point)
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    virtual void playOneShot(const ClipPtr& clip, float volumeScale) = 0;

protected:
    virtual void applyVolume() {}
    ClipPtr mClip;
    float mVolume = 1;
    bool mMute = false;
    bool mLoop = false;
    bool mIgnoreListener = false;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Null when the file is missing or unreadable.
    virtual ClipPtr loadClip(const std::filesystem::path& file) = 0;
    virtual AudioChannel& music() = 0;
    virtual AudioChannel& effects() = 0;
};

// No sound card: state only, plus a journal of what would have sounded.
class HeadlessAudioChannel final : public AudioChannel {
public:
    void play() override;
    void stop() override;
    void pause() override;
    bool isPlaying() const override { return mPlaying; }
    void playOneShot(const ClipPtr& clip, float volumeScale) override;

    struct Played {
        std::string clip;
        float volume;
        bool oneShot;
    };
    std::vector<Played> journal;
    // Clips sounding now: the channel's clip and one-shots since the last stop().
    std::vector<std::string> sounding;

private:
    bool mPlaying = false;
};

class HeadlessAudioDevice final : public AudioDevice {
public:
    ClipPtr loadClip(const std::filesystem::path& file) override;
    AudioChannel& music() override { return mMusic; }
    AudioChannel& effects() override { return mEffects; }
    HeadlessAudioChannel& headlessMusic() { return mMusic; }
    HeadlessAudioChannel& headlessEffects() { return mEffects; }
    int loadCount = 0;

private:
    HeadlessAudioChannel mMusic, mEffects;
};

} // namespace mindi
