// The chat of several devices at once: each device's relay client also holds a chat client,
// over an in-process chat service on manual clocks. Room chat at a private table, private
// messages carrying friend requests and challenges, and friends' statuses.
#include "ChatTableSupport.h"

#include "config/Game.h"
#include "net/ChatText.h"
#include "net/RoomChatLog.h"

#include <nlohmann/json.hpp>

using namespace mindi;
using namespace mindi::test;

TEST_F(ChatTable, PeopleAtAPrivateTableTalkInTheRoomChannelAndTheSignFollowsTheWindow)
{
    Device& ann = join("ann", Constants::PRIVATE_TABLE);
    ASSERT_TRUE(runUntil([&] { return ann.net->InRoom(); }, 2));
    const std::string code = ann.settings().mJoinRoomCode;
    Device& bob = join("bob", Constants::PRIVATE_TABLE, GamePlayManager::CUT_MODE, 100, code);
    ASSERT_TRUE(runUntil([&] { return bob.net->InRoom(); }, 2));
    chatUp(ann, "A1");
    chatUp(bob, "B2");
    EXPECT_EQ(ann.net->roomChannel(), "roomChat_MindiMindiRoom_" + code);
    EXPECT_EQ(ann.net->chatClient->channels(), std::set<std::string>{ann.net->roomChannel()});

    std::optional<RoomChatLog> annLog, bobLog;
    {
        ContextScope scope(*ann.ctx);
        annLog.emplace();
    }
    {
        ContextScope scope(*bob.ctx);
        bobLog.emplace();
    }
    EXPECT_FALSE(annLog->signShown()); // hidden when the window first comes up

    struct Case {
        std::string typed;
        bool sent;
        std::string arrives;
    };
    const std::vector<Case> cases = {
        {"\xF0\x9F\x98\x80\xF0\x9F\x8E\x89", false, ""}, // emoji only
        {"   ", false, ""},
        {"h\xC3\xA9llo", true, "hllo"},
        {"  \"quoted\", {braces}, back\\slash  ", true, "\"quoted\", {braces}, back\\slash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::size_t before = heard[&bob].roomMessages.size();
        bool sent = false;
        {
            ContextScope scope(*ann.ctx);
            sent = ann.net->SubmitMessage(c.typed);
        }
        chatFrames();
        EXPECT_EQ(sent, c.sent);
        ASSERT_EQ(heard[&bob].roomMessages.size(), before + (c.sent ? 1 : 0));
        if (!c.sent)
            continue;
        const auto& [sender, text] = heard[&bob].roomMessages.back();
        EXPECT_EQ(sender, "A1");
        auto line = chattext::readRoomLine(text);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->name, "ann");
        EXPECT_EQ(line->message, c.arrives);
    }
    // Bob's window is closed: ann's lines show the sign; ann's own echo hides hers.
    EXPECT_TRUE(bobLog->signShown());
    EXPECT_FALSE(annLog->signShown());
    EXPECT_NE(bobLog->text().find("<align=\"left\" ><color=\"white\">ann: <color=#00abff>hllo"), std::string::npos);
    EXPECT_NE(annLog->text().find("<align=\"right\" ><color=\"yellow\">hllo"), std::string::npos);

    // Bob opens the window and speaks: his own line hides the sign, ann's closed window shows it.
    bobLog->setShowing(true);
    {
        ContextScope scope(*bob.ctx);
        bob.net->SubmitMessage("hi ann");
    }
    chatFrames();
    EXPECT_FALSE(bobLog->signShown());
    EXPECT_TRUE(annLog->signShown());
    {
        ContextScope scope(*ann.ctx);
        Game::state().onClearNotifications.raise();
    }
    EXPECT_FALSE(annLog->signShown());
    EXPECT_FALSE(annLog->text().empty());
    {
        ContextScope scope(*bob.ctx);
        Game::state().onClearChatEvent.raise();
    }
    EXPECT_TRUE(bobLog->text().empty());

    // Leaving the room leaves its channel.
    {
        ContextScope scope(*bob.ctx);
        bob.net->LeaveRoom();
    }
    chatFrames();
    EXPECT_TRUE(bob.net->chatClient->channels().empty());
    {
        ContextScope scope(*ann.ctx);
        annLog.reset();
    }
    {
        ContextScope scope(*bob.ctx);
        bobLog.reset();
    }
}

TEST_F(ChatTable, PrivateMessagesAreActedOnOnlyInTheirProperFormAndFromTheirStampedSender)
{
    Device& ann = add("ann", 1);
    Device& bob = add("bob", 2);
    Device& eve = add("eve", 3);
    chatUp(ann, "A1");
    chatUp(bob, "B2");
    chatUp(eve, "E3");
    EXPECT_EQ(ann.net->chatClient->channels().count(ann.net->friendsChannel()), 1u);

    // Vura's request with a lower-case keyword; one without "|"; an unknown keyword.
    privately(bob, "A1", "Vura|friendrequest");
    privately(bob, "A1", "Vura FRIENDREQUEST");
    privately(bob, "A1", "Vura|FRIENDS");
    ASSERT_EQ(heard[&ann].friendRequests.size(), 1u);
    auto request = nlohmann::json::parse(heard[&ann].friendRequests[0]);
    EXPECT_EQ(request["sender"], "B2");
    EXPECT_EQ(request["senderName"], "Vura");

    // A request with quotes in the name still reads back whole; the sender is the stamped one.
    privately(eve, "A1", "Ev\"e, {x}|FRIENDREQUEST");
    ASSERT_EQ(heard[&ann].friendRequests.size(), 2u);
    auto tricky = chattext::readLooseObject(heard[&ann].friendRequests[1]);
    ASSERT_TRUE(tricky);
    EXPECT_EQ(chattext::member(*tricky, "senderName"), "Ev\"e, {x}");
    EXPECT_EQ(chattext::member(*tricky, "sender"), "E3");

    // A player's own messages come back to it as sent, and are not acted on.
    privately(ann, "B2", "ann|FRIENDREQUEST");
    EXPECT_EQ(heard[&ann].friendRequests.size(), 2u);
    ASSERT_EQ(heard[&bob].friendRequests.size(), 1u);

    // An acceptance counts only from someone asked: eve was never asked.
    privately(eve, "A1", "eve accepted|ACCEPTED");
    EXPECT_TRUE(heard[&ann].notices.empty());
    {
        ContextScope scope(*ann.ctx);
        ann.net->AddFriend("B2", "bob");
    }
    chatFrames();
    ASSERT_EQ(heard[&ann].notices.size(), 1u); // the "sent a request to" notice
    privately(bob, "A1", "bob accepted|accepted");
    ASSERT_EQ(heard[&ann].notices.size(), 2u);
    EXPECT_EQ(heard[&ann].notices.back(), "bob accepted");
    privately(bob, "A1", "bob accepted|ACCEPTED"); // a second one is not a new friendship
    EXPECT_EQ(heard[&ann].notices.size(), 2u);

    // A challenge naming someone else as sender is not acted on; the sender's own is.
    const std::string challenge = R"({"gameMode":1,"roomName":"4321","senderName":"bob","senderID":"B2"})";
    privately(eve, "A1", challenge + "|CHALLENGEFRIEND");
    EXPECT_TRUE(heard[&ann].gameRequests.empty());
    privately(bob, "A1", challenge + "|ChallengeFriend");
    ASSERT_EQ(heard[&ann].gameRequests.size(), 1u);
    EXPECT_EQ(heard[&ann].gameRequests[0], challenge);

    for (const char* keyword : {"REJECTED", "JOINGAME", "REJECTGAME"})
        privately(bob, "A1", std::string("bob says ") + keyword + "|" + keyword);
    EXPECT_EQ(heard[&ann].notices.size(), 5u);
}

TEST_F(ChatTable, FriendsShowOnlineAndOfflineAsTheirChatComesAndGoes)
{
    Device& ann = add("ann", 1);
    Device& bob = add("bob", 2);
    chatUp(ann, "A1");
    {
        ContextScope scope(*ann.ctx);
        ann.net->playfabFriends = {{"B2", "bob", false}};
        ann.net->chatClient->addFriends({"B2"});
    }
    chatFrames();
    chatUp(bob, "B2");
    ASSERT_TRUE(ann.net->playfabFriends[0].isOnline);
    {
        ContextScope scope(*bob.ctx);
        bob.net->quitChat();
    }
    chatFrames();
    EXPECT_FALSE(ann.net->playfabFriends[0].isOnline);
    ASSERT_GE(heard[&ann].notices.size(), 2u);
    EXPECT_EQ(heard[&ann].notices.front().rfind("bob ", 0), 0u);
}
