// The client's adapters against a real tavorin-services node started in this process on a
// free port: sign-in and player data through the backend, the room token, two room clients
// meeting through the node, the background keep-alive, a node stopped mid-room.
#include "platform/Log.h"
#include "platform/net/NetPlayerBackend.h"
#include "platform/net/NetRoomClient.h"
#include "services/AccountOutbox.h"
#include "services/NumberRegistration.h"
#include "services/server/NodeStorage.h"
#include "services/server/RegistrationPages.h"
#include "services/server/ServiceNode.h"
#include "tests/net/NetTestSupport.h"
#include "tests/services/AccountTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using testing::ApplicationFirst;
using testing::RunFor;
using testing::RunUntil;

constexpr const char* kVersion = "1.0";

// Gives the same line as the Recorder writes for that cause, so the tests name a cause and never
// spell out its text.
std::string Disconnected(DisconnectCause cause) { return std::string("disconnected ") + DisconnectCauseText(cause); }

// Writes each room callback down as one line, so a test can compare a whole course of events at
// once. It adds itself to the client on construction and takes itself off on destruction, so the
// client has to outlive it.
class Recorder : public RoomListener {
public:
    explicit Recorder(RoomClient& client) : client_(client) { client_.AddListener(*this); }
    ~Recorder() override { client_.RemoveListener(*this); }

    std::vector<std::string> lines;
    bool Saw(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    // For the reports that must come once: Saw() would not notice a repetition.
    int Count(const std::string& line) const { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }

    void OnConnectedToMaster() override { lines.push_back("connected"); }
    // Reads the number from the client during the callback, so the line also shows that the client
    // knows its own actor number by the time it reports the join.
    void OnJoinedRoom() override { lines.push_back("joined as " + std::to_string(client_.LocalActorNumber())); }
    void OnPlayerEnteredRoom(const RoomPlayer& p) override { lines.push_back("entered " + std::to_string(p.actorNumber)); }
    void OnDisconnected(DisconnectCause cause) override { lines.push_back(Disconnected(cause)); }
    void OnEvent(std::uint8_t code, const RoomProperty& content, int sender) override {
        // The content is a variant. Text is written out, as in "event 1 3,0 from 1", and any other
        // type becomes "?" instead of throwing.
        const auto* text = std::get_if<std::string>(&content);
        lines.push_back("event " + std::to_string(code) + " " + (text ? *text : "?") + " from " + std::to_string(sender));
    }

private:
    RoomClient& client_;
};

// One signed-in player: the backend's answers, then the room client.
struct Player {
    std::unique_ptr<NetPlayerBackend> backend;
    std::unique_ptr<NetRoomClient> room;
    // Declared after room and so destroyed before it, since the destructor still calls
    // RemoveListener() on the room client. Both sit behind pointers, so the reference between them
    // stays good when a Player is moved.
    std::unique_ptr<Recorder> seen;
    LoginResult login;
    std::string token;
};

class NetClientOnNodeTest : public ::testing::Test {
protected:
    // First of the members, so it is there before the scheduler and the node and outlasts both.
    ApplicationFirst app_;
    QtScheduler scheduler_;
    ServiceTiming fast_{5.0, 0.2, 2.0};
    std::string folder_;
    std::unique_ptr<server::ServiceNode> node_;

    void SetUp() override {
        char pattern[] = "/tmp/tavorin_netclient_XXXXXX";
        // mkdtemp fills in the X characters of the array and creates the folder, a new one for
        // every test; the accounts of one test are therefore unknown to the next.
        folder_ = mkdtemp(pattern);
        server::NodeOptions options;
        options.limits.keepAliveSeconds = 1.0;
        options.log = std::make_shared<NullLog>();
        options.dataFolder = folder_;  // the outboxes
        node_ = std::make_unique<server::ServiceNode>(options, server::EmbeddedStorage(folder_ + "/data"));
        std::string error;
        // If the node does not start, the fatal failure keeps the test body from running;
        // TearDown() is still called.
        ASSERT_TRUE(node_->Start(error)) << error;
    }
    void TearDown() override {
        // Stops using the files before their folder is deleted.
        node_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Signs in as the account of `device` and takes the room token, through the backend.
    Player SignIn(const std::string& device) {
        Player player;
        player.backend = std::make_unique<NetPlayerBackend>(scheduler_, node_->Address(), fast_);
        bool done = false;
        player.backend->LoginWithCustomID(
            device, true,
            [&](const LoginResult& result) {
                player.login = result;
                // Nested in the login's answer because the token is issued for the session just
                // opened. Every path that ends the sequence sets done, so a refusal is reported by
                // its message and not by a timeout.
                player.backend->GetPhotonAuthenticationToken(
                    "app", [&](const std::string& token) { player.token = token; done = true; },
                    [&](const std::string& message) {
                        ADD_FAILURE() << "token: " << message;
                        done = true;
                    });
            },
            [&](const std::string& message) {
                ADD_FAILURE() << "login: " << message;
                done = true;
            });
        // An EXPECT, as this function returns a value and an ASSERT cannot be used in one. After a
        // failure the test goes on with an empty id or token.
        EXPECT_TRUE(RunUntil([&] { return done; }));
        player.room = std::make_unique<NetRoomClient>(scheduler_, node_->Address(), fast_);
        // The recorder is attached before any test can connect, so no report of the room client
        // goes unrecorded.
        player.seen = std::make_unique<Recorder>(*player.room);
        return player;
    }
    // Returns nothing so that ASSERT can be used. A failure leaves this helper only, and the
    // calling test carries on with its next line.
    static void Connect(Player& player) {
        ASSERT_TRUE(player.room->Connect({player.login.PlayFabId, player.login.PlayFabId, player.token}, kVersion));
        ASSERT_TRUE(RunUntil([&] { return player.seen->Saw("connected"); }));
    }
    // Two players in room "table": the creator actor 1, the joiner actor 2.
    static void SeatTwo(Player& creator, Player& joiner) {
        // Both are connected before the room exists, so the joiner's record starts with exactly
        // two lines, "connected" and "joined as 2". The event test counts on that.
        Connect(creator);
        Connect(joiner);
        RoomOptions options;
        options.maxPlayers = 2;
        ASSERT_TRUE(creator.room->CreateRoom(std::string("table"), options));
        // The creator must be seated before the other one asks to join: that makes the room exist
        // under its name and settles who is actor 1.
        ASSERT_TRUE(RunUntil([&] { return creator.seen->Saw("joined as 1"); }));
        ASSERT_TRUE(joiner.room->JoinRoom("table"));
        // Waits for both sides, because the joiner can learn of the join before the creator hears
        // that someone entered.
        ASSERT_TRUE(RunUntil([&] { return joiner.seen->Saw("joined as 2") && creator.seen->Saw("entered 2"); }));
    }
};

TEST_F(NetClientOnNodeTest, TheBackendSignsInKeepsTheTicketAndReadsBackWhatItWrote) {
    NetPlayerBackend backend(scheduler_, node_->Address(), fast_);
    std::vector<std::string> seen;
    // Before a sign-in: refused here, in call order with what follows.
    backend.GetUserData("anyone", [&](const UserDataRecords&) { seen.push_back("data before sign-in"); },
                        [&](const std::string& message) { seen.push_back("refused: " + message); });
    LoginResult first;
    backend.LoginWithCustomID("device-a", true, [&](const LoginResult& result) {
        first = result;
        seen.push_back(result.NewlyCreated ? "created" : "found");
    }, [&](const std::string& message) { seen.push_back("login failed: " + message); });
    // Even the refusal that needs no node is not delivered inside the call, so a caller is never
    // called back before its own request has returned.
    EXPECT_TRUE(seen.empty()) << "answers come later";
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 2; }));
    // The refusal was asked for first and is told first, although it could have been ready long
    // before the login's answer.
    EXPECT_EQ(seen, (std::vector<std::string>{"refused: Not signed in", "created"}));
    EXPECT_EQ(backend.Ticket(), first.SessionTicket);
    EXPECT_FALSE(first.SessionTicket.empty());

    std::optional<UserDataRecords> read;
    // The read below is sent without waiting for this write. It still finds the 12, so requests of
    // one backend take effect in the order they were made.
    backend.UpdateUserData({{"Coins", "12"}, {"Secret", "x"}}, UserDataPermission::Public, [] {},
                           [](const std::string& message) { ADD_FAILURE() << message; });
    backend.GetUserData(first.PlayFabId, [&](const UserDataRecords& data) { read = data; },
                        [](const std::string& message) { ADD_FAILURE() << message; });
    ASSERT_TRUE(RunUntil([&] { return read.has_value(); }));
    // Stops here if the key is missing, because at() would throw on the next line.
    ASSERT_EQ(read->count("Coins"), 1u);
    EXPECT_EQ(read->at("Coins").Value, "12");

    // The same device again: the same account, a fresh ticket in use.
    NetPlayerBackend again(scheduler_, node_->Address(), fast_);
    std::optional<LoginResult> second;
    // Sent with false where the first sign-in had true, so this one must find the existing
    // account; NewlyCreated confirms it.
    again.LoginWithCustomID("device-a", false, [&](const LoginResult& result) { second = result; },
                            [](const std::string& message) { ADD_FAILURE() << message; });
    ASSERT_TRUE(RunUntil([&] { return second.has_value(); }));
    EXPECT_EQ(second->PlayFabId, first.PlayFabId);
    EXPECT_FALSE(second->NewlyCreated);
    EXPECT_EQ(again.Ticket(), second->SessionTicket);
}

TEST_F(NetClientOnNodeTest, TheFriendsListTravelsThroughTheNode) {
    Player ravi = SignIn("device-ravi");
    Player asha = SignIn("device-asha");
    NetPlayerBackend& backend = *asha.backend;
    std::vector<std::string> seen;
    // Each call makes a callback that owns a copy of its label. The copy is needed because the
    // label passed in is gone by the time the answer comes.
    const auto done = [&seen](std::string name) { return [&seen, name] { seen.push_back(name); }; };
    const auto failed = [&seen](std::string name) {
        return [&seen, name](const std::string& message) { seen.push_back(name + " failed: " + message); };
    };
    const auto list = [&seen](const std::vector<FriendInfo>& friends) {
        // One line for the whole list, as id=name pairs. An empty list gives the bare "list:", so
        // it still counts as an answer.
        std::string line = "list:";
        for (const FriendInfo& entry : friends) line += " " + entry.FriendPlayFabId + "=" + entry.TitleDisplayName;
        seen.push_back(line);
    };
    const std::string raviId = ravi.login.PlayFabId;
    ravi.backend->UpdateUserTitleDisplayName("Ravi", done("name"), failed("name"));
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 1; }));  // another connection: its answer first
    // Seven requests go out without waiting in between. Their answers come in the same order, so
    // the one list shows the add, the repeated add, the attempt to add oneself, the list, the two
    // removals and the empty list in turn.
    backend.AddFriend(raviId, done("add"), failed("add"));
    backend.AddFriend(raviId, done("add"), failed("add"));
    backend.AddFriend(asha.login.PlayFabId, done("add"), failed("add"));
    backend.GetFriendsList(list, failed("list"));
    backend.RemoveFriend(raviId, done("remove"), failed("remove"));
    backend.RemoveFriend(raviId, done("remove"), failed("remove"));
    backend.GetFriendsList(list, failed("list"));
    // Eight lines: the name set on the other connection and the seven answers. Each request adds
    // one line, whether it succeeds or is refused.
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 8; }));
    // The "=Ravi" shows that the name set through one player's connection reaches the list read
    // through another's. The second add and the second removal are refused and are not silently
    // accepted.
    EXPECT_EQ(seen, (std::vector<std::string>{"name", "add", "add failed: The player is already your friend",
                                              "add failed: You cannot add yourself as a friend",
                                              "list: " + raviId + "=Ravi", "remove",
                                              "remove failed: The player is not your friend", "list:"}));

    // A backend that never signed in gets its refusal through the failure callback, with the same
    // message as other requests made without a session.
    NetPlayerBackend signedOut(scheduler_, node_->Address(), fast_);
    std::optional<std::string> refusal;
    signedOut.GetFriendsList([](const std::vector<FriendInfo>&) { ADD_FAILURE() << "listed without a session"; },
                             [&](const std::string& message) { refusal = message; });
    ASSERT_TRUE(RunUntil([&] { return refusal.has_value(); }));
    EXPECT_EQ(*refusal, "Not signed in");
}

// The account sign-ins through the node: each keeps its session ticket as the guest's does,
// and each refusal carries the services' message.
TEST_F(NetClientOnNodeTest, TheAccountSignInsKeepTheirTicketAndRefusalsCarryTheServicesMessage) {
    const std::string number = "9876543210";
    AccountOutbox outbox(folder_, {});
    // Works on the player storage in the node's own data folder, so a ticket issued here is one
    // the node accepts. The pages are called directly, with no web server in between.
    server::RegistrationPages pages(server::EmbeddedStorage(folder_ + "/data").players, outbox);
    // Proves ownership of the number as a user would: asks for a code, reads it from the message
    // file in the outbox, and posts it back. The body of the second answer is the ticket. Each
    // call goes through both steps again, so the registration and the later sign-in each have a
    // ticket of their own.
    auto ticket = [&] {
        server::HttpRequest request;
        request.method = "POST";
        request.path = std::string(server::RegistrationPages::kSendCodePath);
        request.body = "mobilePost=" + number;
        // The second request makes sense only if a code went out, which the page confirms with
        // "1".
        EXPECT_EQ(pages.Handle(request).body, "1");
        request.path = std::string(server::RegistrationPages::kCheckCodePath);
        request.body = "mobilePost=" + number + "&otpPost=" + tavorin::testing::LastCodeFor(outbox.SmsPath(), number);
        return pages.Handle(request).body;
    };
    std::vector<std::string> seen;
    auto failed = [&seen](std::string name) {
        return [&seen, name](const std::string& message) { seen.push_back(name + " failed: " + message); };
    };
    auto done = [&seen](std::string name) { return [&seen, name] { seen.push_back(name); }; };

    NetPlayerBackend backend(scheduler_, node_->Address(), fast_);
    // Made before any sign-in, so it is refused, and its line comes ahead of the registration's.
    backend.LinkFacebookAccount("fb", true, done("link"), failed("link"));
    LoginResult made;
    backend.RegisterPlayFabUser({"asha@example.com", number, ticket(), "Asha"}, [&](const LoginResult& result) {
        made = result;
        seen.push_back("register");
    }, failed("register"));
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 2; }));
    // Requests for the player go out once the sign-in has answered, as after the guest's.
    backend.GetUserData("", [&](const UserDataRecords& data) { seen.push_back("read " + data.at("MobileNumber").Value); },
                        failed("read"));
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"link failed: Not signed in", "register", "read " + number}));
    EXPECT_TRUE(backend.Ticket() == made.SessionTicket);  // secrets are compared, never printed
    // The rest of the test signs in with this credential, so there is no point in going on without
    // it.
    ASSERT_FALSE(made.DeviceCredential.empty());

    // Starts the count afresh for the second backend: the six lines awaited below are all from the
    // requests that follow.
    seen.clear();
    NetPlayerBackend device(scheduler_, node_->Address(), fast_);
    std::optional<LoginResult> byDevice;
    // A success goes into byDevice and adds no line to seen; only a failure would, and would upset
    // the exact comparison.
    device.LoginWithDeviceCredential(made.DeviceCredential, [&](const LoginResult& result) { byDevice = result; },
                                     failed("device"));
    // Queued right behind the sign-in that uses the same credential. The order decides the
    // outcome: the sign-in before the revocation succeeds, and the one after it is refused.
    device.RevokeDeviceCredential(made.DeviceCredential, done("revoke"), failed("revoke"));
    device.LoginWithDeviceCredential(made.DeviceCredential, [&](const LoginResult&) { seen.push_back("device again"); },
                                     failed("device"));
    // Here the mobile number stands in the password's place, and the answer does not say whether
    // the address or the password was wrong.
    device.LoginWithEmailAddress("asha@example.com", number, [&](const LoginResult&) { seen.push_back("email"); },
                                 failed("email"));
    device.SendAccountRecoveryEmail("asha@example.com", done("recovery"), failed("recovery"));
    device.LoginWithFacebook("fb", true, [&](const LoginResult&) { seen.push_back("facebook"); }, failed("facebook"));
    // Fetched at once, while the requests above are still waiting for their answers; the ticket
    // does not depend on them.
    const std::string second = ticket();
    device.LoginWithMobileTicket(number, second, [&](const LoginResult& result) {
        // Compares the account and not just the success, since a sign-in that quietly made a
        // second account for the number would succeed too.
        seen.push_back(result.PlayFabId == made.PlayFabId ? "number" : "number: another account");
    }, failed("number"));
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 6; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"revoke", "device failed: The device credential is not valid",
                                              "email failed: Invalid email address or password", "recovery",
                                              "facebook failed: Facebook sign-in is not available", "number"}));
    // Checked before the value is read, as nothing above waits for this answer by name.
    ASSERT_TRUE(byDevice);
    EXPECT_EQ(byDevice->PlayFabId, made.PlayFabId);
    EXPECT_TRUE(device.Ticket() != byDevice->SessionTicket) << "the number's sign-in came last";
    EXPECT_FALSE(device.Ticket().empty());
}

TEST_F(NetClientOnNodeTest, TwoRoomClientsMeetThroughTheNodeAndExchangeEventsInOrder) {
    Player ana = SignIn("device-ana");
    Player ben = SignIn("device-ben");
    ASSERT_FALSE(ana.token.empty());
    SeatTwo(ana, ben);
    // The texts run from "1,0" to "5,0", so a lost, repeated or swapped event shows up in the
    // comparison.
    for (int n = 1; n <= 5; ++n) ASSERT_TRUE(ana.room->RaiseEvent(1, RoomProperty(std::to_string(n) + ",0")));
    // Seven lines are the two from taking the seat and the five events. The comparison then skips
    // the first two.
    ASSERT_TRUE(RunUntil([&] { return ben.seen->lines.size() == 7; }));
    EXPECT_EQ(std::vector<std::string>(ben.seen->lines.begin() + 2, ben.seen->lines.end()),
              (std::vector<std::string>{"event 1 1,0 from 1", "event 1 2,0 from 1", "event 1 3,0 from 1",
                                        "event 1 4,0 from 1", "event 1 5,0 from 1"}));
    // The id that ana gave when connecting is what ben's side sees as the user of actor 1.
    EXPECT_EQ(ben.room->CurrentRoom()->FindPlayer(1)->userId, ana.login.PlayFabId);
}

TEST_F(NetClientOnNodeTest, RequestsMadeRightAfterConnectingWaitForTheSession) {
    // The node checks the token off its I/O thread: a request sent at once would reach the hub
    // before the session exists.
    Player ana = SignIn("device-ana");
    ASSERT_TRUE(ana.room->Connect({ana.login.PlayFabId, ana.login.PlayFabId, ana.token}, kVersion));
    RoomOptions options;
    options.maxPlayers = 2;
    // Accepted although no "connected" has been reported yet; the request is held and carried out
    // after the session is there, as the order of the two lines shows.
    ASSERT_TRUE(ana.room->CreateRoom(std::string("early"), options));
    ASSERT_TRUE(RunUntil([&] { return ana.seen->lines.size() >= 2; }));
    EXPECT_EQ(ana.seen->lines, (std::vector<std::string>{"connected", "joined as 1"}));
    EXPECT_EQ(ana.room->CurrentRoom()->name, "early");
}

TEST_F(NetClientOnNodeTest, AWrongTokenIsRefused) {
    Player ana = SignIn("device-ana");
    Player ben = SignIn("device-ben");
    // A token that works for ben, sent under ana's id. The record must then hold the refusal
    // alone, with no "connected" before it.
    ASSERT_TRUE(ana.room->Connect({ana.login.PlayFabId, ana.login.PlayFabId, ben.token}, kVersion));
    ASSERT_TRUE(RunUntil([&] { return !ana.seen->lines.empty(); }));
    EXPECT_EQ(ana.seen->lines, (std::vector<std::string>{Disconnected(DisconnectCause::AuthenticationRefused)}));
    EXPECT_FALSE(ana.room->IsConnected());
}

TEST_F(NetClientOnNodeTest, TheBackgroundFlagReachesTheNode) {
    Player ana = SignIn("device-ana");
    // Set before connecting, and short, so that the test can wait out the time in the background.
    ASSERT_TRUE(ana.room->SetKeepAliveInBackground(0.2));
    Connect(ana);
    // Back in the foreground before the keep-alive ends: the session stays.
    ana.room->SetInBackground(true);
    ana.room->SetInBackground(false);
    // Twice the 0.2 s of the keep-alive, so a countdown that the return to the foreground had not
    // ended would have dropped the session by now.
    RunFor(0.4);
    EXPECT_TRUE(ana.room->IsConnected());
    // Left in the background: the node drops the session after its keep-alive time.
    ana.room->SetInBackground(true);
    ASSERT_TRUE(RunUntil([&] { return !ana.room->IsConnected(); }, 2.0));
    // The cause matters as much as the loss: a plain broken connection would be recorded with
    // another text.
    EXPECT_EQ(ana.seen->lines.back(), Disconnected(DisconnectCause::BackgroundTimeout));
}

TEST_F(NetClientOnNodeTest, ANodeStoppedMidRoomLosesBothClientsAndFailsPendingRequestsOnce) {
    Player ana = SignIn("device-ana");
    Player ben = SignIn("device-ben");
    SeatTwo(ana, ben);
    int failures = 0;
    std::string failure;
    // Sent just before the node stops and left unanswered, so it has to end in the failure
    // callback. An answer would fail the test.
    ana.backend->GetUserData(ana.login.PlayFabId, [](const UserDataRecords&) { ADD_FAILURE() << "answered"; },
                             [&](const std::string& message) {
                                 ++failures;
                                 failure = message;
                             });
    node_->Stop();
    const std::string lost = Disconnected(DisconnectCause::ConnectionLost);
    // Waits for all three losses together, as the two room clients and the backend use separate
    // connections and may notice in any order.
    ASSERT_TRUE(RunUntil([&] { return ana.seen->Saw(lost) && ben.seen->Saw(lost) && failures == 1; }));
    RunFor(0.5);  // told once
    EXPECT_EQ(ana.seen->Count(lost), 1);
    EXPECT_EQ(ben.seen->Count(lost), 1);
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(ana.room->InRoom());
    // Once the connection is lost an event is turned down at the call and not kept for later.
    EXPECT_FALSE(ana.room->RaiseEvent(1, RoomProperty(std::string("x"))));
}

}  // namespace
}  // namespace tavorin
