/*
 * Builds the result card's pieces as node trees and fills them in afterwards by looking the parts
 * up by name. The three build functions for the celebration make nodes whose child names match the
 * track targets in celebrationClip, and each selects its own sequence of that one shared clip. A
 * renamed part therefore has to change both where it is built and where it is looked up or
 * animated. Positions are measured from the parent's centre, with y growing downwards.
 */
#include "ui/ResultCard.h"

#include "engine/Drawables.h"
#include "engine/Node.h"
#include "framework/Theme.h"
#include "framework/Widgets.h"

#include <cmath>

namespace mindi {

using namespace theme;

namespace {

// The easing belongs to the move that ends at this key, so the opening keys below leave it at
// Linear.
Keyframe key(double t, float v, Ease e = Ease::Linear)
{
    Keyframe k;
    k.time = t;
    k.value = v;
    k.ease = e;
    return k;
}

// Both the clip and buildBlast count by this number, so that each spark has its tracks.
constexpr int SPARKS = 8;
constexpr float SPARK_REACH = 92;

// Both bands of an entry have the same place and size, and each has its own NAME label. A name
// must therefore be set through the band that is to show it.
Node& nameBand(Node& entry, const char* name, Color top, Color bottom)
{
    Node& band = widgets::box(entry, name, {0, 30}, {RESULT_ENTRY_WIDTH, 28});
    widgets::fill(band, top, bottom, 14, shade(top, 0.45f), 1.5f);
    Label& text = widgets::label(band, ResultEntryParts::NAME, "", {0, 0}, {RESULT_ENTRY_WIDTH - 14, 24}, 17, CREAM,
                                 true);
    text.setAutoShrink(true);
    text.setOutline(Color::rgb(0, 0, 0, 70));
    return band;
}

// A gold point of the crown: a square on its corner, its lower half behind the crown's body.
void crownPoint(Node& art, const std::string& name, Vec2 pos, float size)
{
    Node& p = widgets::box(art, name, pos, {size, size});
    p.setRotation(45);
    widgets::fill(p, GOLD_LIGHT, GOLD_DARK, 2, shade(GOLD_DARK, -0.2f), 1);
    // Half the diagonal of the square, which is how far its corner reaches up once turned by 45
    // degrees. For size 14 that is 9.9, so a point centred at y -6 has its tip at -15.9.
    const float reach = size * 0.7071f;
    Node& tip = widgets::box(art, name + "Tip", {pos.x, pos.y - reach}, {7, 7});
    tip.add<Shape>(ShapeKind::Ellipse, CREAM);
}

} // namespace

Node& buildResultEntry(Node& container)
{
    Node& entry = widgets::box(container, "Entry", {0, 0}, {RESULT_ENTRY_WIDTH, RESULT_ENTRY_HEIGHT});

    // The frame covers y -62 to 10 and the name bands 16 to 44, which leaves a small gap between
    // them.
    Node& mask = widgets::box(entry, ResultEntryParts::PROFILE_MASK, {0, -26}, {72, 72});
    Shape& disc = mask.add<Shape>(ShapeKind::Ellipse, FELT_DEEP);
    disc.setGradient(FELT_LIGHT, FELT_DEEP);
    Node& picture = widgets::box(mask, ResultEntryParts::PROFILE, {0, 0}, {66, 66});
    picture.add<Sprite>();
    Label& initial = widgets::label(mask, ResultEntryParts::INITIAL, "", {0, 1}, {60, 60}, 34, CREAM, true);
    initial.setOutline(Color::rgb(0, 0, 0, 80));
    Node& rim = widgets::box(mask, "rim", {0, 0}, {74, 74});
    Shape& ring = rim.add<Shape>(ShapeKind::Ring, GOLD);
    ring.setThickness(3.5f);

    nameBand(entry, ResultEntryParts::NAME_BG, FELT_LIGHT, FELT_DARK);
    Node& red = nameBand(entry, ResultEntryParts::NAME_BG_RED, CARD_RED, CARD_RED_DARK);
    // The table's red bar picture, under the name, once the table has handed it over.
    Node& bar = widgets::box(red, "bar", {0, 0}, {RESULT_ENTRY_WIDTH - 4, 24});
    bar.add<Sprite>();
    bar.setActive(false);
    // The bar is added after the band's label, so it has to move to the front of the child order
    // to be drawn below the name.
    bar.setSiblingIndex(0);
    red.setActive(false);

    Node& scoreBg = widgets::box(entry, ResultEntryParts::SCORE_BG, {0, 56}, {124, 22});
    widgets::fill(scoreBg, Color::rgb(0, 0, 0, 120), Color::rgb(0, 0, 0, 150), 11);
    // The name is the second half of SCORE_PATH and must stay the same as there.
    Label& score = widgets::label(scoreBg, "score", "", {0, 0}, {116, 20}, 14, GOLD_LIGHT, true);
    score.setAutoShrink(true);
    return entry;
}

void setResultEntryInitial(Node& entry, const std::string& name)
{
    Node* n = entry.find(std::string(ResultEntryParts::PROFILE_MASK) + "/" + ResultEntryParts::INITIAL);
    Label* label = n ? n->get<Label>() : nullptr;
    if (!label)
        return;
    // The first letter, whole even when it takes several bytes.
    std::size_t end = name.empty() ? 0 : 1;
    // UTF-8 continuation bytes have the form 10xxxxxx. For a name starting with the bytes C3 89,
    // end goes from 1 to 2 and both bytes are kept. An empty name leaves end at 0 and clears the
    // letter.
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        ++end;
    label->setText(name.substr(0, end));
    // Shows the letter again after setResultEntryPicture has hidden it.
    n->setActive(true);
}

// The letter is hidden even when the picture node is not found; setResultEntryInitial brings it
// back.
void setResultEntryPicture(Node& entry, const std::string& image)
{
    if (Node* picture = entry.find(ResultEntryParts::PROFILE_PATH))
        if (auto* sprite = picture->get<Sprite>())
            sprite->setImage(image);
    if (Node* initial = entry.find(std::string(ResultEntryParts::PROFILE_MASK) + "/" + ResultEntryParts::INITIAL))
        initial->setActive(false);
}

void setResultEntryRedBar(Node& entry, const std::string& picture)
{
    Node* band = entry.child(ResultEntryParts::NAME_BG_RED);
    Node* bar = band ? band->child("bar") : nullptr;
    if (!bar)
        return;
    if (auto* sprite = bar->get<Sprite>())
        sprite->setImage(picture);
    // Only the bar is switched here. Whether the red band itself shows is left as it was.
    bar->setActive(!picture.empty());
}

ClipRef celebrationClip()
{
    // Built on the first call and then shared by all players; the clip is const, so none of them
    // can change it for the others.
    static const ClipRef clip = [] {
        KeyframeClip c;
        c.name = "Celebration";

        KeySequence crown;
        crown.name = "Crown";
        crown.tracks.push_back({"", KeyProperty::Alpha, {key(0, 0), key(0.15, 1)}});
        crown.tracks.push_back({"", KeyProperty::Scale, {key(0, 0.6f), key(0.45, 1, Ease::OutBack)}});
        // The drop and the tilt are keyed on the inner Art node, so they do not disturb the
        // position the caller gave the crown. Art starts 46 above its place and bounces down to 0.
        crown.tracks.push_back({"Art", KeyProperty::Y, {key(0, -46), key(0.55, 0, Ease::OutBounce)}});
        crown.tracks.push_back({"Art", KeyProperty::Rotation, {key(0, -18), key(0.55, 0, Ease::OutBack)}});

        KeySequence trophy;
        trophy.name = "Trophy";
        trophy.tracks.push_back({"", KeyProperty::Alpha, {key(0, 0), key(0.2, 1)}});
        // The trophy swells to 1.2 by 0.45 and settles at 1 by 0.65, the moment its turn ends too.
        trophy.tracks.push_back(
            {"", KeyProperty::Scale, {key(0, 0), key(0.45, 1.2f, Ease::OutBack), key(0.65, 1, Ease::InOutSine)}});
        trophy.tracks.push_back({"", KeyProperty::Rotation, {key(0, -20), key(0.65, 0, Ease::OutCubic)}});

        KeySequence blast;
        blast.name = "Blast";
        // The ring is at its brightest at 0.05 and gone at 0.75, just as it reaches 2.4 times its
        // size: 70 grows to 168, inside the blast's box of 200.
        blast.tracks.push_back({"Ring", KeyProperty::Alpha, {key(0, 0), key(0.05, 1), key(0.75, 0, Ease::InQuad)}});
        blast.tracks.push_back({"Ring", KeyProperty::Scale, {key(0, 0.3f), key(0.75, 2.4f, Ease::OutCubic)}});
        for (int i = 0; i < SPARKS; ++i) {
            const std::string target = "Spark" + std::to_string(i);
            // The sparks are spread evenly over a full circle. Spark 0 flies to (92, 0), spark 1
            // at 45 degrees to about (65, 65) and spark 2 to (0, 92), straight down.
            const float angle = static_cast<float>(i) * 6.2831853f / SPARKS;
            blast.tracks.push_back(
                {target, KeyProperty::X, {key(0, 0), key(0.7, std::cos(angle) * SPARK_REACH, Ease::OutCubic)}});
            blast.tracks.push_back(
                {target, KeyProperty::Y, {key(0, 0), key(0.7, std::sin(angle) * SPARK_REACH, Ease::OutCubic)}});
            // Full brightness holds until 0.45 and fades out by 0.9, while the flight ends at 0.7.
            // The blast thus leaves nothing on screen when it is over.
            blast.tracks.push_back(
                {target, KeyProperty::Alpha, {key(0, 0), key(0.05, 1), key(0.45, 1), key(0.9, 0, Ease::InQuad)}});
            blast.tracks.push_back({target, KeyProperty::Scale, {key(0, 0.4f), key(0.5, 1.1f, Ease::OutBack)}});
            blast.tracks.push_back({target, KeyProperty::Rotation, {key(0, 0), key(0.9, 200)}});
        }
        c.sequences = {crown, trophy, blast};
        return std::make_shared<const KeyframeClip>(std::move(c));
    }();
    return clip;
}

KeyframePlayer& buildCrown(Node& parent, const std::string& name, Vec2 position)
{
    Node& crown = widgets::box(parent, name, position, {64, 48});
    // All parts of the crown hang under Art, as the clip drops and tilts that node; a part put
    // beside it would stay behind.
    Node& art = widgets::box(crown, "Art", {0, 0}, {64, 48});
    // The points come first so that the body and band are drawn over their lower halves, and the
    // middle one last so that it stands in front of its neighbours.
    crownPoint(art, "PointL", {-20, -6}, 14);
    crownPoint(art, "PointR", {20, -6}, 14);
    crownPoint(art, "PointM", {0, -9}, 17);
    Node& body = widgets::box(art, "Body", {0, 4}, {50, 16});
    widgets::fill(body, GOLD, GOLD_DARK, 3);
    Node& band = widgets::box(art, "Band", {0, 14}, {58, 12});
    widgets::fill(band, GOLD_LIGHT, GOLD_DARK, 4, shade(GOLD_DARK, -0.25f), 1.5f);
    Node& gem = widgets::box(art, "Gem", {0, 14}, {10, 10});
    gem.add<Shape>(ShapeKind::Ellipse, CARD_RED).setBorder(CREAM, 1.5f);
    for (float x : {-18.0f, 18.0f}) {
        Node& side = widgets::box(art, x < 0 ? "GemL" : "GemR", {x, 14}, {6, 6});
        side.add<Shape>(ShapeKind::Ellipse, Color::rgb(40, 120, 200));
    }
    auto& player = crown.add<KeyframePlayer>(celebrationClip());
    player.select("Crown");
    return player;
}

// The clip drives this node's own alpha, scale and rotation, so values set for those from outside
// are lost once it plays. The position is not keyed and stays the caller's.
KeyframePlayer& buildTrophy(Node& parent, const std::string& name, Vec2 position)
{
    Node& trophy = widgets::box(parent, name, position, {84, 84});
    trophy.add<Sprite>("svg/ui/trophy.svg");
    auto& player = trophy.add<KeyframePlayer>(celebrationClip());
    player.select("Trophy");
    return player;
}

KeyframePlayer& buildBlast(Node& parent, const std::string& name, Vec2 position)
{
    Node& blast = widgets::box(parent, name, position, {200, 200});
    Node& ring = widgets::box(blast, "Ring", {0, 0}, {70, 70});
    Shape& shape = ring.add<Shape>(ShapeKind::Ring, GOLD_LIGHT);
    shape.setThickness(5);
    // All sparks start stacked in the centre; the clip's X and Y tracks send them outwards. The
    // names are the targets the clip builds from the same index.
    for (int i = 0; i < SPARKS; ++i) {
        Node& spark = widgets::box(blast, "Spark" + std::to_string(i), {0, 0}, {24, 24});
        spark.add<Sprite>("svg/ui/star.svg");
    }
    auto& player = blast.add<KeyframePlayer>(celebrationClip());
    player.select("Blast");
    return player;
}

} // namespace mindi
