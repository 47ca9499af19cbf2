#include "SdlTestSupport.h"

#include "sdl/SdlAudio.h"

#include <SDL_mixer.h>

using namespace mindi;
using namespace mindi::test;

namespace {

struct SdlAudio : ::testing::Test {
    TempAssets files;
    SdlAudioDevice device;
    ClipPtr clip;
    SdlAudio()
    {
        files.write("tick.wav", wavBytes(1.0));
        files.write("noise.wav", "RIFF but not a wave");
        clip = device.loadClip(files.root() / "tick.wav");
    }
};

} // namespace

TEST_F(SdlAudio, OpensWithTheDummyDriverAndLoadsClips)
{
    ASSERT_TRUE(device.isOpen());
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name, "tick");
    EXPECT_NEAR(clip->seconds, 1.0, 0.05);
    for (const char* bad : {"missing.wav", "noise.wav", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(device.loadClip(files.root() / bad), nullptr);
    }
}

TEST_F(SdlAudio, EffectsChannelPlaysPausesAndReplaces)
{
    AudioChannel& fx = device.effects();
    fx.setClip(clip);
    fx.play();
    EXPECT_TRUE(fx.isPlaying());
    fx.pause();
    EXPECT_FALSE(fx.isPlaying());
    fx.play(); // resumes
    EXPECT_TRUE(fx.isPlaying());
    fx.play(); // restarts on the same reserved channel
    EXPECT_EQ(Mix_Playing(-1), 1);

    fx.playOneShot(clip, 0.5f);
    fx.playOneShot(clip, 0.5f);
    EXPECT_EQ(Mix_Playing(-1), 3); // one-shots overlap on the shared channels
    fx.setMute(true);
    EXPECT_EQ(Mix_Volume(1, -1), 0);
    fx.setMute(false);
    EXPECT_EQ(Mix_Volume(1, -1), MIX_MAX_VOLUME / 2);
    fx.stop();
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_FALSE(fx.isPlaying());

    fx.setClip(nullptr);
    fx.play(); // nothing to play is not an error
    EXPECT_FALSE(fx.isPlaying());
}

TEST_F(SdlAudio, OneShotsTakeTheOldestChannelWhenAllAreBusy)
{
    AudioChannel& fx = device.effects();
    for (int i = 0; i < SdlAudioDevice::MIXER_CHANNELS + 4; ++i)
        fx.playOneShot(clip, 1);
    EXPECT_EQ(Mix_Playing(-1), SdlAudioDevice::MIXER_CHANNELS - 1);
    EXPECT_FALSE(Mix_Playing(SdlAudioDevice::EFFECTS_CHANNEL)); // the reserved one stays free
}

TEST_F(SdlAudio, MusicLoopsAndMuteKeepsItGoing)
{
    AudioChannel& music = device.music();
    music.setClip(clip);
    music.setLoop(true);
    music.setVolume(0.5f);
    music.play();
    EXPECT_TRUE(music.isPlaying());
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME / 2);
    music.setMute(true);
    EXPECT_TRUE(music.isPlaying());
    EXPECT_EQ(Mix_VolumeMusic(-1), 0);
    music.setMute(false);
    music.pause();
    EXPECT_FALSE(music.isPlaying());
    EXPECT_TRUE(Mix_PausedMusic());
    music.play();
    EXPECT_TRUE(music.isPlaying());
    music.stop();
    EXPECT_FALSE(music.isPlaying());

    music.setClip(device.loadClip(files.root() / "missing.wav"));
    music.play();
    EXPECT_FALSE(music.isPlaying());
}

TEST_F(SdlAudio, ASecondDeviceStaysHeadless)
{
    SdlAudioDevice second;
    EXPECT_FALSE(second.isOpen());
    ClipPtr c = second.loadClip(files.root() / "tick.wav");
    ASSERT_TRUE(c);
    second.effects().setClip(c);
    second.effects().play();
    EXPECT_TRUE(second.effects().isPlaying());
    EXPECT_EQ(Mix_Playing(-1), 0); // the first device's mixer is untouched

    // Its clips still play on the open device.
    device.effects().setClip(c);
    device.effects().play();
    EXPECT_TRUE(device.effects().isPlaying());
}

TEST(SdlAudioFallback, WithoutASoundDeviceItBehavesLikeTheHeadlessOne)
{
    TempAssets files;
    files.write("tick.wav", wavBytes(0.2));
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        SdlAudioDevice device;
        EXPECT_FALSE(device.isOpen());
        ClipPtr clip = device.loadClip(files.root() / "tick.wav");
        ASSERT_TRUE(clip);
        EXPECT_EQ(device.loadClip(files.root() / "missing.wav"), nullptr);
        device.music().setClip(clip);
        device.music().setLoop(true);
        device.music().play();
        EXPECT_TRUE(device.music().isPlaying());
        device.effects().playOneShot(clip, 1);
        device.effects().stop();
        EXPECT_FALSE(device.effects().isPlaying());
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlAudioDevice again; // the failed attempt left nothing behind
    EXPECT_TRUE(again.isOpen());
}

TEST_F(SdlAudio, AWaveIsReadOnItsFirstPlayAndADamagedOneStaysSilent)
{
    // The header gives the length; the samples are read when first played.
    std::string wave = wavBytes(0.5);
    files.write("short.wav", wave);
    ClipPtr shortClip = device.loadClip(files.root() / "short.wav");
    ASSERT_TRUE(shortClip);
    EXPECT_NEAR(shortClip->seconds, 0.5, 0.01);
    device.effects().playOneShot(shortClip, 1);
    EXPECT_EQ(Mix_Playing(-1), 1);
    device.effects().stop();
    Mix_HaltChannel(-1);

    // A header promising more samples than the file holds is not trusted: the file is read
    // at once, and its length is what it really holds. One that is not plain PCM is refused.
    files.write("cut.wav", wave.substr(0, wave.size() / 2));
    ClipPtr cut = device.loadClip(files.root() / "cut.wav");
    ASSERT_TRUE(cut);
    EXPECT_NEAR(cut->seconds, 0.25, 0.02);
    std::string odd = wave;
    odd[20] = 0x55; // format tag
    files.write("odd.wav", odd);
    EXPECT_EQ(device.loadClip(files.root() / "odd.wav"), nullptr);

    // Samples spoiled after a whole header: the clip plays as silence, nothing breaks.
    std::string spoiled = wave;
    for (std::size_t i = 44; i < spoiled.size(); ++i)
        spoiled[i] = 0;
    spoiled[34] = 3; // bits per sample no mixer reads
    files.write("spoiled.wav", spoiled);
    ClipPtr bad = device.loadClip(files.root() / "spoiled.wav");
    if (bad) {
        device.effects().playOneShot(bad, 1);
        device.effects().setClip(bad);
        device.effects().play();
        EXPECT_EQ(Mix_Playing(-1), 0);
    }
}
