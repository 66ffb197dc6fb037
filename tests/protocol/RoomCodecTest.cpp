/*
 * Checks the binary room frames from both directions. EveryKind supplies messages that are
 * encoded, decoded and compared through Fields, and whose frames are then cut short or lengthened.
 * Bytes builds frames by hand, so the decoder also meets input the encoder refuses or has no way
 * to write. Refusals come back as an Outcome whose exact wording the tests compare, so changing a
 * message in the codec means changing it here. A refused decode must not alter the message passed
 * in, and a refused encode leaves an empty frame.
 */
#include "protocol/RoomCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace tavorin {
namespace {

using Kind = RoomMessage::Kind;

// Ties the members by reference so that two snapshots compare with one ==. A member added to the
// snapshot must be added here too, or the round trip test would not notice its loss. The result is
// valid only while the snapshot lives.
auto Fields(const RoomSnapshot& r) {
    return std::tie(r.name, r.properties, r.lobbyProperties, r.maxPlayers, r.isOpen, r.isVisible, r.players,
                    r.masterActorNumber);
}

// Joins the message's own members to those of its room, so one comparison covers both. The same
// duty applies: a new member has to be listed here.
auto Fields(const RoomMessage& m) {
    return std::tuple_cat(std::tie(m.kind, m.text, m.cause, m.rooms, m.code, m.content, m.player), Fields(m.room));
}

RoomMessage Message(Kind kind) {
    RoomMessage message;
    message.kind = kind;
    return message;
}

// Values are picked to show mistakes: the smallest int, a property without a value, an empty
// player name, a name beyond ASCII, a gap in the actor numbers and a master who is not first. The
// open and visible flags differ, so swapping them would be noticed.
RoomSnapshot FourSeatRoom() {
    RoomSnapshot room;
    room.name = "table-7";
    room.properties = {{"fp", 50}, {"m", std::string("master")}, {"neg", -2147483647 - 1}, {"none", {}}};
    room.lobbyProperties = {"m", "v"};
    room.maxPlayers = 4;
    room.isOpen = false;
    room.isVisible = true;
    room.players = {{1, "Ana", "A1"}, {2, "", "B2"}, {5, "Cara \xE2\x9C\x93", "C5"}};
    room.masterActorNumber = 2;
    return room;
}

// Builds the messages for the round trip and truncation tests, with several variants where a kind
// has different forms. The kinds are listed by hand, so a new one is tested only once it is added
// here.
std::vector<RoomMessage> EveryKind() {
    std::vector<RoomMessage> all;
    for (Kind kind : {Kind::ConnectedToMaster, Kind::JoinedLobby, Kind::LeftLobby, Kind::LeftRoom}) {
        all.push_back(Message(kind));
    }
    RoomMessage list = Message(Kind::RoomListUpdate);
    // The second room is the bare case: no properties, zero counts and both flags off.
    list.rooms = {{"a", {{"m", std::string("classic")}}, 1, 2, true, true}, {"b", {}, 0, 0, false, false}};
    all.push_back(list);
    all.push_back(Message(Kind::RoomListUpdate));  // an empty lobby
    for (Kind kind : {Kind::JoinRandomFailed, Kind::CreateRoomFailed, Kind::JoinRoomFailed}) {
        RoomMessage failed = Message(kind);
        failed.text = "No match found";
        all.push_back(failed);
    }
    for (Kind kind : {Kind::CreatedRoom, Kind::JoinedRoom, Kind::PlayerEntered, Kind::PlayerLeft,
                      Kind::MasterClientSwitched}) {
        RoomMessage change = Message(kind);
        change.room = FourSeatRoom();
        // The same actor as in the room but with a slightly different name, so a decoder that took
        // the player from the room's list would fail the comparison.
        change.player = {5, "Cara", "C5"};
        all.push_back(change);
    }
    RoomMessage updated = Message(Kind::RoomUpdated);
    updated.room = FourSeatRoom();
    all.push_back(updated);
    for (DisconnectCause cause : {DisconnectCause::ClientDisconnect, DisconnectCause::AuthenticationRefused,
                                  DisconnectCause::BackgroundTimeout, DisconnectCause::ConnectionLost}) {
        RoomMessage gone = Message(Kind::Disconnected);
        gone.cause = cause;
        all.push_back(gone);
    }
    // Covers the forms event content can take here: nothing, a negative number, text and empty
    // text. Empty text must not come back as nothing.
    for (RoomProperty content : {RoomProperty{}, RoomProperty{std::int32_t{-3}}, RoomProperty{std::string("3,1")},
                                 RoomProperty{std::string()}}) {
        RoomMessage event = Message(Kind::Event);
        // The largest value that fits in one byte.
        event.code = 255;
        event.content = content;
        event.player = {3, "Ben", "B3"};
        all.push_back(event);
    }
    RoomMessage elsewhere = Message(Kind::RoomElsewhere);
    elsewhere.text = "ws://10.0.0.2:7350";
    elsewhere.room.name = "48213377";
    all.push_back(elsewhere);
    return all;
}

// Encodes a message that is expected to be valid. A refusal is recorded as a failure but does not
// stop the calling test, which then goes on with an empty frame.
std::string Encoded(const RoomMessage& message) {
    std::string frame;
    const Outcome written = EncodeRoomMessage(message, frame);
    EXPECT_TRUE(written) << written.error;
    return frame;
}

TEST(RoomCodec, EveryKindComesBackAsItWasSent) {
    for (const RoomMessage& sent : EveryKind()) {
        const std::string frame = Encoded(sent);
        RoomMessage received = Message(Kind::Event);
        received.text = "stale";  // decoding replaces the whole message
        const Outcome read = DecodeRoomMessage(frame, received);
        ASSERT_TRUE(read) << "kind " << static_cast<int>(sent.kind) << ": " << read.error;
        EXPECT_TRUE(Fields(received) == Fields(sent)) << "kind " << static_cast<int>(sent.kind);
    }
}

TEST(RoomCodec, AFrameCarriesOnlyWhatItsKindUses) {
    RoomMessage noisy = Message(Kind::JoinedLobby);
    noisy.text = "not part of it";
    noisy.room = FourSeatRoom();
    noisy.code = 9;
    EXPECT_EQ(Encoded(noisy), Encoded(Message(Kind::JoinedLobby)));
    // One byte for the format and one for the kind. The text, room and code set above have no
    // place in this kind, so they are dropped without an error.
    EXPECT_EQ(Encoded(noisy).size(), 2u);
}

// Every cut short frame is refused, whichever field the cut falls in, and so is any frame
// with a byte more.
TEST(RoomCodec, TruncatedAndOverlongFramesAreRefused) {
    for (const RoomMessage& sent : EveryKind()) {
        const std::string frame = Encoded(sent);
        // Tries every length from nothing to one byte short. The two-byte frame of JoinedLobby,
        // for example, is tried at 0 and 1.
        for (std::size_t length = 0; length < frame.size(); ++length) {
            RoomMessage untouched = Message(Kind::LeftRoom);
            const Outcome read = DecodeRoomMessage(std::string_view(frame).substr(0, length), untouched);
            EXPECT_FALSE(read) << "kind " << static_cast<int>(sent.kind) << " cut at " << length;
            EXPECT_EQ(untouched.kind, Kind::LeftRoom);
        }
        RoomMessage out;
        // A decoder that merely stopped after its last field would accept this, so it has to check
        // that no bytes are left.
        const Outcome longer = DecodeRoomMessage(frame + '\0', out);
        EXPECT_FALSE(longer);
        EXPECT_EQ(longer.error, "bytes after the message");
    }
}

// Frames written by hand, byte by byte.
struct Bytes {
    std::string data;
    // Each method returns the object itself, so a chain of calls reads in the order of the bytes
    // in the frame.
    Bytes& U8(std::uint8_t v) {
        data.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& U32(std::uint32_t v) {
        // The lowest byte goes first: 7 becomes 07 00 00 00.
        for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // The length in bytes comes first, then the bytes with no terminator: "r" becomes 01 00 00 00
    // 72.
    Bytes& Text(const std::string& text) {
        U32(static_cast<std::uint32_t>(text.size()));
        data += text;
        return *this;
    }
};

// This kind carries the snapshot directly after its kind byte, which lets Updated reach each field
// of a room with little around it.
constexpr auto kSnapshotKind = static_cast<std::uint8_t>(Kind::RoomUpdated);

// A room-updated frame: name, properties as given, no lobby keys, then the rest as given.
Bytes Updated(const Bytes& properties, std::uint32_t maxPlayers, std::uint8_t open, std::int32_t actor) {
    Bytes b;
    b.U8(kRoomFrameFormat).U8(kSnapshotKind).Text("r");
    b.data += properties.data;
    // In order: no lobby keys, the maximum, the open flag, the visible flag set to 1, one player
    // with actor number, name and user id, and actor 1 as master. An actor of -1 is written as
    // 0xFFFFFFFF.
    b.U32(0).U32(maxPlayers).U8(open).U8(1).U32(1).U32(static_cast<std::uint32_t>(actor)).Text("n").Text("u").U32(1);
    return b;
}

TEST(RoomCodec, MalformedFramesAreRefusedWithTheReason) {
    Bytes oneProperty;
    // A count of one, then the key, a type byte of 1 for an integer, and its four bytes.
    oneProperty.U32(1).Text("k").U8(1).U32(7);
    Bytes repeated;
    // Type 0 has no value bytes, so the second key follows at once.
    repeated.U32(2).Text("k").U8(0).Text("k").U8(0);
    Bytes descending;
    descending.U32(2).Text("z").U8(0).Text("a").U8(0);
    Bytes badTag;
    badTag.U32(1).Text("k").U8(3);
    // If this base frame were refused, the cases derived from it would prove nothing, so the test
    // stops here. The cases built on oneProperty differ from it in a single argument.
    ASSERT_TRUE([&] {
        RoomMessage m;
        return static_cast<bool>(DecodeRoomMessage(Updated(oneProperty, 4, 1, 1).data, m));
    }()) << "the well-formed base frame must be accepted";

    struct Case {
        const char* what;
        std::string frame;
        std::string reason;
    };
    // Neighbouring cases fix the order of checks. A length of 10 with five bytes present runs out
    // of frame, while 0xFFFFFFFF is stopped by the text limit first. A room count one over its
    // limit is refused as too many, and a count at the limit gets past that check and then runs
    // out of bytes. A maximum of 0xFFFFFFFF reads back as -1. The oversized frame must be refused
    // for its size and not for its contents.
    const std::vector<Case> cases = {
        {"empty", "", "the frame ends too early"},
        {"format only", Bytes().U8(kRoomFrameFormat).data, "the frame ends too early"},
        {"unknown format", Bytes().U8(2).U8(0).data, "unknown frame format 2"},
        {"unknown kind", Bytes().U8(kRoomFrameFormat).U8(17).data, "unknown message kind 17"},
        {"unknown cause", Bytes().U8(kRoomFrameFormat).U8(static_cast<std::uint8_t>(Kind::Disconnected)).U8(4).data,
         "unknown disconnect cause 4"},
        {"text longer than the frame",
         Bytes().U8(kRoomFrameFormat).U8(static_cast<std::uint8_t>(Kind::JoinRoomFailed)).U32(10).data + "short",
         "the frame ends too early"},
        {"text longer than the limit",
         Bytes().U8(kRoomFrameFormat).U8(static_cast<std::uint8_t>(Kind::JoinRoomFailed)).U32(0xFFFFFFFF).data,
         "a text is longer than the limit"},
        {"too many rooms",
         Bytes().U8(kRoomFrameFormat).U8(static_cast<std::uint8_t>(Kind::RoomListUpdate)).U32(kMaxRoomListEntries + 1).data,
         "too many rooms"},
        {"a room count the bytes cannot hold",
         Bytes().U8(kRoomFrameFormat).U8(static_cast<std::uint8_t>(Kind::RoomListUpdate)).U32(kMaxRoomListEntries).data,
         "the frame ends too early"},
        {"repeated property key", Updated(repeated, 4, 1, 1).data, "property keys out of order or repeated"},
        {"property keys out of order", Updated(descending, 4, 1, 1).data, "property keys out of order or repeated"},
        {"unknown property type", Updated(badTag, 4, 1, 1).data, "unknown property type 3"},
        {"flag neither 0 nor 1", Updated(oneProperty, 4, 2, 1).data, "a flag is neither 0 nor 1"},
        {"maximum above the limit", Updated(oneProperty, kRoomMaxPlayersLimit + 1, 1, 1).data,
         "maximum players out of range"},
        {"negative maximum", Updated(oneProperty, 0xFFFFFFFF, 1, 1).data, "maximum players out of range"},
        {"negative actor", Updated(oneProperty, 4, 1, -1).data, "negative actor number"},
        {"larger than any frame", std::string(kMaxRoomFrameBytes + 1, '\x01'), "the frame is larger than the limit"},
    };
    for (const Case& c : cases) {
        RoomMessage out;
        const Outcome read = DecodeRoomMessage(c.frame, out);
        EXPECT_FALSE(read) << c.what;
        EXPECT_EQ(read.error, c.reason) << c.what;
    }
}

TEST(RoomCodec, MessagesBeyondTheLimitsAreNotWritten) {
    RoomMessage longText = Message(Kind::JoinRoomFailed);
    longText.text.assign(kMaxRoomTextBytes + 1, 'x');
    RoomMessage crowded = Message(Kind::RoomListUpdate);
    // The rooms are left at their defaults, so their number, one past the limit, is the only thing
    // wrong.
    crowded.rooms.resize(kMaxRoomListEntries + 1);
    RoomMessage huge = Message(Kind::RoomListUpdate);  // each room within limits, the whole too big
    huge.rooms.assign(40, RoomInfo{std::string(kMaxRoomTextBytes, 'r'), {}, 0, 0, true, true});
    // A value outside the known kinds, made by a cast. The encoder's reason carries no number,
    // unlike the decoder's "unknown message kind 17".
    RoomMessage unknown = Message(static_cast<Kind>(200));

    struct Case {
        const char* what;
        RoomMessage message;
        std::string reason;
    };
    for (const Case& c : std::vector<Case>{{"long text", longText, "a text is longer than the limit"},
                                           {"too many rooms", crowded, "too many rooms"},
                                           {"too big a frame", huge, "the frame is larger than the limit"},
                                           {"unknown kind", unknown, "unknown message kind"}}) {
        // Starts with old content to show that a refusal clears the frame, so a caller cannot send
        // a stale one by mistake.
        std::string frame = "old";
        const Outcome written = EncodeRoomMessage(c.message, frame);
        EXPECT_FALSE(written) << c.what;
        EXPECT_EQ(written.error, c.reason) << c.what;
        EXPECT_TRUE(frame.empty()) << c.what;
    }

    // A text of exactly the limit is allowed in both directions. Together with the case one byte
    // longer, this pins down the boundary.
    RoomMessage longest = Message(Kind::JoinRoomFailed);
    longest.text.assign(kMaxRoomTextBytes, 'x');
    RoomMessage back;
    ASSERT_TRUE(DecodeRoomMessage(Encoded(longest), back));
    EXPECT_EQ(back.text, longest.text);
}

}  // namespace
}  // namespace tavorin
