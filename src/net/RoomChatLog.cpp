#include "net/RoomChatLog.h"

#include "account/PlayerProfile.h"
#include "config/Game.h"
#include "net/ChatText.h"
#include "net/PhotonManager.h"

namespace mindi {

namespace {

// A name or text from the room, as the window shows it: on its own line, and with any tags in
// it shown as typed, so nobody's line can take another's colour or side.
std::string literal(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    if (out.find('<') == std::string::npos)
        return out;
    // Inside <noparse> only its own end tag is read; one in the text is split so it is not.
    constexpr std::string_view END = "</noparse>";
    std::string escaped = "<noparse>";
    for (std::size_t i = 0; i < out.size();) {
        if (out.compare(i, END.size(), END) == 0) {
            escaped += "</noparse><<noparse>/noparse>";
            i += END.size();
        } else {
            escaped += out[i++];
        }
    }
    return escaped + std::string(END);
}

} // namespace

RoomChatLog::RoomChatLog() : mGame(Game::state())
{
    mMessageToken = mGame.onMessageRecievedEvent.add(
        [this](const std::string& sender, const std::string& message) { OnMessageRecieved(sender, message); });
    mClearToken = mGame.onClearChatEvent.add([this] { ClearChat(); });
    mNoticeToken = mGame.onClearNotifications.add([this] { ClearNotifications(); });
}

RoomChatLog::~RoomChatLog()
{
    mGame.onMessageRecievedEvent.remove(mMessageToken);
    mGame.onClearChatEvent.remove(mClearToken);
    mGame.onClearNotifications.remove(mNoticeToken);
}

void RoomChatLog::OnMessageRecieved(const std::string& sender, const std::string& message)
{
    PhotonManager* net = PhotonManager::instance();
    if (!net || message.empty())
        return;
    Game::Log("OnMessageRecieved " + message);
    auto line = chattext::readRoomLine(message);
    if (!line)
        return;
    const std::string own = net->chatClient && !net->chatClient->userId().empty() ? net->chatClient->userId()
                                                                                  : PlayerProfile::playFabID();
    if (sender == own) {
        mSign = false;
        append("\n<align=\"right\" ><color=\"yellow\">" + literal(line->message));
    } else {
        append("\n<align=\"left\" ><color=\"white\">" + literal(line->name) + ": <color=#00abff>" +
               literal(line->message));
        if (!mShowing)
            mSign = true;
    }
}

// Every line starts with its line break (names and texts hold none), so the oldest line ends
// where the second break begins.
void RoomChatLog::append(const std::string& line)
{
    mText += line;
    if (++mLines > MAX_LINES) {
        mText.erase(0, mText.find('\n', 1));
        --mLines;
    }
}

void RoomChatLog::ClearChat()
{
    mText.clear();
    mLines = 0;
    mSign = false;
}

void RoomChatLog::ClearNotifications() { mSign = false; }

} // namespace mindi
