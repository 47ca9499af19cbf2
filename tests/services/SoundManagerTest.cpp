/*
 * Drives a real SoundManager inside a manually clocked AppContext and reads the outcome off a
 * headless audio device, whose music and effects channels keep a journal of what was played. The
 * fixture writes a few small asset files, builds the context and puts it in scope; a test then
 * calls start(), which adds the manager and runs one frame so that its scene begins. Tests of a
 * switch that is off at launch set the preference before start(), because the music starts there.
 * The last test works without the fixture and checks that no instance exists until a manager is
 * added.
 */
#include "services/SoundManager.h"
#include "config/PlayerPreference.h"
#include "config/TestFiles.h"
#include "engine/AppContext.h"

#include <gtest/gtest.h>

using namespace mindi;
using mindi::test::TempDir;

namespace {

struct SoundFixture : ::testing::Test {
    TempDir assets;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<ContextScope> scope;

    // The files come first, so the asset root is complete before a context is built on it. The
    // preference call takes no context argument, so it waits until the scope is in place.
    void SetUp() override
    {
        // Any bytes make a clip for the headless device.
        assets.write("FX/ButtonTap.wav", "RIFF");
        assets.write("FX/CoinJingle.wav", "RIFF");
        // LevelWin gets no file here; the missing-clip test depends on that.
        assets.write("Music/BackgroundMusic.wav", "RIFF");
        assets.write("config/GameSkins.json",
                     test::skinListWith(R"({"backgroundMusicClip": "Music/BackgroundMusic.wav"})"));
        AppOptions o = AppOptions::manual();
        o.assetRoots = {assets.path()};
        ctx = std::make_unique<AppContext>(o);
        scope = std::make_unique<ContextScope>(*ctx);
        PlayerPreference::ensureFirstLaunchSetUp(); // sound and music on
    }
    void TearDown() override
    {
        // The scope was built on *ctx, so it has to go while the context still exists.
        scope.reset();
        ctx.reset();
    }

    // The cast is unchecked: it holds only while AppOptions::manual() gives a context with the
    // headless device.
    HeadlessAudioDevice& audio() { return static_cast<HeadlessAudioDevice&>(ctx->audio()); }
    HeadlessAudioChannel& music() { return audio().headlessMusic(); }
    HeadlessAudioChannel& effects() { return audio().headlessEffects(); }

    // The sound manager on the first scene's object; its scene starts with the next frame.
    SoundManager& start(float musicVolume = 0.4f, float sfxVolume = 0.8f)
    {
        auto& sound = ctx->world().addChild("Sound").add<SoundManager>(musicVolume, sfxVolume);
        frame();
        return sound;
    }
    void frame()
    {
        // The clock is manual, so it has to be moved by hand before the frame runs; 0.016 s is
        // about one frame at 60 Hz.
        ctx->manualClock()->advance(0.016);
        ctx->frame();
    }
};

} // namespace

TEST_F(SoundFixture, CreationSetsUpBothChannelsAndStartsTheSkinsMusic)
{
    SoundManager& sound = start(0.4f, 0.8f);
    EXPECT_EQ(SoundManager::instance(), &sound);
    EXPECT_FLOAT_EQ(effects().volume(), 0.8f);
    EXPECT_TRUE(music().ignoreListenerVolume());
    EXPECT_TRUE(music().loop());
    // ASSERT, not EXPECT, because the next lines index journal[0], which an empty journal does not
    // have.
    ASSERT_EQ(music().journal.size(), 1u);
    EXPECT_EQ(music().journal[0].clip, "BackgroundMusic");
    EXPECT_FLOAT_EQ(music().journal[0].volume, 1.0f); // music plays at full volume whatever it started at
    EXPECT_TRUE(music().isPlaying());
}

TEST_F(SoundFixture, ASecondCopyRemovesItself)
{
    SoundManager& first = start();
    ctx->world().addChild("Again").add<SoundManager>();
    // The copy is judged only after a frame, which gives it time to find the first manager and its
    // object time to leave the world.
    frame();
    EXPECT_EQ(SoundManager::instance(), &first);
    EXPECT_EQ(ctx->world().findDeep("Again"), nullptr);
    EXPECT_EQ(music().journal.size(), 1u); // the copy did not start the music again
}

TEST_F(SoundFixture, WithEffectsOffNothingPlaysButTheClipIsLoadedOnce)
{
    PlayerPreference::setIsSFXEnabled(false);
    SoundManager& sound = start();
    sound.PlayOneShot(AudioClips::ButtonTap, 1.0f);
    // The first call loads the clip although nothing is heard. This one has to find it in the map,
    // or the load count below would be 3 instead of 2.
    sound.PlayOneShot(AudioClips::ButtonTap, 1.0f);
    EXPECT_TRUE(effects().journal.empty());
    ASSERT_EQ(sound.audioClipsMap().count(AudioClips::ButtonTap), 1u);
    EXPECT_NE(sound.audioClipsMap().at(AudioClips::ButtonTap), nullptr);
    EXPECT_EQ(audio().loadCount, 2); // the music and one effect
}

TEST_F(SoundFixture, AMissingClipIsRememberedAsAbsentAndPlaysNothing)
{
    SoundManager& sound = start();
    // Taken after start(), so the music's load is already counted. The three requests for LevelWin
    // below must leave the number as it is.
    const int loadsBefore = audio().loadCount;
    sound.PlayOneShot(AudioClips::LevelWin, 1.0f);
    sound.PlaySound(AudioClips::LevelWin, 1.0f);
    EXPECT_TRUE(effects().journal.empty());
    ASSERT_EQ(sound.audioClipsMap().count(AudioClips::LevelWin), 1u);
    // A key with a null value tells a clip known to be missing from one never asked for. The count
    // is asserted first because at() throws when the key is absent.
    EXPECT_EQ(sound.audioClipsMap().at(AudioClips::LevelWin), nullptr);
    EXPECT_EQ(sound.LoadAudioClipWithName(AudioClips::LevelWin), nullptr);
    EXPECT_EQ(audio().loadCount, loadsBefore);
}

TEST_F(SoundFixture, OneShotsOverlapWhilePlaySoundReplaces)
{
    struct Case {
        bool oneShot;
        std::vector<std::string> sounding;
    };
    // The same pair is played in both cases, tap and then jingle: one-shots leave both sounding,
    // while PlaySound leaves just the jingle.
    const Case cases[] = {
        {true, {"ButtonTap", "CoinJingle"}},
        {false, {"CoinJingle"}},
    };
    SoundManager& sound = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oneShot ? "PlayOneShot" : "PlaySound");
        // One manager serves both cases, so whatever the first left sounding is stopped and the
        // journal is emptied by hand. Otherwise the size of 2 expected below would be 4 in the
        // second case.
        sound.StopAllSFX();
        effects().journal.clear();
        if (c.oneShot) {
            sound.PlayOneShot(AudioClips::ButtonTap, 1.0f);
            sound.PlayOneShot(AudioClips::CoinJingle, 0.5f);
        } else {
            sound.PlaySound(AudioClips::ButtonTap, 1.0f);
            sound.PlaySound(AudioClips::CoinJingle, 0.5f);
        }
        EXPECT_EQ(effects().sounding, c.sounding);
        ASSERT_EQ(effects().journal.size(), 2u);
        // The journal holds the 0.5 given to the call, not its product with the channel's 0.8,
        // which would be 0.4.
        EXPECT_FLOAT_EQ(effects().journal[1].volume, 0.5f);
        EXPECT_EQ(effects().journal[1].oneShot, c.oneShot);
        EXPECT_TRUE(effects().ignoreListenerVolume());
    }
}

TEST_F(SoundFixture, MusicOffAtLaunchStartsWhenSwitchedOn)
{
    PlayerPreference::setIsMusicEnabled(false);
    SoundManager& sound = start(0.3f);
    EXPECT_TRUE(music().journal.empty());
    // Nothing has played yet, so the channel still has its starting volume; the play further down
    // is journalled at 1.0 instead.
    EXPECT_FLOAT_EQ(music().volume(), 0.3f);
    std::vector<bool> told;
    // Listeners are told whether the sound is now muted, the opposite of the stored "enabled"
    // flag: switching on reports false.
    sound.onMusicToggleEvent.add([&](bool muted) { told.push_back(muted); });
    sound.ToggleMusic();
    EXPECT_TRUE(PlayerPreference::isMusicEnabled());
    ASSERT_EQ(music().journal.size(), 1u);
    EXPECT_EQ(music().journal[0].clip, "BackgroundMusic");
    EXPECT_FLOAT_EQ(music().journal[0].volume, 1.0f);
    EXPECT_EQ(told, std::vector<bool>{false});
}

TEST_F(SoundFixture, MusicToggledTwiceGoesOnWhereItWas)
{
    SoundManager& sound = start();
    std::vector<bool> told;
    sound.onMusicToggleEvent.add([&](bool muted) { told.push_back(muted); });
    sound.ToggleMusic();
    EXPECT_FALSE(PlayerPreference::isMusicEnabled());
    EXPECT_TRUE(music().mute());
    EXPECT_TRUE(music().isPlaying()); // muted, not stopped: it keeps its place
    sound.ToggleMusic();
    EXPECT_TRUE(PlayerPreference::isMusicEnabled());
    EXPECT_FALSE(music().mute());
    EXPECT_EQ(music().journal.size(), 1u); // never restarted
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(SoundFixture, EffectsSwitchMutesTheChannelAndStoresTheChoice)
{
    SoundManager& sound = start();
    std::vector<bool> told;
    sound.onFXToggleEvent.add([&](bool muted) { told.push_back(muted); });
    sound.ToggleFX();
    EXPECT_FALSE(PlayerPreference::isSFXEnabled());
    EXPECT_TRUE(effects().mute());
    sound.PlayOneShot(AudioClips::ButtonTap, 1.0f);
    EXPECT_TRUE(effects().journal.empty());
    sound.ToggleFX();
    EXPECT_TRUE(PlayerPreference::isSFXEnabled());
    EXPECT_FALSE(effects().mute());
    sound.PlayOneShot(AudioClips::ButtonTap, 1.0f);
    // Two shots were asked for, but the one made while the switch was off left no entry, so only
    // the second counts.
    EXPECT_EQ(effects().journal.size(), 1u);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(SoundFixture, PauseAndResumeFollowTheMusicSwitch)
{
    SoundManager& sound = start();
    sound.PauseBGMusic();
    EXPECT_FALSE(music().isPlaying());
    // Written directly rather than through ToggleMusic, so ResumeBGMusic itself has to read the
    // stored switch: it refuses while the switch is off and resumes once it is on again.
    PlayerPreference::setIsMusicEnabled(false);
    sound.ResumeBGMusic();
    EXPECT_FALSE(music().isPlaying());
    PlayerPreference::setIsMusicEnabled(true);
    sound.ResumeBGMusic();
    EXPECT_TRUE(music().isPlaying());
}

TEST(SoundManagerDevice, NoneMeansNoInstance)
{
    EXPECT_EQ(SoundManager::instance(), nullptr); // no device at all
    // Now a context is in scope, but nothing has added a SoundManager to its world, so instance()
    // must not create one on demand.
    AppContext ctx(AppOptions::manual());
    ContextScope scope(ctx);
    EXPECT_EQ(SoundManager::instance(), nullptr);
}
