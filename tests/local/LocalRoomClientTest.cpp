/*
 * Runs LocalRoomClient objects against one shared hub and a manual clock, and checks which
 * notifications each of them gets, in what order and with what room state. A request is accepted
 * or refused at once, but its notifications are delivered by table.clock.Advance, for which a step
 * of 0 is enough. Recorder turns notifications into lines, and Seeker adds the reactions that take
 * a player from sign-in to a table. Tests advance the clock to settle one stage, often clear the
 * lines, and then look at the next exchange alone.
 */
#include "platform/local/LocalRoomClient.h"
#include "tests/support/TokenHub.h"

#include "platform/sim/ManualClock.h"
#include "services/RoomHub.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

// The prefix keeps the number 0 ("i:0") apart from the text "0" ("s:0"). Content that is neither,
// such as std::monostate, becomes "-".
std::string Text(const RoomProperty& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) return "i:" + std::to_string(*number);
    if (const auto* text = std::get_if<std::string>(&value)) return "s:" + *text;
    return "-";
}

// Writes every notification as a line, with what the client reads about its room at that
// moment, and notes any notification that arrives while another one is still running.
class Recorder : public RoomListener {
public:
    // The recorder registers itself here and unregisters in its destructor, so the client has to
    // outlive it. Tests that destroy a client early must destroy its recorder first.
    explicit Recorder(RoomClient& client) : client_(client) { client_.AddListener(*this); }
    ~Recorder() override { client_.RemoveListener(*this); }

    std::vector<std::string> lines;
    // Stays true once set, so one check at the end of a test covers the whole run.
    bool nested = false;

    void OnConnectedToMaster() override { Note("connected"); }
    void OnJoinedLobby() override { Note("joinedLobby"); }
    void OnLeftLobby() override { Note("leftLobby"); }
    void OnRoomListUpdate(const std::vector<RoomInfo>& rooms) override {
        Note("roomList " + std::to_string(rooms.size()));
    }
    void OnJoinRandomFailed(const std::string& message) override { Note("randomFailed " + message); }
    // Reads the room without a null check, so the client must already hold the new room when it
    // announces the creation.
    void OnCreatedRoom() override { Note("created " + client_.CurrentRoom()->name); }
    void OnCreateRoomFailed(const std::string& message) override { Note("createFailed " + message); }
    void OnJoinedRoom() override { Note("joined as " + std::to_string(client_.LocalActorNumber()) + Count()); }
    void OnJoinRoomFailed(const std::string& message) override { Note("joinFailed " + message); }
    void OnPlayerEnteredRoom(const RoomPlayer& p) override {
        Note("entered " + std::to_string(p.actorNumber) + " " + p.nickname + Count());
    }
    void OnPlayerLeftRoom(const RoomPlayer& p) override {
        Note("left " + std::to_string(p.actorNumber) + " " + p.nickname + Count());
    }
    void OnMasterClientSwitched(const RoomPlayer& p) override {
        Note("master " + std::to_string(p.actorNumber) + (client_.IsMasterClient() ? " (me)" : ""));
    }
    void OnRoomUpdated() override { Note(std::string("updated open=") + (client_.CurrentRoom()->isOpen ? "1" : "0")); }
    void OnLeftRoom() override { Note("leftRoom"); }
    void OnDisconnected(DisconnectCause cause) override { Note(std::string("disconnected ") + DisconnectCauseText(cause)); }
    void OnEvent(std::uint8_t code, const RoomProperty& content, int sender) override {
        Note("event " + std::to_string(code) + " " + Text(content) + " from " + std::to_string(sender));
    }

protected:
    // The line is stored before React runs, so anything a reaction might trigger is listed after
    // its cause. If a request made in React delivered its answer immediately, Note would be
    // entered again while busy_ is true, and nested would record it.
    virtual void Note(std::string line) {
        if (busy_) nested = true;
        busy_ = true;
        lines.push_back(std::move(line));
        React(lines.back());
        busy_ = false;
    }
    // Game code reacting to a notification; runs inside it.
    virtual void React(const std::string& line) {}
    RoomClient& client_;

private:
    // Reads the room at the moment of the notification, not at the end of the test, so a player
    // counted too early or too late shows up in the line. Without a room it writes " no room"
    // instead of failing.
    std::string Count() const {
        const RoomSnapshot* room = client_.CurrentRoom();
        return room ? " count=" + std::to_string(room->PlayerCount()) : " no room";
    }
    bool busy_ = false;
};

// Behaves like the session manager: lobby on connect, random join for a table, create the
// table when none matched.
class Seeker : public Recorder {
public:
    Seeker(RoomClient& client, std::string table, int seats) : Recorder(client), table_(std::move(table)), seats_(seats) {}

protected:
    // Each request is made from inside the notification that allows it, which is the case the
    // nested flag watches. The failure line carries a message after its first word, so it is
    // matched by prefix while the others are compared whole.
    void React(const std::string& line) override {
        if (line == "connected") client_.JoinLobby();
        if (line == "joinedLobby") client_.JoinRandomRoom({{"m", table_}});
        if (line.rfind("randomFailed", 0) == 0) {
            RoomOptions options;
            options.maxPlayers = seats_;
            // The new room carries the same "m" value that JoinRandomRoom asks for, so the next
            // seeker of this table finds it instead of opening another.
            options.customProperties = {{"m", table_}, {"fp", 0}};
            options.lobbyProperties = {"m", "v"};
            client_.CreateRoom(std::nullopt, options);
        }
    }

private:
    std::string table_;
    int seats_;
};

struct Table : testing::TokenHub {
    // Tests keep references to earlier clients while adding more. A deque leaves those references
    // valid on emplace_back, whereas a growing vector would move its elements.
    std::deque<LocalRoomClient> clients;

    LocalRoomClient& Client() { return clients.emplace_back(hub, clock); }
    // This overload takes the token explicitly, so that a test can sign in with one that belongs
    // to somebody else.
    static RoomRequest SignIn(RoomClient& client, const std::string& player, const std::string& token) {
        client.SetNickname(player);
        return client.Connect({player, player, token}, "1.4");
    }
    RoomRequest SignIn(RoomClient& client, const std::string& player) { return SignIn(client, player, issued[player]); }
};

TEST(LocalRoomClient, NothingArrivesInsideTheCallAndEverythingArrivesInOrderLater) {
    Table table;
    LocalRoomClient& client = table.Client();
    Recorder seen(client);

    ASSERT_TRUE(table.SignIn(client, "ana"));
    EXPECT_TRUE(seen.lines.empty());
    EXPECT_FALSE(client.IsConnected());
    table.clock.Advance(0);
    EXPECT_EQ(seen.lines, (std::vector<std::string>{"connected"}));
    EXPECT_TRUE(client.IsConnected());

    ASSERT_TRUE(client.JoinLobby());
    // Both requests are accepted back to back, although the client has not yet been told that it
    // entered the lobby. The checks below show that its own view stays at the old state until the
    // clock runs.
    ASSERT_TRUE(client.CreateRoom(std::string("12345678"), {}));
    EXPECT_EQ(seen.lines.size(), 1u);
    EXPECT_FALSE(client.InLobby());
    EXPECT_FALSE(client.InRoom());
    EXPECT_EQ(client.LocalActorNumber(), 0);

    table.clock.Advance(0);
    // Creating a room from the lobby first reports leaving the lobby, and the creator hears
    // "created" before "joined". By the time of "created" the room can already be read.
    EXPECT_EQ(seen.lines, (std::vector<std::string>{"connected", "joinedLobby", "roomList 0", "leftLobby",
                                                    "created 12345678", "joined as 1 count=1"}));
    EXPECT_FALSE(seen.nested);
    EXPECT_TRUE(client.IsMasterClient());
    EXPECT_EQ(client.CurrentRoom()->name, "12345678");
}

TEST(LocalRoomClient, AnswersToRequestsMadeInsideANotificationComeLater) {
    Table table;
    LocalRoomClient& client = table.Client();
    Seeker seeker(client, "ClassicTwoPlayer50", 2);
    ASSERT_TRUE(table.SignIn(client, "ana"));
    // A single step of 0 carries the whole chain, including answers to requests that the seeker
    // makes while the step is running. They still come one after another, which is why nested
    // stays false.
    table.clock.Advance(0);
    EXPECT_FALSE(seeker.nested);
    EXPECT_EQ(seeker.lines, (std::vector<std::string>{"connected", "joinedLobby", "roomList 0",
                                                      "randomFailed No match found", "leftLobby", "created room-1",
                                                      "joined as 1 count=1"}));
}

TEST(LocalRoomClient, ARefusedTokenEndsInDisconnectedAndNothingElseWorks) {
    Table table;
    LocalRoomClient& client = table.Client();
    Recorder seen(client);
    // A wrong token makes Connect itself return a refusal, and the disconnect notification follows
    // later all the same.
    EXPECT_FALSE(table.SignIn(client, "ana", "t-ben"));
    EXPECT_FALSE(client.JoinLobby());
    EXPECT_FALSE(client.JoinRoom("12345678"));
    table.clock.Advance(0);
    // Two refused requests leave different traces: JoinRoom is answered with a joinFailed
    // notification, while JoinLobby is refused by its return value alone.
    EXPECT_EQ(seen.lines, (std::vector<std::string>{
                              std::string("disconnected ") + DisconnectCauseText(DisconnectCause::AuthenticationRefused),
                              "joinFailed Not connected to the room service"}));
    EXPECT_FALSE(client.IsConnected());
}

TEST(LocalRoomClient, TwoClientsOfOneTableMeetAndTalkAndOtherTablesStayApart) {
    Table table;
    LocalRoomClient& anaClient = table.Client();
    LocalRoomClient& benClient = table.Client();
    LocalRoomClient& caraClient = table.Client();
    Seeker ana(anaClient, "ClassicTwoPlayer50", 2);
    Seeker ben(benClient, "ClassicTwoPlayer50", 2);
    Seeker cara(caraClient, "ClassicTwoPlayer100", 2);
    table.SignIn(anaClient, "ana");
    // Ana's room has to exist before ben searches, so her chain is run to its end first. Ben then
    // joins as actor 2, while cara asks for another "m" value and ends up alone in a room of her
    // own.
    table.clock.Advance(0);
    table.SignIn(benClient, "ben");
    table.SignIn(caraClient, "cara");
    table.clock.Advance(0);

    EXPECT_EQ(ben.lines.back(), "joined as 2 count=2");
    EXPECT_EQ(ana.lines.back(), "entered 2 ben count=2");
    EXPECT_EQ(benClient.CurrentRoom()->name, anaClient.CurrentRoom()->name);
    EXPECT_EQ(benClient.MasterClientActorNumber(), 1);
    EXPECT_FALSE(benClient.IsMasterClient());
    EXPECT_EQ(caraClient.CurrentRoom()->PlayerCount(), 1);
    EXPECT_NE(caraClient.CurrentRoom()->name, anaClient.CurrentRoom()->name);

    for (Recorder* r : {&ana, &ben, &cara}) r->lines.clear();
    // Events go to the other members and not back to their sender: ben sees 50, 51 and 172 in the
    // order ana raised them but not his own 179, and ana sees only 179.
    anaClient.RaiseEvent(50, std::string("3;0"));
    anaClient.RaiseEvent(51, std::string("0;0;3"));
    benClient.RaiseEvent(179, 0);
    anaClient.RaiseEvent(172, 0);
    EXPECT_TRUE(ben.lines.empty());
    table.clock.Advance(0);
    EXPECT_EQ(ben.lines, (std::vector<std::string>{"event 50 s:3;0 from 1", "event 51 s:0;0;3 from 1",
                                                   "event 172 i:0 from 1"}));
    EXPECT_EQ(ana.lines, (std::vector<std::string>{"event 179 i:0 from 2"}));
    EXPECT_TRUE(cara.lines.empty());
}

TEST(LocalRoomClient, TheRoomReadInANotificationHoldsOnlyPlayersAlreadyAnnounced) {
    Table table;
    LocalRoomClient& anaClient = table.Client();
    LocalRoomClient& benClient = table.Client();
    LocalRoomClient& caraClient = table.Client();
    Recorder ben(benClient);
    table.SignIn(anaClient, "ana");
    table.SignIn(benClient, "ben");
    table.SignIn(caraClient, "cara");
    table.clock.Advance(0);
    anaClient.CreateRoom(std::string("12345678"), {});
    benClient.JoinRoom("12345678");
    caraClient.JoinRoom("12345678");  // before ben has heard that he joined
    table.clock.Advance(0);
    // The hub has accepted three players before ben hears anything, yet his own join must read
    // count=2 and only cara's arrival count=3. The client's view of the room has to advance
    // message by message; reading the hub's current room would give 3 in both lines.
    EXPECT_EQ(ben.lines, (std::vector<std::string>{"connected", "joined as 2 count=2", "entered 3 cara count=3"}));
}

TEST(LocalRoomClient, FourClientsFillATableAndCarryOnWhenTheMasterLeaves) {
    Table table;
    const std::vector<std::string> players = {"ana", "ben", "cara", "dan"};
    std::vector<std::unique_ptr<Seeker>> seekers;
    for (const std::string& player : players) {
        LocalRoomClient& client = table.Client();
        seekers.push_back(std::make_unique<Seeker>(client, "QuickFourPlayer10", 4));
        table.SignIn(client, player);
        // Settling after each sign-in makes the seekers arrive one at a time. Each finds the room
        // of the first, and the actor numbers follow the order of players, so client i is actor i
        // + 1.
        table.clock.Advance(0);
    }
    const std::string room = table.clients[0].CurrentRoom()->name;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(table.clients[i].InRoom()) << players[i];
        EXPECT_EQ(table.clients[i].CurrentRoom()->name, room) << players[i];
        EXPECT_EQ(table.clients[i].LocalActorNumber(), i + 1) << players[i];
        EXPECT_EQ(table.clients[i].CurrentRoom()->PlayerCount(), 4) << players[i];
        EXPECT_EQ(table.clients[i].CurrentRoom()->FindPlayer(i + 1)->nickname, players[i]);
    }
    EXPECT_EQ(seekers[0]->lines.back(), "entered 4 dan count=4");

    // The master closes the full table; every member learns it.
    ASSERT_TRUE(table.clients[0].SetRoomOpen(false));
    table.clock.Advance(0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(seekers[i]->lines.back(), "updated open=0") << players[i];
    EXPECT_FALSE(table.clients[3].CurrentRoom()->isOpen);

    // The closed room no longer matches: a fifth seeker gets a room of its own.
    LocalRoomClient& late = table.Client();
    Seeker eve(late, "QuickFourPlayer10", 4);
    table.SignIn(late, "eve");
    table.clock.Advance(0);
    EXPECT_NE(late.CurrentRoom()->name, room);

    for (auto& seeker : seekers) seeker->lines.clear();
    // Every client raises two events before the clock runs, which puts eight in flight at once.
    // Each receiver should get six of them, grouped by sender in raising order, since its own two
    // are left out.
    for (int i = 0; i < 4; ++i) {
        table.clients[i].RaiseEvent(172, i);
        table.clients[i].RaiseEvent(175, std::string("Hello;") + players[i]);
    }
    table.clock.Advance(0);
    for (int receiver = 0; receiver < 4; ++receiver) {
        std::vector<std::string> expected;
        for (int sender = 0; sender < 4; ++sender) {
            if (sender == receiver) continue;
            const std::string from = " from " + std::to_string(sender + 1);
            expected.push_back("event 172 i:" + std::to_string(sender) + from);
            expected.push_back("event 175 s:Hello;" + players[sender] + from);
        }
        EXPECT_EQ(seekers[receiver]->lines, expected) << players[receiver];
    }

    for (auto& seeker : seekers) seeker->lines.clear();
    // The clients that stay hear of the departure first and of the new master second. The role
    // passes from actor 1 to actor 2, so only that client's line ends in "(me)".
    table.clients[0].LeaveRoom();
    table.clock.Advance(0);
    // The leaver is back on the master server; its seeker skips the closed table and lands
    // at the fifth seeker's open one.
    EXPECT_EQ(seekers[0]->lines.front(), "leftRoom");
    // Eve opened that room and is actor 1 there, so the returning player becomes actor 2. An actor
    // number belongs to a room and not to the player: this client was actor 1 before.
    EXPECT_EQ(seekers[0]->lines.back(), "joined as 2 count=2");
    EXPECT_EQ(table.clients[0].CurrentRoom()->name, late.CurrentRoom()->name);
    EXPECT_EQ(seekers[1]->lines, (std::vector<std::string>{"left 1 ana count=3", "master 2 (me)"}));
    for (int i : {2, 3}) {
        EXPECT_EQ(seekers[i]->lines, (std::vector<std::string>{"left 1 ana count=3", "master 2"})) << players[i];
    }
    EXPECT_TRUE(table.clients[1].IsMasterClient());
    EXPECT_FALSE(table.clients[2].IsMasterClient());
}

TEST(LocalRoomClient, AnEventOutsideARoomIsRefusedAndReachesNobody) {
    Table table;
    LocalRoomClient& loner = table.Client();
    LocalRoomClient& anaClient = table.Client();
    LocalRoomClient& benClient = table.Client();
    Recorder ana(anaClient);
    Recorder ben(benClient);
    EXPECT_FALSE(loner.RaiseEvent(174, std::monostate{}));  // not even connected
    table.SignIn(loner, "cara");
    table.SignIn(anaClient, "ana");
    table.SignIn(benClient, "ben");
    table.clock.Advance(0);
    // The loner is now connected and in the lobby but has no room, so the refusal below comes from
    // the missing room and not from a missing connection.
    loner.JoinLobby();
    anaClient.CreateRoom(std::string("room"), {});
    benClient.JoinRoom("room");
    table.clock.Advance(0);
    ana.lines.clear();
    ben.lines.clear();

    const RoomRequest lost = loner.RaiseEvent(50, std::string("6;0"));
    EXPECT_FALSE(lost);
    // A refused request converts to false and also carries a text with the reason.
    EXPECT_FALSE(lost.refusal.empty());
    EXPECT_FALSE(loner.LeaveRoom());
    table.clock.Advance(0);
    EXPECT_TRUE(ana.lines.empty());
    EXPECT_TRUE(ben.lines.empty());
}

TEST(LocalRoomClient, ListenersMayLeaveAndClientsMayGoWhileNotificationsArePending) {
    Table table;
    // Held outside the table's deque so that the test can destroy this client while the table
    // lives on.
    auto owned = std::make_unique<LocalRoomClient>(table.hub, table.clock);
    LocalRoomClient& anaClient = table.Client();
    Recorder ana(anaClient);

    // A listener that removes another during a notification: the removed one hears nothing more.
    struct Remover : RoomListener {
        RoomClient* client = nullptr;
        RoomListener* victim = nullptr;
        void OnConnectedToMaster() override { client->RemoveListener(*victim); }
    };
    auto benRecorder = std::make_unique<Recorder>(*owned);
    Remover remover;
    remover.client = owned.get();
    remover.victim = benRecorder.get();
    owned->RemoveListener(*benRecorder);  // put the remover first
    owned->AddListener(remover);
    owned->AddListener(*benRecorder);

    table.SignIn(anaClient, "ana");
    table.SignIn(*owned, "ben");
    table.clock.Advance(0);
    // The recorder was registered when the delivery began, but the remover stood before it in the
    // list. A removal must therefore take effect within the same round, not just from the next
    // notification on.
    EXPECT_TRUE(benRecorder->lines.empty());
    owned->RemoveListener(remover);

    anaClient.CreateRoom(std::string("room"), {});
    owned->JoinRoom("room");
    // Gone before its answers arrive: they are dropped, the others see the player leave.
    benRecorder.reset();
    // The join had already reached the hub, so ana is told of actor 2 and then of his departure.
    // The recorder had to go first because its destructor still calls the client; that call also
    // removes a listener which is no longer registered.
    owned.reset();
    table.clock.Advance(0);
    EXPECT_EQ(ana.lines.back(), "left 2 ben count=1");

    // A client destroyed by its own listener in the middle of a delivery.
    auto doomed = std::make_unique<LocalRoomClient>(table.hub, table.clock);
    struct SelfDestruct : RoomListener {
        std::unique_ptr<LocalRoomClient>* owner = nullptr;
        // Destroys the client while it is calling this listener. After the call returns, the
        // delivering code must not touch the client's members or its list of listeners.
        void OnJoinedRoom() override { owner->reset(); }
    } selfDestruct;
    selfDestruct.owner = &doomed;
    doomed->AddListener(selfDestruct);
    table.SignIn(*doomed, "cara");
    table.clock.Advance(0);
    doomed->JoinRoom("room");
    table.clock.Advance(0);
    EXPECT_EQ(doomed, nullptr);
    // Cara is actor 3 although ben has left: the number 2 is not given out again in the same room.
    EXPECT_EQ(ana.lines.back(), "left 3 cara count=1");
    EXPECT_EQ(anaClient.CurrentRoom()->PlayerCount(), 1);
}

TEST(LocalRoomClient, StayingInTheBackgroundTooLongDropsThePlayer) {
    Table table;
    LocalRoomClient& anaClient = table.Client();
    LocalRoomClient& benClient = table.Client();
    Recorder ana(anaClient);
    Recorder ben(benClient);
    table.SignIn(anaClient, "ana");
    table.SignIn(benClient, "ben");
    table.clock.Advance(0);
    anaClient.CreateRoom(std::string("room"), {});
    benClient.JoinRoom("room");
    table.clock.Advance(0);
    ana.lines.clear();
    ben.lines.clear();

    // The player may stay in the background for 0.2 seconds. The negative value on the next line
    // is refused, and the timing below still fits the first limit: nothing happens at 0.1, and the
    // drop has come by 0.3.
    ASSERT_TRUE(benClient.SetKeepAliveInBackground(0.2));
    EXPECT_FALSE(benClient.SetKeepAliveInBackground(-1));
    benClient.SetInBackground(true);
    table.clock.Advance(0.1);
    EXPECT_TRUE(ben.lines.empty());
    table.clock.Advance(0.2);
    EXPECT_EQ(ben.lines, (std::vector<std::string>{std::string("disconnected ") +
                                                   DisconnectCauseText(DisconnectCause::BackgroundTimeout)}));
    EXPECT_FALSE(benClient.IsConnected());
    EXPECT_FALSE(benClient.InRoom());
    // To the other members a background timeout looks like an ordinary departure.
    EXPECT_EQ(ana.lines, (std::vector<std::string>{"left 2 ben count=1"}));
}

}  // namespace
}  // namespace tavorin
