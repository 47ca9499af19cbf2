/*
 * Moves, hides and recycles the table's card nodes and plays its signs, bursts and sounds.
 * attach() must come first, because flights, spins and recycling work through the tweens,
 * scheduler and scene it stores. A card's moves run under its Card component as key, spins and
 * signs under their node, and the hand layout under one key of the view. A won card goes from
 * collectCard through recycleCard into a pool slot, where takeFromPool finds it for a later game.
 */
#include "table/TableView.h"

#include "cards/Card.h"
#include "cards/CardTemplate.h"
#include "cards/Player.h"
#include "engine/Drawables.h"
#include "framework/KeyframePlayer.h"
#include "services/SoundManager.h"
#include "table/GameScene4P.h"

#include <algorithm>

namespace mindi {

namespace {
constexpr double TURN_SIGN_PERIOD = 3.5; // seconds per full turn of a spinning sign
} // namespace

namespace {
// True when the node and all above it only move their children (no turn, flip or scale), so
// a point's place is the sum of the positions.
bool plainChain(const Node* n)
{
    for (; n; n = n->parent())
        if (n->rotation() != 0 || n->rotationY() != 0 || !(n->scale() == Vec2{1, 1}))
            return false;
    return true;
}

Vec2 chainOffset(const Node* n)
{
    Vec2 p;
    for (; n; n = n->parent())
        p = p + n->position();
    return p;
}

// Canvas position of a node's origin.
Vec2 worldOrigin(const Node& n)
{
    // Only the ancestors matter here, because a node's own turn or scale leaves its origin in
    // place.
    if (plainChain(n.parent()))
        return chainOffset(&n);
    return n.worldTransform().apply({0, 0});
}

// A canvas point in a node's own space.
Vec2 toLocalOf(const Node& space, Vec2 world)
{
    // Here the space itself has to be plain as well, since its turn or scale acts on the points
    // inside it.
    if (plainChain(&space))
        return world - chainOffset(&space);
    return space.toLocal(world);
}
} // namespace

void TableView::destroyCard(Node* card)
{
    if (!card || card->isDestroyed())
        return;
    // Stop its flights and flips now, not at the end of the frame: a run must not depend on
    // where the frame ends.
    if (Card* c = card->get<Card>())
        mTweens->cancelTarget(c);
    mTweens->cancelTarget(card);
    mScheduler->stopAll(card);
    // The layout's tween holds raw node pointers and would go on moving a destroyed card.
    dropFromLayout(card);
    card->destroy();
}

void TableView::recycleCard(Node* card)
{
    if (!card || card->isDestroyed())
        return;
    Card* c = card->get<Card>();
    int ordinal = c ? c->cardValue().ordinal() : -1;
    // Without a valid ordinal and deck copy there is no slot to file the node under. A missing
    // Card gives ordinal -1, which ends the test before mDeck is read through a null pointer.
    if (!mScene->cardPool || ordinal < 0 || c->mDeck < 0) {
        destroyCard(card);
        return;
    }
    mTweens->cancelTarget(c);
    mTweens->cancelTarget(card);
    mScheduler->stopAll(card);
    dropFromLayout(card);
    card->setParent(*mScene->cardPool);
    card->setActive(false);
    // Each deck copy takes 52 slots: ordinal 5 of copy 1 goes to slot 57, and a shorter pool grows
    // to 58 entries.
    std::size_t slot = static_cast<std::size_t>(ordinal + 52 * c->mDeck);
    if (mCardPool.size() <= slot)
        mCardPool.resize(slot + 1);
    mCardPool[slot].push_back(card);
}

Node* TableView::takeFromPool(const CardValue& value)
{
    int ordinal = value.ordinal();
    if (ordinal < 0 || value.deck < 0)
        return nullptr;
    std::size_t slot = static_cast<std::size_t>(ordinal + 52 * value.deck);
    if (slot >= mCardPool.size() || mCardPool[slot].empty())
        return nullptr;
    Node* card = mCardPool[slot].back();
    mCardPool[slot].pop_back();
    // As a freshly built card: face showing, nothing dimmed, no badge, upright.
    if (Card* c = card->get<Card>()) {
        c->mIsPlayerCard = false;
        c->mSelected = false;
        c->mPlayerId = 0;
        c->mIsFaceVisible = true;
        c->mIsFaceUpdated = false;
        c->forceSelect(false);
        if (Node* badge = c->groupColor())
            badge->setActive(false);
        c->setFaceVisible();
    }
    card->setRotation(0);
    card->setRotationY(0);
    card->setAlpha(1);
    card->setOrder(0);
    card->setScale({1, 1});
    card->setPosition({0, 0});
    // The node is still a child of the pool, so the caller has to give it a parent on the table.
    card->setActive(true);
    return card;
}

void TableView::dropFromLayout(const Node* card)
{
    if (!mLayout)
        return;
    // Blanked rather than erased, so the remaining cards keep the indexes that match their `from`
    // and `to` entries.
    for (Node*& c : mLayout->cards)
        if (c == card)
            c = nullptr;
}

void TableView::reparentKeepWorld(Node& node, Node& newParent)
{
    if (node.parent() == &newParent)
        return;
    // Taken before setParent, because the stored position means something else under the new
    // parent. Only the place is kept; rotation and scale are not converted.
    Vec2 world = worldOrigin(node);
    node.setParent(newParent);
    node.setPosition(toLocalOf(newParent, world));
}

void TableView::showInGroup(Node* node, bool on)
{
    if (!node)
        return;
    node->setActive(on);
    Node* group = node->parent();
    if (!group)
        return;
    if (on) {
        group->setActive(true);
        return;
    }
    for (const auto& c : group->children())
        if (c->activeSelf() && !c->isDestroyed())
            return;
    group->setActive(false);
}

Vec2 TableView::positionIn(const Node& target, const Node& space) { return toLocalOf(space, worldOrigin(target)); }

TweenRef TableView::moveCard(Node& card, Vec2 to, double duration)
{
    // Moves are keyed by the Card component so that replacing a move leaves flips running.
    OwnerKey key = card.get<Card>();
    if (!key)
        key = &card;
    // Cancelled before the position is read, so a replaced move continues from where the card has
    // got to.
    mTweens->cancelTarget(key);
    Node* np = &card;
    Vec2 from = card.position();
    return mTweens->value(key, 0, 1, duration, [np, from, to](float p) { np->setPosition(lerp(from, to, p)); });
}

void TableView::flyToDiscard(Node& card, const Player& player, int order)
{
    Node* spot = player.mDiscardLocation;
    if (!spot || !spot->parent())
        return;
    // After this the card and the spot share a parent, so their positions can be blended directly.
    reparentKeepWorld(card, *spot->parent());
    card.setScale({0.7f, 0.7f});
    card.setOrder(20 + order);
    // One tween moves and turns the card, both in 0.4 s.
    OwnerKey key = card.get<Card>();
    if (!key)
        key = &card;
    mTweens->cancelTarget(key);
    // Tweens under the node, such as a flip, stop as well, unlike in moveCard.
    mTweens->cancelTarget(&card);
    Vec2 to = spot->position();
    Node* np = &card;
    Vec2 from = card.position();
    float turnFrom = card.rotation(), turnTo = player.mDiscardAngle[2];
    mTweens
        ->value(key, 0, 1, 0.4,
                [np, from, to, turnFrom, turnTo](float p) {
                    np->setPosition(lerp(from, to, p));
                    np->setRotation(lerp(turnFrom, turnTo, p));
                })
        .ease(Ease::OutCubic);
}

void TableView::startSpin(Node& node)
{
    Node* np = &node;
    float start = node.rotation();
    // One lap ends at start - 360, the same angle as the start, so the restart shows no jump.
    mTweens->value(np, 0, 360, TURN_SIGN_PERIOD, [np, start](float v) { np->setRotation(start - v); })
        .ease(Ease::Linear)
        .loops(-1, LoopType::Restart);
}

void TableView::stopSpin(Node& node) { mTweens->cancelTarget(&node); }

void TableView::layOutHand(Node* hand, const std::vector<Node*>& cards)
{
    const int n = static_cast<int>(cards.size());
    auto layout = std::make_shared<HandLayout>();
    layout->hand = hand;
    layout->cards = cards;
    layout->to.resize(n);
    for (int i = 0; i < n; ++i) {
        Node* c = cards[i];
        c->setScale({1, 1});
        c->setRotation(0);
        c->setOrder(i);
        layout->to[i] = {localHandSlotX(n, i), LOCAL_HAND_Y_OFFSET};
    }
    // Already on the way to these places: let that layout run on.
    bool running = mLayout && mTweens->hasTweens(&mLayoutKey);
    // mLayout outlives its tween, so hasTweens has to confirm that it is still moving. A dropped
    // card leaves a null in the old list, which makes the comparison fail and the layout is built
    // afresh.
    if (running && mLayout->cards == layout->cards && mLayout->to == layout->to)
        return;
    mTweens->cancelTarget(&mLayoutKey);
    mLayout.reset();
    bool moves = false;
    layout->from.resize(n);
    for (int i = 0; i < n; ++i) {
        Node* c = layout->cards[i];
        if (Card* card = c->get<Card>())
            mTweens->cancelTarget(card); // a layout replaces the card's own move
        layout->from[i] = c->position();
        moves = moves || !(layout->from[i] == layout->to[i]);
    }
    if (!moves)
        return;
    mLayout = layout;
    mTweens->value(&mLayoutKey, 0, 1, 0.55, [layout](float p) {
        // Cards blanked by dropFromLayout or already under another parent are passed over, so a
        // card flying to the discard spot is not pulled back.
        for (std::size_t i = 0; i < layout->cards.size(); ++i)
            if (Node* c = layout->cards[i]; c && c->parent() == layout->hand)
                c->setPosition(lerp(layout->from[i], layout->to[i], p));
    });
}

// Does nothing before attach(). The key is the address of a member, so the tween has to go before
// the view does.
void TableView::shutdown()
{
    // The hand layout's tween is keyed by the view, not by a node, so it goes here.
    if (mTweens)
        mTweens->cancelTarget(&mLayoutKey);
}

void TableView::collectCard(Node& card, const Node* spot, std::function<void()> gone)
{
    Node* c = &card;
    Node* parent = c->parent();
    Vec2 from = c->position();
    // Without a spot the card stays where it is and just shrinks.
    Vec2 to = spot && parent ? positionIn(*spot, *parent) : from;
    Vec2 size = c->scale();
    // One tween for the flight and the shrink that follows it.
    OwnerKey key = c->get<Card>();
    mTweens->cancelTarget(key);
    mTweens->cancelTarget(c);
    mTweens
        ->value(key, 0, 0.6f, 0.6,
                [c, from, to, size](float t) {
                    // Linear easing makes `t` plain seconds: at 0.2 the flight is at 0.5 cubed, an
                    // eighth of the way, and at 0.5 the shrink is half done.
                    float fly = std::min(t / 0.4f, 1.0f);
                    c->setPosition(lerp(from, to, fly * fly * fly));
                    float shrink = std::clamp((t - 0.4f) / 0.2f, 0.0f, 1.0f);
                    c->setScale(lerp(size, Vec2{0, 0}, shrink));
                })
        .ease(Ease::Linear)
        .onComplete([this, c, gone = std::move(gone)] {
            // Collected: the card is gone from the table for good.
            c->setActive(false);
            if (gone)
                gone();
            // Comes last, so `gone` runs before the card changes parent. A pooled card keeps its
            // zero scale until takeFromPool resets it.
            recycleCard(c);
        });
}

// The picture and callback are taken by value because the coroutine resumes after the caller's
// arguments are gone. If sign or badge is missing nothing happens, onMove included.
Routine TableView::trumpSign(std::string picture, Color ink, Vec2 start, double delay, std::function<void()> onMove)
{
    Node* sign = mScene ? mScene->trump : nullptr;
    Node* badge = mScene ? mScene->trumpSuite : nullptr;
    if (!sign || !badge)
        co_return;
    mTweens->cancelTarget(sign);
    mTweens->cancelTarget(badge);
    sign->setActive(true);
    if (mScene->trumpSuiteImg)
        if (auto* img = mScene->trumpSuiteImg->get<Sprite>()) {
            img->setImage(picture);
            img->setColor(ink);
        }
    sign->setPosition(start);
    badge->setScale({0, 0});
    badge->setActive(false);

    co_await wait(delay);
    badge->setActive(true);
    mTweens->scale(*badge, {0.8f, 0.8f}, 1.0).ease(Ease::OutBack);
    co_await wait(0.4);
    if (mScene->trumpDest && sign->parent())
        mTweens->move(*sign, positionIn(*mScene->trumpDest, *sign->parent()), 1.0).ease(Ease::InOutCubic);
    // Runs even when the scene has no destination and the sign stays put.
    if (onMove)
        onMove();
}

void TableView::showBurst(Node* anim, bool on)
{
    if (!anim)
        return;
    anim->setActive(on);
    if (Node* group = anim->parent()) {
        bool any = on;
        for (const auto& c : group->children())
            any = any || c->activeSelf();
        group->setActive(any);
    }
    if (auto* player = anim->get<KeyframePlayer>()) {
        if (on)
            player->play("Burst");
        else
            player->stop();
    }
}

Routine TableView::teamBurst(Node* anim, Node* partnerAnim, double lead, double hold, std::function<void()> onShown)
{
    // A zero wait would resume on the next frame: the burst starts at once instead.
    if (lead > 0)
        co_await wait(lead);
    // Either node may be null, as showBurst skips it. With lead 0.5 and hold 2, both are hidden
    // 2.5 s after the start.
    showBurst(anim, true);
    showBurst(partnerAnim, true);
    if (onShown)
        onShown();
    co_await wait(hold);
    showBurst(anim, false);
    showBurst(partnerAnim, false);
}

void TableView::playClip(AudioClips clip)
{
    if (SoundManager* sound = SoundManager::instance())
        sound->PlayOneShot(clip, 1.0f);
}

} // namespace mindi
