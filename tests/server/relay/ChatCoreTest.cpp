// The chat core in-process on manual clocks: channel order and history, private messages,
// online status through connects, drops and reconnects, tickets, limits and time-outs.
#include "ChatTestSupport.h"

namespace mindi::chat::test {
namespace {

// Drives ChatCore through direct calls to open, handle, heard, lost and tick, then reads back the
// events that the sink recorded for each connection id. Recorded events pile up, so a test calls
// clear() before a step whose events it wants to count alone. Limits come from makeLimits(), which
// the derived fixtures override to bring a bound within a few calls. The last test leaves the
// fixture aside and puts two cores on one broker by hand.
const std::string ROOM = "roomChat_MindiMindiRoom_1";

TEST_F(ChatFixture, PublishedMessagesReachEverySubscriberInOrderWithTheTicketsUser)
{
    login(1, "AAAA");
    login(2, "BBBB");
    login(3, "CCCC");
    login(4, "DDDD"); // never subscribes
    // The second field is the number of past lines wanted; 0 leaves history out, so what is
    // compared below arrived live.
    for (ConnectionId id : {1, 2, 3})
        core->handle(id, OpSubscribe{{ROOM}, 0});
    EXPECT_EQ(received<EvSubscribed>(1).back().channels, std::vector<std::string>{ROOM});

    // Alternating two senders makes the expected order that of arrival: grouping by sender would
    // give a0, a1 and so on and fail.
    for (int i = 0; i < 4; ++i) {
        core->handle(1, OpPublish{ROOM, "a" + std::to_string(i)});
        core->handle(2, OpPublish{ROOM, "b" + std::to_string(i)});
    }
    // OpPublish carries no sender, so the name before the colon can come only from what the core
    // knows of the connection.
    const std::vector<std::string> expected = {"AAAA:a0", "BBBB:b0", "AAAA:a1", "BBBB:b1",
                                               "AAAA:a2", "BBBB:b2", "AAAA:a3", "BBBB:b3"};
    // Senders get their own lines back, stamped like everyone else's.
    for (ConnectionId id : {1, 2, 3})
        EXPECT_EQ(lines(id, ROOM), expected) << "connection " << id;
    EXPECT_TRUE(received<EvMessages>(4).empty());

    // Publishing needs a subscription; nothing goes out.
    clear();
    core->handle(4, OpPublish{ROOM, "intruder"});
    ASSERT_EQ(received<EvOperationFailed>(4).size(), 1u);
    // The kind depends on the type of operation alone, so an empty OpPublish is enough to name it.
    EXPECT_EQ(received<EvOperationFailed>(4)[0].operation, operationKind(OpPublish{}));
    EXPECT_TRUE(lines(1, ROOM).empty());

    // After leaving, a connection hears nothing more from the channel.
    core->handle(3, OpUnsubscribe{{ROOM, "never_joined"}});
    EXPECT_EQ(received<EvUnsubscribed>(3).back().channels, std::vector<std::string>{ROOM});
    core->handle(1, OpPublish{ROOM, "after"});
    EXPECT_EQ(lines(2, ROOM), std::vector<std::string>{"AAAA:after"});
    EXPECT_TRUE(lines(3, ROOM).empty());
}

class SmallHistory : public ChatFixture {
protected:
    ChatLimits makeLimits() override
    {
        ChatLimits l;
        l.historyPerChannel = 3;
        return l;
    }
};

TEST_F(SmallHistory, LateSubscribersGetTheLatestLinesTheyAskForAndNoMore)
{
    login(1, "AAAA");
    core->handle(1, OpSubscribe{{ROOM}, 0});
    for (int i = 0; i < 5; ++i)
        core->handle(1, OpPublish{ROOM, std::to_string(i)});

    struct Case {
        std::int32_t asked;
        std::vector<std::string> got;
    };
    // The count asked for is capped by what is kept: 2 gives the last two, 10 gives the three
    // there are, and a negative count asks for them all.
    const std::vector<Case> cases = {
        {-1, {"AAAA:2", "AAAA:3", "AAAA:4"}}, // all that is kept
        {2, {"AAAA:3", "AAAA:4"}},
        {10, {"AAAA:2", "AAAA:3", "AAAA:4"}},
        {0, {}},
    };
    ConnectionId id = 10;
    for (const Case& c : cases) {
        login(id, "LATE" + std::to_string(id));
        core->handle(id, OpSubscribe{{ROOM}, c.asked});
        EXPECT_EQ(lines(id, ROOM), c.got) << "asked for " << c.asked;
        // The history comes after the subscription is confirmed, in one batch.
        if (!c.got.empty()) {
            // The three events are the authentication at index 0, the confirmation at index 1 and
            // a single batch of history. One event for each line would make the count larger.
            ASSERT_EQ(sink.events[id].size(), 3u);
            EXPECT_TRUE(std::holds_alternative<EvSubscribed>(sink.events[id][1]));
        }
        ++id;
    }

    // When everyone has left, the channel and its history are gone.
    for (ConnectionId c = 1; c < id; ++c)
        core->handle(c, OpUnsubscribe{{ROOM}});
    // The loop above runs over ids 1 to 13, though 2 to 9 were never opened, so the core must also
    // put up with operations from ids it does not know.
    EXPECT_EQ(core->channelCount(), 0u);
    login(50, "NEW");
    // Asks for all history under the same channel name: lines surviving from the earlier channel
    // would show up here.
    core->handle(50, OpSubscribe{{ROOM}, -1});
    EXPECT_TRUE(lines(50, ROOM).empty());
}

TEST_F(ChatFixture, PrivateMessagesReachEveryConnectionOfTheUserAndComeBackToTheSender)
{
    login(1, "AAAA");
    login(2, "BBBB");
    login(3, "BBBB"); // a second device of the same user
    login(4, "CCCC");
    core->handle(1, OpPrivateMessage{"BBBB", "Vura|FRIENDREQUEST"});
    // One event value serves for all three connections: the sender's copy is the same as the one
    // the two devices get, with sender and recipient both named.
    const EvPrivateMessage sent{"AAAA", "BBBB", "Vura|FRIENDREQUEST"};
    for (ConnectionId id : {1, 2, 3})
        EXPECT_EQ(received<EvPrivateMessage>(id), std::vector<EvPrivateMessage>{sent}) << "connection " << id;
    EXPECT_TRUE(received<EvPrivateMessage>(4).empty());

    // To nobody online: only the sender's own copy; to oneself: one copy, not two.
    clear();
    core->handle(4, OpPrivateMessage{"ZZZZ", "hello"});
    EXPECT_EQ(received<EvPrivateMessage>(4), (std::vector<EvPrivateMessage>{{"CCCC", "ZZZZ", "hello"}}));
    core->handle(1, OpPrivateMessage{"AAAA", "me"});
    EXPECT_EQ(received<EvPrivateMessage>(1).size(), 1u);

    // An empty recipient is a failed operation, unlike ZZZZ above, who is merely not online.
    core->handle(1, OpPrivateMessage{"", "to nobody"});
    EXPECT_EQ(received<EvOperationFailed>(1).size(), 1u);
}

TEST_F(ChatFixture, FriendsSeeTheStatusOnConnectDropAndReconnect)
{
    login(1, "AAAA");
    // A friend not connected: reported offline at once.
    core->handle(1, OpAddFriends{{"BBBB"}});
    // statuses() lists what a connection was told about one user, oldest first. Comparing whole
    // lists, not just the last entry, also catches a status reported twice.
    EXPECT_EQ(statuses(1, "BBBB"), std::vector<std::int32_t>{OFFLINE});

    login(2, "BBBB");
    EXPECT_EQ(statuses(1, "BBBB"), (std::vector<std::int32_t>{OFFLINE, ONLINE}));
    // A second connection of the same user changes nothing; neither does losing one of two.
    login(3, "BBBB");
    // Connection 3 still holds BBBB online, so presence follows the user and not the single
    // connection.
    core->lost(2);
    EXPECT_EQ(statuses(1, "BBBB"), (std::vector<std::int32_t>{OFFLINE, ONLINE}));

    core->handle(3, OpSetStatus{AWAY, "brb"});
    EXPECT_EQ(received<EvStatus>(1).back(), (EvStatus{"BBBB", AWAY, true, "brb"}));
    // Invisible shows as offline, without its message.
    core->handle(3, OpSetStatus{INVISIBLE, std::nullopt});
    EXPECT_EQ(received<EvStatus>(1).back(), (EvStatus{"BBBB", OFFLINE, false, ""}));
    // Makes BBBB visible again; otherwise CCCC would be told OFFLINE when it adds BBBB below.
    core->handle(3, OpSetStatus{ONLINE, std::string()});

    // A friend added while online is reported online; the one listing it hears when it drops.
    login(4, "CCCC");
    core->handle(4, OpAddFriends{{"BBBB", "AAAA"}});
    EXPECT_EQ(statuses(4, "BBBB"), std::vector<std::int32_t>{ONLINE});
    EXPECT_EQ(statuses(4, "AAAA"), std::vector<std::int32_t>{ONLINE});
    // With connection 2 already gone this was the last one of BBBB, so now the user does go
    // offline, for both users who list it.
    core->lost(3);
    EXPECT_EQ(statuses(1, "BBBB").back(), OFFLINE);
    EXPECT_EQ(statuses(4, "BBBB").back(), OFFLINE);

    // Nobody adds BBBB again: the lists of AAAA and CCCC outlive the friend's absence, and the
    // reconnect alone brings the report.
    login(5, "BBBB");
    EXPECT_EQ(statuses(1, "BBBB").back(), ONLINE);
    EXPECT_EQ(statuses(4, "BBBB").back(), ONLINE);

    // A friend removed is no longer reported.
    clear();
    core->handle(4, OpRemoveFriends{{"BBBB"}});
    // AAAA still lists BBBB and hears the drop, which shows that CCCC's silence comes from the
    // removal and not from a missing report.
    core->lost(5);
    EXPECT_TRUE(statuses(4, "BBBB").empty());
    EXPECT_EQ(statuses(1, "BBBB"), std::vector<std::int32_t>{OFFLINE});
    // The broker's own record must agree with what the friends were told.
    EXPECT_EQ(broker.presenceOf("BBBB").first, OFFLINE);
}

TEST_F(ChatFixture, OnlyAValidTicketOfThisServiceLetsAConnectionIn)
{
    backend::TicketSigner forger(keyOf(6));
    std::string good = ticket("AAAA");
    std::string tampered = good;
    // The ticket holds the user id as readable text, so this turns AAAA into BAAA and leaves the
    // rest, signature included, as it was.
    tampered[tampered.find("AAAA")] = 'B'; // claims another user under the same signature
    struct Case {
        const char* what;
        std::string ticket;
        const char* reason;
    };
    // Each row spoils one thing. The forged ticket, for example, runs for another hour, so its
    // signature is all that can be refused. The second argument of ticket() is the seconds left,
    // and -1 makes one that has already expired.
    const std::vector<Case> cases = {
        {"signed with another key", forger.issue({7, "AAAA", wall.nowMs() / 1000 + 3600}),
         "the session ticket is not valid"},
        {"another user's id under a valid signature", tampered, "the session ticket is not valid"},
        {"expired", ticket("AAAA", -1), "the session ticket has expired"},
        {"a bare user id", "AAAA", "the session ticket is not valid"},
        {"empty", "", "the session ticket is not valid"},
    };
    ConnectionId id = 1;
    for (const Case& c : cases) {
        core->open(id);
        core->handle(id, OpAuthenticate{c.ticket});
        auto d = disconnected(id);
        ASSERT_TRUE(d) << c.what;
        EXPECT_EQ(d->cause, DisconnectCause::InvalidAuthentication) << c.what;
        EXPECT_EQ(d->reason, c.reason) << c.what;
        // The client is told the cause in an event and its connection is closed as well; the event
        // alone would leave the socket open.
        EXPECT_TRUE(sink.closed.contains(id)) << c.what;
        EXPECT_TRUE(received<EvAuthenticated>(id).empty()) << c.what;
        ++id;
    }
    EXPECT_EQ(core->counters().authFailures, cases.size());
    // Refused connections are forgotten at once, without waiting for the transport to call lost().
    EXPECT_EQ(core->connectionCount(), 0u);

    // Nothing but authentication is taken before it.
    core->open(20);
    core->handle(20, OpSubscribe{{ROOM}, 0});
    // The cause differs from that of a bad ticket, so a client can tell a wrong order of calls
    // from a refused login.
    EXPECT_EQ(disconnected(20)->cause, DisconnectCause::OperationNotAllowedInCurrentState);

    // A ticket about to expire still opens; the id is the ticket's.
    core->open(21);
    core->handle(21, OpAuthenticate{ticket("AAAA", 1)});
    EXPECT_EQ(received<EvAuthenticated>(21), std::vector<EvAuthenticated>{{"AAAA"}});
    // A second login, even with a good ticket, fails as an operation. The connection keeps its
    // first user, so an identity cannot change midway.
    core->handle(21, OpAuthenticate{ticket("BBBB")});
    EXPECT_EQ(core->userOf(21), "AAAA");
    EXPECT_EQ(received<EvOperationFailed>(21).size(), 1u);
}

// Sets bounds that a handful of calls will pass. The operation burst of 20 stays well above the
// message burst of 3, so a message flood meets the message limit and not the operation limit.
class TightLimits : public ChatFixture {
protected:
    ChatLimits makeLimits() override
    {
        ChatLimits l;
        l.maxTextBytes = 16;
        l.messageBurst = 3;
        l.messagesPerSecond = 2;
        l.subscriptionsPerUser = 2;
        l.friendsPerList = 2;
        l.operationBurst = 20;
        l.operationsPerSecond = 10;
        return l;
    }
};

TEST_F(TightLimits, AConnectionPassingALimitIsClosedWithTheReasonAndOthersCarryOn)
{
    struct Case {
        const char* what;
        std::function<void(ChatCore&, ConnectionId)> abuse;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"long message",
         [](ChatCore& c, ConnectionId id) {
             // One byte over the bound of 16.
             c.handle(id, OpPublish{ROOM, std::string(17, 'x')});
         },
         "a message longer than 16 bytes"},
        {"long private message",
         [](ChatCore& c, ConnectionId id) {
             c.handle(id, OpPrivateMessage{"OTHER", std::string(17, 'x')});
         },
         "a message longer than 16 bytes"},
        {"message flood",
         [](ChatCore& c, ConnectionId id) {
             // No time passes between the calls, so the burst of 3 is used up and the fourth
             // message is the one too many.
             for (int i = 0; i < 4; ++i)
                 c.handle(id, OpPublish{ROOM, "spam"});
         },
         "more than 2 messages a second"},
        {"private flood",
         [](ChatCore& c, ConnectionId id) {
             // Private messages fall under the same rate as channel lines and give the same
             // reason.
             for (int i = 0; i < 4; ++i)
                 c.handle(id, OpPrivateMessage{"OTHER", "spam"});
         },
         "more than 2 messages a second"},
        {"subscriptions",
         [](ChatCore& c, ConnectionId id) {
             // The connection is already in ROOM when this runs, so x and y would make three
             // subscriptions against the two allowed.
             c.handle(id, OpSubscribe{{"x", "y"}, 0});
         },
         "more than 2 channel subscriptions"},
        {"friends",
         [](ChatCore& c, ConnectionId id) {
             c.handle(id, OpAddFriends{{"f1", "f2", "f3"}});
         },
         "more than 2 friends in a list"},
        {"operation flood",
         [](ChatCore& c, ConnectionId id) {
             // The burst of 20 runs out before the loop ends, so the remaining pings reach a
             // connection that is already closed and must do no harm.
             for (int i = 0; i < 25; ++i)
                 c.handle(id, OpPing{});
         },
         "more than 10 operations a second"},
    };
    login(1, "GOOD");
    core->handle(1, OpSubscribe{{ROOM}, 0});
    ConnectionId id = 10;
    for (const Case& c : cases) {
        // A new user for each case, so no allowance spent or channel joined in one case counts in
        // the next.
        std::string user = "BAD" + std::to_string(id);
        login(id, user);
        core->handle(id, OpSubscribe{{ROOM}, 0});
        clear();
        c.abuse(*core, id);
        auto d = disconnected(id);
        ASSERT_TRUE(d) << c.what;
        EXPECT_EQ(d->cause, DisconnectCause::DisconnectByOperationLimit) << c.what;
        EXPECT_EQ(d->reason, c.reason) << c.what;
        EXPECT_TRUE(sink.closed.contains(id)) << c.what;
        // An empty name means that the core no longer knows the connection.
        EXPECT_EQ(core->userOf(id), "") << c.what;
        // The well-behaved user still talks.
        core->handle(1, OpPublish{ROOM, "still here"});
        EXPECT_EQ(lines(1, ROOM).back(), "GOOD:still here") << c.what;
        // At 2 messages a second this gives back more than the one line that GOOD sends in each
        // case, so GOOD never nears its own limit.
        clock.advance(2000);
        ++id;
    }
    EXPECT_EQ(core->counters().limitCloses, cases.size());

    // Within the rate, after a pause, a user sends on and on.
    login(100, "STEADY");
    core->handle(100, OpSubscribe{{ROOM}, 0});
    // One line each 500 ms is exactly 2 a second. Ten lines are well over the burst of 3, so the
    // test passes only if the allowance refills with time.
    for (int i = 0; i < 10; ++i) {
        core->handle(100, OpPublish{ROOM, std::to_string(i)});
        clock.advance(500);
    }
    EXPECT_FALSE(disconnected(100));
}

TEST_F(ChatFixture, SilentAndUnauthenticatedConnectionsTimeOut)
{
    login(1, "AAAA");
    login(2, "BBBB");
    core->handle(2, OpAddFriends{{"AAAA"}});
    core->open(3); // never authenticates
    // Moves exactly to the bound, so a connection must be closed when the time is reached and not
    // just once it is passed.
    clock.advance(core->limits().authenticateWithinMs);
    core->heard(2); // a WebSocket ping counts like an operation
    core->tick();
    EXPECT_EQ(disconnected(3)->reason, "no authentication in time");
    // Connection 1 has been silent for the same time, but it is authenticated and falls under the
    // longer silentMs.
    EXPECT_FALSE(disconnected(1));

    // Brings the total since the logins to silentMs. Connection 1 was last heard at the login and
    // is due; connection 2 was heard authenticateWithinMs later and has that much left.
    clock.advance(core->limits().silentMs - core->limits().authenticateWithinMs);
    core->tick();
    ASSERT_TRUE(disconnected(1));
    EXPECT_EQ(disconnected(1)->cause, DisconnectCause::ServerTimeout);
    EXPECT_EQ(disconnected(1)->reason, "silent too long");
    // A time-out counts as a drop, so friends are told just as they are after lost().
    EXPECT_EQ(statuses(2, "AAAA").back(), OFFLINE);
    EXPECT_FALSE(disconnected(2));

    // Uses up what connection 2 had left, which makes it the third time-out after 3 and 1.
    clock.advance(core->limits().authenticateWithinMs);
    core->tick();
    EXPECT_TRUE(disconnected(2));
    EXPECT_EQ(core->counters().timeouts, 3u);
    EXPECT_EQ(core->userCount(), 0u);
}

TEST(ChatBroker, TwoCoresOnOneBrokerShareChannelsPrivateMessagesAndStatus)
{
    relay::ManualClock clock, wall;
    wall.advance(WALL_START_MS);
    backend::TicketSigner signer(keyOf(5));
    MemoryBroker broker;
    RecordingSink sinkA, sinkB;
    // Each core has its own sink and its own connection ids, so id 1 stands for AAAA in one and
    // BBBB in the other; the broker is what joins them.
    ChatCore a(clock, wall, signer, broker, sinkA), b(clock, wall, signer, broker, sinkB);
    auto login = [&](ChatCore& core, ConnectionId id, const std::string& user) {
        core.open(id);
        core.handle(id, OpAuthenticate{signer.issue({1, user, wall.nowMs() / 1000 + 60})});
    };
    login(a, 1, "AAAA");
    login(b, 1, "BBBB");
    a.handle(1, OpAddFriends{{"BBBB"}});
    a.handle(1, OpSubscribe{{ROOM}, 0});
    b.handle(1, OpSubscribe{{ROOM}, 0});
    b.handle(1, OpPublish{ROOM, "across"});
    b.handle(1, OpPrivateMessage{"AAAA", "psst"});
    b.lost(1);

    // The full list, in order. BBBB logged in before AAAA added it, so the first status is ONLINE
    // with no OFFLINE before it.
    std::vector<Event> expected = {
        EvAuthenticated{"AAAA"},
        EvStatus{"BBBB", ONLINE, false, ""},
        EvSubscribed{{ROOM}},
        EvMessages{ROOM, {"BBBB"}, {"across"}},
        EvPrivateMessage{"BBBB", "AAAA", "psst"},
        EvStatus{"BBBB", OFFLINE, false, ""},
    };
    EXPECT_EQ(sinkA.events[1], expected);

    // One node leaving a channel keeps its history for the node still in it.
    login(b, 2, "CCCC");
    b.handle(2, OpSubscribe{{ROOM}, -1});
    // BBBB's connection is already lost, so CCCC alone now holds the channel open. DDDD, arriving
    // after this, can get the line "across" only from kept history.
    a.handle(1, OpUnsubscribe{{ROOM}});
    login(b, 3, "DDDD");
    b.handle(3, OpSubscribe{{ROOM}, -1});
    EXPECT_EQ(sinkB.events[3].back(), (Event{EvMessages{ROOM, {"BBBB"}, {"across"}}}));
    b.handle(2, OpUnsubscribe{{ROOM}});
    b.handle(3, OpUnsubscribe{{ROOM}});
    // Once the last subscriber on either core has gone, the broker drops the history too.
    EXPECT_EQ(broker.historyChannels(), 0u);
    EXPECT_EQ(a.checkInvariants(), "");
    EXPECT_EQ(b.checkInvariants(), "");
}

} // namespace
} // namespace mindi::chat::test
