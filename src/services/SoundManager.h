// The device's one sound service: background music on the music channel, the interface's
// effects on the effects channel, each effect clip loaded once from "FX/<name>.wav" and kept
// (a clip that failed to load is kept as absent, so it is not tried again), and the music and
// effects switches, which live in the preferences. A component on an object of the first
// scene; the first one of a device stays for the whole run and later copies remove themselves.
#pragma once

#include "engine/Audio.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "services/AudioClips.h"

#include <map>
#include <string>

namespace mindi {

class SoundManager : public Component {
public:
    // Starting volumes of the two channels (scene data); the music loops unless told otherwise.
    explicit SoundManager(float musicVolume = 1.0f, float sfxVolume = 1.0f, bool musicLoops = true);

    // The device's live instance; null when it has none.
    static SoundManager* instance();

    // Replaces whatever the effects channel plays.
    void PlaySound(AudioClips clipName, float volume);
    void PlaySound(const ClipPtr& clip, float volume);
    // Plays on top of whatever the effects channel plays.
    void PlayOneShot(AudioClips clipName, float volume);
    void PlayOneShot(const ClipPtr& clip, float volume);
    // The cached clip, loaded on first use; null when its asset is missing.
    ClipPtr LoadAudioClipWithName(AudioClips clipName);

    void ToggleMusic();
    void ToggleFX();
    void MuteMusic();
    void UnMuteMusic();
    void MuteSFX();
    void UnMuteSFX();

    // Sets the skin's background music on the music channel and plays it when music is on.
    void PlayBGMusic();
    void PauseBGMusic();
    void ResumeBGMusic();
    void StopAllSFX();

    // Raised after a switch; the argument is true when the sound kind was just switched off.
    Event<bool> onMusicToggleEvent;
    Event<bool> onFXToggleEvent;

    float musicVolume() const { return mMusicVolume; }
    float sfxVolume() const { return mSfxVolume; }
    const std::map<AudioClips, ClipPtr>& audioClipsMap() const { return mAudioClipsMap; }

    AudioChannel& musicSource() const;
    AudioChannel& sfxSource() const;

protected:
    void awake() override;
    // The scene has started: music begins when it is switched on.
    void start() override;
    void onDestroy() override;

private:
    void playClip(const ClipPtr& clip, float volume, bool oneShot);
    ClipPtr backgroundMusic();

    float mMusicVolume;
    float mSfxVolume;
    bool mMusicLoops;
    bool mLive = false; // this copy is the device's instance
    std::map<AudioClips, ClipPtr> mAudioClipsMap;
    std::string mMusicPath;
    ClipPtr mMusicClip;
};

} // namespace mindi
