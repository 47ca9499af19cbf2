// The table's view: what the players see of the game, and nothing of its rules. It moves card
// nodes (deal flights, the flight to a seat's discard spot, a won trick's collection, the
// local hand's layout), spins the turn sign and the hidden card, plays a team's mindi bursts,
// shows and hides grouped parts of the scene, plays the table's sounds, and keeps the pool of card nodes that the next
// game takes its cards from. The coordinator (GamePlayManager) calls it for each step the rules core and the director
// decided; the view holds no game state of its own beyond the nodes in flight.
#pragma once

#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "services/AudioClips.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mindi {

struct CardValue;
class Player;
struct TableSceneRefs;

class TableView {
public:
    void attach(TweenManager& tweens, Scheduler& scheduler, const TableSceneRefs& scene)
    {
        mTweens = &tweens;
        mScheduler = &scheduler;
        mScene = &scene;
    }
    // Cancels what the view owns outside any node (the hand layout).
    void shutdown();

    // --- Geometry -----------------------------------------------------------------------
    // Keeps the node where it is on screen while it changes parent.
    static void reparentKeepWorld(Node& node, Node& newParent);
    // Shows or hides a node of a group whose node is shown only while one of its parts is.
    static void showInGroup(Node* node, bool on);
    // The target's position in the card's parent's space.
    static Vec2 positionIn(const Node& target, const Node& space);

    // --- Card flights -------------------------------------------------------------------
    // Moves a card in `duration` s to `to` in its parent's space; a new move replaces the last.
    TweenRef moveCard(Node& card, Vec2 to, double duration);
    // Lays a card down at its seat's discard spot, `order`-th of the trick: moved and turned
    // in 0.4 s.
    void flyToDiscard(Node& card, const Player& player, int order);
    // The local hand laid out in its slots (cards move in 0.55 s); a layout on its way to the
    // same places runs on.
    void layOutHand(Node* hand, const std::vector<Node*>& cards);
    // Takes a card out of a running hand layout.
    void dropFromLayout(const Node* card);
    void startSpin(Node& node);
    void stopSpin(Node& node);
    // A card of a won trick flies to the winner's spot (0.4 s) and shrinks away (0.2 s); then
    // it is hidden, `gone` runs and the card goes back to the pool.
    void collectCard(Node& card, const Node* spot, std::function<void()> gone);

    // The trump sign: shown at `start` with the trump's suit picture and ink, its badge grows
    // in after `delay` s and 0.4 s later the sign moves to its place with `onMove` (its sound).
    Routine trumpSign(std::string picture, Color ink, Vec2 start, double delay, std::function<void()> onMove);

    // --- Bursts -------------------------------------------------------------------------
    // Shows or hides a seat's burst; its group is shown while any of its bursts is.
    static void showBurst(Node* anim, bool on);
    // A team's burst at both partners' seats: shown `lead` s from now with `onShown` (its
    // sound), hidden `hold` s later. Run by the director like every timed step.
    Routine teamBurst(Node* anim, Node* partnerAnim, double lead, double hold, std::function<void()> onShown);

    // --- Card nodes ---------------------------------------------------------------------
    // A card the table is done with goes back to the pool, stopped, hidden and reset.
    void recycleCard(Node* card);
    // Stops a card at once and destroys it.
    void destroyCard(Node* card);
    // A pooled node showing this card, made fresh; null when none waits.
    Node* takeFromPool(const CardValue& value);

    // --- Sound --------------------------------------------------------------------------
    static void playClip(AudioClips clip);

private:
    TweenManager* mTweens = nullptr;
    Scheduler* mScheduler = nullptr;
    const TableSceneRefs* mScene = nullptr;
    // Card nodes are recycled between games: a card the table is done with waits, hidden,
    // under Table/CardPool, and the next game takes it from there instead of building one.
    std::vector<std::vector<Node*>> mCardPool; // by card ordinal and deck copy
    // The local hand's layout in progress: one tween moves every card that has to move.
    struct HandLayout {
        Node* hand = nullptr;
        std::vector<Node*> cards;
        std::vector<Vec2> from, to;
    };
    std::shared_ptr<HandLayout> mLayout;
    int mLayoutKey = 0; // the layout tween's target
};

} // namespace mindi
