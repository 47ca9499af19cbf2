#include "net/RoomChatLog.h"

#include "account/PlayerProfile.h"
#include "config/Game.h"
#include "net/ChatText.h"
#include "net/PhotonManager.h"

namespace mindi {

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
        mText += "\n<align=\"right\" ><color=\"yellow\">" + line->message;
    } else {
        mText += "\n<align=\"left\" ><color=\"white\">" + line->name + ": <color=#00abff>" + line->message;
        if (!mShowing)
            mSign = true;
    }
}

void RoomChatLog::ClearChat()
{
    mText.clear();
    mSign = false;
}

void RoomChatLog::ClearNotifications() { mSign = false; }

} // namespace mindi
