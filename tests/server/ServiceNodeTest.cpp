/*
 * Runs ServiceNode inside the test process and talks to it over its port, so that framing,
 * sign-in, rooms, limits, TLS and storage are tested together. Most tests share a fixture that
 * starts a node on a fresh temporary folder, hands out clients and takes both down in a fixed
 * order. A client's path is the same throughout: a login gives a ticket, the ticket buys a room
 * token, and the token opens the room session that lobby and room calls need. Replies answer a
 * request by its id, while room messages arrive separately and are waited for by kind. The tests
 * of bad input and failing handlers end by having a fresh client sign in and reach the lobby, to
 * show that the node still serves others.
 */
#include "services/server/ServiceNode.h"

#include "platform/Log.h"
#include "protocol/ServiceCalls.h"
#include "services/RoomHub.h"
#include "services/server/NodeContext.h"
#include "services/server/NodeStorage.h"
#include "services/server/RoomOperations.h"
#include "services/server/ServiceOperations.h"
#include "tests/support/SqlTestSupport.h"
#include "tests/support/WireTestClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

namespace tavorin::server {
namespace {

using testing::WireTestClient;
using Kind = RoomMessage::Kind;

// The limits of most tests: a burst the rate tests can pass quickly, and timeouts long enough
// that a client the test attends to a little later is not taken for a silent one on a busy machine.
NodeLimits QuickLimits() {
    // The rate tests derive their counts from frameBurst: 50 + 10 = 60 frames to pass the limit,
    // 50 * 6 = 300 to be thrown out. A larger burst makes both send more.
    NodeLimits limits;
    limits.keepAliveSeconds = 10;
    limits.handshakeSeconds = 2;
    limits.framesPerSecond = 100;
    limits.frameBurst = 50;
    return limits;
}

// For the tests of the timeouts themselves: each is seen in a fraction of a second.
NodeLimits ShortTimeouts() {
    // Starts from QuickLimits, so the frame rate and burst stay the same and only the two timeouts
    // shrink.
    NodeLimits limits = QuickLimits();
    limits.keepAliveSeconds = 0.4;
    limits.handshakeSeconds = 0.3;
    return limits;
}

// What SignIn collects on the way to a room session. A field stays empty when the step that fills
// it failed, so a test can check for that.
struct Player {
    std::string id;
    std::string ticket;
    std::string token;
};

// Owns the node, its data folder and the clients of one test. Nothing is started in SetUp: each
// test calls StartNode itself, with the limits it needs.
class NodeFixture : public ::testing::Test {
protected:
    // Clients are closed before the node stops, and the folder is removed once the node that
    // stores its data there is gone. The node is null when a test was skipped before StartNode,
    // and it may have been stopped already by the test.
    void TearDown() override {
        clients_.clear();
        if (node) node->Stop();
        node.reset();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    // `more` lets a test add operations of its own to the node's table. With the certificate and
    // key left empty the node speaks plain WebSocket.
    void StartNode(NodeLimits limits = QuickLimits(), std::function<void(OperationTable&, NodeContext&)> more = {},
                   std::string certificate = {}, std::string key = {}) {
        char pattern[] = "/tmp/tavorin_node_XXXXXX";
        // mkdtemp fills in the X's of the array in place and returns it. The new folder is what
        // keeps one test's accounts out of another's.
        folder_ = mkdtemp(pattern);
        NodeOptions options;
        options.limits = limits;
        options.moreOperations = std::move(more);
        options.tlsCertificateFile = std::move(certificate);
        options.tlsKeyFile = std::move(key);
        options.log = std::make_shared<NullLog>();
        node = std::make_unique<ServiceNode>(options, EmbeddedStorage(folder_ + "/data"));
        std::string error;
        ASSERT_TRUE(node->Start(error)) << error;
        // No port is asked for in the options, so tests take the one in use from Port(), which
        // must be known as soon as Start has returned.
        ASSERT_NE(node->Port(), 0);
    }

    WireTestClient& NewClient() {
        // The vector holds pointers, so references handed out earlier stay valid when a later
        // client makes it grow.
        clients_.push_back(std::make_unique<WireTestClient>());
        WireTestClient& client = *clients_.back();
        EXPECT_TRUE(client.Connect(node->Port())) << client.Error();
        return client;
    }

    // Signs in as the account of `device` and takes a room token.
    static Player SignIn(WireTestClient& client, const std::string& device) {
        Player player;
        const auto login = client.Call(calls::PlayerLoginWithCustomId{device, true});
        EXPECT_TRUE(login) << "login of " << device;
        // Without a login there is no ticket to ask a token with, so the player goes back empty
        // and the EXPECT above has already marked the test as failed.
        if (!login) return player;
        player.id = login->PlayFabId;
        player.ticket = login->SessionTicket;
        // The token is bought with the ticket, so the order of the two calls is fixed. The ticket
        // later signs player calls, the token opens the room session.
        const auto token = client.Call(calls::PlayerGetRealtimeToken{player.ticket, "app"});
        EXPECT_TRUE(token) << "token of " << device;
        if (token) player.token = token->token;
        return player;
    }

    static std::optional<RoomRequest> ConnectRoom(WireTestClient& client, const Player& player) {
        // The player's id is given twice, as the user id and as the id the token belongs to. The
        // result is empty when no reply came and holds a refusal when the node said no; callers
        // that expect success fold both into a refusal with value_or.
        return client.Call(calls::RoomConnect{player.id, player.id, player.token, "1.0", ""});
    }

    // A client signed in, connected to the room service and in the lobby.
    WireTestClient& LobbyClient(const std::string& device) {
        WireTestClient& client = NewClient();
        const Player player = SignIn(client, device);
        EXPECT_TRUE(ConnectRoom(client, player).value_or(RoomRequest::Refused("no reply")));
        // An accepted call is not yet a finished one: the room service reports the new state in a
        // message. Waiting for it before the next request keeps the steps in order.
        EXPECT_TRUE(client.WaitRoomMessage(Kind::ConnectedToMaster));
        EXPECT_TRUE(client.Call(calls::RoomJoinLobby{}).value_or(RoomRequest::Refused("no reply")));
        EXPECT_TRUE(client.WaitRoomMessage(Kind::JoinedLobby));
        return client;
    }

    // Two players in room "table": the creator first (actor 1), then the joiner (actor 2).
    void SeatTwo(WireTestClient& creator, WireTestClient& joiner) {
        // The creator has to be in the room before the joiner asks for it by name. That order also
        // fixes the actor numbers, 1 and 2, which the tests compare against.
        const Player first = SignIn(creator, "device-creator");
        const Player second = SignIn(joiner, "device-joiner");
        ASSERT_TRUE(ConnectRoom(creator, first).value_or(RoomRequest::Refused("no reply")));
        ASSERT_TRUE(ConnectRoom(joiner, second).value_or(RoomRequest::Refused("no reply")));
        RoomOptions options;
        options.maxPlayers = 2;
        ASSERT_TRUE(creator.Call(calls::RoomCreate{std::string("table"), options}).value_or(RoomRequest::Refused("")));
        ASSERT_TRUE(creator.WaitRoomMessage(Kind::JoinedRoom));
        ASSERT_TRUE(joiner.Call(calls::RoomJoin{"table"}).value_or(RoomRequest::Refused("")));
        ASSERT_TRUE(joiner.WaitRoomMessage(Kind::JoinedRoom));
        // The creator's view is awaited too, so both sides know of each other when this returns
        // and a test can send events at once.
        ASSERT_TRUE(creator.WaitRoomMessage(Kind::PlayerEntered));
    }

    // What a well-behaved client gets from the node: sign-in, the room service, the lobby.
    void ExpectServesAnotherClient(const std::string& device) {
        // Labels failures from the helpers below, which would otherwise point at shared lines and
        // not say that the second client was the one that failed.
        SCOPED_TRACE("a well-behaved client after it");
        // LobbyClient does the checking itself through its EXPECTs, so the client it returns is
        // not needed here. It stays open until TearDown.
        LobbyClient(device);
    }

    // Null until StartNode. Tests use it directly to stop the node, count connections or look into
    // the hub.
    std::unique_ptr<ServiceNode> node;

private:
    std::string folder_;
    std::vector<std::unique_ptr<WireTestClient>> clients_;
};

// Turns a reply into text that can be compared: the error code, or an empty string for a
// successful reply, whose name is empty. A missing reply gets a text of its own, so a timeout
// cannot pass for success.
std::string ErrorCodeOf(const std::optional<ServiceFrame>& reply) {
    if (!reply) return "(no reply)";
    return reply->name;
}

// --- rooms ----------------------------------------------------------------------------------

class ServiceNodeRooms : public NodeFixture {};

TEST_F(ServiceNodeRooms, TwoSignedInPlayersMeetInARoomAndTheirEventsArriveInOrder) {
    StartNode();
    WireTestClient& creator = NewClient();
    WireTestClient& joiner = NewClient();
    SeatTwo(creator, joiner);

    // The messages already waited for in SeatTwo are still in this record, so the joiner's own
    // JoinedRoom can be looked up afterwards.
    const auto seated = joiner.RoomMessages();
    const auto joined = std::find_if(seated.begin(), seated.end(), [](const RoomMessage& m) { return m.kind == Kind::JoinedRoom; });
    ASSERT_NE(joined, seated.end());
    // The joiner's first view of the room already holds both players, with the creator as master.
    ASSERT_EQ(joined->room.players.size(), 2u);
    EXPECT_EQ(joined->room.masterActorNumber, 1);

    constexpr int kEvents = 30;
    // Each Call waits for its reply before the next is sent. With the 4 requests of SeatTwo the
    // creator sends 34, below the burst of 50, so the rate limit does not interfere.
    for (int i = 0; i < kEvents; ++i) {
        ASSERT_TRUE(creator.Call(calls::RoomRaiseEvent{7, RoomProperty{std::string("move,") + std::to_string(i)}})
                        .value_or(RoomRequest::Refused("")));
    }
    for (int i = 0; i < kEvents; ++i) {
        // Each wait returns the next event, not the first one again. Comparing the content with i
        // therefore proves that none is lost, doubled or out of order.
        const auto event = joiner.WaitRoomMessage(Kind::Event);
        ASSERT_TRUE(event) << "event " << i;
        EXPECT_EQ(event->code, 7);
        EXPECT_EQ(event->content, RoomProperty{std::string("move,") + std::to_string(i)});
        EXPECT_EQ(event->player.actorNumber, 1) << "the hub's own record of the sender";
    }
    // The way back uses a number in place of text, so the content's type has to survive the wire
    // as well as its value.
    ASSERT_TRUE(joiner.Call(calls::RoomRaiseEvent{9, RoomProperty{std::int32_t{5}}}).value_or(RoomRequest::Refused("")));
    const auto back = creator.WaitRoomMessage(Kind::Event);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->content, RoomProperty{std::int32_t{5}});
    EXPECT_EQ(back->player.actorNumber, 2);
}

TEST_F(ServiceNodeRooms, AConnectionThatEndsIsItsPlayersDepartureFromTheRoom) {
    StartNode();
    WireTestClient& creator = NewClient();
    // Held by the test and not by the fixture, so that it can be destroyed in the middle of the
    // test while the creator stays.
    auto joiner = std::make_unique<WireTestClient>();
    ASSERT_TRUE(joiner->Connect(node->Port()));
    SeatTwo(creator, *joiner);
    // Destroying the client ends the connection without any leave or disconnect request. The node
    // has to work out the departure from the closed connection.
    joiner.reset();

    const auto left = creator.WaitRoomMessage(Kind::PlayerLeft);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->player.actorNumber, 2);
    EXPECT_EQ(left->room.players.size(), 1u);
}

TEST_F(ServiceNodeRooms, AMemberSilentPastTheKeepAliveIsClosedAndItsPartnerSeesItLeave) {
    // The keep-alive is 0.4 seconds here, well inside the 5 seconds the partner waits for the
    // departure.
    StartNode(ShortTimeouts());
    WireTestClient& creator = NewClient();
    WireTestClient& silent = NewClient();
    SeatTwo(creator, silent);

    // The partner keeps reading (and so answers the node's pings); the silent one reads nothing.
    const auto left = creator.WaitRoomMessage(Kind::PlayerLeft, 5);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->player.actorNumber, 2);
    // Checked only after the partner saw the departure. Attending to the silent client sooner
    // could let it answer a ping and stay connected.
    EXPECT_TRUE(silent.WaitClosed(2));
    EXPECT_TRUE(creator.IsOpen()) << "a client that answers pings stays";
}

TEST_F(ServiceNodeRooms, AMemberThatReadsNothingWhileItsFramesPileUpIsClosedAndLeavesTheRoom) {
    NodeLimits limits = QuickLimits();
    limits.keepAliveSeconds = 30;  // the queue, not the keep-alive, is what closes it here
    // The sender pushes up to 2000 events as fast as it can, so the rate limit is raised out of
    // the way. Otherwise the sender would be refused before the other's queue is full.
    limits.framesPerSecond = 100000;
    limits.frameBurst = 100000;
    // 256 KiB is 262144 bytes. Four events of 60000 bytes make 240000 and fit, a fifth makes
    // 300000 and does not, so a few events are enough once the socket buffers are full.
    limits.maxQueuedBytes = 256 * 1024;
    StartNode(limits);
    WireTestClient& sender = NewClient();
    WireTestClient& deaf = NewClient();
    SeatTwo(sender, deaf);

    const RoomProperty bulk{std::string(60000, 'e')};
    // Looks through the record without taking anything from it, so the wait after the loop can
    // still return the same message.
    auto partnerLeft = [&sender] {
        const auto& seen = sender.RoomMessages();
        return std::any_of(seen.begin(), seen.end(), [](const RoomMessage& m) { return m.kind == Kind::PlayerLeft; });
    };
    // The kernel's socket buffers take some megabytes before the node's queue grows at all.
    for (int i = 0; i < 2000 && !partnerLeft(); ++i) {
        // Up to 2000 * 60000 bytes, 120 MB, can be sent. The loop normally ends much earlier, as
        // soon as the departure turns up among the messages.
        ASSERT_TRUE(sender.Call(calls::RoomRaiseEvent{3, bulk})) << i;
    }
    ASSERT_TRUE(sender.WaitRoomMessage(Kind::PlayerLeft, 5));
    EXPECT_TRUE(sender.IsOpen());
}

TEST_F(ServiceNodeRooms, ARoomTokenIsCheckedAgainstThePlayerStore) {
    StartNode();
    WireTestClient& client = NewClient();
    // Both players sign in over one connection. A connection is not tied to an account; the ticket
    // or token in each call says who is acting.
    const Player player = SignIn(client, "device-1");
    const Player other = SignIn(client, "device-2");

    struct Case {
        const char* what;
        calls::RoomConnect connect;
    };
    // Each case departs from the accepted form, the player's id twice and then its token, in a
    // single value. A refusal can so be traced to that value.
    const Case refused[] = {
        {"a made-up token", {player.id, player.id, "0123abcd", "1.0", ""}},
        {"another player's token", {player.id, player.id, other.token, "1.0", ""}},
        {"a user id other than the token's player", {other.id, player.id, player.token, "1.0", ""}},
        {"no token", {player.id, player.id, "", "1.0", ""}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        const auto answer = client.Call(c.connect);
        // A refused token is still a proper reply with accepted set to false, not an error frame.
        // The Disconnected message that follows gives the cause.
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->accepted);
        const auto disconnected = client.WaitRoomMessage(Kind::Disconnected);
        ASSERT_TRUE(disconnected);
        EXPECT_EQ(disconnected->cause, DisconnectCause::AuthenticationRefused);
    }
    // The same connection gets in with the right token, so four refusals neither close it nor
    // block the player.
    EXPECT_TRUE(ConnectRoom(client, player).value_or(RoomRequest::Refused("")));
    EXPECT_TRUE(client.WaitRoomMessage(Kind::ConnectedToMaster));
}

TEST_F(ServiceNodeRooms, APlayerHoldsAtMostTheLimitOfConnectedRoomSessions) {
    NodeLimits limits = QuickLimits();
    limits.maxRoomSessionsPerPlayer = 2;
    StartNode(limits);
    WireTestClient& first = NewClient();
    const Player player = SignIn(first, "device-1");
    WireTestClient& second = NewClient();
    WireTestClient& third = NewClient();
    // Two connections use the same token, so a token is good for more than one session and it is
    // the limit that stops the third.
    ASSERT_TRUE(ConnectRoom(first, player).value_or(RoomRequest::Refused("")));
    ASSERT_TRUE(ConnectRoom(second, player).value_or(RoomRequest::Refused("")));
    const auto refused = ConnectRoom(third, player);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->accepted);
    EXPECT_EQ(refused->refusal, RoomSessions::kTooManySessions);

    // Another player is not held back, and a session that disconnects frees its place.
    const Player other = SignIn(third, "device-2");
    // The first player still has both sessions open at this point, which shows that the count is
    // kept per player and not for the whole node.
    WireTestClient& fourth = NewClient();
    EXPECT_TRUE(ConnectRoom(fourth, other).value_or(RoomRequest::Refused("")));
    ASSERT_TRUE(second.Call(calls::RoomDisconnect{}).value_or(RoomRequest::Refused("")));
    // Tried right after the reply to the disconnect, with no wait between. The place must be free
    // by the time that reply is sent.
    EXPECT_TRUE(ConnectRoom(third, player).value_or(RoomRequest::Refused("")));
}

TEST_F(ServiceNodeRooms, AnInvisibleRoomNeverAppearsInANoticeToTheLobby) {
    StartNode();
    // The watcher enters the lobby before any room exists, so no notice about the rooms made below
    // can have gone out before it was listening.
    WireTestClient& watcher = LobbyClient("device-watcher");
    WireTestClient& hider = NewClient();
    WireTestClient& host = NewClient();
    const Player hidden = SignIn(hider, "device-hider");
    const Player shown = SignIn(host, "device-host");
    ASSERT_TRUE(ConnectRoom(hider, hidden).value_or(RoomRequest::Refused("")));
    ASSERT_TRUE(ConnectRoom(host, shown).value_or(RoomRequest::Refused("")));

    RoomOptions invisible;
    invisible.isVisible = false;
    ASSERT_TRUE(hider.Call(calls::RoomCreate{std::string("secret"), invisible}).value_or(RoomRequest::Refused("")));
    ASSERT_TRUE(hider.WaitRoomMessage(Kind::JoinedRoom));
    // A room made visible and hidden again is listed only while it is visible.
    ASSERT_TRUE(host.Call(calls::RoomCreate{std::string("open"), RoomOptions{}}).value_or(RoomRequest::Refused("")));
    ASSERT_TRUE(host.WaitRoomMessage(Kind::JoinedRoom));
    // Hiding the room must take it out of the list while the room itself goes on; the hub is asked
    // about that at the end.
    ASSERT_TRUE(host.Call(calls::RoomSetVisible{false}).value_or(RoomRequest::Refused("")));
    WireTestClient& late = NewClient();
    const Player last = SignIn(late, "device-late");
    ASSERT_TRUE(ConnectRoom(late, last).value_or(RoomRequest::Refused("")));
    ASSERT_TRUE(late.Call(calls::RoomCreate{std::string("last"), RoomOptions{}}).value_or(RoomRequest::Refused("")));

    // "last" is the watcher's sign that every change before it has reached the lobby.
    std::optional<RoomMessage> update;
    // False while no update has arrived, as the empty optional is tested before its rooms are
    // read.
    auto listsLast = [&update] {
        return update && std::any_of(update->rooms.begin(), update->rooms.end(),
                                     [](const RoomInfo& room) { return room.name == "last"; });
    };
    for (int i = 0; i < 20 && !listsLast(); ++i) {
        // Updates may come one by one or cover several changes at once, so the loop takes up to 20
        // and stops at the first that lists "last".
        update = watcher.WaitRoomMessage(Kind::RoomListUpdate, 2);
        ASSERT_TRUE(update);
    }
    ASSERT_TRUE(listsLast());
    for (const RoomInfo& room : update->rooms) EXPECT_NE(room.name, "open") << "hidden again";
    bool sawOpen = false;
    // Goes through everything the watcher ever received, not just the latest update, since a
    // single early mention of the hidden room would be a leak.
    for (const RoomMessage& message : watcher.RoomMessages()) {
        for (const RoomInfo& room : message.rooms) {
            EXPECT_NE(room.name, "secret");
            EXPECT_TRUE(room.isVisible) << room.name;
            sawOpen = sawOpen || room.name == "open";
        }
        // A message can also name a room in its own room field, outside the list, so that is
        // checked as well.
        EXPECT_NE(message.room.name, "secret");
    }
    // Without this the loop above would pass just as well if no notice had ever listed a room.
    EXPECT_TRUE(sawOpen) << "the room was listed while it was visible";
    std::vector<std::string> held;
    // The names are read straight from the hub, under the "1.0" the clients gave when they
    // connected. This tells a hidden room from one that was never made or was already removed.
    node->WithHub([&held](RoomHub& hub) { held = hub.RoomNames("1.0"); });
    for (const char* name : {"secret", "open"}) {
        EXPECT_NE(std::find(held.begin(), held.end(), name), held.end()) << name << " is there, unlisted";
    }
}

TEST_F(ServiceNodeRooms, TheHubsTimersRunOnTheNodesClock) {
    StartNode();
    WireTestClient& client = NewClient();
    const Player player = SignIn(client, "device-1");
    ASSERT_TRUE(ConnectRoom(client, player).value_or(RoomRequest::Refused("")));
    // The hub's own keep-alive is set to 0.1 seconds and the client then goes to the background.
    // The node's keep-alive is 10 seconds, so it cannot be what ends the session within the 3
    // seconds waited.
    ASSERT_TRUE(client.Call(calls::RoomSetKeepAlive{0.1}).value_or(RoomRequest::Refused("")));
    ASSERT_TRUE(client.Call(calls::RoomSetBackground{true}).value_or(RoomRequest::Refused("")));
    const auto dropped = client.WaitRoomMessage(Kind::Disconnected, 3);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->cause, DisconnectCause::BackgroundTimeout);
    EXPECT_TRUE(client.IsOpen()) << "the hub drops the session, the connection stays";
}

// --- the player store -----------------------------------------------------------------------

class ServiceNodePlayers : public NodeFixture {};

TEST_F(ServiceNodePlayers, SignedInCallsActForTheTicketsPlayerOnly) {
    StartNode();
    WireTestClient& client = NewClient();
    const Player owner = SignIn(client, "device-owner");
    const Player other = SignIn(client, "device-other");
    ASSERT_FALSE(owner.id.empty());

    // The calls carry no player id, only the ticket, so the account that is changed is the one the
    // ticket was issued for.
    EXPECT_TRUE(client.Call(calls::PlayerUpdateDisplayName{owner.ticket, "Meera"}));
    EXPECT_TRUE(client.Call(calls::PlayerUpdateUserData{owner.ticket, {{"Avatar", "3"}}, UserDataPermission::Public}));
    EXPECT_TRUE(client.Call(calls::PlayerUpdateUserData{owner.ticket, {{"Secret", "x"}}, UserDataPermission::Private}));

    // An empty player id asks for the ticket holder's own data, which includes the private entry:
    // two in all.
    const auto own = client.Call(calls::PlayerGetUserData{owner.ticket, ""});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->size(), 2u);
    // The same request with another player's ticket and the owner's id. Only the public entry
    // comes back, so "Secret" is left out without an error.
    const auto seen = client.Call(calls::PlayerGetUserData{other.ticket, owner.id});
    ASSERT_TRUE(seen);
    ASSERT_EQ(seen->size(), 1u);
    EXPECT_EQ(seen->at("Avatar").Value, "3");

    std::string code;
    // The false says not to create an account, so an unknown device is refused. In the other tests
    // the same call with true makes one.
    EXPECT_FALSE(client.Call(calls::PlayerLoginWithCustomId{"device-nobody", false}, &code));
    EXPECT_EQ(code, wire_error::kRefused);
    EXPECT_FALSE(client.Call(calls::PlayerUpdateDisplayName{owner.ticket, ""}, &code));
    EXPECT_EQ(code, wire_error::kRefused);
}

// The code and message of the error reply to `arguments`; "(accepted)" when it was answered.
template <class Arguments>
std::string Refusal(WireTestClient& client, const Arguments& arguments) {
    // Sends and waits by hand, because the message text is wanted along with the code, while Call
    // gives out the code only.
    const auto reply = client.WaitReply(client.Send(arguments));
    if (!reply) return "(no reply)";
    std::string code;
    const Outcome read = calls::ReadErrorReply(*reply, code);
    // Puts the two together, for example "refused: User not found", so one comparison covers both.
    return read ? "(accepted)" : code + ": " + read.error;
}

TEST_F(ServiceNodePlayers, FriendsListsAreKeptPerPlayerOverTheWire) {
    StartNode();
    WireTestClient& asha = NewClient();
    WireTestClient& ravi = NewClient();
    const Player a = SignIn(asha, "device-asha");
    const Player r = SignIn(ravi, "device-ravi");
    const Player k = SignIn(ravi, "device-kasim");
    // Only Ravi gets a display name. The third player stays without one, to show what the list
    // holds in that case.
    ASSERT_TRUE(ravi.Call(calls::PlayerUpdateDisplayName{r.ticket, "Ravi"}));

    EXPECT_TRUE(asha.Call(calls::PlayerAddFriend{a.ticket, r.id}));
    EXPECT_TRUE(asha.Call(calls::PlayerAddFriend{a.ticket, k.id}));
    const auto list = asha.Call(calls::PlayerGetFriendsList{a.ticket});
    ASSERT_TRUE(list);
    // Friends come in the order they were added, each with the current name, or an empty one if
    // none was set. The inner parentheses keep the commas in the braces from splitting the macro's
    // argument.
    EXPECT_TRUE(*list == (calls::FriendsList{{{r.id, "Ravi"}, {k.id, ""}}}));
    const auto ravisList = ravi.Call(calls::PlayerGetFriendsList{r.ticket});
    ASSERT_TRUE(ravisList);
    EXPECT_TRUE(ravisList->friends.empty()) << "Asha's friends are not Ravi's";

    EXPECT_EQ(Refusal(asha, calls::PlayerAddFriend{a.ticket, r.id}), "refused: The player is already your friend");
    EXPECT_EQ(Refusal(asha, calls::PlayerAddFriend{a.ticket, a.id}), "refused: You cannot add yourself as a friend");
    EXPECT_EQ(Refusal(asha, calls::PlayerAddFriend{a.ticket, "00000000DEADBEEF"}), "refused: User not found");
    // Asha added Ravi, but Ravi never added Asha. Friendship is one-sided, so there is nothing for
    // him to remove.
    EXPECT_EQ(Refusal(ravi, calls::PlayerRemoveFriend{r.ticket, a.id}), "refused: The player is not your friend");
    // rfind with position 0 tests whether the text starts with the code, so the message after it
    // may be worded freely.
    EXPECT_EQ(Refusal(asha, calls::PlayerGetFriendsList{"not-a-ticket"}).rfind(wire_error::kNotSignedIn, 0), 0u);

    EXPECT_TRUE(asha.Call(calls::PlayerRemoveFriend{a.ticket, r.id}));
    const auto after = asha.Call(calls::PlayerGetFriendsList{a.ticket});
    ASSERT_TRUE(after);
    // Removing one friend leaves the other in place, so the list is edited and not cleared.
    EXPECT_TRUE(*after == (calls::FriendsList{{{k.id, ""}}}));
}

// --- hostile and malformed frames -----------------------------------------------------------

struct HostileCase {
    const char* name;
    // Does its worst on a fresh connection and checks the node's answer.
    std::function<void(WireTestClient& client, const NodeLimits& limits)> act;
};

// Gives the encoded bytes without sending them. A test can then send a frame of a kind or id that
// the client would not choose by itself.
std::string Frame(const ServiceFrame& frame) {
    std::string bytes;
    EncodeServiceFrame(frame, bytes);
    return bytes;
}

// The id is the one the request was sent with, or 0 for a frame that could not be taken as a
// request. When no reply comes the comparison fails with "(no reply)".
void ExpectError(WireTestClient& client, std::uint32_t id, std::string_view code) {
    const auto reply = client.WaitReply(id);
    EXPECT_EQ(ErrorCodeOf(reply), code);
}

// Each case runs as a test of its own on a new node. An ASSERT inside a case leaves only its
// lambda, so the check of the next client still runs.
const HostileCase kHostileCases[] = {
    {"AFrameOverTheSizeLimitClosesTheConnection",
     [](WireTestClient& client, const NodeLimits& limits) {
         // The test sets maxFrameBytes to 4096, so this is 4097 bytes, one past the limit.
         client.SendBytes(std::string(limits.maxFrameBytes + 1, '\x01'));
         EXPECT_TRUE(client.WaitClosed());
     }},
    {"GarbageIsABadFrameAnsweredWithIdZero",
     [](WireTestClient& client, const NodeLimits&) {
         ASSERT_TRUE(client.SendBytes("\xff\x00 not a frame"));
         ExpectError(client, 0, wire_error::kBadFrame);
         // The client has no room session, so the request itself will be refused. Only the fact
         // that it is answered counts here.
         const auto reply = client.Call(calls::RoomJoinLobby{});
         EXPECT_TRUE(reply) << "one bad frame leaves the connection open";
     }},
    {"TheThirdBadFrameClosesTheConnection",
     [](WireTestClient& client, const NodeLimits&) {
         for (int i = 0; i < 3; ++i) {
             // The first byte is the right format number and the rest is nonsense, so the frame
             // passes for the current format and fails further in. Each of the three is answered,
             // the last one before the connection closes.
             client.SendBytes(std::string(1, static_cast<char>(kServiceWireFormat)) + "\x09junk");
             ExpectError(client, 0, wire_error::kBadFrame);
         }
         EXPECT_TRUE(client.WaitClosed());
     }},
    {"AReplyFromTheClientIsABadFrame",
     [](WireTestClient& client, const NodeLimits&) {
         // Well formed, but only the node sends replies. The error comes back under id 0, not
         // under the 4 the frame carries.
         client.SendBytes(Frame(ReplyFrame(4, WireValue::MakeFields())));
         ExpectError(client, 0, wire_error::kBadFrame);
     }},
    {"AnUnknownOperationIsAnswered",
     [](WireTestClient& client, const NodeLimits&) {
         ExpectError(client, client.Send("room.teleport", WireValue::MakeFields()), wire_error::kUnknownOperation);
     }},
    {"ArgumentsTheDecoderRefusesAreAnswered",
     [](WireTestClient& client, const NodeLimits&) {
         // Once a field of the wrong type, once a body that holds no fields at all. This client is
         // not connected to the room service, yet it gets kBadArguments, so the arguments are
         // decoded before the session is looked at.
         WireValue wrongType = WireValue::MakeFields();
         wrongType.Set("name", WireValue::Int(3));
         ExpectError(client, client.Send("room.join", wrongType), wire_error::kBadArguments);
         ExpectError(client, client.Send("room.create", WireValue::Str("a text, not fields")), wire_error::kBadArguments);
     }},
    {"ASignedInCallWithoutATicketIsRefused",
     [](WireTestClient& client, const NodeLimits&) {
         WireValue arguments = WireValue::MakeFields();
         arguments.Set("playFabId", WireValue::Str(""));
         ExpectError(client, client.Send("player.getUserData", arguments), wire_error::kNotSignedIn);
         // A ticket that is a number counts as no ticket: the answer is kNotSignedIn again and not
         // kBadArguments.
         arguments.Set("ticket", WireValue::Int(12));
         ExpectError(client, client.Send("player.getUserData", arguments), wire_error::kNotSignedIn);
     }},
    {"AWrongTicketIsRefused",
     [](WireTestClient& client, const NodeLimits&) {
         // A short ticket and one of 200 characters get the same answer, so neither the length nor
         // the operation changes what the client learns.
         ExpectError(client, client.Send(calls::PlayerGetUserData{"0f0f0f0f", ""}), wire_error::kNotSignedIn);
         ExpectError(client, client.Send(calls::PlayerGetRealtimeToken{std::string(200, 'a'), "app"}),
                     wire_error::kNotSignedIn);
     }},
    {"RoomRequestsBeforeConnectingAreRefusedByTheRoomService",
     [](WireTestClient& client, const NodeLimits&) {
         // Here the refusal is part of a normal reply, unlike the error codes of the cases above:
         // the call reaches the room service, which says no.
         const auto answer = client.Call(calls::RoomJoinLobby{});
         ASSERT_TRUE(answer);
         EXPECT_FALSE(answer->accepted);
         const auto event = client.Call(calls::RoomRaiseEvent{1, RoomProperty{}});
         ASSERT_TRUE(event);
         EXPECT_FALSE(event->accepted);
     }},
    {"FramesPastTheRateAreRefusedAndTheConnectionStays",
     [](WireTestClient& client, const NodeLimits& limits) {
         // 50 + 10 = 60 requests are sent without waiting for replies, ten more than the burst
         // allows at once.
         const int sent = static_cast<int>(limits.frameBurst) + 10;
         std::uint32_t last = 0;
         for (int i = 0; i < sent; ++i) last = client.Send(calls::RoomJoinLobby{});
         int limited = 0;
         // A new client numbers its requests from 1, so the ids up to the last one cover all that
         // were sent. Every one must be answered, refused or not.
         for (std::uint32_t id = 1; id <= last; ++id) {
             const auto reply = client.WaitReply(id);
             ASSERT_TRUE(reply) << id;
             if (reply->name == wire_error::kRateLimited) ++limited;
         }
         // The allowance refills while the frames are sent, so the number refused is not exact.
         // Some must be refused, and some must get through.
         EXPECT_GT(limited, 0);
         EXPECT_LT(limited, sent);
         EXPECT_TRUE(client.IsOpen());
     }},
    {"AFloodFarPastTheRateClosesTheConnection",
     [](WireTestClient& client, const NodeLimits& limits) {
         // 50 * 6 = 300 frames. The node may hang up before the last one, so a failed send ends
         // the loop and is not an error.
         const int sent = static_cast<int>(limits.frameBurst) * 6;
         for (int i = 0; i < sent && client.SendBytes(Frame(calls::Request(1, calls::RoomJoinLobby{}))); ++i) {
         }
         EXPECT_TRUE(client.WaitClosed());
     }},
    {"AConnectionSilentPastTheKeepAliveIsClosed",
     [](WireTestClient& client, const NodeLimits& limits) {
         // Not reading means not answering the node's pings.
         std::this_thread::sleep_for(std::chrono::duration<double>(limits.keepAliveSeconds * 2));
         // The client has slept for 0.8 seconds, twice the keep-alive of 0.4, and now has up to
         // 1.6 more to notice that the connection was closed.
         EXPECT_TRUE(client.WaitClosed(limits.keepAliveSeconds * 4));
     }},
};

class ServiceNodeHostile : public NodeFixture, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(ServiceNodeHostile, IsAnsweredOrDroppedAndTheNodeServesTheNextClient) {
    // The short timeouts serve the case of the silent connection. The small frame limit lets the
    // oversized frame be only a few kilobytes.
    NodeLimits limits = ShortTimeouts();
    limits.maxFrameBytes = 4096;
    StartNode(limits);
    WireTestClient& hostile = NewClient();
    GetParam().act(hostile, limits);
    // The hostile client is still held by the fixture, so the next one is served beside it and not
    // merely after it.
    ExpectServesAnotherClient("device-next");
}

// Names each test after its case, so that a failure shows the case and not its index in the table.
INSTANTIATE_TEST_SUITE_P(Frames, ServiceNodeHostile, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST_F(NodeFixture, AHandshakeThatNeverComesIsDropped) {
    StartNode(ShortTimeouts());
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    // A bare TCP connection that sends nothing. WireTestClient would not do, as it performs the
    // handshake on connecting.
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), node->Port()});
    char byte;
    boost::system::error_code error;
    const auto start = std::chrono::steady_clock::now();
    boost::asio::read(socket, boost::asio::buffer(&byte, 1), error);  // returns once the node closes
    // End of file means that the node closed the connection. The handshake limit is 0.3 seconds;
    // the 5 second bound leaves room for a slow machine.
    EXPECT_EQ(error, boost::asio::error::eof);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ExpectServesAnotherClient("device-next");
}

TEST_F(NodeFixture, AFailingHandlerIsAnsweredUnavailableAndTheNodeGoesOn) {
    StartNode(QuickLimits(), [](OperationTable& table, NodeContext&) {
        // Three places where an exception can start: in the handler itself, in the job it sends
        // off the node's thread, and in the completion that runs after the job.
        table.Add(Operation{"test.throws", Access::Anyone, nullptr,
                            [](std::shared_ptr<Call>) { throw std::runtime_error("broken"); }});
        table.Add(Operation{"test.jobThrows", Access::Anyone, nullptr, [](std::shared_ptr<Call> call) {
                                // What the job throws is handed to the completion as an
                                // exception_ptr, and the completion decides on the answer. It
                                // captures `call`, which keeps the call alive until it can reply.
                                call->OffThread([] { throw std::runtime_error("storage broke"); },
                                                [call](std::exception_ptr failure) {
                                                    call->Reply(WireValue::Flag(failure != nullptr));
                                                });
                            }});
        table.Add(Operation{"test.completionThrows", Access::Anyone, nullptr, [](std::shared_ptr<Call> call) {
                                // The job succeeds and the completion throws before it has
                                // replied. The client must still get an answer and not wait for
                                // one that never comes.
                                call->OffThread([] {}, [](std::exception_ptr) { throw std::runtime_error("late"); });
                            }});
    });
    WireTestClient& client = NewClient();
    ExpectError(client, client.Send("test.throws", WireValue::MakeFields()), wire_error::kUnavailable);
    const auto caught = client.WaitReply(client.Send("test.jobThrows", WireValue::MakeFields()));
    ASSERT_TRUE(caught);
    // An empty name marks a successful reply: the handler dealt with the failure itself, so no
    // error code is sent.
    EXPECT_EQ(caught->name, "");
    EXPECT_EQ(caught->body, WireValue::Flag(true)) << "the completion sees what the job threw";
    ExpectError(client, client.Send("test.completionThrows", WireValue::MakeFields()), wire_error::kUnavailable);
    ExpectServesAnotherClient("device-next");
}

TEST_F(NodeFixture, ConnectionsPastTheCapAreClosedAsTheyComeUntilOneGoes) {
    NodeLimits limits = QuickLimits();
    limits.maxConnections = 2;
    StartNode(limits);
    // Kept outside the fixture so that it can be closed halfway and give its place to a later
    // client.
    auto first = std::make_unique<WireTestClient>();
    ASSERT_TRUE(first->Connect(node->Port()));
    WireTestClient& second = NewClient();
    WireTestClient refused;
    // With two connections open the third is over the cap, so connecting fails. The last argument
    // bounds the wait to 2 seconds.
    EXPECT_FALSE(refused.Connect(node->Port(), {}, 2));

    first.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The node notices the closed connection on its own time, so the test polls until only
    // `second` is counted, for 2 seconds at most. Connecting at once could still meet the full
    // cap.
    while (node->Connections() > 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    WireTestClient& later = NewClient();
    EXPECT_TRUE(later.Call(calls::PlayerLoginWithCustomId{"device-1", true}));
    EXPECT_TRUE(second.Call(calls::PlayerLoginWithCustomId{"device-2", true}));
}

TEST_F(NodeFixture, StoppingClosesEveryConnectionAndFreesThePort) {
    StartNode();
    WireTestClient& first = LobbyClient("device-1");
    WireTestClient& second = NewClient();
    EXPECT_EQ(node->Connections(), 2u);
    // TearDown calls Stop again, so stopping a node that has already stopped must do no harm.
    node->Stop();
    EXPECT_TRUE(first.WaitClosed(2));
    EXPECT_TRUE(second.WaitClosed(2));
    EXPECT_FALSE(node->Running());
    WireTestClient late;
    EXPECT_FALSE(late.Connect(node->Port(), {}, 1));
}

// --- TLS ------------------------------------------------------------------------------------

// A self-signed certificate for 127.0.0.1 and its key, made by the openssl program.
class SelfSignedCertificate {
public:
    // Makes two unrelated pairs: "node" for the server to use, and "stranger" for a client that
    // should not accept the server. If either fails, for instance because openssl is not
    // installed, Made() is false.
    SelfSignedCertificate() {
        char pattern[] = "/tmp/tavorin_node_tls_XXXXXX";
        folder_ = mkdtemp(pattern);
        made_ = Make("node") && Make("stranger");
    }
    ~SelfSignedCertificate() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    bool Made() const { return made_; }
    std::string Certificate(const std::string& name = "node") const { return folder_ + "/" + name + ".pem"; }
    std::string Key(const std::string& name = "node") const { return folder_ + "/" + name + ".key"; }

private:
    bool Make(const std::string& name) {
        const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                                    "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                                    Key(name) + " -out " + Certificate(name) + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    std::string folder_;
    bool made_ = false;
};

class ServiceNodeTls : public NodeFixture {
protected:
    void SetUp() override {
        // The certificate is a member and so is made before SetUp runs. Skipping here keeps the
        // test body from running, and the node stays null.
        if (!certificate.Made()) GTEST_SKIP() << "no openssl program to make a test certificate";
    }
    SelfSignedCertificate certificate;
};

TEST_F(ServiceNodeTls, WithACertificateTheEndpointIsWssAndServesTheWire) {
    StartNode(QuickLimits(), {}, certificate.Certificate(), certificate.Key());
    EXPECT_EQ(node->Address(), "wss://127.0.0.1:" + std::to_string(node->Port()));

    WireTestClient secure;
    // The certificate is self-signed, so the client is given that same certificate as the one to
    // trust.
    ASSERT_TRUE(secure.Connect(node->Port(), certificate.Certificate())) << secure.Error();
    const Player player = SignIn(secure, "device-1");
    EXPECT_FALSE(player.token.empty());
    EXPECT_TRUE(ConnectRoom(secure, player).value_or(RoomRequest::Refused("")));

    WireTestClient plain;
    EXPECT_FALSE(plain.Connect(node->Port(), {}, 2)) << "a plain WebSocket to a wss endpoint";
    WireTestClient distrustful;
    // The server is the same, only the trusted certificate differs, so it is the client's check
    // that must fail.
    EXPECT_FALSE(distrustful.Connect(node->Port(), certificate.Certificate("stranger"), 2))
        << "a client that trusts another certificate";
    // The failed connections must not disturb a session that was already open.
    EXPECT_TRUE(secure.Call(calls::RoomJoinLobby{}).value_or(RoomRequest::Refused(""))) << "the first client stays";
}

TEST_F(ServiceNodeTls, AKeyThatCannotBeReadStopsTheStart) {
    char pattern[] = "/tmp/tavorin_node_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    NodeOptions options;
    options.tlsCertificateFile = certificate.Certificate();
    // Nothing creates this key, so the path points to no file, while the certificate beside it is
    // good.
    options.tlsKeyFile = certificate.Key("missing");
    options.log = std::make_shared<NullLog>();
    ServiceNode refused(options, EmbeddedStorage(folder));
    std::string error;
    EXPECT_FALSE(refused.Start(error));
    // The error has to name the file that could not be read, so that whoever runs the node knows
    // which setting to look at.
    EXPECT_NE(error.find(certificate.Key("missing")), std::string::npos) << error;
    EXPECT_FALSE(refused.Running());

    // A certificate without a key is refused too. The node does not fall back to plain WebSocket
    // when TLS is only half set up.
    options.tlsKeyFile.clear();
    ServiceNode halfConfigured(options, EmbeddedStorage(folder));
    EXPECT_FALSE(halfConfigured.Start(error));
    std::filesystem::remove_all(folder);
}

// --- storage --------------------------------------------------------------------------------

class ServiceNodeStorage : public ::testing::TestWithParam<std::string> {};

TEST_P(ServiceNodeStorage, PlayersAndTheirDataOutliveARestartOfTheNode) {
    if (!sql::testing::DriverAvailable(GetParam())) GTEST_SKIP() << "no MariaDB server in this run (TAVORIN_TEST_MARIADB)";
    // Declared before the storage and the nodes, so it is destroyed after them and the database
    // outlasts its users.
    sql::testing::ScratchDatabase database(GetParam());
    char pattern[] = "/tmp/tavorin_node_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    // Filled once and used by both runs. The embedded storage keeps its data under the test's
    // folder, the server one in the scratch database.
    std::optional<NodeStorage> storage;
    if (GetParam() == "sqlite") {
        storage = EmbeddedStorage(folder + "/data");
    } else {
        std::string error;
        storage = ServerStorage(database.Location(), error);
        ASSERT_TRUE(storage) << error;
    }
    NodeOptions options;
    options.log = std::make_shared<NullLog>();

    std::string playerId;
    // The node and client live inside the loop body, so the first pair is gone before the second
    // node starts. The client is declared later and is therefore destroyed first.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "after the restart");
        ServiceNode node(options, *storage);
        std::string error;
        ASSERT_TRUE(node.Start(error)) << error;
        WireTestClient client;
        ASSERT_TRUE(client.Connect(node.Port())) << client.Error();
        const auto login = client.Call(calls::PlayerLoginWithCustomId{"device-1", true});
        ASSERT_TRUE(login);
        // The same login with the same device both times: it creates the account in the first run
        // and must find it in the second.
        EXPECT_EQ(login->NewlyCreated, run == 0);
        if (run == 0) {
            playerId = login->PlayFabId;
            ASSERT_TRUE(client.Call(calls::PlayerUpdateUserData{login->SessionTicket, {{"Coins", "12"}}, UserDataPermission::Private}));
        } else {
            EXPECT_EQ(login->PlayFabId, playerId);
            const auto data = client.Call(calls::PlayerGetUserData{login->SessionTicket, ""});
            ASSERT_TRUE(data);
            // The key is checked first because at() throws when it is missing, which would hide
            // the plain message.
            ASSERT_EQ(data->count("Coins"), 1u);
            EXPECT_EQ(data->at("Coins").Value, "12");
        }
        // Runs in both rounds, so a player read back from storage can also get a token and open a
        // room session.
        const auto token = client.Call(calls::PlayerGetRealtimeToken{login->SessionTicket, "app"});
        ASSERT_TRUE(token);
        EXPECT_TRUE(client.Call(calls::RoomConnect{playerId, playerId, token->token, "1.0", ""}).value_or(RoomRequest::Refused("")));
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// One test for each driver this run has, named after it.
INSTANTIATE_TEST_SUITE_P(Drivers, ServiceNodeStorage, ::testing::ValuesIn(sql::testing::AvailableDrivers()),
                         [](const auto& info) { return info.param; });

// The setting holds a password, and the error may end up in a log. The message must therefore name
// the setting and leave its value out.
TEST(ServiceNodeSettings, AMalformedServerSettingIsRefusedWithoutItsValue) {
    std::string error;
    EXPECT_FALSE(ServerStorage("SERVER=db;PASSWORD=hunter2;Bogus=1", error));
    EXPECT_NE(error.find("connString"), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
}

}  // namespace
}  // namespace tavorin::server
