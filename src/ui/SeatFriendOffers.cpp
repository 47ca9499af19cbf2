/*
 * Lets the player tap the picture of another person at an online table and send a friend request
 * from a small bubble. update switches each seat's tap area on only while personAt finds someone
 * there. A tap goes to onSeatTapped, which remembers the seat, backend id and name, shows the
 * bubble and starts a timer to hide it; the bubble's button goes to onAddTapped. The remembered
 * offer and the timer belong together and are dropped together by forgetOffer, with mSeat at -1
 * meaning that no offer is open.
 */
#include "ui/SeatFriendOffers.h"

#include "cards/Constants.h"
#include "cards/Player.h"
#include "config/Game.h"
#include "config/LKeys.h"
#include "config/TableSettings.h"
#include "engine/AppContext.h"
#include "framework/Theme.h"
#include "framework/UIButton.h"
#include "framework/Widgets.h"
#include "net/PhotonManager.h"
#include "table/GameScene4P.h"
#include "table/GamePlayManager.h"

namespace mindi {

namespace {

using namespace theme;

constexpr Vec2 BUBBLE_SIZE{292, 84};
constexpr float AREA_SIZE = 104;

// Table space (origin top-left) to the HUD canvas (origin at the centre).
Vec2 onCanvas(Vec2 tablePoint) { return tablePoint - Vec2{CANVAS_WIDTH / 2, CANVAS_HEIGHT / 2}; }

// Beside the seat's picture, towards the table's middle, clear of its name plate.
Vec2 bubbleAt(int seat)
{
    const Vec2 avatar = onCanvas(layout::SEAT_AVATAR[static_cast<std::size_t>(seat)]);
    switch (seat) {
    // The left seat's bubble moves 205 to the right and the right seat's 205 to the left; for the
    // other seats it goes 122 below the picture.
    case GamePlayManager::LEFT:
        return avatar + Vec2{205, 0};
    case GamePlayManager::RIGHT:
        return avatar - Vec2{205, 0};
    default:
        return avatar + Vec2{0, 122};
    }
}

bool onlineTable()
{
    const int kind = TableSettings::current().mTableType;
    return kind == Constants::MULTIPLAYER || kind == Constants::PRIVATE_TABLE;
}

} // namespace

// Finds who sits at a seat by comparing nodes: the player whose mProfile is that seat's Avatar
// node. Returns null for seat 0, for a table that is not online, for an AI player and for one
// without an mPhotonPlayer.
Player* SeatFriendOffers::personAt(int seat)
{
    if (seat <= 0 || seat > 3 || !onlineTable())
        return nullptr;
    GamePlayManager* table = GamePlayManager::instance();
    AppContext* ctx = AppContext::current();
    Node* root = ctx ? ctx->scenes().sceneRoot(layout::SCENE_NAME) : nullptr;
    // Without a table manager or the table's scene root there are no seats to search, so callers
    // must expect null at any time.
    if (!table || !root)
        return nullptr;
    Node* avatar = root->find("Table/Seats/Seat" + std::to_string(seat) + "/Avatar");
    for (const auto& p : table->mPlayers)
        if (p && avatar && p->mProfile == avatar)
            return p->mIsAI || !p->mPhotonPlayer ? nullptr : p.get();
    return nullptr;
}

void SeatFriendOffers::onSeatTapped(int seat)
{
    // A second tap on the seat whose bubble is open closes it.
    if (seat == mSeat) {
        hideBubble();
        return;
    }
    // Closing the old bubble first also cancels its timer, which would otherwise hide the new
    // bubble too early.
    hideBubble();
    PhotonManager* net = PhotonManager::instance();
    Player* person = personAt(seat);
    if (!net || !person)
        return;
    std::string id = net->backendIdOf(person->mID);
    // With nothing to offer for this person no bubble opens, and mSeat stays at -1.
    if (net->friendOfferFor(id) == PhotonManager::FriendOffer::None)
        return;
    mSeat = seat;
    // The id and name are kept from the moment of the tap, so onAddTapped does not have to look up
    // the player again.
    mBackendId = std::move(id);
    mName = person->mName;
    if (bubble) {
        bubble->setPosition(bubbleAt(seat));
        bubble->setActive(true);
    }
    showState();
    mHide = context().scheduler().after(this, SHOW_SECONDS, [this] {
        // The timer has fired, so its handle is cleared before hideBubble; forgetOffer then has
        // nothing to cancel.
        mHide = 0;
        hideBubble();
    });
}

void SeatFriendOffers::onAddTapped()
{
    PhotonManager* net = PhotonManager::instance();
    // The offer is asked for again, as it may have changed since the bubble opened; only a state
    // of Offer sends a request.
    if (mSeat < 0 || !net || net->friendOfferFor(mBackendId) != PhotonManager::FriendOffer::Offer)
        return;
    net->AddFriend(mBackendId, mName);
    // Reads the state again after the request, so the caption and button follow whatever
    // friendOfferFor now says.
    showState();
}

void SeatFriendOffers::showState()
{
    PhotonManager* net = PhotonManager::instance();
    const auto offer = net ? net->friendOfferFor(mBackendId) : PhotonManager::FriendOffer::None;
    // States other than Friend and Sent show the add text, but the button below is enabled for
    // Offer alone. If the network manager is gone, the caption therefore stays and the button is
    // disabled.
    const LKeys text = offer == PhotonManager::FriendOffer::Friend ? LKeys::FRIENDS
                       : offer == PhotonManager::FriendOffer::Sent ? LKeys::INVITESENT
                                                                   : LKeys::ADDFRIEND;
    if (caption)
        caption->setText(Game::GetLocTxt(text));
    if (addButton)
        addButton->ChangeButtonState(offer == PhotonManager::FriendOffer::Offer ? UIButton::ButtonState::Enabled
                                                                                 : UIButton::ButtonState::Disabled);
}

// Leaves the bubble node alone, so onDisable can call it even when that node no longer exists.
void SeatFriendOffers::forgetOffer()
{
    if (mHide)
        context().scheduler().cancel(mHide);
    mHide = 0;
    mSeat = -1;
    mBackendId.clear();
    mName.clear();
}

void SeatFriendOffers::hideBubble()
{
    forgetOffer();
    if (bubble)
        bubble->setActive(false);
}

void SeatFriendOffers::update(double)
{
    // Only another person's seat at an online table takes a tap; elsewhere the picture stays
    // as it was (nothing over it).
    for (int s = 1; s <= 3; ++s)
        if (Node* area = seatAreas[static_cast<std::size_t>(s)]) {
            const bool person = personAt(s) != nullptr;
            // setActive is called only when the answer changes, not on every update.
            if (area->activeSelf() != person)
                area->setActive(person);
        }
    // Closes the bubble when nobody who can be offered friendship is found at its seat any more,
    // for instance after the person has left.
    if (mSeat >= 0 && !personAt(mSeat))
        hideBubble();
}

// The screen going takes the offer with it; the bubble itself (perhaps already gone with the
// scene) is put away when the screen comes back.
void SeatFriendOffers::onDisable() { forgetOffer(); }

// Completes what onDisable left undone: the offer was forgotten then, so a bubble still showing
// would belong to no seat.
void SeatFriendOffers::onEnable()
{
    if (bubble)
        bubble->setActive(false);
}

// Builds the whole overlay under the screen and wires it to one component on its root node. The
// returned reference is to that component, which the node holds.
SeatFriendOffers& buildSeatFriendOffers(Node& screen)
{
    Node& root = widgets::box(screen, "SeatFriendOffers", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    auto& offers = root.add<SeatFriendOffers>();
    for (int s = 1; s <= 3; ++s) {
        Node& area = widgets::box(root, "Seat" + std::to_string(s), onCanvas(layout::SEAT_AVATAR[static_cast<std::size_t>(s)]),
                                  {AREA_SIZE, AREA_SIZE});
        area.add<SeatTapArea>().onTap = [&offers, s] { offers.onSeatTapped(s); };
        // Tap areas start switched off; update turns one on once it finds a person at that seat.
        area.setActive(false);
        offers.seatAreas[static_cast<std::size_t>(s)] = &area;
    }

    Node& bubble = widgets::panel(root, "Bubble", {0, 0}, BUBBLE_SIZE, FELT_DEEP, FELT_DARK, 22);
    // The border is an extra: if the panel has no Card child or no Shape on it, the bubble is
    // built without one.
    if (Node* card = bubble.child("Card"))
        if (auto* shape = card->get<Shape>())
            shape->setBorder(GOLD, 2);
    UIButton& add = widgets::button(bubble, "AddFriendButton", "", "ButtonStyle_Primary", {0, 0}, 268, 58);
    Node& icon = widgets::box(add.node(), "Icon", {-102, -2}, {38, 38});
    icon.setTag("NonButtonChild");
    icon.add<Sprite>("svg/ui/friends.svg");
    if (Node* label = add.node().child("Label")) {
        // The label moves right and is narrowed to make room for the icon at the button's left.
        // Its text stays empty until showState sets the caption.
        label->setPosition({24, label->position().y});
        label->setSize({184, 44});
        offers.caption = label->get<Label>();
        if (offers.caption) {
            offers.caption->setAutoShrink(true);
            offers.caption->setFontSize(CAPTION_SIZE + 2);
        }
    }
    add.onButtonPressAction.add([&offers] { offers.onAddTapped(); });
    offers.addButton = &add;
    offers.bubble = &bubble;
    bubble.setActive(false);
    return offers;
}

} // namespace mindi
