// What the room chat window shows, apart from its look: the rich-text lines of the room's
// messages (own lines right-aligned in yellow, others left-aligned with the name in white and
// the text in 00abff) and the new-message sign. It listens to the device's chat events while
// it exists; the window draws `text()` and `signShown()`. Names and texts are written as they
// came, but a tag in one is not read (it goes inside <noparse>) and a line break becomes a blank.
#pragma once

#include "engine/Event.h"

#include <string>

namespace mindi {

struct GameState;

class RoomChatLog {
public:
    // Listens to the current device's chat events.
    RoomChatLog();
    ~RoomChatLog();
    RoomChatLog(const RoomChatLog&) = delete;
    RoomChatLog& operator=(const RoomChatLog&) = delete;

    void OnMessageRecieved(const std::string& sender, const std::string& message);
    void ClearChat();
    void ClearNotifications();
    // The window opened or closed.
    void setShowing(bool showing) { mShowing = showing; }

    bool showingChatWindow() const { return mShowing; }
    const std::string& text() const { return mText; }
    bool signShown() const { return mSign; }

    // The window keeps this many of the newest lines; a long evening at one table stays small.
    static constexpr int MAX_LINES = 200;

private:
    void append(const std::string& line);

    GameState& mGame;
    std::string mText;
    int mLines = 0;
    bool mShowing = false;
    bool mSign = false; // hidden when the window first comes up
    EventToken mMessageToken = 0, mClearToken = 0, mNoticeToken = 0;
};

} // namespace mindi
