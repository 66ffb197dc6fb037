#include "MatchTestSupport.h"

#include "config/StaticStrings.h"
#include "ludo/GameDiceController.h"
#include "ludo/LudoPawnController.h"
#include "rules/MatchEvents.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tavorin {
namespace {

using testing::Services;

// Everything a received event could change on one client: its board, its turn and finish
// state, its seat panels, its clocks, the friend requests it showed, and every element of
// its match screen.
std::string Snapshot(MultiClientTable& table, int h) {
    GameGUIController& gui = table.gui(h);
    std::ostringstream out;
    const int n = static_cast<int>(gui.state().playerObjects.size());
    out << SharedBoardText(gui.board().State(), n);
    out << "current " << gui.state().currentPlayerIndex << " active " << gui.ActivePlayersInRoom << " required "
        << gui.requiredToStart << " finished " << gui.iFinished << " window " << gui.FinishWindowActive << " turns "
        << gui.TurnsStarted() << " myturn " << gui.state().isMyTurn << " steps " << gui.game().turn.steps
        << " inflight " << gui.game().MovesInFlight() << "\nplaces";
    for (const auto& seat : gui.playersFinished) out << " " << seat->id;
    for (int s = 0; s < n; ++s) {
        const PlayerAvatarController& panel = gui.Panel(s);
        out << "\npanel " << s << " " << panel.Active << panel.finished << panel.left;
    }
    for (int p = 0; p < 4; ++p) {
        out << "\nclock " << p << " " << gui.Timer(p).IsShown() << gui.Timer(p).IsPaused() << " " << gui.Timer(p).Fill();
    }
    out << "\nfriend requests " << table.human(h).friendRequests.shown.size();
    for (Element* e : table.human(h).MatchScreen()->All()) {
        out << "\n" << e->Name() << (e->IsVisible() ? " shown" : " hidden");
        switch (e->Kind()) {
            case ElementKind::Text: out << " '" << static_cast<TextElement*>(e)->Text() << "'"; break;
            case ElementKind::Picture: {
                const auto* picture = static_cast<PictureElement*>(e);
                out << " " << picture->Image().name << " " << picture->Scale().x << "x" << picture->Scale().y;
                break;
            }
            case ElementKind::Button: {
                const auto* button = static_cast<ButtonElement*>(e);
                out << " " << button->IsInteractable() << " '" << button->Label() << "'";
                break;
            }
            case ElementKind::Animation: {
                const auto* animation = static_cast<AnimationElement*>(e);
                out << " " << animation->Clip() << " " << animation->PlayCount();
                break;
            }
            case ElementKind::Sound: out << " " << static_cast<SoundElement*>(e)->PlayCount(); break;
            case ElementKind::List: out << " " << static_cast<ListElement*>(e)->RowCount(); break;
            default: break;
        }
    }
    return out.str();
}

// The first line in which two snapshots differ, for a readable failure.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
    std::istringstream a(expected), b(actual);
    std::string la, lb;
    while (true) {
        const bool ga = static_cast<bool>(std::getline(a, la));
        const bool gb = static_cast<bool>(std::getline(b, lb));
        if (!ga && !gb) return "no difference";
        if (la != lb || ga != gb) return "was '" + la + "', now '" + lb + "'";
    }
}

int SeatOf(GameGUIController& gui, const std::string& id) {
    for (int s = 0; s < static_cast<int>(gui.state().playerObjects.size()); ++s) {
        if (gui.state().playerObjects[s]->id == id) return s;
    }
    return -1;
}

// Hands an event to client `receiver`'s match controller as the room delivers it, from the
// member `sender` (a human of the table) or from the actor number `actor` when given.
void Deliver(MultiClientTable& table, int receiver, int sender, std::uint8_t code, const RoomProperty& content) {
    table.gui(receiver).OnEvent(code, content, table.human(sender).room->LocalActorNumber());
}

// Three humans and a bot, every one of them in the match; human 1 is to move on client 0
// and has not rolled. A well-formed event of human 1 would be taken now.
struct LiveMatch {
    explicit LiveMatch(std::uint64_t seed) {
        TableOptions o;
        o.humans = 3;
        o.bots = 1;
        o.type = MyGameType::FourPlayer;
        o.seed = seed;
        table = &services.Table(o);
        ok = table->Gather();
        if (!ok) return;
        table->SetIdle(1, true);
        table->StartAll();
        ok = table->RunUntil([&] {
            GameGUIController& gui = table->gui(0);
            return gui.AllPlayersReady && gui.state().currentPlayerIndex == SeatOf(gui, table->human(1).id) &&
                   gui.game().MovesInFlight() == 0 && table->human(0).moves > 0;
        });
    }
    GameGUIController& gui(int h) { return table->gui(h); }
    const std::string& id(int h) { return table->human(h).id; }
    int seat(int h) { return SeatOf(table->gui(0), id(h)); }

    Services services;
    MultiClientTable* table = nullptr;
    bool ok = false;
};

struct Ignored {
    const char* what;
    int sender;  // human index; -1: an actor number no member has
    std::uint8_t code;
    RoomProperty content;
};

TEST(MatchEventHandling, MalformedOrMisaddressedEventsChangeNothingOnALiveMatch) {
    LiveMatch m(101);
    ASSERT_TRUE(m.ok) << m.table->Error();
    const std::string id0 = m.id(0), id1 = m.id(1), id2 = m.id(2);
    const std::string s0 = std::to_string(m.seat(0)), s1 = std::to_string(m.seat(1)), s2 = std::to_string(m.seat(2));
    const std::string phrase(StaticStrings::chatMessages[0]);
    const std::vector<Ignored> cases = {
        {"dice as integer", 1, 50, std::int32_t{4}},
        {"dice without seat", 1, 50, std::string("4")},
        {"dice value 7", 1, 50, "7;" + s1},
        {"dice value 0", 1, 50, "0;" + s1},
        {"dice signed", 1, 50, "+4;" + s1},
        {"dice for another seat", 1, 50, "4;" + s0},
        {"dice seat past the seats", 1, 50, std::string("4;9")},
        {"dice three fields", 1, 50, "4;" + s1 + ";1"},
        {"move pawn index 4", 1, 51, "4;" + s1 + ";6"},
        {"move 7 squares", 1, 51, "0;" + s1 + ";7"},
        {"move two fields", 1, 51, "0;" + s1},
        {"move for another seat", 1, 51, "0;" + s0 + ";6"},
        {"move not a number", 1, 51, "x;" + s1 + ";6"},
        {"pawn removal", 1, 52, "0;" + s0},
        {"hand-over as text", 1, 172, s1},
        {"hand-over without content", 1, 172, RoomProperty{}},
        {"hand-over seat negative", 1, 172, std::int32_t{-1}},
        {"hand-over seat past the seats", 1, 172, std::int32_t{4}},
        {"hand-over naming another seat", 1, 172, std::int32_t{m.seat(0)}},
        {"hand-over from a seat that is not current", 2, 172, std::int32_t{m.seat(2)}},
        {"hand-over from no member", -1, 172, std::int32_t{m.seat(1)}},
        {"chat naming another player", 1, 175, phrase + ";" + id0},
        {"chat free text", 1, 175, "come to my site;" + id1},
        {"chat without id", 1, 175, phrase},
        {"chat as integer", 1, 175, std::int32_t{1}},
        {"chat from no member", -1, 175, phrase + ";" + id1},
        {"emoji naming another player", 1, 176, "3;" + id2},
        {"emoji without id", 1, 176, std::string("3")},
        {"emoji negative", 1, 176, "-1;" + id1},
        {"emoji not a number", 1, 176, "x;" + id1},
        {"emoji three fields", 1, 176, "3;" + id1 + ";x"},
        {"friend request addressed to another player", 1, 177, id1 + ";Player 1;" + id2},
        {"friend request naming another sender", 1, 177, id2 + ";Player 2;" + id0},
        {"friend request two fields", 1, 177, id1 + ";" + id0},
        {"friend request empty name", 1, 177, id1 + ";;" + id0},
        {"finish naming another player's seat", 1, 178, id2},
        {"finish naming the receiver", 1, 178, id0},
        {"finish naming no seat", 1, 178, std::string("0123456789ABCDEF")},
        {"finish two fields", 1, 178, id1 + ";" + id1},
        {"finish as integer", 1, 178, std::int32_t{0}},
        {"finish empty", 1, 178, std::string("")},
        {"menu add-friend", 1, 192, std::int32_t{1}},
        {"start-up notice", 1, 198, RoomProperty{}},
        {"ready notice", 1, 179, std::int32_t{0}},
        {"start", 1, 174, RoomProperty{}},
        {"private start", 1, 171, RoomProperty{}},
        {"bots", 1, 173, RoomProperty{}},
        {"unknown code", 1, 99, std::string("x")},
    };
    const std::string before = Snapshot(*m.table, 0);
    for (const Ignored& c : cases) {
        if (c.sender < 0) {
            m.gui(0).OnEvent(c.code, c.content, 999);
        } else {
            Deliver(*m.table, 0, c.sender, c.code, c.content);
        }
        const std::string after = Snapshot(*m.table, 0);
        ASSERT_TRUE(after == before) << c.what << ": " << FirstDifference(before, after);
    }

    // The same moment takes the well-formed events of the player to move, each in turn.
    const int bubble = m.gui(0).PositionOfSeat(m.seat(1));
    Screen& screen = *m.table->human(0).MatchScreen();
    const std::string name = "ChatBubble" + std::to_string(bubble);
    Deliver(*m.table, 0, 1, 175, phrase + ";" + id1);
    EXPECT_TRUE(screen.Text(name + "Text").IsVisible());
    EXPECT_EQ(screen.Text(name + "Text").Text(), phrase);
    EXPECT_EQ(screen.Animation(name).Clip(), "MessageBubbleAnimation");
    Deliver(*m.table, 0, 1, 176, "999;" + id1);  // past the table: the last picture
    EXPECT_TRUE(screen.Image(name + "Image").IsVisible());
    EXPECT_FALSE(screen.Text(name + "Text").IsVisible());
    EXPECT_EQ(screen.Image(name + "Image").Image(), EmojiPicture(kEmojiCount - 1));
    Deliver(*m.table, 0, 1, 177, id1 + ";Player 1;" + id0);
    const std::vector<RecordingFriendRequestDialog::Request> request{{id1, "Player 1"}};
    EXPECT_EQ(m.table->human(0).friendRequests.shown, request);
    // The seat finishes, then hands the turn on: both taken.
    Deliver(*m.table, 0, 1, 178, id1);
    EXPECT_TRUE(m.gui(0).Panel(m.seat(1)).finished);
    EXPECT_EQ(m.gui(0).ActivePlayersInRoom, 3);
    EXPECT_EQ(m.gui(0).state().currentPlayerIndex, m.seat(1));
    const int turns = m.gui(0).TurnsStarted();
    Deliver(*m.table, 0, 1, 172, std::int32_t{m.seat(1)});
    EXPECT_EQ(m.gui(0).state().currentPlayerIndex, (m.seat(1) + 1) % 4);
    EXPECT_EQ(m.gui(0).TurnsStarted(), turns + 1);
}

// A hand-over that arrives after its sender left is ignored: the departure already moved
// the turn on, and the seat is never current again.
TEST(MatchEventHandling, HandOverFromAPlayerWhoLeftIsIgnored) {
    LiveMatch m(102);
    ASSERT_TRUE(m.ok) << m.table->Error();
    const int actor = m.table->human(1).room->LocalActorNumber();
    const int seat = m.seat(1);
    m.table->Leave(1);
    ASSERT_TRUE(m.table->RunUntil([&] { return m.gui(0).Panel(seat).left; }, 5));
    const int current = m.gui(0).state().currentPlayerIndex;
    ASSERT_NE(current, seat);
    const std::string before = Snapshot(*m.table, 0);
    m.gui(0).OnEvent(172, std::int32_t{seat}, actor);
    const std::string after = Snapshot(*m.table, 0);
    EXPECT_TRUE(after == before) << FirstDifference(before, after);
}

// Seat 1's pawn that a six moves out of its base on client 0, or -1.
int PawnLeavingBase(LiveMatch& m) {
    for (int i = 0; i < 4; ++i) {
        const LudoPawnController& pawn = *m.gui(0).game().SeatPawn(m.seat(1), i);
        if (pawn.currentPosition() < 0 && pawn.CanMove(6)) return i;
    }
    return -1;
}

// Every pawn's path index on client 0, seat by seat.
std::vector<int> Positions(GameGUIController& gui) {
    std::vector<int> out;
    for (int s = 0; s < static_cast<int>(gui.state().playerObjects.size()); ++s) {
        for (int i = 0; i < 4; ++i) out.push_back(gui.game().SeatPawn(s, i)->currentPosition());
    }
    return out;
}

// A roll, a move and a hand-over arrive together, with refusable moves among them: each waits
// until the board has played out the one before, the refused ones change nothing, and the
// ones after them are still played.
TEST(MatchEventHandling, ABurstIsPlayedInOrderOnceTheBoardIsReadyAndARefusedEventStopsNothing) {
    LiveMatch m(104);
    ASSERT_TRUE(m.ok) << m.table->Error();
    const int pawn = PawnLeavingBase(m);
    ASSERT_GE(pawn, 0);
    const int seat = m.seat(1);
    const std::string s0 = std::to_string(m.seat(0)), s1 = std::to_string(seat);
    const std::vector<int> before = Positions(m.gui(0));
    const int turns = m.gui(0).TurnsStarted();

    Deliver(*m.table, 0, 1, 50, "6;" + s1);
    Deliver(*m.table, 0, 1, 51, std::to_string(pawn) + ";" + s0 + ";6");  // another seat's move
    Deliver(*m.table, 0, 1, 51, "9;" + s1 + ";6");                          // no such pawn
    Deliver(*m.table, 0, 1, 51, std::to_string(pawn) + ";" + s1 + ";6");
    Deliver(*m.table, 0, 1, 172, std::int32_t{seat});
    // The roll is shown; the rest waits for it.
    EXPECT_EQ(m.gui(0).received().Waiting(), 4u);
    m.services.clock.Advance(GameDiceController::kRollSeconds / 2);
    EXPECT_EQ(m.gui(0).received().Waiting(), 4u);
    EXPECT_EQ(Positions(m.gui(0)), before);

    // The roll settles: the refused moves go, the legal one is made, and the hand-over waits
    // for its pawn to land.
    m.services.clock.Advance(GameDiceController::kRollSeconds);
    EXPECT_EQ(m.gui(0).received().Waiting(), 1u);
    EXPECT_EQ(m.gui(0).game().MovesInFlight(), 1);
    EXPECT_EQ(m.gui(0).state().currentPlayerIndex, seat);
    m.services.clock.Advance(1);
    EXPECT_EQ(m.gui(0).received().Waiting(), 0u);
    std::vector<int> expected = before;
    expected[seat * 4 + pawn] = 0;
    EXPECT_EQ(Positions(m.gui(0)), expected);
    EXPECT_EQ(m.gui(0).state().currentPlayerIndex, (seat + 1) % 4);
    EXPECT_EQ(m.gui(0).TurnsStarted(), turns + 1);
}

// Leaving the match drops what still waits for the board: nothing of it is played after.
TEST(MatchEventHandling, EventsStillWaitingWhenThePlayerLeavesAreDropped) {
    LiveMatch m(105);
    ASSERT_TRUE(m.ok) << m.table->Error();
    const int pawn = PawnLeavingBase(m);
    ASSERT_GE(pawn, 0);
    const std::string s1 = std::to_string(m.seat(1));
    Deliver(*m.table, 0, 1, 50, "6;" + s1);
    Deliver(*m.table, 0, 1, 51, std::to_string(pawn) + ";" + s1 + ";6");
    ASSERT_EQ(m.gui(0).received().Waiting(), 1u);
    const std::vector<int> before = Positions(m.gui(0));
    m.table->human(0).log.Clear();
    m.table->Leave(0);
    EXPECT_EQ(m.gui(0).received().Waiting(), 0u);
    m.services.clock.Advance(3);
    EXPECT_EQ(Positions(m.gui(0)), before);
    EXPECT_EQ(m.gui(0).game().MovesInFlight(), 0);
    EXPECT_FALSE(m.table->human(0).log.Contains("LudoGameController OnEvent: 51"));
}

struct FriendCase {
    const char* label;
    std::optional<int> preference;  // "EnableFriendsRequestes" on the target's device
    int target;
    bool shown;
};

TEST(MatchEventHandling, FriendRequestReachesOnlyItsTargetAndOnlyWithRequestsOn) {
    const std::vector<FriendCase> cases = {
        {"target, no preference", std::nullopt, 0, true},
        {"target, requests on", 0, 0, true},
        {"target, requests off", 1, 0, false},
        {"another player's request", 0, 2, false},
    };
    LiveMatch m(103);
    ASSERT_TRUE(m.ok) << m.table->Error();
    for (const FriendCase& c : cases) {
        MemoryPreferences& prefs = m.table->human(0).preferences;
        prefs.DeleteKey(StaticStrings::FriendsRequestesKey);
        if (c.preference) prefs.SetInt(StaticStrings::FriendsRequestesKey, *c.preference);
        auto& shown = m.table->human(0).friendRequests.shown;
        shown.clear();
        Deliver(*m.table, 0, 1, 177, m.id(1) + ";Player 1;" + m.id(c.target));
        EXPECT_EQ(shown.size(), c.shown ? 1u : 0u) << c.label;
        if (c.preference == 1) {
            EXPECT_TRUE(m.table->human(0).log.Contains("Invitations OFF")) << c.label;
        }
    }
}

}  // namespace
}  // namespace tavorin
