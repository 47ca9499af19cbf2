// The three panels that bring chat news onto the screen, in the menu and at a table: a friend
// request with accept and decline, a game challenge with accept and decline, and a short notice
// that shows for a while and goes. Each keeps the texts that arrive while it is busy and shows
// them one after another, each sliding in with a tap sound. Accepting a challenge in the menu
// joins the challenger's room the way a room code typed in the menu does; at a table the player
// is told to leave the table first. Node paths below the canvas (stable; scripts and tests use
// them):
//
//   FriendRequestPanel   Root/Card (Message, AcceptButton, RejectButton)
//   GameRequestPanel     Root/Card (Message, AcceptButton, RejectButton)
//   GameNoticePanel      Root/Card (Message)
#pragma once

#include "engine/Drawables.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Scheduler.h"

#include <deque>
#include <functional>
#include <string>

namespace mindi {

class UIButton;

// What the panels share: the waiting texts, the slide in and out, and the events they hear.
class UINotificationPanel : public Component {
public:
    static constexpr double SLIDE_TIME = 0.35;
    // Texts kept waiting at most; more are dropped (a flood from the network stays bounded).
    static constexpr std::size_t MAX_WAITING = 20;

    Node* panelRoot = nullptr;
    Label* messageLabel = nullptr;
    Vec2 shownPosition{0, 0};
    Vec2 hiddenPosition{0, 0};

    // A text is on the panel (sliding in, shown, or on its way out).
    bool showing() const { return mShowing; }
    // The shown text waits for its answer (it is not on its way out).
    bool answerable() const { return mShowing && !mLeaving; }
    // The texts that wait for the one showing.
    std::size_t waiting() const { return mWaiting.size(); }
    const std::string& message() const;

    // Takes an incoming text: shown at once when the panel is free, else after those before it.
    // A request already shown or waiting is not taken twice; a notice only not twice in a row.
    void receive(const std::string& text);
    // The shown text is done with: the panel slides out and the next one comes.
    void dismiss();

protected:
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    // Whether a text can be shown at all; one that cannot is dropped on arrival.
    virtual bool readable(const std::string& text) const = 0;
    // Fills the panel for one readable text.
    virtual void present(const std::string& text) = 0;
    // The event this panel hears.
    virtual Event<std::string>& source() = 0;
    virtual void onShown() {}
    // Whether a text equal to one anywhere in line is a repeat (else only the last in line).
    virtual bool repeatAnywhere() const { return true; }

private:
    void showNext();
    std::deque<std::string> mWaiting;
    std::string mCurrent;
    bool mShowing = false;
    bool mLeaving = false;
    bool mSubscribed = false;
    EventToken mToken = 0;
};

// "Name sent you a friend request": accepting answers the sender and adds the sender to this
// player's backend friends; declining answers the sender.
class UIFriendRequestPanel : public UINotificationPanel {
public:
    const std::string& sender() const { return mSender; }
    const std::string& senderName() const { return mSenderName; }
    void Accept();
    void Reject();

protected:
    bool readable(const std::string& text) const override;
    void present(const std::string& text) override;
    Event<std::string>& source() override;

private:
    std::string mSender, mSenderName;
};

// "Name challenged you to a game": accepting answers the sender and joins the room the
// challenge names; declining answers the sender.
class UIGameRequestPanel : public UINotificationPanel {
public:
    // Set on the table's panel: a challenge cannot be taken up from a table.
    bool atTable = false;
    // Loads the table once the settings to join are written (false: the player cannot go);
    // the menu's loads the table scenes.
    std::function<bool()> joinTable;

    const std::string& senderID() const { return mSenderID; }
    const std::string& roomCode() const { return mRoomCode; }
    void Accept();
    void Reject();

protected:
    bool readable(const std::string& text) const override;
    void present(const std::string& text) override;
    Event<std::string>& source() override;

private:
    std::string mSenderID, mSenderName, mRoomCode;
};

// A short notice: shown for `showTime` seconds, then the next.
class UIGameNoticePanel : public UINotificationPanel {
public:
    double showTime = 3.0;

protected:
    bool readable(const std::string& text) const override { return !text.empty(); }
    void present(const std::string& text) override;
    Event<std::string>& source() override;
    void onShown() override;
    void onDisable() override;
    // "Bob is online" after "Bob went offline" is news again.
    bool repeatAnywhere() const override { return false; }

private:
    TimerId mHide = 0;
};

namespace challenge {

// The room code of a challenge's room name: the private room's digits after the room prefix;
// empty when the name is no private room's.
std::string roomCode(const std::string& roomName);

// The challenge message for the table this device sits at, keyword included.
std::string message(int gameMode, const std::string& roomName, const std::string& senderName,
                    const std::string& senderID);

// Writes the table settings that join the private room with this code, as the menu's join by
// code does.
void prepareJoin(const std::string& code);

} // namespace challenge

struct NotificationPanels {
    UIFriendRequestPanel* friendRequest = nullptr;
    UIGameRequestPanel* gameRequest = nullptr;
    UIGameNoticePanel* notice = nullptr;
};

// The three panels under the canvas; `atTable` for the game scene's.
NotificationPanels buildNotificationPanels(Node& canvas, bool atTable);

} // namespace mindi
