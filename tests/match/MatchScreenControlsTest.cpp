/*
 * Drives the controls of the match screen by clicking named elements and reading back what the
 * screen, the controller and the recording helpers show. Seating, clock expiry and the share
 * button run on a single offline controller; chat and friend requests need a table of several
 * clients, because their effect is checked on the other player's side too. Nothing moves until a
 * test advances the manual clock, so what is checked before an advance is the immediate effect of
 * a click and what is checked after it is the delayed one.
 */
#include "MatchTestSupport.h"

#include "config/StaticStrings.h"
#include "match/ConnectionLostController.h"
#include "platform/NullRoomClient.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::Services;

// One match screen on its own, in offline mode: the local player and the given opponents
// (ids with "_BOT" are bots), on a manual clock.
struct OfflineMatch {
    // Builds and starts the match in one go, so a test gets a running controller and only has to
    // advance the clock. The share callback captures this object, which must therefore stay at its
    // address while the controller lives.
    OfflineMatch(const std::string& localId, const std::vector<std::string>& opponents, int firstSeat,
                 bool diagonal = true, std::string webAddress = {}) {
        // One opponent makes a two-player table and any other number a four-player one, so two
        // opponents give three seats on a four-player board. The required count includes the local
        // player.
        MatchTable table;
        table.offlineMode = true;
        table.type = opponents.size() == 1 ? MyGameType::TwoPlayer : MyGameType::FourPlayer;
        table.requiredPlayers = static_cast<int>(opponents.size()) + 1;
        table.firstPlayerInGame = firstSeat;
        // With two pauses the bots read only the first two values: a 3 first, then a 6, without
        // which they could never leave their bases and the board would be dead at once.
        table.botDiceValues = {6, 3, 5, 1, 3, 4};
        table.botDelays = {2.0f, 2.2f};
        session.nameMy = "Me";
        for (std::size_t i = 0; i < opponents.size(); ++i) {
            table.opponents.push_back({opponents[i], "Opponent " + std::to_string(i + 1), Picture{}});
        }
        MatchPorts ports{{clock, screen, tweener, preferences, log, random},
                         {noRoom, nullptr, localId},
                         {session, nullptr},
                         {},
                         {nullptr, nullptr, [this](const std::string& text) { shared.push_back(text); },
                          std::move(webAddress)},
                         {}};
        gui = std::make_unique<GameGUIController>(std::move(ports), std::move(table));
        // Set between construction and Start, so that the match starts with the layout the case
        // asks for.
        gui->SecondPlayerOnDiagonal = diagonal;
        gui->Start();
    }
    // The controller goes first, while the clock, screen, tweener and session it was given still
    // exist.
    ~OfflineMatch() { gui.reset(); }

    // Members are built in the order they are declared: the clock comes first because the screen,
    // the tweener and the room client take it. A frame is 1/20 second, so advancing 0.2 covers
    // four frames.
    ManualClock clock{1.0 / 20.0};
    Screen screen{"GameScene", clock, ElementSet::Lookup::CreateOnFirstUse};
    Tweener tweener{clock};
    MemoryPreferences preferences;
    MemoryLog log;
    SeededRandom random{5};
    PlayerSession session;
    NullRoomClient noRoom{clock};
    std::vector<std::string> shared;
    // Declared last, since it is built on the members above.
    std::unique_ptr<GameGUIController> gui;
};

// Expected seating for one local id. The positions are listed by seat index after sorting, not in
// the order the opponents are given.
struct PlacementCase {
    const char* label;
    std::string local;
    std::vector<std::string> opponents;
    bool diagonal;
    int myIndex;
    std::vector<int> positions;  // screen position per seat index
};

// Ids sort as plain text: '9' comes before 'A', and '_' comes after both digits and capitals,
// which puts bots last. With four positions a seat sits at (seat - myIndex + 4) % 4: for local
// seat 2, seats 0 to 3 land on 2, 3, 0 and 1. Two players follow the same rule side by side,
// giving 3 for seat 0 seen from seat 1, while the diagonal layout puts the opponent at 2.
TEST(MatchScreenControls, SeatsSortByIdAndSitFromTheLocalPlayerInTheDirectionOfPlay) {
    const std::string nine = "9F00000000000001", a = "A100000000000002";
    const std::vector<PlacementCase> cases = {
        {"the 9 client", nine, {a}, true, 0, {0, 2}},
        {"the A client", a, {nine}, true, 1, {2, 0}},
        {"the 9 client, side by side", nine, {a}, false, 0, {0, 1}},
        {"the A client, side by side", a, {nine}, false, 1, {3, 0}},
        {"local at seat 2 of four", "C3", {"A1", "B2", "D4"}, true, 2, {2, 3, 0, 1}},
        {"bots after the players", "F0", {"_BOT1", "10"}, true, 1, {3, 0, 1}},
    };
    for (const PlacementCase& c : cases) {
        OfflineMatch m(c.local, c.opponents, 0, c.diagonal);
        GameGUIController& gui = *m.gui;
        EXPECT_EQ(gui.state().myIndex, c.myIndex) << c.label;
        EXPECT_EQ(gui.board().LocalSeat(), c.myIndex) << c.label;
        ASSERT_EQ(gui.state().playerObjects.size(), c.positions.size()) << c.label;
        for (std::size_t s = 0; s < c.positions.size(); ++s) {
            EXPECT_EQ(gui.PositionOfSeat(static_cast<int>(s)), c.positions[s]) << c.label << " seat " << s;
            if (s > 0) {
                EXPECT_LT(gui.state().playerObjects[s - 1]->id, gui.state().playerObjects[s]->id) << c.label;
            }
        }
        // This list keeps the local player in front, unlike playerObjects, which is in id order.
        // An index into one is not an index into the other.
        EXPECT_EQ(gui.PlayersIDs.front(), c.local) << c.label;
    }
}

// Offline there is nobody to hand the turn to over the room: the local clock's expiry ends
// the local turn here, and the bot plays on.
TEST(MatchScreenControls, OfflineClockExpiryEndsTheLocalTurn) {
    // "0A" sorts before "_BOT0", so the local player is seat 0, and first seat 0 gives it the
    // opening turn.
    OfflineMatch m("0A", {"_BOT0"}, 0);
    m.clock.Advance(0.2);
    ASSERT_TRUE(m.gui->AllPlayersReady);
    ASSERT_EQ(m.gui->state().currentPlayerIndex, m.gui->state().myIndex);
    EXPECT_TRUE(m.screen.Button("Dice0").IsInteractable());
    // The two advances bracket the expiry: with the first 0.2 seconds the match is 0.3 short of
    // playerTime here and 0.7 past it after the next step. The dice is never clicked, so only the
    // clock can end the turn.
    m.clock.Advance(MatchTable::playerTime - 0.5);
    EXPECT_EQ(m.gui->state().currentPlayerIndex, m.gui->state().myIndex);
    m.clock.Advance(1.0);
    EXPECT_NE(m.gui->state().currentPlayerIndex, m.gui->state().myIndex);
    EXPECT_FALSE(m.screen.Button("Dice0").IsInteractable());
    EXPECT_TRUE(m.log.Contains("Timer call finish turn"));
    // The bot's turn is played and the turn comes back.
    m.clock.Advance(10.0);
    // The bot's first value is a 3, which brings no pawn out of its base, so its turn is short and
    // ten seconds leave ample room for its delay of about two.
    EXPECT_EQ(m.gui->state().currentPlayerIndex, m.gui->state().myIndex);
}

// The address is the one handed to the match, and the text is the exact string the share callback
// must receive.
struct ShareCase {
    const char* label;
    std::string address;
    std::string text;
};

// An address is appended after one space; without one the text must end with the base phrase, with
// no trailing space.
TEST(MatchScreenControls, TipButtonAfterFinishingAndTheShareText) {
    const std::string base(StaticStrings::ShareScreenShotText);
    const std::vector<ShareCase> cases = {
        {"with the web address", "https://tavorin.example/app", base + " https://tavorin.example/app"},
        {"without one", "", base},
    };
    for (const ShareCase& c : cases) {
        OfflineMatch m("0A", {"_BOT0", "_BOT1", "_BOT2"}, 0, true, c.address);
        m.clock.Advance(0.2);
        EXPECT_FALSE(m.screen.Button("TIPButton").IsVisible()) << c.label;
        m.gui->SetFinishGame(m.gui->myId, true);  // first home while three bots play on
        ASSERT_TRUE(m.gui->iFinished) << c.label;
        EXPECT_FALSE(m.gui->FinishWindowActive) << c.label;
        ASSERT_TRUE(m.screen.Button("TIPButton").IsVisible()) << c.label;
        WindowElement& tip = m.screen.Window("TIPObject");
        // The same button opens and closes the tip, so the second click has to find it open.
        m.screen.Button("TIPButton").Click();
        EXPECT_TRUE(tip.IsVisible()) << c.label;
        m.screen.Button("TIPButton").Click();
        EXPECT_FALSE(tip.IsVisible()) << c.label;
        m.screen.Button("ShareButton").Click();
        // Comparing the whole list also proves that one click shares exactly once.
        EXPECT_EQ(m.shared, std::vector<std::string>{c.text}) << c.label;
    }
}

// What the dialog is told about the network when it is built, and whether it should be open
// straight away.
struct PanelCase {
    const char* label;
    bool reachable;
    bool shownAtStart;
};

// Reachability decides only the state at construction. ShowDialog must open the dialog in both
// cases, including when it is already open, and must not quit by itself; quitting takes a click on
// the button.
TEST(MatchScreenControls, ConnectionLostDialogShowsWithoutNetworkAndQuits) {
    const std::vector<PanelCase> cases = {{"no network", false, true}, {"network", true, false}};
    for (const PanelCase& c : cases) {
        ManualClock clock;
        Screen screen("Any", clock, ElementSet::Lookup::CreateOnFirstUse);
        int quits = 0;
        ConnectionLostController dialog(screen, c.reachable, [&] { ++quits; });
        EXPECT_EQ(dialog.IsShown(), c.shownAtStart) << c.label;
        EXPECT_EQ(screen.Window("ConnectionLostWindow").IsVisible(), c.shownAtStart) << c.label;
        dialog.ShowDialog();
        EXPECT_TRUE(dialog.IsShown()) << c.label;
        EXPECT_EQ(quits, 0) << c.label;
        screen.Button("ConnectionLostQuitButton").Click();
        EXPECT_EQ(quits, 1) << c.label;
    }
}

// The chat window offers what the player owns; a phrase with the separator in it travels
// whole to the other screen.
TEST(MatchScreenControls, ChatOffersWhatIsOwnedAndSemicolonPhraseArrivesWhole) {
    Services services;
    TableOptions o;
    o.humans = 2;
    o.bots = 0;
    o.seed = 121;
    MultiClientTable& table = services.Table(o);
    ASSERT_TRUE(table.Gather()) << table.Error();
    // The packs are written before StartAll because the lists are read right after it, without a
    // clock step. Only client 1 gets them, which leaves client 0 as the comparison with nothing
    // added.
    auto* data = table.human(1).session.myPlayerData.MutableData();
    ASSERT_NE(data, nullptr);
    (*data)["Chats"] = ";'1'";  // the pack with ";D"
    (*data)["Emoji"] = ";'0'";  // emoji set 1 beside the free set 0
    table.StartAll();
    Screen& sender = *table.human(1).MatchScreen();
    // 18 phrases are there without a pack and the owned pack adds 6. The emoji list grows the same
    // way, from 12 to 24.
    EXPECT_EQ(sender.List("ChatPhrases").RowCount(), 18u + 6u);
    EXPECT_EQ(sender.List("ChatEmoji").RowCount(), 24u);
    EXPECT_EQ(table.human(0).MatchScreen()->List("ChatEmoji").RowCount(), 12u);  // "Emoji" has no set
    ListElement& phrases = sender.List("ChatPhrases");
    int row = -1;
    for (std::size_t r = 0; r < phrases.RowCount(); ++r) {
        if (phrases.Row(r).Text("Text").Text() == ";D") row = static_cast<int>(r);
    }
    // Pack phrases follow the free ones, so row 21, counted from zero, is the fourth phrase of the
    // pack.
    ASSERT_EQ(row, 18 + 3);
    sender.Button("ChatButton").Click();
    EXPECT_EQ(sender.Button("ChatButton").Label(), "X");
    // Picking a phrase both sends it and closes the window, which is why the label returns to CHAT
    // without another click on the button.
    phrases.Row(static_cast<std::size_t>(row)).Button("Button").Click();
    EXPECT_EQ(sender.Button("ChatButton").Label(), "CHAT");
    EXPECT_FALSE(sender.Window("ChatWindow").IsVisible());
    // The sender's own bubble, at position 0, is filled at once. The receiver is looked at only
    // after the clock has moved.
    EXPECT_EQ(sender.Text("ChatBubble0Text").Text(), ";D");
    services.clock.Advance(0.2);
    GameGUIController& receiver = table.gui(0);
    int seat = -1;
    // The sender has to be found by id on the receiver's side, because bubbles are named by screen
    // position and each client seats itself at 0.
    for (int s = 0; s < 2; ++s) {
        if (receiver.state().playerObjects[s]->id == table.human(1).id) seat = s;
    }
    const std::string bubble = "ChatBubble" + std::to_string(receiver.PositionOfSeat(seat));
    EXPECT_EQ(table.human(0).MatchScreen()->Text(bubble + "Text").Text(), ";D");
    EXPECT_TRUE(table.human(0).MatchScreen()->Text(bubble + "Text").IsVisible());
}

TEST(MatchScreenControls, InformationPanelAndAddFriend) {
    Services services;
    TableOptions o;
    o.humans = 2;
    o.bots = 2;
    o.type = MyGameType::FourPlayer;
    o.seed = 131;
    MultiClientTable& table = services.Table(o);
    ASSERT_TRUE(table.Gather()) << table.Error();
    table.StartAll();
    services.clock.Advance(0.5);
    GameGUIController& gui = table.gui(0);
    Screen& screen = *table.human(0).MatchScreen();
    // Turns a player id into the name of that player's avatar button on client 0's screen. Buttons
    // are named by position, so the seat index found by id has to go through PositionOfSeat.
    const auto button = [&](const std::string& id) {
        for (int s = 0; s < 4; ++s) {
            if (gui.state().playerObjects[s]->id == id) return "Player" + std::to_string(gui.PositionOfSeat(s)) + "AvatarButton";
        }
        return std::string("?");
    };
    WindowElement& info = screen.Window("PlayerInfoWindow");
    WindowElement& added = screen.Window("AddedFriendWindow");
    // The local player's own avatar opens nothing.
    screen.Button("Player0AvatarButton").Click();
    EXPECT_FALSE(info.IsVisible());

    // A bot: its panel opens with its made-up statistics; adding it asks no backend.
    const std::string bot = table.BotIds().front();
    ASSERT_TRUE(screen.Button(button(bot)).Click());
    EXPECT_TRUE(info.IsVisible());
    // The add button carries no id of its own; CurrentPlayerID tells whose panel was opened last.
    EXPECT_EQ(gui.CurrentPlayerID, bot);
    EXPECT_EQ(screen.Text("PlayerInfoName").Text(), "Bot 1");
    EXPECT_NE(screen.Text("PlayerInfoGamesPlayed").Text(), "-");
    screen.Button("PlayerInfoAddFriendButton").Click();
    EXPECT_TRUE(added.IsVisible());
    EXPECT_TRUE(table.human(0).friends->asked.empty());
    EXPECT_TRUE(table.human(0).log.Contains("Add Friend - It's bot!"));

    // A player: the backend is asked, and on success the target's client shows the request.
    added.Hide();
    // Both windows are closed first, so that finding them open again can only come from the clicks
    // that follow.
    info.Hide();
    const std::string other = table.human(1).id;
    ASSERT_TRUE(screen.Button(button(other)).Click());
    EXPECT_TRUE(info.IsVisible());
    EXPECT_EQ(screen.Text("PlayerInfoName").Text(), "Player 1");
    screen.Button("PlayerInfoAddFriendButton").Click();
    // The request is recorded during the click, but the answer needs the clock to move, so the
    // confirmation window must still be closed at this point.
    EXPECT_EQ(table.human(0).friends->asked, std::vector<std::string>{other});
    EXPECT_FALSE(added.IsVisible());  // the backend has not answered yet
    services.clock.Advance(0.2);
    EXPECT_TRUE(added.IsVisible());
    EXPECT_TRUE(table.human(0).log.Contains("Added friend successfully"));
    // The target is shown who asked: the id and display name of client 0, not its own.
    const std::vector<RecordingFriendRequestDialog::Request> request{{table.human(0).id, "Player 0"}};
    EXPECT_EQ(table.human(1).friendRequests.shown, request);

    // Refused by the backend: the window still shows, the code is logged, nothing is sent.
    added.Hide();
    table.human(0).friends->failWith = "FriendAlreadyExists";
    // No avatar is clicked again: CurrentPlayerID still names the other player, so the request
    // goes to the same target.
    screen.Button("PlayerInfoAddFriendButton").Click();
    services.clock.Advance(0.2);
    EXPECT_TRUE(added.IsVisible());
    EXPECT_TRUE(table.human(0).log.Contains("Error adding friend: FriendAlreadyExists"));
    // The single entry is the one from the accepted request. A second would mean that a refused
    // request had reached the target.
    EXPECT_EQ(table.human(1).friendRequests.shown.size(), 1u);

    // A seat whose player left opens no panel.
    info.Hide();
    table.Leave(1);
    int otherSeat = 0;
    for (int s = 0; s < 4; ++s) {
        if (gui.state().playerObjects[s]->id == other) otherSeat = s;
    }
    // Client 0 learns of the departure only as the clock runs, so the test waits up to 5 seconds
    // for the seat's panel to be marked as left before clicking it.
    ASSERT_TRUE(table.RunUntil([&] { return gui.Panel(otherSeat).left; }, 5));
    screen.Button(button(other)).Click();
    EXPECT_FALSE(info.IsVisible());
    // The click leaves CurrentPlayerID naming the departed player even though no panel opens, so
    // that id does not tell whether the panel is showing.
    EXPECT_EQ(gui.CurrentPlayerID, other);
}

}  // namespace
}  // namespace tavorin
