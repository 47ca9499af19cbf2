/*
 * Connects the room chat log to the chat window's parts. awake creates the log and subscribes to
 * the game's chat events, and refresh then copies the log's text and sign to the screen. Typed
 * lines go the other way, through SubmitMessage to the network manager. Enabling and disabling the
 * component tells the log whether the window is showing. bindParts belongs after the scene
 * references are set, since it skips those that are null.
 */
#include "ui/UIChatPopup.h"

#include "cards/Constants.h"
#include "config/Game.h"
#include "config/TableSettings.h"
#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "framework/UIButton.h"
#include "framework/UIInputField.h"
#include "framework/UIWindow.h"
#include "net/PhotonManager.h"
#include "net/RoomChatLog.h"
#include "ui/RichLabel.h"

namespace mindi {

// Defined here because the header only declares RoomChatLog, and the unique_ptr needs the complete
// type to destroy it.
UIChatPopup::UIChatPopup() = default;
UIChatPopup::~UIChatPopup() = default;

void UIChatPopup::awake()
{
    if (!chatPopUpRoot)
        chatPopUpRoot = &node();
    // The log hears the chat events first; the window then draws what the log made of them.
    mLog = std::make_unique<RoomChatLog>();
    auto& game = Game::state();
    mMessageHandler = ScopedHandler<std::string, std::string>(
        game.onMessageRecievedEvent, [this](const std::string&, const std::string&) { refresh(); });
    mClearHandler = ScopedHandler<>(game.onClearChatEvent, [this] { refresh(); });
    mNoticeHandler = ScopedHandler<>(game.onClearNotifications, [this] { refresh(); });
}

// Adds handlers without checking for earlier ones, so a second call would make one press send or
// scroll twice.
void UIChatPopup::bindParts()
{
    if (inputField)
        inputField->onSubmit.add([this](const std::string& text) { SubmitMessage(text); });
    if (sendButton)
        if (auto* button = sendButton->get<UIButton>())
            button->onButtonPressAction.add([this] {
                if (inputField)
                    SubmitMessage(inputField->text());
            });
    if (scrollUpButton)
        if (auto* button = scrollUpButton->get<UIButton>())
            button->onButtonPressAction.add([this] { scroll(SCROLL_STEP); });
    if (scrollDownButton)
        if (auto* button = scrollDownButton->get<UIButton>())
            button->onButtonPressAction.add([this] { scroll(-SCROLL_STEP); });
    if (closePanelButton)
        if (auto* button = closePanelButton->get<UIButton>())
            button->onButtonPressAction.add([this] {
                // Closing goes through the root's UIWindow; a root without one ignores the button.
                if (auto* window = chatPopUpRoot ? chatPopUpRoot->get<UIWindow>() : nullptr)
                    window->CloseWindow(false);
            });
    refresh();
}

// Uses the log without a null check, so awake must have run first.
void UIChatPopup::onEnable()
{
    // What the window shows is read now: the sign goes, and typing goes straight to the entry.
    mLog->setShowing(true);
    mLog->ClearNotifications();
    if (roomLabel)
        roomLabel->setText(heading());
    refresh();
    if (inputField)
        inputField->ActivateInputField();
}

std::string UIChatPopup::heading()
{
    // A private table is known by its code ("<prefix>_<code>"); a random table by its kind.
    if (TableSettings::current().mTableType != Constants::PRIVATE_TABLE)
        return Game::GetLocTxt(LKeys::MULTIPLAYER);
    const std::string& room = Game::state().roomName;
    // Cuts at the first underscore: "room_4821" gives "4821", and "room_48_21" gives "48_21". A
    // name without one gives no code, and the heading is then the table kind alone.
    const auto cut = room.find('_');
    const std::string code = cut == std::string::npos ? std::string() : room.substr(cut + 1);
    return Game::GetLocTxt(LKeys::PRIVATETABLE) + (code.empty() ? "" : " " + code);
}

void UIChatPopup::onDisable()
{
    if (mLog)
        mLog->setShowing(false);
}

// The handlers capture this component, so they are dropped before the log they draw from.
void UIChatPopup::onDestroy()
{
    mMessageHandler = {};
    mClearHandler = {};
    mNoticeHandler = {};
    mLog.reset();
}

bool UIChatPopup::showingChatWindow() const { return mLog && mLog->showingChatWindow(); }

// The entry is emptied only when the network manager accepts the line; with no manager or a
// refused line, the text stays for another try.
void UIChatPopup::SubmitMessage(const std::string& message)
{
    PhotonManager* net = PhotonManager::instance();
    if (net && net->SubmitMessage(message) && inputField)
        inputField->setText("");
    // The next line can be typed at once.
    if (inputField && showingChatWindow())
        inputField->ActivateInputField();
}

// Writes to the log directly. The event handler in awake only refreshes, because the log hears the
// event itself; calling this from there would enter the line twice.
void UIChatPopup::OnMessageRecieved(const std::string& sender, const std::string& message)
{
    mLog->OnMessageRecieved(sender, message);
    refresh();
}

void UIChatPopup::ClearChat()
{
    mLog->ClearChat();
    refresh();
}

void UIChatPopup::ClearNotifications()
{
    mLog->ClearNotifications();
    refresh();
}

void UIChatPopup::hideNow()
{
    if (!chatPopUpRoot || !chatPopUpRoot->activeSelf())
        return;
    auto& tweens = context().tweens();
    // Another transition may be running (the result card's): the window goes without one of
    // its own and leaves that transition's flag alone. A slide of its own ends here, flag and all.
    tweens.cancelTarget(chatPopUpRoot, true);
    // A fade cut short could leave the window partly transparent, so full alpha is restored for
    // the next opening.
    chatPopUpRoot->setAlpha(1);
    chatPopUpRoot->setActive(false);
}

void UIChatPopup::refresh()
{
    // There is no log before awake or after onDestroy, and then nothing is drawn.
    if (!mLog)
        return;
    if (messageNotificationIcon)
        messageNotificationIcon->setActive(mLog->signShown());
    // The text is set again only when it differs, so a change of the sign alone leaves the label
    // untouched.
    if (chatWindowMessageLabel && (!mDrawnOnce || chatWindowMessageLabel->text() != mLog->text())) {
        mDrawnOnce = true;
        chatWindowMessageLabel->setText(mLog->text());
    }
    refreshScrollButtons();
}

// Positive counts move back to older lines, negative ones towards the newest.
void UIChatPopup::scroll(int lines)
{
    if (!chatWindowMessageLabel)
        return;
    chatWindowMessageLabel->setScrollLines(chatWindowMessageLabel->scrollLines() + lines);
    refreshScrollButtons();
}

void UIChatPopup::refreshScrollButtons()
{
    if (!chatWindowMessageLabel)
        return;
    const RichLabel& l = *chatWindowMessageLabel;
    // The scroll count is measured from the newest line. With 20 lines and 8 visible, the button
    // for older lines shows while the count is below 12, which four presses of 3 reach; the other
    // button shows once the count is above 0.
    if (scrollUpButton)
        scrollUpButton->setActive(l.scrollLines() < l.lineCount() - l.visibleLines());
    if (scrollDownButton)
        scrollDownButton->setActive(l.scrollLines() > 0);
}

} // namespace mindi
