/*
 * Checks how a canvas gets its reference height: the screen's aspect ratio is cut to two decimals,
 * looked up together with the orientation, and the height found is written to the CanvasScaler.
 * The first two tests call the free functions directly. The device tests build nodes in the
 * fixture's world, where activating a node makes its components do their work; the last of them
 * fits a panel to the safe area.
 */
#include "FrameworkFixture.h"

#include "framework/SafeArea.h"
#include "framework/UIRootScaler.h"

using namespace mindi;
using namespace mindi::test;

namespace {

// Distinct heights, so the chosen field shows in the answer.
ReferenceHeights heights()
{
    ReferenceHeights h;
    h.Eighteen_X_Nine = 1001;
    h.Sixteen_X_Nine = 1002;
    h.Sixteen_X_Ten = 1003;
    h.Four_X_Three = 1004;
    h.Three_X_Two = 1005;
    h.Nineteen_X_Nine = 1006;
    return h;
}

} // namespace

TEST(FrameworkRootScaler, TruncatesTheAspectToTwoDecimals)
{
    // Rounding would give 1.78 here, so this value tells cutting from rounding.
    EXPECT_FLOAT_EQ(truncateAspect(1.7777f), 1.77f);
    EXPECT_FLOAT_EQ(truncateAspect(0.5625f), 0.56f);
    EXPECT_FLOAT_EQ(truncateAspect(1.6f), 1.60f);
    // 0.47f is stored slightly below 0.47; scaled by 100 in double precision and cut, it would end
    // up as 0.46.
    EXPECT_FLOAT_EQ(truncateAspect(0.47f), 0.47f);
    EXPECT_FLOAT_EQ(truncateAspect(2.0f), 2.0f);
}

TEST(FrameworkRootScaler, ChoosesTheReferenceHeightByAspect)
{
    const ReferenceHeights h = heights();
    struct Case {
        UIOrientation orientation;
        float aspect;
        int expected;
    };
    const auto L = UIOrientation::Landscape;
    const auto P = UIOrientation::portrait;
    // In portrait 0.50 and 0.52 give Eighteen_X_Nine, but 0.51 between them falls back to
    // Sixteen_X_Nine: the lookup matches single cut values, not a range.
    const Case cases[] = {
        {P, 0.5625f, h.Sixteen_X_Nine}, // 0.56: not in the table
        {L, 1.7777f, h.Sixteen_X_Nine},  {P, 0.4615f, h.Nineteen_X_Nine}, {L, 2.0f, h.Eighteen_X_Nine},
        {L, 2.0833f, h.Eighteen_X_Nine}, {L, 1.3333f, h.Four_X_Three},    {L, 0.81f, h.Three_X_Two},
        {L, 1.6f, h.Sixteen_X_Ten},      {L, 1.5f, h.Sixteen_X_Nine},     {P, 0.47f, h.Eighteen_X_Nine},
        {P, 0.4864f, h.Eighteen_X_Nine}, {P, 0.5f, h.Eighteen_X_Nine},    {P, 0.52f, h.Eighteen_X_Nine},
        {P, 0.51f, h.Sixteen_X_Nine},    {P, 0.75f, h.Four_X_Three},      {P, 0.7499f, h.Four_X_Three},
        {P, 0.6666f, h.Three_X_Two},     {P, 0.625f, h.Sixteen_X_Ten},    {P, 0.6399f, h.Sixteen_X_Ten},
        {P, 2.0f, h.Sixteen_X_Nine},  // a landscape value in portrait
        {L, 0.46f, h.Sixteen_X_Nine}, // and the other way round
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.aspect) + (c.orientation == L ? " landscape" : " portrait"));
        EXPECT_EQ(chooseReferenceHeight(c.orientation, c.aspect, h, false), c.expected);
        EXPECT_EQ(chooseReferenceHeight(c.orientation, c.aspect, h, true), c.expected + 200);
    }
}

struct FrameworkRootScalerDevice : FrameworkFixture {};

TEST_F(FrameworkRootScalerDevice, RecordsTheChoiceOnTheCanvasScalerWhenEnabled)
{
    Node& canvas = ctx.world().addChild("Canvas");
    auto& scaler = canvas.add<CanvasScaler>();
    // Off while the scaler is added and given its heights, so that its work runs at the
    // setActive(true) below.
    canvas.setActive(false);
    auto& root = canvas.add<UIRootScaler>();
    root.heights = heights();
    canvas.setActive(true);
    EXPECT_EQ(root.chosenHeight(), 0) << "no camera, nothing happens";
    EXPECT_EQ(scaler.referenceResolution, Vec2(1280, 720));

    canvas.setActive(false);
    root.uiCam = [] { return Vec2{1080, 2340}; }; // 0.4615
    root.orientation = UIOrientation::portrait;
    root.addSafeAreaMultiplier = true;
    canvas.setActive(true);
    // 1080 / 2340 is cut to 0.46, which picks Nineteen_X_Nine, 1006; the width of 1280 stays.
    EXPECT_EQ(root.chosenHeight(), 1006 + 200);
    EXPECT_EQ(scaler.referenceResolution, Vec2(1280, 1206));
}

TEST_F(FrameworkRootScalerDevice, SafeAreaFitsThePanelAndSkipsUnchangedRefreshes)
{
    Node& canvas = ctx.world().addChild("Canvas");
    canvas.setSize({1280, 720});
    Node& panel = canvas.addChild("Panel");
    panel.setSize({10, 10});
    auto& area = panel.add<SafeArea>();
    EXPECT_EQ(panel.size(), Vec2(1280, 720));
    EXPECT_EQ(panel.position(), Vec2(0, 0));
    EXPECT_EQ(area.anchorMin, Vec2(0, 0));
    EXPECT_EQ(area.anchorMax, Vec2(1, 1));
    // A size the safe area would not choose: if the next frame applied it again, 1280 x 720 would
    // come back.
    panel.setSize({5, 5});
    step();
    EXPECT_EQ(panel.size(), Vec2(5, 5)) << "nothing changed, nothing applied";
}
