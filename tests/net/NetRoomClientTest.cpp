// The room client over real sockets to the test's own room nodes (a RoomHub behind a
// WebSocket server): what the game sees, in order and never inside a call, and the hand-over
// to the node that holds a room.
#include "platform/net/NetRoomClient.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/TestRoomNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using testing::ApplicationFirst;
using testing::RunFor;
using testing::RunUntil;
using testing::TestRoomNode;

// Turns an event's content into text for the recorded lines: the integer 7 becomes "7", a string
// stays as it is, and a value of another kind becomes "-".
std::string Text(const RoomProperty& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) return std::to_string(*number);
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return "-";
}

// Writes every notification as a line, with what the client reads about its room then, and
// notes a notification that arrives inside a request or inside another notification.
class Recorder : public RoomListener {
public:
    // Registers for as long as the recorder lives and keeps a reference to the client. The client
    // must therefore outlive it: tests declare the recorder after its client, or reset it first.
    explicit Recorder(RoomClient& client) : client_(client) { client_.AddListener(*this); }
    ~Recorder() override { client_.RemoveListener(*this); }

    std::vector<std::string> lines;
    bool nested = false;
    bool inRequest = false;  // set by the test around its requests

    bool Saw(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

    void OnConnectedToMaster() override { Note("connected"); }
    void OnJoinedLobby() override { Note("joinedLobby"); }
    // Reads the room without a check, so the client must have set its current room before it sends
    // this notification. OnJoinedRoom relies on the same.
    void OnCreatedRoom() override { Note("created " + client_.CurrentRoom()->name); }
    void OnJoinedRoom() override {
        Note("joined " + client_.CurrentRoom()->name + " as " + std::to_string(client_.LocalActorNumber()) +
             " count=" + std::to_string(client_.CurrentRoom()->PlayerCount()));
    }
    void OnJoinRoomFailed(const std::string& message) override { Note("joinFailed " + message); }
    void OnPlayerEnteredRoom(const RoomPlayer& p) override {
        Note("entered " + std::to_string(p.actorNumber) + " " + p.userId);
    }
    void OnPlayerLeftRoom(const RoomPlayer& p) override { Note("left " + p.userId); }
    void OnDisconnected(DisconnectCause cause) override {
        // The suffix appears if the client still claims a room while it reports the loss. The
        // tests compare with Disconnected(), which has no suffix, so the room must already be gone
        // by then.
        Note(std::string("disconnected ") + DisconnectCauseText(cause) + (client_.InRoom() ? " in room" : ""));
    }
    void OnEvent(std::uint8_t code, const RoomProperty& content, int sender) override {
        Note("event " + std::to_string(code) + " " + Text(content) + " from " + std::to_string(sender));
    }

private:
    // The notifications all pass through here, and lines keeps them in order of arrival. nested is
    // never cleared once set, so checking it at the end of a test covers the whole test.
    void Note(std::string line) {
        if (busy_ || inRequest) nested = true;
        busy_ = true;
        lines.push_back(std::move(line));
        busy_ = false;
    }
    RoomClient& client_;
    bool busy_ = false;
};

constexpr const char* kVersion = "1.0";

// The line OnDisconnected writes for this cause when the client is no longer in a room.
std::string Disconnected(DisconnectCause cause) { return std::string("disconnected ") + DisconnectCauseText(cause); }

class NetRoomClientTest : public ::testing::Test {
protected:
    // Nodes, clients and recorders are locals of each test, so they are gone before the scheduler
    // and the application's holder are destroyed.
    ApplicationFirst app_;
    QtScheduler scheduler_;
    ServiceTiming fast_{5.0, 0.1, 1.0};

    // The client gets only the node's address, so whatever passes between the two goes over a
    // socket.
    std::unique_ptr<NetRoomClient> Client(const TestRoomNode& node) {
        return std::make_unique<NetRoomClient>(scheduler_, node.Address(), fast_);
    }
    // Without a token the player gets "t-" and the name, for example "t-ana", which the test node
    // accepts. Passing another player's token produces a refused login.
    static RoomAuthentication Auth(const std::string& player, const std::string& token = {}) {
        return {player, player, token.empty() ? "t-" + player : token};
    }
    // Connects and waits for the answer.
    static void ConnectAndWait(NetRoomClient& client, Recorder& seen, const std::string& player) {
        // True only means that the request was taken. The node's verdict arrives later as a
        // notification, which is why the loop has to run.
        ASSERT_TRUE(client.Connect(Auth(player), kVersion));
        ASSERT_TRUE(RunUntil([&] { return seen.Saw("connected"); }));
    }
    // Room for the player who creates it and one who joins.
    static RoomOptions TwoSeats() {
        RoomOptions options;
        options.maxPlayers = 2;
        return options;
    }
};

TEST_F(NetRoomClientTest, TwoClientsMeetInARoomAndExchangeEventsInOrder) {
    TestRoomNode node(scheduler_);
    auto ana = Client(node);
    auto ben = Client(node);
    Recorder anaSeen(*ana);
    // Held by pointer so that the test can end the recorder, and then its client, before the test
    // itself is over.
    auto benRecorder = std::make_unique<Recorder>(*ben);
    Recorder& benSeen = *benRecorder;
    ConnectAndWait(*ana, anaSeen, "ana");
    ConnectAndWait(*ben, benSeen, "ben");

    // Set only around the call. The node's answer is expected while RunUntil runs the loop, when
    // the flag is off again, so a notification delivered inside CreateRoom would mark the recorder
    // as nested.
    anaSeen.inRequest = true;
    ASSERT_TRUE(ana->CreateRoom(std::string("table"), TwoSeats()));
    anaSeen.inRequest = false;
    // The creator is actor 1 and alone in the room; ben then joins as actor 2 and counts 2.
    ASSERT_TRUE(RunUntil([&] { return anaSeen.Saw("joined table as 1 count=1"); }));
    benSeen.inRequest = true;
    ASSERT_TRUE(ben->JoinRoom("table"));
    benSeen.inRequest = false;
    // Waits for both sides, as each client hears of the join over its own connection and either
    // may be first.
    ASSERT_TRUE(RunUntil([&] { return anaSeen.Saw("entered 2 ben") && benSeen.Saw("joined table as 2 count=2"); }));
    EXPECT_EQ(ana->CurrentRoom()->PlayerCount(), 2);

    anaSeen.inRequest = true;
    for (int n = 1; n <= 5; ++n) ASSERT_TRUE(ana->RaiseEvent(1, RoomProperty(std::to_string(n) + ",0")));
    anaSeen.inRequest = false;
    ASSERT_TRUE(ben->RaiseEvent(2, RoomProperty(std::int32_t{7})));
    // Seven lines for ben are "connected", "joined table as 2 count=2" and ana's five events. His
    // own event 2 is not among them, as the comparison below shows by skipping the first two lines
    // and matching the rest exactly.
    ASSERT_TRUE(RunUntil([&] { return benSeen.lines.size() == 7 && anaSeen.Saw("event 2 7 from 2"); }));
    EXPECT_EQ(std::vector<std::string>(benSeen.lines.begin() + 2, benSeen.lines.end()),
              (std::vector<std::string>{"event 1 1,0 from 1", "event 1 2,0 from 1", "event 1 3,0 from 1",
                                        "event 1 4,0 from 1", "event 1 5,0 from 1"}));
    EXPECT_FALSE(anaSeen.Saw("event 1 1,0 from 1")) << "never back to the sender";
    EXPECT_FALSE(anaSeen.nested);
    EXPECT_FALSE(benSeen.nested);

    // Leaving by going away: the other member sees it.
    benRecorder.reset();
    // The recorder had to go first, because its destructor still calls RemoveListener on this
    // client.
    ben.reset();
    ASSERT_TRUE(RunUntil([&] { return anaSeen.Saw("left ben"); }));
}

TEST_F(NetRoomClientTest, RequestsWithoutAConnectionAreRefusedAtOnce) {
    TestRoomNode node(scheduler_);
    auto ana = Client(node);
    // These return false at once, without the event loop running, so a caller learns of the
    // refusal from the return value.
    EXPECT_FALSE(ana->JoinLobby());
    EXPECT_FALSE(ana->RaiseEvent(1, RoomProperty(std::string("x"))));
    EXPECT_FALSE(ana->Disconnect());
    // Kept and sent with the connection instead.
    EXPECT_TRUE(ana->SetKeepAliveInBackground(30));
    EXPECT_FALSE(ana->SetKeepAliveInBackground(-1));
    NetRoomClient nowhere(scheduler_, "http://127.0.0.1:1", fast_);
    // Connect itself refuses this address, so there is no later notification to wait for.
    EXPECT_FALSE(nowhere.Connect(Auth("ana"), kVersion));
}

TEST_F(NetRoomClientTest, AWrongTokenIsRefusedAndTheConnectionClosed) {
    TestRoomNode node(scheduler_);
    auto ana = Client(node);
    Recorder seen(*ana);
    // The token belongs to ben. Connect still returns true, because the refusal is the node's and
    // comes back over the connection.
    ASSERT_TRUE(ana->Connect(Auth("ana", "t-ben"), kVersion));
    ASSERT_TRUE(RunUntil([&] { return !seen.lines.empty(); }));
    // Comparing the whole list also shows that no "connected" came before the refusal.
    EXPECT_EQ(seen.lines, (std::vector<std::string>{Disconnected(DisconnectCause::AuthenticationRefused)}));
    EXPECT_FALSE(ana->IsConnected());
    // The node notices the closed connection only once the loop has run, so its session count is
    // waited for, not read at once.
    ASSERT_TRUE(RunUntil([&] { return node.Sessions() == 0; }));
    EXPECT_FALSE(ana->JoinLobby());
    RunFor(0.5);  // the closed session is not lost a second time
    EXPECT_EQ(seen.lines.size(), 1u);
}

TEST_F(NetRoomClientTest, TheBackgroundFlagReachesTheNodeBeforeAndAfterConnecting) {
    TestRoomNode node(scheduler_);
    auto ana = Client(node);
    Recorder seen(*ana);
    // There is no session yet, so the client has to remember the flag and pass it on when it
    // connects. The second call below takes the other path, over a session that is already open.
    ana->SetInBackground(true);
    ConnectAndWait(*ana, seen, "ana");
    ASSERT_TRUE(RunUntil([&] { return node.Background("ana") == true; }));
    ana->SetInBackground(false);
    ASSERT_TRUE(RunUntil([&] { return node.Background("ana") == false; }));
}

TEST_F(NetRoomClientTest, ANodeThatGoesDownLosesBothMembersOnce) {
    TestRoomNode node(scheduler_);
    auto ana = Client(node);
    auto ben = Client(node);
    // Declared after both clients, so the recorders are destroyed first and can still remove
    // themselves.
    Recorder anaSeen(*ana), benSeen(*ben);
    ConnectAndWait(*ana, anaSeen, "ana");
    ConnectAndWait(*ben, benSeen, "ben");
    ASSERT_TRUE(ana->CreateRoom(std::string("table"), TwoSeats()));
    ASSERT_TRUE(RunUntil([&] { return ana->InRoom(); }));
    ASSERT_TRUE(ben->JoinRoom("table"));
    ASSERT_TRUE(RunUntil([&] { return ben->InRoom(); }));

    // Both members are in the room at this point, so each client has to drop its room as well as
    // its connection.
    node.Stop();
    ASSERT_TRUE(RunUntil([&] {
        return anaSeen.Saw(Disconnected(DisconnectCause::ConnectionLost)) &&
               benSeen.Saw(Disconnected(DisconnectCause::ConnectionLost));
    }));
    // Time in which a second report of the same loss would arrive and raise the count below to 2.
    RunFor(0.5);
    for (const Recorder* seen : {&anaSeen, &benSeen}) {
        EXPECT_EQ(std::count(seen->lines.begin(), seen->lines.end(), Disconnected(DisconnectCause::ConnectionLost)), 1);
        // The loss is also the last line, so nothing was reported after it.
        EXPECT_EQ(seen->lines.back(), Disconnected(DisconnectCause::ConnectionLost));
    }
    EXPECT_FALSE(ana->InRoom());
    EXPECT_FALSE(ana->RaiseEvent(1, RoomProperty(std::string("x"))));
}

TEST_F(NetRoomClientTest, ARoomHeldByAnotherNodeIsJoinedThereWithoutTheGameNoticing) {
    TestRoomNode first(scheduler_);
    TestRoomNode second(scheduler_);
    auto cara = Client(second);
    Recorder caraSeen(*cara);
    ConnectAndWait(*cara, caraSeen, "cara");
    ASSERT_TRUE(cara->CreateRoom(std::string("far"), TwoSeats()));
    ASSERT_TRUE(RunUntil([&] { return cara->InRoom(); }));
    // Sets up the hand-over: cara's room exists on the second node only, and the first node is
    // told where to send a player who asks for it.
    first.HoldElsewhere("far", second.Address());

    auto ana = Client(first);
    Recorder anaSeen(*ana);
    // Set before connecting, so the flag must be given to the first node and, after the move, to
    // the second one again.
    ana->SetInBackground(true);
    ConnectAndWait(*ana, anaSeen, "ana");
    ASSERT_TRUE(ana->JoinRoom("far"));
    ASSERT_TRUE(RunUntil([&] { return anaSeen.Saw("joined far as 2 count=2"); }));
    // The client changed nodes between these two lines, yet there is no "disconnected" and no
    // second "connected". Ana is actor 2 and the count is 2 because cara already holds the first
    // seat.
    EXPECT_EQ(anaSeen.lines, (std::vector<std::string>{"connected", "joined far as 2 count=2"}));
    EXPECT_EQ(ana->NodeAddress(), second.Address());
    EXPECT_EQ(second.Background("ana"), true) << "the kept flag follows to the new node";
    ASSERT_TRUE(RunUntil([&] { return first.Sessions() == 0; })) << "the first node's session is closed";

    // An event that reaches cara shows that the new session carries traffic, not just the join.
    ASSERT_TRUE(ana->RaiseEvent(3, RoomProperty(std::string("hello"))));
    ASSERT_TRUE(RunUntil([&] { return caraSeen.Saw("event 3 hello from 2"); }));
    EXPECT_TRUE(caraSeen.Saw("entered 2 ana"));
}

TEST_F(NetRoomClientTest, ARoomElsewhereThatCannotBeReachedFailsTheJoinAndKeepsTheSession) {
    TestRoomNode node(scheduler_);
    // The address has no port, so the client is sent to a node it cannot connect to.
    node.HoldElsewhere("lost", "ws://no-port");
    auto ana = Client(node);
    Recorder seen(*ana);
    ConnectAndWait(*ana, seen, "ana");
    ASSERT_TRUE(ana->JoinRoom("lost"));
    // The two lines are "connected" and the failed join, so the failed move was not also reported
    // as a lost connection.
    ASSERT_TRUE(RunUntil([&] { return seen.lines.size() == 2; }));
    EXPECT_EQ(seen.lines.back(), "joinFailed The room's node cannot be reached");
    EXPECT_EQ(ana->NodeAddress(), node.Address());
    // Creating a room on the old node shows that its session still works, which the unchanged
    // address alone would not prove.
    ASSERT_TRUE(ana->CreateRoom(std::string("here"), TwoSeats()));
    ASSERT_TRUE(RunUntil([&] { return seen.Saw("joined here as 1 count=1"); }));
}

}  // namespace
}  // namespace tavorin
