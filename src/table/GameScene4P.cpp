/*
 * Builds the node tree of the four-seat table and afterwards finds its parts again.
 * buildGameScene4P lays out the background, the play area, the seats, panels and dialogs, mostly
 * switched off, and adds the GamePlayManager once the tree stands. TableSceneRefs::find then looks
 * the nodes up by name and path, so a name changed in a builder has to be changed there too. What
 * covers what follows from the order in which nodes are added, with a few explicit order values
 * and sibling moves on top.
 */
#include "table/GameScene4P.h"

#include "cards/CardTemplate.h"
#include "cards/Deck.h"
#include "config/Game.h"
#include "engine/Drawables.h"
#include "framework/KeyframePlayer.h"
#include "framework/Theme.h"
#include "framework/UILocalizedText.h"
#include "framework/Widgets.h"
#include "table/GamePlayManager.h"
#include "table/Timer.h"

#include <memory>

namespace mindi {

namespace {

using widgets::box;
using widgets::label;

// The measure from which the seat's parts are derived: 88 gives a frame of 96, a timer ring of 122
// and a glow of 142. Changing it moves the plates, the badge and the turn signs as well.
constexpr float AVATAR_SIZE = 88;
constexpr Color GOLD = theme::GOLD;
constexpr Color CREAM = theme::CREAM;
constexpr Color RING_COLOR = theme::GOLD_LIGHT;
constexpr Color PLATE_BORDER = theme::GOLD_DARK.withAlpha(0.8f);

// A node with a name and a place but no size or picture. The name is part of the paths used by
// TableSceneRefs::find.
Node& group(Node& parent, const char* name, Vec2 pos = {0, 0})
{
    Node& n = parent.addChild(name);
    n.setPosition(pos);
    return n;
}

Shape& ellipse(Node& n, Color c) { return n.add<Shape>(ShapeKind::Ellipse, c); }

Sprite& sprite(Node& n, const std::string& image, Color tint = Color::white())
{
    Sprite& s = n.add<Sprite>(image);
    s.setColor(tint);
    return s;
}

// The "MINDI!" burst: a glow, a widening ring, a turning star, the badge and its word.
ClipRef burstClip(double hold)
{
    // Shortens the key lists: time in seconds, value, and an easing that is linear unless given.
    auto key = [](double t, float v, Ease e = Ease::Linear) { return Keyframe{t, v, {}, e}; };
    KeySequence seq;
    seq.name = "Burst";
    // The first two tracks pop the burst in within 0.45 seconds, keep it until hold, then shrink
    // and fade it over 0.4 more. hold has to be later than 0.45 or the keys would be out of order.
    // Ring, Star and Text are the names of the children made in buildBurst; a child renamed there
    // would lose its motion.
    seq.tracks = {
        {"",
         KeyProperty::Scale,
         {key(0, 0.2f), key(0.28, 1.15f, Ease::OutBack), key(0.45, 1), key(hold, 1), key(hold + 0.4, 0.85f)}},
        {"", KeyProperty::Alpha, {key(0, 0), key(0.15, 1), key(hold, 1), key(hold + 0.4, 0)}},
        {"Ring", KeyProperty::Scale, {key(0, 0.5f), key(0.9, 1.9f, Ease::OutCubic)}},
        {"Ring", KeyProperty::Alpha, {key(0, 0.95f), key(0.9, 0, Ease::InQuad)}},
        {"Star", KeyProperty::Rotation, {key(0, 0), key(hold + 0.4, 150)}},
        {"Text", KeyProperty::Scale, {key(0.1, 0.4f), key(0.4, 1.2f, Ease::OutBack), key(0.6, 1)}},
    };
    auto clip = std::make_shared<KeyframeClip>();
    clip->name = "MindiBurst";
    clip->sequences.push_back(std::move(seq));
    return clip;
}

const ClipRef& mindiClip()
{
    static const ClipRef clip = burstClip(3.0);
    return clip;
}

const ClipRef& mindiCotClip()
{
    static const ClipRef clip = burstClip(4.0);
    return clip;
}

// All measures but the text's height and the line widths scale with size: at 150 the badge is 93
// wide, the ten in it 54, and the word sits 69 below the centre. The children draw in the order
// they are added, from the glow at the back to the word in front. The ten hangs on the badge and
// moves with it.
void buildBurst(Node& seat, const char* name, LKeys word, Vec2 pos, Color badgeTop, Color badgeBottom,
                const ClipRef& clip, float size)
{
    Node& anim = box(seat, name, pos, {size, size});
    Node& glow = box(anim, "Glow", {0, 0}, {size * 1.25f, size * 1.25f});
    ellipse(glow, GOLD.withAlpha(0.28f));
    Node& star = box(anim, "Star", {0, 0}, {size * 1.15f, size * 1.15f});
    sprite(star, "svg/ui/star.svg", theme::GOLD_LIGHT.withAlpha(0.55f));
    Node& ring = box(anim, "Ring", {0, 0}, {size, size});
    Shape& ringShape = ring.add<Shape>(ShapeKind::Ring, RING_COLOR);
    ringShape.setThickness(6);
    Node& badge = box(anim, "Badge", {0, 0}, {size * 0.62f, size * 0.62f});
    Shape& disc = ellipse(badge, badgeTop);
    disc.setGradient(badgeTop, badgeBottom);
    disc.setBorder(CREAM, 4);
    Node& tens = box(badge, "Ten", {0, 0}, {size * 0.36f, size * 0.36f});
    sprite(tens, "svg/cards/rank_10.svg", CREAM);
    Node& text = box(anim, "Text", {0, size * 0.46f}, {size * 1.9f, 44});
    Label& l = text.add<Label>(Game::GetLocTxt(word), size * 0.26f);
    // The label gets its text at once; this component keeps the key, so the word isn't tied to the
    // language of the moment it was built.
    text.add<UILocalizedText>(word);
    l.setAutoShrink(true);
    l.setFont(theme::FONT);
    l.setBold(true);
    l.setColor(theme::GOLD_LIGHT);
    l.setOutline(theme::CARD_RED_DARK);
    anim.add<KeyframePlayer>(clip);
    // Stays hidden until the burst is played.
    anim.setActive(false);
}

// Builds one seat around its avatar's position, from back to front: hand, turn glow and timer
// ring, avatar, name and tricks, mindi badge, and last the group with the turn signs and bursts.
// The local seat differs in its hand's anchor, its raised order values and its turn text; the
// others get a hidden stack for their cards.
void buildSeat(Node& seats, int s)
{
    const bool local = s == GamePlayManager::YOU;
    Node& seat = group(seats, ("Seat" + std::to_string(s)).c_str());
    const Vec2 at = layout::SEAT_AVATAR[s];

    // The hand first, so the seat's plates draw over stacked opponent cards.
    Node& hand = group(seat, "Hand", local ? layout::LOCAL_HAND_ANCHOR : at);
    // The local hand is lifted to order 5, above parts that keep order 0; the seat's front group
    // gets 6 further down and so stays over the cards.
    hand.setOrder(local ? 5 : 0);
    // Others' cards are never shown: they wait in a hidden stack under the hand's anchor.
    if (!local)
        group(hand, "Stack").setActive(false);

    // What shows whose turn it is lies in two groups, behind and in front of the avatar; a
    // group is shown only while one of its parts is.
    Node& turnBack = group(seat, "TurnBack");
    turnBack.setActive(false);
    Node& glow = box(turnBack, "TurnIndicator", at, {AVATAR_SIZE + 54, AVATAR_SIZE + 54});
    ellipse(glow, GOLD.withAlpha(0.30f));
    glow.setActive(false);

    // The turn timer: a radially filling disc behind the avatar's frame shows as a ring.
    Node& ring = box(turnBack, "TurnRing", at, {AVATAR_SIZE + 34, AVATAR_SIZE + 34});
    Sprite& ringImage = sprite(ring, "svg/ui/coin.svg");
    ringImage.setFillMode(FillMode::Radial360);
    // Starts empty. The ring is 122 wide and the avatar's frame 96, so 13 units of the disc remain
    // visible on each side while it fills.
    ringImage.setFillAmount(0);
    Timer& timer = ring.add<Timer>();
    // The timer points at a picture on its own node, so both exist for the same time.
    timer.timerImage = &ringImage;
    ring.setActive(false);

    // The picture in its round gold frame: the frame draws over the picture's edge.
    Node& avatar = box(seat, "Avatar", at, {AVATAR_SIZE + 8, AVATAR_SIZE + 8});
    sprite(avatar, "svg/avatars/avatar_00.svg");
    // A clear fill with a gold border: this shape shares the avatar's node and must not cover the
    // picture.
    Shape& frame = ellipse(avatar, Color{0, 0, 0, 0});
    frame.setBorder(GOLD, 5);

    // y grows downwards: 44 for half the avatar and 14 more put the plate's centre 58 below the
    // avatar's, and the tricks line follows another 27 further down.
    const float plateY = at.y + AVATAR_SIZE * 0.5f + 14;
    // The name on its plate: the plate's shape draws first, the name over it.
    Node& plate = box(seat, "Name", {at.x, plateY}, {132, 30});
    widgets::fill(plate, theme::FELT_DEEP.withAlpha(0.92f), Color::rgb(4, 30, 18, 235), 15, PLATE_BORDER, 2);
    // The other names stay blank until the players are known.
    Label& name = plate.add<Label>(local ? "you" : "", 19);
    name.setFont(theme::FONT);
    name.setColor(CREAM);
    name.setBold(true);
    name.setAutoShrink(true);
    Label& tricks = label(seat, "Tricks", Game::GetLocTxt(LKeys::HANDSCOUNT) + " 0", {at.x, plateY + 27}, {132, 24}, 16,
                          theme::GOLD_LIGHT, true);
    tricks.setAutoShrink(true);
    tricks.setOutline(Color::rgb(0, 0, 0, 160));

    Node& turnFront = group(seat, "Front");
    turnFront.setActive(false);
    Node& sign = box(turnFront, "TurnSign", at + Vec2{AVATAR_SIZE * 0.42f, AVATAR_SIZE * 0.36f}, {34, 34});
    sprite(sign, "svg/ui/chip.svg");
    sign.setActive(false);
    // Above the avatar; at the top seat, beside it.
    const Vec2 turnTextAt = s == GamePlayManager::TOP ? Vec2{at.x + AVATAR_SIZE * 0.5f + 62, at.y}
                                                      : Vec2{at.x, at.y - AVATAR_SIZE * 0.5f - 22};
    Node& top = box(turnFront, "TurnIndicatorTop", turnTextAt, {120, 26});
    const LKeys turnKey = local ? LKeys::YOURTURN : LKeys::TURN;
    Label& your = top.add<Label>(Game::GetLocTxt(turnKey), 16);
    top.add<UILocalizedText>(turnKey);
    your.setAutoShrink(true);
    your.setFont(theme::FONT);
    your.setBold(true);
    your.setColor(theme::GOLD_LIGHT);
    your.setOutline(Color::rgb(0, 0, 0, 180));
    top.setActive(false);
    // A thin strip along the lower edge of the name plate: the plate is 30 high, so its edge lies
    // 15 below plateY.
    Node& bottom = box(turnFront, "TurnIndicatorBottom", {at.x, plateY + 15}, {110, 4});
    widgets::fill(bottom, GOLD, theme::GOLD_DARK, 2);
    bottom.setActive(false);

    // The team's mindis: a disc with the count written on it.
    Node& badge = box(seat, "MindiBadge", at + Vec2{AVATAR_SIZE * 0.42f, -AVATAR_SIZE * 0.38f}, {36, 36});
    Shape& badgeDisc = ellipse(badge, theme::CARD_RED);
    badgeDisc.setGradient(theme::CARD_RED, theme::CARD_RED_DARK);
    badgeDisc.setBorder(GOLD, 2.5f);
    Label& count = badge.add<Label>("0", 19);
    count.setFont(theme::FONT);
    count.setColor(CREAM);
    count.setBold(true);
    // Hidden at a count of 0; updateScores shows it once the team has a mindi.
    badge.setActive(false);

    // The bursts belong to the front group, so playing one needs that group switched on too, even
    // if it isn't this seat's turn.
    const Vec2 burstAt = layout::BURST_AT[s];
    buildBurst(turnFront, "MindiAnim", LKeys::MINDIBURST, burstAt, theme::CARD_RED, theme::CARD_RED_DARK, mindiClip(),
               150);
    buildBurst(turnFront, "MindiCotAnim", LKeys::MINDICOTBURST, burstAt, theme::GOLD, theme::GOLD_DARK, mindiCotClip(),
               190);
    // The front group draws over the badge and the plates, and over the local hand.
    turnFront.setAsLastSibling();
    turnFront.setOrder(local ? 6 : 0);
}

// Makes four places in seat order, named by prefix and index, such as Discard2, which is how
// TableSceneRefs::find reaches them. The faint outline is for places that should be visible while
// empty.
void buildSpots(Node& table, const char* groupName, const char* prefix, const std::array<Vec2, 4>& spots, Vec2 size,
                bool outline)
{
    Node& g = group(table, groupName);
    for (int s = 0; s < 4; ++s) {
        Node& spot = box(g, prefix + std::to_string(s), spots[s], size);
        if (outline) {
            Shape& mark = spot.add<Shape>(ShapeKind::RoundedRect, Color{1, 1, 1, 0.04f}, 8);
            mark.setBorder(Color{1, 1, 1, 0.10f}, 1.5f);
        }
    }
}

} // namespace

void buildGameScene4P(Node& root)
{
    root.setSize({theme::CANVAS_WIDTH, theme::CANVAS_HEIGHT});
    // With the pivot in the corner, positions count from there; this is why the background and the
    // progress panel sit at half the canvas size.
    root.setPivot({0, 0});

    Node& bg = box(root, "Background", {theme::CANVAS_WIDTH / 2, theme::CANVAS_HEIGHT / 2},
                   {theme::CANVAS_WIDTH, theme::CANVAS_HEIGHT});
    Sprite& felt = sprite(bg, "svg/ui/table_felt.svg");
    felt.setPreserveAspect(false);

    Node& table = group(root, "Table");

    // A soft oval on the felt where the tricks are played.
    Node& oval = box(table, "PlayArea", layout::TABLE_CENTRE, {520, 330});
    Shape& ovalShape = ellipse(oval, Color{0, 0, 0, 0.10f});
    ovalShape.setBorder(theme::GOLD.withAlpha(0.22f), 2);

    buildSpots(table, "Discards", "Discard", layout::DISCARD_SPOT, CARD_SIZE * 0.7f, true);
    buildSpots(table, "Picks", "Pick", layout::PICK_SPOT, CARD_SIZE * 0.75f, false);
    for (auto& pick : table.child("Picks")->children())
        pick->setActive(false);
    // The group is off as well as each pick in it, so showing a pick card takes both.
    table.child("Picks")->setActive(false);

    Node& pile = box(table, "DeckImage", layout::TABLE_CENTRE, CARD_SIZE * 0.9f);
    // Three backs, each shifted by 3 units up and to the left of the one before (0, -3, -6), look
    // like a pile.
    for (int i = 0; i < 3; ++i) {
        Node& back = box(pile, "Back" + std::to_string(i), {-3.0f * i, -3.0f * i}, CARD_SIZE * 0.9f);
        sprite(back, CardArt::BACK);
    }
    Node& deckNode = box(table, "Deck", layout::TABLE_CENTRE, CARD_SIZE * 0.9f);
    deckNode.add<Deck>();
    // Above the local hand at 5 and its front group at 6, so cards on the deck node are drawn over
    // the seats.
    deckNode.setOrder(10);

    // Places without a look of their own; only their positions are used.
    Node& markers = group(table, "Markers");
    markers.setActive(false);
    box(markers, "YourBase", layout::YOUR_BASE, {10, 10});
    box(markers, "RightPlayerTarget", layout::RIGHT_PLAYER_TARGET, {10, 10});
    box(markers, "TrumpOrigin", layout::TRUMP_ORIGIN, {10, 10});
    box(markers, "TrumpDest", layout::TRUMP_DEST, {10, 10});
    box(markers, "BetPosition", layout::BET_POOL + Vec2{-48, 0}, {38, 38});
    buildSpots(markers, "HiddenCards", "Hidden", layout::HIDDEN_SPOT, CARD_SIZE * 0.35f, false);

    Node& seats = group(table, "Seats");
    for (int s = 0; s < 4; ++s)
        buildSeat(seats, s);

    // Played cards draw above the seats, the hand above them.
    table.child("Discards")->setSiblingIndex(static_cast<int>(table.childCount()));
    // The seat moved to the end of its siblings is drawn over the other three.
    seats.child("Seat0")->setAsLastSibling();

    Node& panels = group(table, "TeamPanels");
    for (int t = 1; t <= 2; ++t) {
        // The team's name and its mindis, written on the panel itself.
        Node& panel = box(panels, "Team" + std::to_string(t), {150, 112.0f + 46 * (t - 1)}, {236, 40});
        widgets::fill(panel, t == 1 ? theme::FELT_LIGHT : theme::CARD_RED,
                      t == 1 ? theme::FELT_DARK : theme::CARD_RED_DARK, 20, GOLD, 2);
        Label& text = panel.add<Label>(Game::GetLocTxt(t == 1 ? LKeys::YOURTEAM : LKeys::OPPONENTS) + "  0", 18);
        text.setAutoShrink(true);
        text.setFont(theme::FONT);
        text.setColor(CREAM);
        text.setBold(true);
        panel.setActive(false);
    }

    Node& betPool = box(table, "BetPool", layout::BET_POOL, {150, 44});
    widgets::fill(betPool, Color::rgb(0, 0, 0, 120), Color::rgb(0, 0, 0, 150), 22, GOLD.withAlpha(0.6f), 2);
    Label& amount = betPool.add<Label>("0", 24);
    amount.setFont(theme::FONT);
    amount.setColor(theme::GOLD_LIGHT);
    amount.setBold(true);
    Node& coinIcon = box(betPool, "Coin", {-52, 0}, {36, 36});
    sprite(coinIcon, "svg/ui/coin.svg");
    betPool.setActive(false);

    Node& coins = group(table, "Coins");
    coins.setActive(false);
    // One coin waits hidden on each avatar. As with the picks, both the group and the coin have to
    // be switched on to be seen.
    for (int s = 0; s < 4; ++s) {
        Node& coin = box(coins, "Coin" + std::to_string(s), layout::SEAT_AVATAR[s], {40, 40});
        sprite(coin, "svg/ui/coin.svg");
        coin.setActive(false);
    }
    Node& trump = box(table, "Trump", layout::TRUMP_ORIGIN, {96, 120});
    Node& suite = box(trump, "TrumpSuite", {0, 0}, {96, 120});
    widgets::fill(suite, CREAM, theme::CREAM_DARK, 16, GOLD, 4);
    Label& caption = label(suite, "Caption", Game::GetLocTxt(LKeys::TRUMP), {0, 42}, {90, 26}, 16, theme::INK, true);
    caption.setAutoShrink(true);
    caption.node().add<UILocalizedText>(LKeys::TRUMP);
    Node& suitImage = box(suite, "TrumpSuiteImg", {0, -8}, {64, 64});
    sprite(suitImage, "");
    trump.setActive(false);

    // Holds the tens made by createMindiCards. The group is off, so cards put in it stay out of
    // sight, as they do in the card pool below.
    Node& mindiCards = group(table, "MindiCards");
    mindiCards.setActive(false);
    Node& pool = group(table, "CardPool");
    pool.setActive(false);

    // Hide mode: the first player is told to choose the card to hide.
    Node& hint = box(table, "HideHint", layout::HIDE_HINT_AT, {760, 40});
    widgets::fill(hint, Color::rgb(0, 0, 0, 150), Color::rgb(0, 0, 0, 170), 20, GOLD.withAlpha(0.7f), 1.5f);
    Label& hintText = label(hint, "Text", Game::GetLocTxt(LKeys::HIDECARDHINT), {0, 0}, {740, 34}, 20, CREAM, true);
    hintText.setAutoShrink(true);
    hintText.node().add<UILocalizedText>(LKeys::HIDECARDHINT);
    hint.setActive(false);

    // Hangs on the root and not on the table, and is added after it, so it covers the whole table.
    // TableSceneRefs::find looks it up from the root for the same reason.
    Node& progress = box(root, "ProgressPanel", {theme::CANVAS_WIDTH / 2, theme::CANVAS_HEIGHT / 2 - 20}, {560, 84});
    widgets::fill(progress, Color::rgb(0, 0, 0, 190), Color::rgb(0, 0, 0, 210), 24, GOLD.withAlpha(0.7f), 2);
    Label& msg = label(progress, "ProgressMsg", "", {0, 0}, {520, 70}, 26, CREAM, true);
    msg.setAutoShrink(true);
    progress.setActive(false);

    // Added last, when the nodes it works with are all in place.
    root.add<GamePlayManager>();
}

// Collects plain pointers into the tree; the nodes keep their owner, and the references hold only
// as long as the tree does. child looks among the direct children, find follows a path. Users have
// to expect null for a part that isn't there.
TableSceneRefs TableSceneRefs::find(Node& root)
{
    TableSceneRefs r;
    r.root = &root;
    r.table = root.child("Table");
    // Without a table just the root is filled in, and the progress panel isn't looked up either.
    if (!r.table)
        return r;
    Node& t = *r.table;
    for (int s = 0; s < 4; ++s) {
        SeatRefs& seat = r.seats[s];
        std::string n = std::to_string(s);
        seat.seat = t.find("Seats/Seat" + n);
        // A missing seat leaves its own parts null, but the places outside it, such as its discard
        // spot and coin, are still looked up below.
        if (seat.seat) {
            Node& st = *seat.seat;
            seat.hand = st.child("Hand");
            seat.avatar = st.child("Avatar");
            seat.picture = seat.avatar;
            seat.name = st.child("Name");
            seat.tricks = st.child("Tricks");
            seat.mindiBadge = st.child("MindiBadge");
            // The badge carries its count as a label on the same node, so the text and the thing
            // to show or hide are one. The avatar's picture, the team panels and the bet pool are
            // doubled in the same way.
            seat.mindiText = seat.mindiBadge;
            seat.timer = st.find("TurnBack/TurnRing");
            seat.turnSign = st.find("Front/TurnSign");
            seat.turnIndicator = st.find("TurnBack/TurnIndicator");
            seat.turnIndicatorTop = st.find("Front/TurnIndicatorTop");
            seat.turnIndicatorBottom = st.find("Front/TurnIndicatorBottom");
            seat.mindiAnim = st.find("Front/MindiAnim");
            seat.mindiCotAnim = st.find("Front/MindiCotAnim");
        }
        seat.discard = t.find("Discards/Discard" + n);
        seat.pick = t.find("Picks/Pick" + n);
        seat.hidden = t.find("Markers/HiddenCards/Hidden" + n);
        seat.coin = t.find("Coins/Coin" + n);
    }
    r.discards = t.child("Discards");
    r.deckImage = t.child("DeckImage");
    r.deckNode = t.child("Deck");
    // The deck is a component on the node, so it is asked for only if the node was found.
    r.deck = r.deckNode ? r.deckNode->get<Deck>() : nullptr;
    r.yourBase = t.find("Markers/YourBase");
    r.rightPlayerTarget = t.find("Markers/RightPlayerTarget");
    r.trump = t.child("Trump");
    r.trumpSuite = t.find("Trump/TrumpSuite");
    r.trumpSuiteImg = t.find("Trump/TrumpSuite/TrumpSuiteImg");
    r.trumpOrigin = t.find("Markers/TrumpOrigin");
    r.trumpDest = t.find("Markers/TrumpDest");
    r.team1MindiPanel = t.find("TeamPanels/Team1");
    r.team2MindiPanel = t.find("TeamPanels/Team2");
    r.team1Mindis = r.team1MindiPanel;
    r.team2Mindis = r.team2MindiPanel;
    r.betPoolObject = t.child("BetPool");
    r.betPool = r.betPoolObject;
    r.betPosition = t.find("Markers/BetPosition");
    r.mindiCards = t.child("MindiCards");
    r.cardPool = t.child("CardPool");
    r.hideHint = t.child("HideHint");
    r.progressDlg = root.child("ProgressPanel");
    r.progressMsg = root.find("ProgressPanel/ProgressMsg");
    return r;
}

} // namespace mindi
