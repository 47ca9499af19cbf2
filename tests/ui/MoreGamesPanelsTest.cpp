// The catalogue's smaller panels as the catalogue's events reach them: the icon row and the
// object that waits for it, and the more-games button's badge and picture.
#include "ads/MG_Events.h"
#include "engine/AppContext.h"
#include "framework/UIButton.h"
#include "ui/UIMoreGamesPanel.h"

#include <gtest/gtest.h>

using namespace mindi;

namespace {

// Three catalogue entries, each with a link, but the middle one with an empty picture path. That
// gap lets the tests tell an entry's place in the catalogue from its place among the icons.
struct PanelsFixture : ::testing::Test {
    AppContext ctx{AppOptions::manual()};
    ContextScope scope{ctx};
    MG_OrderedMap icons, links;

    PanelsFixture()
    {
        icons.set("com.maker.a", "/pictures/a.dat");
        icons.set("com.maker.b", "");
        icons.set("com.maker.c", "/pictures/c.dat");
        links.set("com.maker.a", "https://store/a");
        links.set("com.maker.b", "https://store/b");
        links.set("com.maker.c", "https://store/c");
    }
    void frame() { ctx.frame(); }
    // The links the platform was asked to open, in order, which is how a press on an icon is
    // checked.
    const std::vector<std::string>& opened() { return static_cast<DesktopPlatform&>(ctx.platform()).openedURLs(); }
};

TEST_F(PanelsFixture, IconRowMakesOneIconPerPictureOnceAndTheOpenerStopsWaiting)
{
    // Built switched off, as a scene builds them, and switched on once set up.
    Node& row = ctx.world().addChild("Row");
    row.setActive(false);
    Node& templ = row.addChild("Template");
    templ.setSize({100, 100});
    auto& create = row.add<CreateIcons>();
    create.icon = &templ;

    Node& opener = ctx.world().addChild("Opener");
    opener.setActive(false);
    Node& loader = opener.addChild("Loader");
    Node& catalogue = ctx.world().addChild("Catalogue");
    catalogue.setActive(false);
    auto& button = opener.add<UIButton>();
    // The fields below are filled while the node is off, so the component has its loader,
    // catalogue and button by the time it is switched on.
    auto& open = opener.add<OpenMoreGamesObj>();
    open.Loader = &loader;
    open.objMoreGames = &catalogue;
    open.thisButtton = &button;
    // Switched off by hand, so that finding it on after the first frame shows that the opener
    // turned it on.
    loader.setActive(false);
    row.setActive(true);
    opener.setActive(true);
    frame();
    EXPECT_FALSE(templ.activeSelf());
    EXPECT_TRUE(loader.activeSelf());

    MG_Events::OnLoadIconsComplete(icons, links);
    // The same event a second time must add no icons; AlreadyCreated holds the ids that have one.
    MG_Events::OnLoadIconsComplete(icons, links);
    frame();
    EXPECT_EQ(create.AlreadyCreated, (std::vector<std::string>{"com.maker.a", "com.maker.c"}));
    // The hidden template is still a child of the row, so the count is one template plus two
    // icons.
    EXPECT_EQ(row.childCount(), 3u);
    EXPECT_FALSE(loader.activeSelf());
    // Icons are numbered as they are made, not by catalogue entry: b has no picture and is passed
    // over, so c becomes Icon_1.
    ASSERT_NE(row.child("Icon_1"), nullptr);
    EXPECT_EQ(row.child("Icon_1")->get<Sprite>()->image(), "/pictures/c.dat");
    row.child("Icon_1")->get<UIButton>()->onButtonPressAction.raise();
    ASSERT_EQ(opened().size(), 1u);
    // The link has to follow the id. Taking it by the icon's number would open b's link instead.
    EXPECT_EQ(opened()[0], "https://store/c");

    button.onButtonPressAction.raise();
    EXPECT_TRUE(catalogue.activeSelf());
}

TEST_F(PanelsFixture, ButtonWearsTheBadgeAndTheChosenGamesPicture)
{
    Node& n = ctx.world().addChild("MoreGamesButton");
    n.setActive(false);
    Node& badge = n.addChild("Badge");
    Node& picture = n.addChild("GameIcon");
    auto& decoration = n.add<MG_OpenButton>();
    decoration.Badge = &badge;
    decoration.ButtonImage = &picture.add<Sprite>();
    n.setActive(true);
    frame();
    // Both parts start hidden and wait for the catalogue's events.
    EXPECT_FALSE(badge.activeSelf());
    EXPECT_FALSE(picture.activeSelf());

    struct Case {
        bool badge;
        std::string id;
        bool pictureShown;
        std::string image;
    };
    // The order of the cases matters: the last one names a game that is not in the catalogue, and
    // the picture expected there is the one left by the case before it.
    const Case cases[] = {
        {true, "com.maker.b", false, ""},                // chosen game without a picture
        {false, "com.maker.c", true, "/pictures/c.dat"}, // badge off, picture on
        {true, "com.maker.absent", true, "/pictures/c.dat"},
    };
    for (const Case& c : cases) {
        // The settings name the chosen game and the icon map supplies its picture, so both events
        // are raised before anything is checked.
        MG_Events::OnAddSettingsReadComlete(c.badge, c.id, {});
        MG_Events::OnLoadIconsComplete(icons, links);
        EXPECT_EQ(badge.activeSelf(), c.badge) << c.id;
        EXPECT_EQ(picture.activeSelf(), c.pictureShown) << c.id;
        EXPECT_EQ(decoration.ButtonImage->image(), c.image) << c.id;
    }
}

} // namespace
