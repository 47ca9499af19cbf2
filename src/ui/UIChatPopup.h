// The room chat window of an online table: the room's lines as the room chat log writes them
// (own lines right-aligned in yellow, others left-aligned with the name in white and the text
// in 00abff), a text entry whose line goes to the room on Enter or the send button, and the
// new-message sign drawn on the HUD's chat button. It hears the device's chat events for as
// long as the HUD exists, so the sign comes up while the window is closed; opening the window
// takes the sign down.
#pragma once

#include "engine/Event.h"
#include "engine/Node.h"

#include <memory>
#include <string>

namespace mindi {

class Label;
class RichLabel;
class RoomChatLog;
class UIInputField;

class UIChatPopup : public Component {
public:
    // Most characters a typed line holds.
    static constexpr int MESSAGE_LIMIT = 120;
    // Lines one press of a scroll button moves.
    static constexpr int SCROLL_STEP = 3;

    UIChatPopup();
    ~UIChatPopup() override;

    // Scene references, set by the scene builder.
    Node* chatPopUpRoot = nullptr; // the window
    RichLabel* chatWindowMessageLabel = nullptr;
    UIInputField* inputField = nullptr;
    Node* messageNotificationIcon = nullptr;
    Node* closePanelButton = nullptr;
    Node* sendButton = nullptr;
    Node* scrollUpButton = nullptr;   // back to older lines
    Node* scrollDownButton = nullptr; // on to newer ones
    Label* roomLabel = nullptr;       // the window's heading: the kind of table, a private table's code

    bool showingChatWindow() const;
    // The entry's line goes to the room when something is left of it once cleaned; the entry
    // is emptied then.
    void SubmitMessage(const std::string& message);
    void OnMessageRecieved(const std::string& sender, const std::string& message);
    void ClearChat();
    void ClearNotifications();
    // Takes the window down at once, without its slide (the result card is coming up).
    void hideNow();

    // Binds the entry, the send button and the close button; called once the parts are set.
    void bindParts();
    // The window's heading for the current table.
    static std::string heading();

protected:
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    // Draws what the log holds: its lines and the sign.
    void refresh();
    void scroll(int lines);
    void refreshScrollButtons();

    std::unique_ptr<RoomChatLog> mLog;
    bool mDrawnOnce = false; // the label is laid out once even for an empty log
    ScopedHandler<std::string, std::string> mMessageHandler;
    ScopedHandler<> mClearHandler;
    ScopedHandler<> mNoticeHandler;
};

} // namespace mindi
