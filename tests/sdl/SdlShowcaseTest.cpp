/*
 * Draws one crowded scene with gradients, text, sprites, rotation, a radial fill and clipping, and
 * checks that no draw call fails. buildShowcase adds the whole tree below the world node, placing
 * each part by its centre through a small helper; the test then captures once at 1920 × 1080 with
 * anti-aliasing on and reads the frame statistics. It compares no pixels, so the picture itself
 * has to be judged by eye, from a file written on request.
 */
#include "SdlTestSupport.h"

#include <cstdlib>

using namespace mindi;
using namespace mindi::test;

namespace {

// Leaves the pivot at its default, so the position is the node's centre measured from the centre
// of its parent. OffscreenDevice::box places by the top-left corner instead.
Node& at(Node& parent, const char* name, Vec2 centre, Vec2 size)
{
    Node& n = parent.addChild(name);
    n.setPosition(centre);
    n.setSize(size);
    return n;
}

// Panels, texts of several sizes, icons from the shipped assets: everything the game draws.
void buildShowcase(Node& world)
{
    // Centred on the canvas, so positions directly below it run from -640 to 640 and from -360 to
    // 360.
    Node& root = at(world, "showcase", {640, 360}, {1280, 720});
    at(root, "felt", {0, 0}, {1280, 720}).add<Shape>().setGradient(Color::rgb(22, 96, 60), Color::rgb(8, 44, 28));

    Node& panel = at(root, "panel", {-250, 0}, {620, 520});
    Shape& p = panel.add<Shape>(ShapeKind::RoundedRect, Color::white(), 28);
    p.setGradient(Color::rgb(250, 244, 230), Color::rgb(214, 196, 160));
    p.setBorder(Color::rgb(120, 84, 40), 4);
    Label& title = at(panel, "title", {0, -210}, {560, 60}).add<Label>("Mindi", 48);
    title.setBold(true);
    title.setColor(Color::rgb(120, 40, 30));
    // Accents, a no-break space and inverted punctuation make the text need glyphs beyond ASCII,
    // and its length makes it wrap in a box 540 wide.
    Label& body = at(panel, "body", {0, -90}, {540, 160})
                      .add<Label>("Bienvenue à la table\u00A0! Celui qui ramasse le plus de dix gagne la manche. "
                                  "Déjà prêts ? ¡Vamos! Straße, ação, très bien.",
                                  26);
    body.setWrap(true);
    body.setAlign(HAlign::Left, VAlign::Top);
    body.setColor(Color::rgb(40, 32, 24));
    at(panel, "small", {0, 20}, {540, 30})
        .add<Label>("Version 0.1 — 1\u00A0250 pièces", 18)
        .setColor(Color::rgb(90, 80, 70));
    // At size 40 the text is too long for a box 300 wide, which gives the automatic shrinking
    // something to do.
    Label& shrunk = at(panel, "shrunk", {0, 70}, {300, 40}).add<Label>("Un texte bien trop long pour sa boîte", 40);
    shrunk.setAutoShrink(true);
    shrunk.setColor(Color::rgb(30, 60, 120));

    Node& button = at(panel, "button", {0, 180}, {300, 84});
    // The radius of 42 is half the height of 84, so both ends are full half circles.
    Shape& b = button.add<Shape>(ShapeKind::RoundedRect, Color::white(), 42);
    b.setGradient(Color::rgb(255, 190, 70), Color::rgb(220, 110, 20));
    b.setBorder(Color::rgb(130, 60, 10), 3);
    Label& play = at(button, "label", {0, 0}, {300, 84}).add<Label>("JOUER", 38);
    play.setBold(true);
    play.setOutline(Color::rgb(110, 40, 0));

    const char* icons[] = {"svg/ui/coin.svg", "svg/ui/trophy.svg", "svg/ui/star.svg", "svg/ui/gear.svg",
                           "svg/ui/share.svg"};
    for (int i = 0; i < 5; ++i) {
        // The sizes run from 48 to 128 in steps of 20, so the icons are drawn at five different
        // scales.
        float size = 48.0f + i * 20;
        Node& icon = at(root, icons[i], {170.0f + i * 100, -260}, {size, size});
        icon.add<Sprite>(icons[i]);
        if (i == 3)
            icon.setRotation(30);
    }
    Node& timer = at(root, "timer", {200, -110}, {120, 120});
    // A ring 120 across and 10 thick leaves a hole 100 across, just the size of the coin placed
    // inside it.
    timer.add<Shape>(ShapeKind::Ring, Color::rgb(255, 255, 255, 90)).setThickness(10);
    Sprite& fill = at(timer, "fill", {0, 0}, {100, 100}).add<Sprite>("svg/ui/coin.svg");
    fill.setFillMode(FillMode::Radial360);
    // 0.65 of a full turn is 234 degrees.
    fill.setFillAmount(0.65f);

    Node& avatar = at(root, "avatar", {380, -110}, {120, 120});
    avatar.add<Shape>(ShapeKind::Ellipse, Color::rgb(255, 215, 90));
    at(avatar, "face", {0, 0}, {108, 108}).add<Sprite>("svg/avatars/avatar_01.svg");

    const char* cards[] = {"svg/cards/back.svg", "svg/cards/court_K.svg", "svg/cards/court_Q.svg"};
    for (int i = 0; i < 3; ++i) {
        Node& card = at(root, cards[i], {180.0f + i * 110, 120}, {120, 170});
        // The cards lean by -10, 0 and 10 degrees. The last one is also turned about its vertical
        // axis below, which combines both rotations on one node.
        card.setRotation(-10.0f + i * 10);
        card.add<Shape>(ShapeKind::RoundedRect, Color::rgb(0, 0, 0, 70), 10); // shadow
        card.add<Sprite>(cards[i]);
        if (i == 2)
            card.setRotationY(50);
    }

    Node& list = at(root, "list", {480, 250}, {260, 120});
    list.setClipChildren(true);
    list.add<Shape>(ShapeKind::RoundedRect, Color::rgb(0, 0, 0, 110), 12);
    for (int i = 0; i < 5; ++i) {
        // Row centres are at -50, -16, 18, 52 and 86, while the list ends at 60. The fourth row is
        // therefore cut through and the fifth lies wholly outside the clip.
        Label& l = at(list, "row", {0, -50.0f + i * 34}, {240, 30})
                       .add<Label>("Joueur " + std::to_string(i + 1) + " · 12 500", 22);
        l.setAlign(HAlign::Left);
    }
}

} // namespace

TEST(SdlShowcase, MixedSceneDrawsWithoutFailures)
{
    OffscreenDevice dev(1920, 1080, {}, true);
    buildShowcase(dev.ctx->world());
    dev.capture(ScreenshotArea::Canvas);
    const FrameStats& st = dev.window->stats();
    EXPECT_EQ(st.failedDrawCalls, 0);
    // Zero failures would also be true of an empty frame, so this shows that the scene was really
    // drawn.
    EXPECT_GT(st.nodesDrawn, 25);
    // Icons from the shipped assets show where they are placed (when the art is there).
    for (const char* icon : {"svg/ui/coin.svg", "svg/ui/trophy.svg"}) {
        // Without the art on the asset roots the lookup is skipped, so the test can pass on a
        // machine that lacks it.
        if (dev.ctx->assets().resolve(icon)) {
            EXPECT_NE(dev.window->renderer().images().find(icon), nullptr) << icon;
        }
    }
    // MINDI_SHOWCASE names a file to look at.
    if (const char* out = std::getenv("MINDI_SHOWCASE")) {
        auto written = dev.window->screenshot(out);
        EXPECT_TRUE(written.ok()) << written.error();
    }
}
