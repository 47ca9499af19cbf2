// The chat of several devices at once: each device's relay client also holds a chat client,
// over an in-process chat service on manual clocks. Room chat at a private table, private
// messages carrying friend requests and challenges, and friends' statuses.
#include "ChatTableSupport.h"

#include "config/Game.h"
#include "framework/UIButton.h"
#include "framework/Widgets.h"
#include "net/ChatText.h"
#include "net/RoomChatLog.h"
#include "ui/SeatFriendOffers.h"

#include <nlohmann/json.hpp>

#include <algorithm>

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

    // A long evening keeps only the newest lines.
    {
        ContextScope scope(*bob.ctx);
        for (int i = 0; i < RoomChatLog::MAX_LINES + 50; ++i)
            bobLog->OnMessageRecieved("A1", chattext::writeRoomLine("ann", "line " + std::to_string(i)));
    }
    const std::string& kept = bobLog->text();
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), RoomChatLog::MAX_LINES);
    EXPECT_EQ(kept.rfind("\n", 0), 0u);
    EXPECT_EQ(kept.find("line 49<"), std::string::npos);
    EXPECT_EQ(kept.find("line 49\n"), std::string::npos);
    EXPECT_NE(kept.find("<color=#00abff>line 50\n"), std::string::npos);
    EXPECT_TRUE(kept.ends_with("<color=#00abff>line " + std::to_string(RoomChatLog::MAX_LINES + 49)));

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

namespace {

// A chat service nobody runs: the link starts, and the connect's failure arrives at the first
// poll, as from a socket that finds nothing listening.
class UnreachableChatLink final : public ChatLink {
public:
    bool open(std::string&) override { return true; }
    void send(const chat::Operation&) override {}
    void poll(const std::function<void(const chat::Event&)>& onEvent) override
    {
        if (std::exchange(mFailed, true))
            return;
        onEvent(chat::EvDisconnected{chat::DisconnectCause::ExceptionOnConnect, "cannot connect"});
    }
    void close() override {}

private:
    bool mFailed = false;
};

} // namespace

TEST_F(ChatTable, AChatThatFailsOrDropsIsTriedAgainWithAGrowingWaitUntilLogoutOrQuit)
{
    Device& ann = add("ann", 1);
    ContextScope scope(*ann.ctx);
    PlayerProfile::setPlayFabID("A1");
    bool serviceUp = false;
    InProcessChatLink* live = nullptr;
    std::vector<double> tries;
    ann.net->setChatLinkFactory([&]() -> std::unique_ptr<ChatLink> {
        tries.push_back(ann.ctx->manualClock()->now());
        if (!serviceUp)
            return std::make_unique<UnreachableChatLink>();
        auto link = chat.link();
        live = link.get();
        return link;
    });
    double t = 0;
    // Frames four times a second from now until `until`.
    auto runTo = [&](double until) {
        for (; t <= until; t += 0.25) {
            ann.ctx->manualClock()->set(t);
            ann.ctx->frame();
            ann.net->update();
        }
    };
    auto connected = [&] { return ann.net->chatClient && ann.net->chatClient->canChat(); };

    ASSERT_TRUE(ann.net->startChat(chat.ticket("A1")));
    runTo(100);
    // Waits of 1, 2, 4, 8, 16 s, then 30 s each: nothing in between.
    EXPECT_EQ(tries, (std::vector<double>{0, 1, 3, 7, 15, 31, 61, 91}));
    ASSERT_TRUE(ann.net->chatRetryDue());
    EXPECT_DOUBLE_EQ(*ann.net->chatRetryDue(), 121 - ann.ctx->scheduler().now());

    // The service comes up: the next try connects, and the wait starts afresh.
    serviceUp = true;
    runTo(121);
    ASSERT_EQ(tries.size(), 9u);
    EXPECT_EQ(tries.back(), 121);
    EXPECT_TRUE(connected());
    EXPECT_FALSE(ann.net->chatRetryDue());
    runTo(130);
    ASSERT_NE(live, nullptr);
    live->breakConnection(); // heard at the frame of 130.25
    runTo(131.25);
    EXPECT_EQ(tries.back(), 131.25) << "a dropped chat waits the first wait again";
    EXPECT_TRUE(connected());

    // Logging out ends the chat and its tries; a new start that fails and then the quit neither.
    ann.net->StopChat();
    EXPECT_FALSE(ann.net->chatClient);
    runTo(300);
    EXPECT_EQ(tries.size(), 10u);
    serviceUp = false;
    ASSERT_TRUE(ann.net->startChat(chat.ticket("A1")));
    runTo(301);
    EXPECT_TRUE(ann.net->chatRetryDue());
    ann.net->quitChat();
    runTo(400);
    EXPECT_EQ(tries.size(), 11u);
    EXPECT_FALSE(ann.net->chatRetryDue());
}

namespace {

// The HUD's gameplay screen of a device, with only the seats' friend offers on it.
SeatFriendOffers& seatOffersOn(Device& d)
{
    ContextScope scope(*d.ctx);
    d.ctx->scenes().registerScene("OffersTest", [](Node& root) {
        Node& canvas = widgets::sceneCanvas(root);
        Node& screen = widgets::box(canvas, "GameplayScreen", {0, 0}, {1280, 720});
        buildSeatFriendOffers(screen);
    });
    d.ctx->scenes().loadSceneNow("OffersTest", LoadSceneMode::Additive);
    d.ctx->frame();
    return *d.ctx->scenes().sceneRoot("OffersTest")->find("Canvas/GameplayScreen/SeatFriendOffers")->get<SeatFriendOffers>();
}

// A press and release at the node's centre, then the frames that take it and a button's click.
void tapOn(Device& d, Node& n)
{
    ContextScope scope(*d.ctx);
    d.ctx->input().pointerDown(n.worldCenter());
    d.ctx->input().pointerUp(n.worldCenter());
    d.ctx->frame();
    d.ctx->manualClock()->advance(0.25);
    d.ctx->frame();
}

} // namespace

TEST_F(ChatTable, AnotherPersonsSeatOffersAFriendRequestAndAComputerPlayersSeatNothing)
{
    // Two people at a random table, each with its backend id before it joins; computers fill it.
    auto person = [&](const std::string& name, const std::string& id) -> Device& {
        Device& d = add(name, static_cast<std::uint32_t>(devices.size() + 1) * 7919u);
        ContextScope scope(*d.ctx);
        PlayerProfile::setPlayFabID(id);
        TableSettings& ts = TableSettings::current();
        ts.mTableType = Constants::MULTIPLAYER;
        ts.mGameMode = GamePlayManager::CUT_MODE;
        ts.mBets = 100;
        TableHudEvents::current().initApp.raise();
        return d;
    };
    Device& ann = person("ann", "A1");
    runFor(0.5);
    Device& bob = person("bob", "B2");
    ASSERT_TRUE(runUntil([&] { return bob.table->mPlayers.size() == 4 && bob.state() != table::GameState::NotYet; }, 30));
    chatUp(ann, "A1");
    chatUp(bob, "B2");
    SeatFriendOffers& annOffers = seatOffersOn(ann);
    SeatFriendOffers& bobOffers = seatOffersOn(bob);
    auto area = [](SeatFriendOffers& o, int seat) -> Node& { return *o.seatAreas[static_cast<std::size_t>(seat)]; };
    auto text = [&](LKeys key) {
        ContextScope scope(*ann.ctx);
        return Game::GetLocTxt(key);
    };

    // Ann sees bob on her left and the two computer players; bob sees ann on his right.
    for (auto [d, offers, personSeat] : {std::tuple{&ann, &annOffers, 1}, std::tuple{&bob, &bobOffers, 3}}) {
        SCOPED_TRACE(d->name);
        for (int seat = 1; seat <= 3; ++seat)
            EXPECT_EQ(area(*offers, seat).activeSelf(), seat == personSeat) << "seat " << seat;
        ContextScope scope(*d->ctx);
        offers->onSeatTapped(personSeat == 1 ? 2 : 1); // a computer player's seat
        EXPECT_EQ(offers->shownSeat(), -1);
    }

    tapOn(ann, area(annOffers, 1));
    ASSERT_EQ(annOffers.shownSeat(), 1);
    EXPECT_TRUE(annOffers.bubble->activeSelf());
    EXPECT_EQ(annOffers.caption->text(), text(LKeys::ADDFRIEND));
    EXPECT_EQ(annOffers.addButton->state(), UIButton::ButtonState::Enabled);

    tapOn(ann, annOffers.addButton->node());
    chatFrames();
    ASSERT_EQ(heard[&bob].friendRequests.size(), 1u);
    auto request = nlohmann::json::parse(heard[&bob].friendRequests[0]);
    EXPECT_EQ(request["sender"], "A1");
    EXPECT_EQ(request["senderName"], "ann");
    EXPECT_EQ(heard[&ann].notices.back(), text(LKeys::SENTFRIENDREQUESTTO) + " bob");
    EXPECT_EQ(annOffers.caption->text(), text(LKeys::INVITESENT));
    EXPECT_EQ(annOffers.addButton->state(), UIButton::ButtonState::Disabled);

    // A second tap of the seat closes the bubble; it comes back saying the request went, and
    // its button sends nothing more.
    tapOn(ann, area(annOffers, 1));
    EXPECT_EQ(annOffers.shownSeat(), -1);
    tapOn(ann, area(annOffers, 1));
    EXPECT_EQ(annOffers.caption->text(), text(LKeys::INVITESENT));
    tapOn(ann, annOffers.addButton->node());
    chatFrames();
    EXPECT_EQ(heard[&bob].friendRequests.size(), 1u);
    // The bubble goes by itself after a few seconds.
    {
        ContextScope scope(*ann.ctx);
        ann.ctx->manualClock()->advance(SeatFriendOffers::SHOW_SECONDS);
        ann.ctx->frame();
    }
    EXPECT_FALSE(annOffers.bubble->activeSelf());

    // A friend already: the bubble says so and offers nothing.
    ann.net->playfabFriends = {{"B2", "bob", true}};
    tapOn(ann, area(annOffers, 1));
    EXPECT_EQ(annOffers.caption->text(), text(LKeys::FRIENDS));
    EXPECT_EQ(annOffers.addButton->state(), UIButton::ButtonState::Disabled);

    // Without a chat, nothing is offered: a request could not go.
    {
        ContextScope scope(*bob.ctx);
        bob.net->StopChat();
        bobOffers.onSeatTapped(3);
    }
    EXPECT_EQ(bobOffers.shownSeat(), -1);
}
