/*
 * Queues incoming messages and shows them one at a time on a card that slides in and out. The
 * shared panel runs the cycle: receive filters and queues, showNext takes the oldest message and
 * slides the card in, and dismiss slides it out and calls showNext again. The derived panels name
 * the event they listen to, turn the text into fields and a label, and end their answers with
 * dismiss, which keeps the queue moving. The challenge functions make and check the messages that
 * ask a friend to a room, and the last part builds the cards.
 */
#include "ui/intro/UINotificationPanels.h"

#include "account/PlayFabManager.h"
#include "account/PlayerProfile.h"
#include "cards/Constants.h"
#include "config/Game.h"
#include "config/TableSettings.h"
#include "engine/AppContext.h"
#include "engine/Tween.h"
#include "framework/Theme.h"
#include "framework/UIButton.h"
#include "framework/Widgets.h"
#include "net/ChatText.h"
#include "net/PhotonManager.h"
#include "services/SoundManager.h"
#include "ui/intro/IntroWidgets.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace mindi {

namespace {

constexpr const char* ROOM_PREFIX = "MindiRoom_";
constexpr std::size_t ROOM_CODE_DIGITS = 4;

// Does nothing without a chat connection object or a recipient, and the caller is not told.
void sendPrivately(const std::string& to, const std::string& text)
{
    if (PhotonManager* net = PhotonManager::instance(); net && !to.empty())
        net->SendPrivateMessage(to, text);
}

// An answer to a request: the player's own name, the answer's text and its keyword.
std::string answer(LKeys text, const char* keyword)
{
    // For a player called Ann and the keyword REJECTED this gives Ann, a space, the localized text
    // and then |REJECTED. The keyword stays the same in any language.
    return PlayerProfile::playerName() + " " + Game::GetLocTxt(text) + "|" + keyword;
}

} // namespace

// --- the shared panel ------------------------------------------------------------------------

const std::string& UINotificationPanel::message() const { return mCurrent; }

// Starts with the card parked out of sight and inactive; showNext is what activates it.
void UINotificationPanel::awake()
{
    if (panelRoot) {
        panelRoot->setPosition(hiddenPosition);
        panelRoot->setActive(false);
    }
}

// The flag keeps one subscription at a time; a second would deliver each message twice. The token
// is what onDisable needs to remove it.
void UINotificationPanel::onEnable()
{
    if (mSubscribed)
        return;
    mToken = source().add([this](const std::string& text) { receive(text); });
    mSubscribed = true;
}

void UINotificationPanel::onDisable()
{
    if (!mSubscribed)
        return;
    ContextScope scope(context());
    source().remove(mToken);
    mSubscribed = false;
}

// A message must pass three tests to be queued: it can be read, it is not a repeat, and there is
// room. Later steps rely on the first one and parse the text without checking again.
void UINotificationPanel::receive(const std::string& text)
{
    if (!readable(text)) {
        Game::Log("a notification that cannot be shown: " + text);
        return;
    }
    // A card already sliding out no longer counts as shown, so the same text arriving then is
    // queued and will appear again.
    const bool shownNow = mShowing && !mLeaving && text == mCurrent;
    // Two rules for repeats. With repeatAnywhere, a text equal to the one on show or to any
    // waiting one is dropped. Otherwise it is compared with the latest alone: with A on show and B
    // waiting, a new A is queued, and a further A right after it is dropped.
    const bool repeat = repeatAnywhere()
                            ? shownNow || std::find(mWaiting.begin(), mWaiting.end(), text) != mWaiting.end()
                            : (mWaiting.empty() ? shownNow : mWaiting.back() == text);
    if (repeat)
        return;
    // The limit counts waiting messages, not the one on show, and it is the newcomer that is
    // dropped, so the older ones keep their turn.
    if (mWaiting.size() >= MAX_WAITING) {
        Game::Log("too many notifications waiting; dropped: " + text);
        return;
    }
    mWaiting.push_back(text);
    // mShowing stays true while a card slides out, so a message arriving then waits for the slide
    // to end instead of cutting it short.
    if (!mShowing)
        showNext();
}

void UINotificationPanel::showNext()
{
    if (!mWaiting.empty()) {
        // Moved out before the pop, which destroys the front element. mCurrent then holds the text
        // for as long as the card shows it.
        mCurrent = std::move(mWaiting.front());
        mWaiting.pop_front();
        // The label is filled before the card becomes active, so the previous message never slides
        // in.
        present(mCurrent);
        mShowing = true;
        mLeaving = false;
        if (SoundManager* sound = SoundManager::instance())
            sound->PlayOneShot(AudioClips::ButtonTap, 1.0f);
        if (panelRoot) {
            auto& tweens = context().tweens();
            // An older slide on the same node would fight the new one over its position.
            tweens.cancelTarget(panelRoot);
            panelRoot->setActive(true);
            tweens.moveFromTo(*panelRoot, hiddenPosition, shownPosition, SLIDE_TIME).ease(Ease::OutBack);
        }
        onShown();
        return;
    }
    mCurrent.clear();
    mShowing = false;
}

// A second call during the slide out is ignored; otherwise a double tap could restart the slide
// or, without a root, skip a message.
void UINotificationPanel::dismiss()
{
    if (!mShowing || mLeaving)
        return;
    mLeaving = true;
    if (!panelRoot) {
        showNext();
        return;
    }
    auto& tweens = context().tweens();
    tweens.cancelTarget(panelRoot);
    // Starts from where the card is now, so dismissing it halfway through its slide in causes no
    // jump.
    tweens.moveFromTo(*panelRoot, panelRoot->position(), hiddenPosition, SLIDE_TIME)
        .ease(Ease::InBack)
        .onComplete([this] {
            // The order matters: showNext may activate the same root for the next message, and
            // deactivating it afterwards would hide that one.
            panelRoot->setActive(false);
            showNext();
        });
}

// --- friend requests -------------------------------------------------------------------------

Event<std::string>& UIFriendRequestPanel::source() { return Game::state().onFriendRequestEvent; }

bool UIFriendRequestPanel::readable(const std::string& text) const
{
    auto object = chattext::readLooseObject(text);
    // A request without a sender could not be answered, so it is refused here. A missing name does
    // not stop it.
    return object && !chattext::member(*object, "sender").empty();
}

void UIFriendRequestPanel::present(const std::string& text)
{
    // The result is used without a check because receive has already put the same text through
    // readable.
    auto object = chattext::readLooseObject(text);
    mSender = chattext::member(*object, "sender");
    mSenderName = chattext::member(*object, "senderName");
    if (messageLabel)
        messageLabel->setText(mSenderName + " " + Game::GetLocTxt(LKeys::SENDINGFREIENDREQUEST));
}

// With the chat present, the acceptance goes through it; without it, the asker is added through
// the backend directly.
void UIFriendRequestPanel::Accept()
{
    if (!answerable())
        return;
    // A friendship holds both ways: the asker adds this player on hearing the answer; this side
    // adds the asker and watches the new friend's status from then on.
    if (PhotonManager* net = PhotonManager::instance())
        net->AcceptFriendRequest(mSender);
    else if (PlayFabManager* backend = PlayFabManager::instance())
        backend->AddFriend(mSender);
    dismiss();
}

void UIFriendRequestPanel::Reject()
{
    if (!answerable())
        return;
    sendPrivately(mSender, answer(LKeys::REJECTEDREQUEST, "REJECTED"));
    dismiss();
}

// --- game challenges -------------------------------------------------------------------------

Event<std::string>& UIGameRequestPanel::source() { return Game::state().onGameRequestEvent; }

bool UIGameRequestPanel::readable(const std::string& text) const
{
    // A challenge without a private room to join could only fail: it is not offered.
    auto object = chattext::readLooseObject(text);
    return object && !chattext::member(*object, "senderID").empty() &&
           !challenge::roomCode(chattext::member(*object, "roomName")).empty();
}

void UIGameRequestPanel::present(const std::string& text)
{
    auto object = chattext::readLooseObject(text);
    mSenderID = chattext::member(*object, "senderID");
    mSenderName = chattext::member(*object, "senderName");
    // The code is taken out once, here, and readable has made sure it is not empty, so Accept can
    // use it as it stands.
    mRoomCode = challenge::roomCode(chattext::member(*object, "roomName"));
    if (messageLabel)
        messageLabel->setText(mSenderName + " " + Game::GetLocTxt(LKeys::SENTGAMECHALLENGE));
}

void UIGameRequestPanel::Accept()
{
    if (!answerable())
        return;
    // The notice goes through the event that UIGameNoticePanel listens to, so it appears on that
    // panel's card while this one slides away.
    if (atTable) {
        // Taking up a challenge would end this table for the people at it.
        Game::state().onGameNotificationEvent.raise(Game::GetLocTxt(LKeys::CHALLENGEATTABLE));
        dismiss();
        return;
    }
    if (!joinTable) {
        dismiss();
        return;
    }
    // A copy, not a reference: prepareJoin writes to the shared settings, and the old values are
    // needed if the join does not start.
    const TableSettings before = TableSettings::current();
    challenge::prepareJoin(mRoomCode);
    // The challenger hears of the join only after joinTable has returned true. On false, just the
    // two fields that prepareJoin wrote are put back, so other settings keep their present values.
    if (joinTable()) {
        sendPrivately(mSenderID, answer(LKeys::JOININGTHEGAME, "JOINGAME"));
    } else {
        TableSettings::current().mTableType = before.mTableType;
        TableSettings::current().mJoinRoomCode = before.mJoinRoomCode;
    }
    dismiss();
}

void UIGameRequestPanel::Reject()
{
    if (!answerable())
        return;
    sendPrivately(mSenderID, answer(LKeys::REJECTEDREQUEST, "REJECTGAME"));
    dismiss();
}

// --- notices ---------------------------------------------------------------------------------

Event<std::string>& UIGameNoticePanel::source() { return Game::state().onGameNotificationEvent; }

void UIGameNoticePanel::present(const std::string& text)
{
    if (messageLabel)
        messageLabel->setText(text);
}

// The slide in is added to the wait, so the notice rests in place for the full showTime: with a
// slide of 0.3 and a showTime of 3, it would leave after 3.3. Cancelling first keeps an older
// timer from dismissing this notice early.
void UIGameNoticePanel::onShown()
{
    auto& scheduler = context().scheduler();
    scheduler.cancel(mHide);
    mHide = scheduler.after(this, SLIDE_TIME + showTime, [this] {
        mHide = 0;
        dismiss();
    });
}

// The base version must be called too, since it removes the subscription.
void UIGameNoticePanel::onDisable()
{
    context().scheduler().cancel(mHide);
    mHide = 0;
    UINotificationPanel::onDisable();
}

// --- challenges ------------------------------------------------------------------------------

namespace challenge {

// Accepts exactly the prefix of 10 characters and four digits, 14 in all, and returns an empty
// string for anything else. MindiRoom_0427 gives 0427, with its leading zero kept because the code
// stays text; MindiRoom_42 and MindiRoom_04x7 give nothing.
std::string roomCode(const std::string& roomName)
{
    const std::string_view prefix = ROOM_PREFIX;
    if (roomName.size() != prefix.size() + ROOM_CODE_DIGITS || roomName.compare(0, prefix.size(), prefix) != 0)
        return {};
    std::string code = roomName.substr(prefix.size());
    // The parameter is unsigned char because isdigit is undefined for negative values, which a
    // plain char may hold.
    if (!std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return {};
    return code;
}

std::string message(int gameMode, const std::string& roomName, const std::string& senderName,
                    const std::string& senderID)
{
    // The keys must match the ones UIGameRequestPanel reads: roomName, senderName and senderID.
    const nlohmann::json body = {
        {"gameMode", gameMode}, {"roomName", roomName}, {"senderName", senderName}, {"senderID", senderID}};
    // Compact JSON with the keyword after a bar. The replace handler swaps broken UTF-8, such as a
    // name cut inside a character, for a replacement mark; the default handler would throw.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "|CHALLENGEFRIEND";
}

// Writes to the shared settings straight away; a caller whose join may fail has to save them
// first.
void prepareJoin(const std::string& code)
{
    TableSettings& table = TableSettings::current();
    table.mTableType = Constants::PRIVATE_TABLE;
    table.mJoinRoomCode = code;
}

} // namespace challenge

// --- the panels' look ------------------------------------------------------------------------

namespace {

using namespace theme;

constexpr const char* PRIMARY = "ButtonStyle_Primary";
constexpr const char* DANGER = "ButtonStyle_Danger";

// A root that covers the canvas and holds the sliding card; the root takes no taps itself.
Node& cardRoot(Node& panel, Vec2 cardPos, Vec2 cardSize, Node*& card)
{
    Node& root = widgets::box(panel, "Root", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    Node& c = widgets::panel(root, "Card", cardPos, cardSize, FELT_LIGHT, FELT_DARK);
    // The border goes on the inner child that carries the shape, and is left out if there is none.
    if (Node* face = c.child("Card"))
        if (auto* s = face->get<Shape>())
            s->setBorder(GOLD, 2.5f);
    card = &c;
    root.setActive(false);
    return root;
}

constexpr Vec2 ANSWER_BUTTON{170, 54};

// A request: its text over two answer buttons, sliding in from the right edge.
template <typename Panel>
Panel& requestPanel(Node& canvas, const char* name, float y)
{
    Node& node = widgets::box(canvas, name, {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    auto& panel = node.template add<Panel>();
    const Vec2 size{440, 166};
    // Leaves a gap of 24 between the card and the right edge of the canvas.
    const float x = CANVAS_WIDTH / 2 - size.x / 2 - 24;
    Node* card = nullptr;
    // The card holds the height y inside the root, and the root slides along x alone, which is why
    // both panel positions have a y of 0.
    Node& root = cardRoot(node, {0, y}, size, card);
    panel.panelRoot = &root;
    panel.shownPosition = {x, 0};
    // Moves the card right by 500. Its left edge then lies 36 beyond the canvas edge, whatever the
    // canvas width, so nothing of it shows.
    panel.hiddenPosition = {x + size.x + 60, 0};
    root.setPosition(panel.hiddenPosition);
    Label& text = widgets::label(*card, "Message", "", {0, -38}, {size.x - 40, 72}, 26, CREAM, true);
    text.setWrap(true);
    text.setAutoShrink(true);
    text.setOutline(Color::rgb(0, 0, 0, 90));
    panel.messageLabel = &text;
    UIButton& accept = intro::compactButton(*card, "AcceptButton", LKeys::ACCEPT, PRIMARY, {-96, 44}, ANSWER_BUTTON);
    accept.onButtonPressAction.add([&panel] { panel.Accept(); });
    UIButton& reject = intro::compactButton(*card, "RejectButton", LKeys::REJECT, DANGER, {96, 44}, ANSWER_BUTTON);
    reject.onButtonPressAction.add([&panel] { panel.Reject(); });
    return panel;
}

} // namespace

NotificationPanels buildNotificationPanels(Node& canvas, bool atTable)
{
    NotificationPanels out;
    // At a table the top bar holds the coins and buttons; the panels keep below it.
    out.friendRequest = &requestPanel<UIFriendRequestPanel>(canvas, "FriendRequestPanel", -130);
    // The two request panels have separate queues and can show together. Cards 166 high centred on
    // -130 and 46 cover -213 to -47 and -37 to 129, which leaves 10 between them.
    out.gameRequest = &requestPanel<UIGameRequestPanel>(canvas, "GameRequestPanel", 46);
    out.gameRequest->atTable = atTable;

    Node& node = widgets::box(canvas, "GameNoticePanel", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    auto& notice = node.add<UIGameNoticePanel>();
    // In the menu between the profile and the coins; at a table under the coins, clear of the
    // top seat.
    const Vec2 size{470, 64};
    // Negative y is up. At a table the card is 24 from the left edge and covers 96 to 160 below
    // the top; in the menu it is centred and covers 20 to 84.
    const Vec2 at = atTable ? Vec2{-CANVAS_WIDTH / 2 + 24 + size.x / 2, -CANVAS_HEIGHT / 2 + 128}
                            : Vec2{0, -CANVAS_HEIGHT / 2 + 52};
    Node* card = nullptr;
    Node& root = cardRoot(node, at, size, card);
    notice.panelRoot = &root;
    notice.shownPosition = {0, 0};
    // Lifts the root by the card's distance from the top plus its height. At a table that is 128 +
    // 64 = 192, in the menu 52 + 64 = 116; either way the card's centre ends 64 above the canvas
    // and its lower edge 32 above.
    notice.hiddenPosition = {0, -(at.y + CANVAS_HEIGHT / 2) - size.y};
    root.setPosition(notice.hiddenPosition);
    Label& text = widgets::label(*card, "Message", "", {0, 0}, {size.x - 40, 48}, 26, CREAM, true);
    text.setAutoShrink(true);
    text.setOutline(Color::rgb(0, 0, 0, 90));
    notice.messageLabel = &text;
    out.notice = &notice;
    return out;
}

} // namespace mindi
