// Friend requests from the table: at an online table (random or private), a tap on another
// person's seat shows a small bubble beside that seat offering "Add Friend"; its tap sends the
// request over the chat to the backend id the person shows in the room. A computer player's
// seat, the player's own seat and offline tables offer nothing; the bubble of someone already
// asked or already a friend says so instead of offering. The bubble goes after a few seconds,
// on a second tap of its seat, or when the gameplay screen goes.
#pragma once

#include "engine/Drawables.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Scheduler.h"

#include <array>
#include <functional>
#include <string>

namespace mindi {

class Player;
class UIButton;

// An invisible area over a seat's picture that reports a tap released over it.
class SeatTapArea final : public PointerTarget {
public:
    std::function<void()> onTap;

protected:
    void onPointerEnter() override { mInside = true; }
    void onPointerExit() override { mInside = false; }
    void onPointerUp() override
    {
        if (mInside && onTap)
            onTap();
    }

private:
    bool mInside = false;
};

class SeatFriendOffers final : public Component {
public:
    static constexpr double SHOW_SECONDS = 4;

    std::array<Node*, 4> seatAreas{}; // seats 1 to 3 (0, the player's own, has none)
    Node* bubble = nullptr;
    UIButton* addButton = nullptr;
    Label* caption = nullptr;

    // A tap on the seat's picture: the offer for that seat, or nothing.
    void onSeatTapped(int seat);
    // The bubble's button: sends the request to the seat's person.
    void onAddTapped();
    // The seat whose bubble shows, -1 for none.
    int shownSeat() const { return mSeat; }
    void hideBubble();
    // The person at a seat of the table on screen, or null (a computer player, nobody, offline).
    static Player* personAt(int seat);

protected:
    void update(double dt) override;
    void onEnable() override;
    void onDisable() override;

private:
    void showState();
    void forgetOffer();
    int mSeat = -1;
    std::string mBackendId;
    std::string mName;
    TimerId mHide = 0;
};

// Builds the tap areas and the bubble on the gameplay screen (HUD canvas space, origin at the
// centre).
SeatFriendOffers& buildSeatFriendOffers(Node& screen);

} // namespace mindi
