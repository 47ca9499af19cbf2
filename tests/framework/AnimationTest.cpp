/*
 * Checks the framework's ways of animating and hiding nodes: keyframe clips, the flash animation
 * that plays a styled clip, the animator with its separate channels, and the visibility switches.
 * Clips are parsed from JSON text and shared with the components that play them, which write to a
 * node and its named children. Most tests let a set stretch of time pass and compare positions,
 * angles and alphas with values worked out from the keys. Turning a node off and on is an input
 * too: it starts, resets or finishes an animation at once, without waiting for a frame.
 */
#include "FrameworkFixture.h"

#include "engine/Drawables.h"
#include "framework/KeyframePlayer.h"
#include "framework/UIAnimator.h"
#include "framework/UIFlashAnimation.h"
#include "framework/Visibility.h"

#include <nlohmann/json.hpp>

using namespace mindi;
using namespace mindi::test;
using nlohmann::json;

namespace {

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value. The
// clip is handed out as shared and const, so a style and a player can hold the same one.
ClipRef clipFrom(const char* text)
{
    auto clip = KeyframeClip::fromJson(json::parse(text), "test clip");
    EXPECT_TRUE(clip) << clip.error();
    return std::make_shared<const KeyframeClip>(std::move(*clip));
}

// A track without a target moves the player's own node; a target names one of its children. Drop
// lasts 1 s, up to its latest key, although the Face track has its last key at 0.6. Spin repeats
// every 2 s.
const char* CLIP = R"({"sequences": {
    "Drop": {"tracks": [
        {"property": "y", "keys": [[0, -100], [1, 0]]},
        {"target": "Shine", "property": "alpha", "keys": [[0.5, 0], [1, 1]]},
        {"target": "Face", "property": "image", "keys": [[0, "a.svg"], [0.6, "b.svg"]]}]},
    "Spin": {"loop": true, "tracks": [{"property": "rotation", "keys": [[0, 0], [2, 360]]}]}}})";

// The child names must match the targets in CLIP, which finds its nodes by name.
struct FrameworkAnimation : FrameworkFixture {
    Node& n = ctx.world().addChild("Anim");
    Node& shine = n.addChild("Shine");
    Node& face = n.addChild("Face");
    Sprite& faceSprite = face.add<Sprite>();
};

} // namespace

TEST_F(FrameworkAnimation, PlaysKeyframesOnTheNodeAndItsChildren)
{
    auto& player = n.add<KeyframePlayer>(clipFrom(CLIP));
    std::vector<std::string> ended;
    player.onSequenceEnd.add([&](std::string s) { ended.push_back(s); });
    step();
    ASSERT_TRUE(player.play("Drop"));
    EXPECT_FLOAT_EQ(n.position().y, -100) << "the first frame shows at once";
    EXPECT_FLOAT_EQ(shine.alpha(), 0);
    EXPECT_EQ(faceSprite.image(), "a.svg");
    // A quarter of the way from -100 to 0.
    run(0.25);
    EXPECT_NEAR(n.position().y, -75, 0.01);
    EXPECT_FLOAT_EQ(shine.alpha(), 0) << "before its first key a track holds it";
    // Now at 0.75 s. Shine runs from 0.5 to 1, so it is at (0.75 - 0.5) / 0.5 = 0.5. Images are
    // switched, not blended: b.svg has been showing since 0.6.
    run(0.5);
    EXPECT_NEAR(n.position().y, -25, 0.01);
    EXPECT_NEAR(shine.alpha(), 0.5, 0.01);
    EXPECT_EQ(faceSprite.image(), "b.svg");
    EXPECT_TRUE(ended.empty());
    // This takes the time to 1.25 s, past the end: the last values stay, the player stops and the
    // end is reported once.
    run(0.5);
    EXPECT_FLOAT_EQ(n.position().y, 0);
    EXPECT_FLOAT_EQ(shine.alpha(), 1);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(ended, std::vector<std::string>{"Drop"});
}

TEST_F(FrameworkAnimation, LoopsWrapAndJumpToEndShowsTheLastFrame)
{
    auto& player = n.add<KeyframePlayer>(clipFrom(CLIP));
    step();
    player.play("Spin");
    // One whole turn and 0.5 s of the next: 0.5 / 2 * 360 = 90.
    run(2.5);
    EXPECT_NEAR(n.rotation(), 90, 0.5);
    EXPECT_TRUE(player.isPlaying());
    // A new sequence takes over from the endless one, so after the jump to its end nothing is left
    // playing.
    player.play("Drop");
    player.jumpToEnd();
    EXPECT_FLOAT_EQ(n.position().y, 0);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.play("Missing"));
}

TEST(FrameworkKeyframeClip, BadClipsAreRefusedWithTheReason)
{
    struct Case {
        const char* doc;
        const char* mentions;
    };
    // Each document breaks one rule, and the second text is a piece the error has to contain. The
    // order of keys, the type of a value and the name in the third place of a key are all checked
    // while loading, not when the clip is played.
    const Case cases[] = {
        {R"({})", "sequences"},
        {R"({"sequences": {"A": {}}})", "tracks"},
        {R"({"sequences": {"A": {"loop": 1, "tracks": []}}})", "loop"},
        {R"({"sequences": {"A": {"tracks": [{"keys": [[0, 1]]}]}}})", "property"},
        {R"({"sequences": {"A": {"tracks": [{"property": "alpha", "keys": []}]}}})", "keys"},
        {R"({"sequences": {"A": {"tracks": [{"property": "alpha", "keys": [[1, 1], [0, 0]]}]}}})", "time order"},
        {R"({"sequences": {"A": {"tracks": [{"property": "alpha", "keys": [[0, "x"]]}]}}})", "[time, value"},
        {R"({"sequences": {"A": {"tracks": [{"property": "image", "keys": [[0, 1]]}]}}})", "[time, image"},
        {R"({"sequences": {"A": {"tracks": [{"property": "alpha", "keys": [[0, 1, "Wobbly"]]}]}}})", "Wobbly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        auto clip = KeyframeClip::fromJson(json::parse(c.doc), "anim.json");
        ASSERT_FALSE(clip);
        // The name given to fromJson has to be in the message too, so that a bad file can be
        // found.
        EXPECT_NE(clip.error().find("anim.json"), std::string::npos) << clip.error();
        EXPECT_NE(clip.error().find(c.mentions), std::string::npos) << clip.error();
    }
}

TEST_F(FrameworkAnimation, FlashAnimationPlaysItsStyledSequenceAndCanEndOnTheLastFrame)
{
    auto style = std::make_shared<UIFlashStyle>("FlashStyle_Test");
    style->styles.push_back({clipFrom(CLIP)});
    auto& flash = n.add<UIFlashAnimation>(style, "Drop", true);
    step();
    ASSERT_NE(flash.clip, nullptr);
    // Compares pointers: the player holds the style's own clip, not a copy.
    EXPECT_EQ(flash.clip->clip(), style->styles[0].clip);
    EXPECT_TRUE(flash.clip->isPlaying());
    run(0.2);
    // At 0.2 s the node is still near -80, so a 0 right after this call can only come from the
    // jump.
    n.setActive(false);
    EXPECT_FLOAT_EQ(n.position().y, 0) << "jumped to the last frame when hidden";
    n.setActive(true);
    EXPECT_FLOAT_EQ(n.position().y, -100) << "shown again, it plays from the start";
}

TEST_F(FrameworkAnimation, AnimatorPlaysItsChannelsAndResetsWhenDisabled)
{
    // The channels are read when the node is enabled, so it stays off until all of them are set.
    n.setActive(false);
    auto& a = n.add<UIAnimator>();
    a.translate = true;
    a.translateFrom = {0, 0};
    a.translateTo = {100, 0};
    a.translateTime = 1;
    a.rotate = true;
    a.rotateZFrom = 0;
    a.rotateZTo = 90;
    a.rotateTime = 1;
    a.rotateDelay = 0.5f;
    a.rotateLoopType = AnimatorLoop::PingPong;
    n.setActive(true);
    // The move is halfway, while the rotation has only just used up its 0.5 s delay.
    run(0.5);
    EXPECT_NEAR(n.position().x, 50, 0.5);
    EXPECT_FLOAT_EQ(n.rotation(), 0);
    // At 1.5 s the move has been over for 0.5 s and keeps its end value. The rotation, 0.5 s of
    // delay and 1 s of turning, is at its far end.
    run(1.0);
    EXPECT_FLOAT_EQ(n.position().x, 100);
    EXPECT_NEAR(n.rotation(), 90, 1);
    run(0.5);
    EXPECT_NEAR(n.rotation(), 45, 1) << "ping-pong comes back";
    // Hiding puts both channels back to their starting values, although the move had finished and
    // the rotation was on its way back.
    n.setActive(false);
    EXPECT_EQ(n.position(), Vec2(0, 0));
    EXPECT_FLOAT_EQ(n.rotation(), 0);
}

TEST_F(FrameworkAnimation, VisibilitySwitchesDecideOnceWhenCreated)
{
    // This build runs on a desktop, which the platform list knows as UNKOWN.
    EXPECT_EQ(runningPlatform(), RuntimePlatform::UNKOWN);
    struct PlatformCase {
        std::vector<PlatformSpecificVisibility::Entry> list;
        bool visible;
    };
    // A node shows unless an entry for the running platform says otherwise: an empty list and a
    // list with only other platforms both leave it visible.
    const PlatformCase platformCases[] = {
        {{}, true},
        {{{RuntimePlatform::ANDROID, false}}, true},
        {{{RuntimePlatform::ANDROID, true}, {RuntimePlatform::UNKOWN, false}}, false},
    };
    for (const auto& c : platformCases) {
        Node& p = ctx.world().addChild("P");
        // Starting hidden proves that the switch also turns a node on, and does not merely leave
        // it as it was.
        p.setActive(false);
        p.add<PlatformSpecificVisibility>(c.list);
        EXPECT_EQ(p.activeSelf(), c.visible);
    }
    struct ServiceCase {
        Services service;
        bool visibleFlag;
        bool visible;
    };
    // A true flag is not enough: FACEBOOK and IAP stay hidden with it. A false flag hides the node
    // even for PHOTON, which shows with true.
    const ServiceCase serviceCases[] = {
        {Services::PLAYFAB, true, true},   {Services::PHOTON, true, true}, {Services::PHOTON, false, false},
        {Services::FACEBOOK, true, false}, {Services::IAP, true, false},
    };
    for (const auto& c : serviceCases) {
        Node& s = ctx.world().addChild("S");
        s.add<ServiceSpecificVisibility>(ServiceSpecificVisibility::Entry{c.service, c.visibleFlag});
        EXPECT_EQ(s.activeSelf(), c.visible) << static_cast<int>(c.service);
    }
}

TEST_F(FrameworkAnimation, AnAnimatorsEndlessLoopsAreAmbientDecoration)
{
    n.setActive(false);
    auto& a = n.add<UIAnimator>();
    a.scale = true;
    a.scaleFrom = {0.5f, 0.5f};
    a.scaleTime = 0.4f; // plays once: the screen is still arriving
    a.translate = true;
    a.translateFrom = {0, -4};
    a.translateTo = {0, 6};
    a.translateLoopType = AnimatorLoop::PingPong;
    a.translateTime = 1.8f;
    n.setActive(true);
    // Both channels run here. By 0.6 s the 0.4 s scale is over and only the endless ping-pong is
    // left, which counts as ambient.
    run(0.2);
    EXPECT_FALSE(ctx.tweens().animatingOnlyAmbient());
    run(0.4);
    EXPECT_TRUE(ctx.tweens().animatingOnlyAmbient());
    n.setActive(false);
    // Hiding the node stops the endless loop as well, with no frame needed.
    EXPECT_FALSE(ctx.tweens().animating());
}
