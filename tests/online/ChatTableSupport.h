// Devices at online tables whose relay clients also hold a chat client, over an in-process chat
// service: each device's player has a backend id and name, and what the chat raises on each
// device is recorded.
#pragma once

#include "InProcessChat.h"
#include "OnlineTestSupport.h"

#include "config/Game.h"

#include <map>

namespace mindi::test {

struct Heard {
    std::vector<std::string> friendRequests, gameRequests, notices;
    std::vector<std::pair<std::string, std::string>> roomMessages;
};

struct ChatTable : OnlineFixture {
    InProcessChat chat;
    std::map<Device*, Heard> heard;
    std::vector<EventToken> tokens;

    // A device whose player has this backend id and name and whose chat is connected.
    void chatUp(Device& d, const std::string& id)
    {
        ContextScope scope(*d.ctx);
        PlayerProfile::setPlayFabID(id);
        PlayerProfile::setPlayerName(d.name);
        Heard& h = heard[&d];
        auto& g = Game::state();
        g.onFriendRequestEvent.add([&h](const std::string& m) { h.friendRequests.push_back(m); });
        g.onGameRequestEvent.add([&h](const std::string& m) { h.gameRequests.push_back(m); });
        g.onGameNotificationEvent.add([&h](const std::string& m) { h.notices.push_back(m); });
        g.onMessageRecievedEvent.add(
            [&h](const std::string& s, const std::string& m) { h.roomMessages.emplace_back(s, m); });
        d.net->setChatLinkFactory([this] { return std::unique_ptr<ChatLink>(chat.link()); });
        ASSERT_TRUE(d.net->startChat(chat.ticket(id)));
        chatFrames();
        ASSERT_TRUE(d.net->chatClient && d.net->chatClient->canChat());
    }

    // Every device services its chat until nothing more travels.
    void chatFrames()
    {
        for (int round = 0; round < 4; ++round)
            for (auto& d : devices) {
                ContextScope scope(*d->ctx);
                d->net->update();
            }
    }

    void privately(Device& from, const std::string& to, const std::string& text)
    {
        {
            ContextScope scope(*from.ctx);
            from.net->SendPrivateMessage(to, text);
        }
        chatFrames();
    }
};

} // namespace mindi::test
