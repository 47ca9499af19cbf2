/*
 * Plays background music and effects on the context's two audio channels, following the player's
 * music and effects preferences. One manager is registered per context: awake claims the slot,
 * start begins the music if it is enabled, and onDestroy frees the slot. Effects pass through
 * playClip, while music goes through PlayBGMusic, which picks the current skin's track. The mute
 * methods change the preference and the channel together, then raise an event.
 */
#include "services/SoundManager.h"

#include "config/Game.h"
#include "config/GameSkins.h"
#include "config/PlayerPreference.h"
#include "engine/AppContext.h"

namespace mindi {

namespace {

struct SoundManagerSlot {
    SoundManager* instance = nullptr;
};

} // namespace

SoundManager::SoundManager(float musicVolume, float sfxVolume, bool musicLoops)
    : mMusicVolume(musicVolume), mSfxVolume(sfxVolume), mMusicLoops(musicLoops)
{}

// Null when no context is current, before a manager has awoken, or after the registered one was
// destroyed.
SoundManager* SoundManager::instance()
{
    AppContext* ctx = AppContext::current();
    if (!ctx)
        return nullptr;
    auto* slot = ctx->find<SoundManagerSlot>();
    return slot ? slot->instance : nullptr;
}

AudioChannel& SoundManager::musicSource() const { return context().audio().music(); }
AudioChannel& SoundManager::sfxSource() const { return context().audio().effects(); }

void SoundManager::awake()
{
    AppContext& ctx = context();
    auto& slot = ctx.getOrCreate<SoundManagerSlot>();
    // A later duplicate removes its own node and returns before mLive is set or the channels are
    // touched, so start and onDestroy do nothing for it.
    if (slot.instance && slot.instance != this) {
        node().destroy();
        return;
    }
    slot.instance = this;
    mLive = true;
    ctx.scenes().dontDestroyOnLoad(node());
    AudioChannel& music = musicSource();
    music.setVolume(mMusicVolume);
    music.setIgnoreListenerVolume(true);
    music.setLoop(mMusicLoops);
    sfxSource().setVolume(mSfxVolume);
}

void SoundManager::start()
{
    if (!mLive)
        return;
    ContextScope scope(context());
    if (PlayerPreference::isMusicEnabled())
        PlayBGMusic();
}

void SoundManager::onDestroy()
{
    if (!mLive)
        return;
    // The slot is cleared only if it still points here, so another manager's registration
    // survives.
    if (auto* slot = context().find<SoundManagerSlot>(); slot && slot->instance == this)
        slot->instance = nullptr;
}

// Loads each clip once, by a name such as "FX/coinSlide.wav". A failure is stored as null too, so
// the warning appears once and later calls stay silent without trying again.
ClipPtr SoundManager::LoadAudioClipWithName(AudioClips clipName)
{
    if (auto it = mAudioClipsMap.find(clipName); it != mAudioClipsMap.end())
        return it->second;
    AppContext& ctx = context();
    const std::string asset = std::string("FX/") + audioClipName(clipName) + ".wav";
    ClipPtr clip;
    if (auto file = ctx.assets().resolve(asset))
        clip = ctx.audio().loadClip(*file);
    if (!clip)
        Game::Log("sound: " + asset + " could not be loaded; it stays silent", LogType::Warning);
    mAudioClipsMap.emplace(clipName, clip);
    return clip;
}

void SoundManager::PlaySound(AudioClips clipName, float volume) { PlaySound(LoadAudioClipWithName(clipName), volume); }

void SoundManager::PlaySound(const ClipPtr& clip, float volume) { playClip(clip, volume, false); }

void SoundManager::PlayOneShot(AudioClips clipName, float volume)
{
    PlayOneShot(LoadAudioClipWithName(clipName), volume);
}

void SoundManager::PlayOneShot(const ClipPtr& clip, float volume) { playClip(clip, volume, true); }

void SoundManager::playClip(const ClipPtr& clip, float volume, bool oneShot)
{
    ContextScope scope(context());
    // The preference is checked for each sound, so a disabled effect never reaches the channel.
    if (!clip || !PlayerPreference::isSFXEnabled())
        return;
    AudioChannel& sfx = sfxSource();
    // The volume is set on the channel that all effects share, so it replaces the level left by
    // the previous sound.
    sfx.setVolume(volume);
    sfx.setIgnoreListenerVolume(true);
    if (oneShot) {
        sfx.playOneShot(clip, 1.0f);
    } else {
        sfx.setClip(clip);
        sfx.play();
    }
}

ClipPtr SoundManager::backgroundMusic()
{
    const std::string& path = GameSkinData::currentGameData().backgroundMusicClip();
    // Reused only while the skin names the same track. Unlike an effect, a track that failed to
    // load is tried again on the next call, because a null clip doesn't count as cached.
    if (path == mMusicPath && mMusicClip)
        return mMusicClip;
    AppContext& ctx = context();
    ClipPtr clip;
    if (!path.empty()) {
        if (auto file = ctx.assets().resolve(path))
            clip = ctx.audio().loadClip(*file);
        if (!clip)
            Game::Log("sound: background music " + path + " could not be loaded", LogType::Warning);
    }
    mMusicPath = path;
    mMusicClip = clip;
    return clip;
}

void SoundManager::PlayBGMusic()
{
    ContextScope scope(context());
    AudioChannel& music = musicSource();
    // The clip is set even when music is off; only playing depends on the preference.
    music.setClip(backgroundMusic());
    if (PlayerPreference::isMusicEnabled()) {
        music.setVolume(1.0f);
        music.play();
    }
}

void SoundManager::PauseBGMusic() { musicSource().pause(); }

void SoundManager::ResumeBGMusic()
{
    ContextScope scope(context());
    if (PlayerPreference::isMusicEnabled())
        musicSource().play();
}

void SoundManager::StopAllSFX() { sfxSource().stop(); }

void SoundManager::ToggleMusic()
{
    ContextScope scope(context());
    if (PlayerPreference::isMusicEnabled())
        MuteMusic();
    else
        UnMuteMusic();
}

void SoundManager::ToggleFX()
{
    ContextScope scope(context());
    if (PlayerPreference::isSFXEnabled())
        MuteSFX();
    else
        UnMuteSFX();
}

void SoundManager::MuteMusic()
{
    ContextScope scope(context());
    PlayerPreference::setIsMusicEnabled(false);
    // Mutes the channel without stopping or pausing it, which is why UnMuteMusic checks whether it
    // is still playing.
    musicSource().setMute(true);
    // The argument tells listeners whether music is now muted, not whether it is enabled.
    onMusicToggleEvent.raise(true);
}

void SoundManager::UnMuteMusic()
{
    ContextScope scope(context());
    // Must come before PlayBGMusic below, which reads this preference and would otherwise not
    // play.
    PlayerPreference::setIsMusicEnabled(true);
    AudioChannel& music = musicSource();
    music.setMute(false);
    // Music that was off at launch never started.
    if (!music.isPlaying())
        PlayBGMusic();
    onMusicToggleEvent.raise(false);
}

void SoundManager::MuteSFX()
{
    ContextScope scope(context());
    sfxSource().setMute(true);
    PlayerPreference::setIsSFXEnabled(false);
    // As with music, true means muted; it is raised last, so listeners find the preference and
    // channel already changed.
    onFXToggleEvent.raise(true);
}

void SoundManager::UnMuteSFX()
{
    ContextScope scope(context());
    sfxSource().setMute(false);
    PlayerPreference::setIsSFXEnabled(true);
    onFXToggleEvent.raise(false);
}

} // namespace mindi
