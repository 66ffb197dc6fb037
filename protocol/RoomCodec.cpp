/*
 * Turns a RoomMessage into a byte frame and back. A frame is a format byte, a kind byte and then
 * the parts that LayoutOf names for that kind. EncodeRoomMessage and DecodeRoomMessage walk those
 * parts in the same order, and each Writer method has a Reader method that mirrors it field by
 * field, so a change on one side needs the same change on the other. Problems are not returned
 * step by step: the writer and the reader keep the first refusal, and the two functions report it
 * at the end.
 */
#include "protocol/RoomCodec.h"

#include "protocol/FrameBytes.h"

#include <optional>
#include <utility>

namespace tavorin {
namespace {

using Kind = RoomMessage::Kind;

// The decoder accepts kind bytes up to this one and then uses LayoutOf's answer unchecked, so each
// value up to it needs a case there. A kind added after RoomElsewhere must move this bound.
constexpr std::uint8_t kLastKind = static_cast<std::uint8_t>(Kind::RoomElsewhere);
constexpr std::uint8_t kLastCause = static_cast<std::uint8_t>(DisconnectCause::ConnectionLost);

// These numbers are part of the frame; renumbering them would make the two ends misread each
// other's properties.
enum class PropertyTag : std::uint8_t { None = 0, Integer = 1, Text = 2 };

// What each kind carries besides its kind byte.
struct Layout {
    // The parts stand in a frame in the order of these fields.
    bool text = false;
    bool rooms = false;
    bool room = false;
    bool player = false;
    bool cause = false;
    bool event = false;  // code and content
};

// The single source for both directions of what a kind carries: JoinedRoom, for example, is a room
// snapshot followed by a player. A value without a case gives nullopt, which the encoder turns
// into a refusal.
std::optional<Layout> LayoutOf(Kind kind) {
    switch (kind) {
        case Kind::ConnectedToMaster:
        case Kind::JoinedLobby:
        case Kind::LeftLobby:
        case Kind::LeftRoom: return Layout{};
        case Kind::RoomListUpdate: return Layout{.rooms = true};
        case Kind::JoinRandomFailed:
        case Kind::CreateRoomFailed:
        case Kind::JoinRoomFailed: return Layout{.text = true};
        case Kind::CreatedRoom:
        case Kind::JoinedRoom:
        case Kind::PlayerEntered:
        case Kind::PlayerLeft:
        case Kind::MasterClientSwitched: return Layout{.room = true, .player = true};
        case Kind::RoomUpdated: return Layout{.room = true};
        case Kind::Disconnected: return Layout{.cause = true};
        case Kind::Event: return Layout{.player = true, .event = true};
        case Kind::RoomElsewhere: return Layout{.text = true, .room = true};
    }
    return std::nullopt;
}

// --- writing ----------------------------------------------------------------------------

class Writer : public FrameWriter {
public:
    using FrameWriter::FrameWriter;

    void Flag(bool value) { Byte(value ? 1 : 0); }
    // Negative numbers travel as their two's complement bits: -1 is written as four bytes of 255,
    // and Reader::Int turns them back into -1.
    void Int(std::int32_t value) { Word(static_cast<std::uint32_t>(value)); }
    // A refusal does not stop the writing. The caller goes on appending, and FrameWriter::Result
    // throws the bytes away at the end.
    void Count(std::size_t count, const char* what) {
        if (count > kMaxRoomListEntries) Refuse(std::string("too many ") + what);
        Word(static_cast<std::uint32_t>(count));
    }
    // Hides the base method to apply the room limit, which counts bytes, not characters.
    // Reader::Text holds to the same limit.
    void Text(const std::string& text) {
        if (text.size() > kMaxRoomTextBytes) Refuse("a text is longer than the limit");
        FrameWriter::Text(text);
    }
    // A tag byte, then the value if there is one: the integer 5 becomes the bytes 1, 5, 0, 0, 0,
    // and an empty property is the single byte 0.
    void Property(const RoomProperty& value) {
        if (const auto* number = std::get_if<std::int32_t>(&value)) {
            Byte(static_cast<std::uint8_t>(PropertyTag::Integer));
            Int(*number);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            Byte(static_cast<std::uint8_t>(PropertyTag::Text));
            Text(*text);
        } else {
            Byte(static_cast<std::uint8_t>(PropertyTag::None));
        }
    }
    void Properties(const RoomProperties& properties) {
        Count(properties.size(), "properties");
        // Reader::Properties refuses any other order, so a container without sorted keys would not
        // do here.
        for (const auto& [key, value] : properties) {  // the map's order: ascending keys
            Text(key);
            Property(value);
        }
    }
    void Player(const RoomPlayer& player) {
        Int(player.actorNumber);
        Text(player.nickname);
        Text(player.userId);
    }
    void Snapshot(const RoomSnapshot& room) {
        Text(room.name);
        Properties(room.properties);
        Count(room.lobbyProperties.size(), "lobby keys");
        for (const std::string& key : room.lobbyProperties) Text(key);
        Int(room.maxPlayers);
        Flag(room.isOpen);
        Flag(room.isVisible);
        Count(room.players.size(), "players");
        for (const RoomPlayer& player : room.players) Player(player);
        Int(room.masterActorNumber);
    }
    void Info(const RoomInfo& room) {
        Text(room.name);
        Properties(room.properties);
        // A list entry carries only the number of players, where a snapshot carries the players
        // themselves.
        Int(room.playerCount);
        Int(room.maxPlayers);
        Flag(room.isOpen);
        Flag(room.isVisible);
    }
};

// --- reading ----------------------------------------------------------------------------

class Reader : public FrameReader {
public:
    using FrameReader::FrameReader;

    bool Flag(bool& value) {
        std::uint8_t byte = 0;
        if (!Byte(byte)) return false;
        // Accepting only 0 and 1 leaves each flag a single valid encoding.
        if (byte > 1) return Refuse("a flag is neither 0 nor 1");
        value = byte == 1;
        return true;
    }
    bool Int(std::int32_t& value) {
        std::uint32_t word = 0;
        if (!Word(word)) return false;
        value = static_cast<std::int32_t>(word);
        return true;
    }
    bool Count(std::size_t& count, const char* what) {
        std::uint32_t word = 0;
        if (!Word(word)) return false;
        // Checked before the caller loops, so a damaged count cannot ask for billions of entries.
        if (word > kMaxRoomListEntries) return Refuse(std::string("too many ") + what);
        count = word;
        return true;
    }
    bool Text(std::string& text) { return FrameReader::Text(text, kMaxRoomTextBytes, "a text is longer than the limit"); }
    bool Property(RoomProperty& value) {
        std::uint8_t tag = 0;
        if (!Byte(tag)) return false;
        switch (static_cast<PropertyTag>(tag)) {
            case PropertyTag::None: value = std::monostate{}; return true;
            case PropertyTag::Integer: {
                std::int32_t number = 0;
                if (!Int(number)) return false;
                value = number;
                return true;
            }
            case PropertyTag::Text: {
                std::string text;
                if (!Text(text)) return false;
                value = std::move(text);
                return true;
            }
        }
        // A tag such as 3 matches no case and ends up here.
        return Refuse("unknown property type " + std::to_string(tag));
    }
    bool Properties(RoomProperties& properties) {
        std::size_t count = 0;
        if (!Count(count, "properties")) return false;
        for (std::size_t i = 0; i < count; ++i) {
            std::string key;
            RoomProperty value;
            if (!Text(key) || !Property(value)) return false;
            // The last key in the map is the greatest so far, and the new one must be greater:
            // "a", "b" passes, while "b", "a" and "a", "a" are refused. Without this a repeated
            // key would be dropped silently by the insertion. The map has to be empty when the
            // method is called.
            if (!properties.empty() && !(properties.rbegin()->first < key)) {
                return Refuse("property keys out of order or repeated");
            }
            properties.emplace_hint(properties.end(), std::move(key), std::move(value));
        }
        return true;
    }
    bool Player(RoomPlayer& player) {
        if (!Int(player.actorNumber) || !Text(player.nickname) || !Text(player.userId)) return false;
        if (player.actorNumber < 0) return Refuse("negative actor number");
        return true;
    }
    bool MaxPlayers(int& maxPlayers) {
        std::int32_t value = 0;
        if (!Int(value)) return false;
        // Both ends are allowed, 0 and the limit itself; the caller's field changes only once the
        // value has passed.
        if (value < 0 || value > kRoomMaxPlayersLimit) return Refuse("maximum players out of range");
        maxPlayers = value;
        return true;
    }
    bool Snapshot(RoomSnapshot& room) {
        std::size_t keys = 0;
        if (!Text(room.name) || !Properties(room.properties) || !Count(keys, "lobby keys")) return false;
        for (std::size_t i = 0; i < keys; ++i) {
            // The new element is filled in place, so a failed read leaves a partial entry behind;
            // DecodeRoomMessage discards the whole message in that case.
            if (!Text(room.lobbyProperties.emplace_back())) return false;
        }
        std::size_t players = 0;
        if (!MaxPlayers(room.maxPlayers) || !Flag(room.isOpen) || !Flag(room.isVisible) ||
            !Count(players, "players")) {
            return false;
        }
        for (std::size_t i = 0; i < players; ++i) {
            if (!Player(room.players.emplace_back())) return false;
        }
        if (!Int(room.masterActorNumber)) return false;
        if (room.masterActorNumber < 0) return Refuse("negative master actor number");
        return true;
    }
    bool Info(RoomInfo& room) {
        // The chain reads in frame order and stops at the first failure, so its operands cannot be
        // rearranged.
        if (!Text(room.name) || !Properties(room.properties) || !Int(room.playerCount) ||
            !MaxPlayers(room.maxPlayers) || !Flag(room.isOpen) || !Flag(room.isVisible)) {
            return false;
        }
        if (room.playerCount < 0) return Refuse("negative player count");
        return true;
    }
};

}  // namespace

// The frame is emptied at the start and is empty again after a failure, so its earlier content is
// lost either way. It must not be a string inside the message.
Outcome EncodeRoomMessage(const RoomMessage& message, std::string& frame) {
    Writer out(frame);
    const std::optional<Layout> layout = LayoutOf(message.kind);
    if (!layout) {
        out.Refuse("unknown message kind");
        return out.Result(kMaxRoomFrameBytes);
    }
    out.Byte(kRoomFrameFormat);
    out.Byte(static_cast<std::uint8_t>(message.kind));
    if (layout->text) out.Text(message.text);
    if (layout->rooms) {
        out.Count(message.rooms.size(), "rooms");
        for (const RoomInfo& room : message.rooms) out.Info(room);
    }
    if (layout->room) out.Snapshot(message.room);
    if (layout->player) out.Player(message.player);
    if (layout->cause) {
        const auto cause = static_cast<std::uint8_t>(message.cause);
        if (cause > kLastCause) out.Refuse("unknown disconnect cause");
        out.Byte(cause);
    }
    if (layout->event) {
        out.Byte(message.code);
        out.Property(message.content);
    }
    return out.Result(kMaxRoomFrameBytes);
}

// Fills a local message and hands it over only when the whole frame was good; after a failure the
// caller's message is unchanged.
Outcome DecodeRoomMessage(std::string_view frame, RoomMessage& message) {
    if (frame.size() > kMaxRoomFrameBytes) return Outcome::Failed("the frame is larger than the limit");
    Reader in(frame);
    std::uint8_t format = 0;
    std::uint8_t kind = 0;
    if (!in.Byte(format)) return in.Result();
    // Checked before the kind, because the meaning of all later bytes depends on the format.
    if (format != kRoomFrameFormat) return Outcome::Failed("unknown frame format " + std::to_string(format));
    if (!in.Byte(kind)) return in.Result();
    if (kind > kLastKind) return Outcome::Failed("unknown message kind " + std::to_string(kind));

    RoomMessage decoded;
    decoded.kind = static_cast<Kind>(kind);
    const Layout layout = *LayoutOf(decoded.kind);
    // The results of these reads can be ignored: after the first refusal every later read fails
    // too, and Result still reports that first one.
    if (layout.text) in.Text(decoded.text);
    if (layout.rooms) {
        std::size_t count = 0;
        if (in.Count(count, "rooms")) {
            for (std::size_t i = 0; i < count; ++i) {
                // Without the break, the loop would go on adding blank rooms up to the announced
                // count.
                if (!in.Info(decoded.rooms.emplace_back())) break;
            }
        }
    }
    if (layout.room) in.Snapshot(decoded.room);
    if (layout.player) in.Player(decoded.player);
    if (layout.cause) {
        std::uint8_t cause = 0;
        if (in.Byte(cause)) {
            if (cause > kLastCause) {
                in.Refuse("unknown disconnect cause " + std::to_string(cause));
            } else {
                decoded.cause = static_cast<DisconnectCause>(cause);
            }
        }
    }
    if (layout.event) {
        if (in.Byte(decoded.code)) in.Property(decoded.content);
    }
    // The frame must end exactly with its message: LeftLobby is two bytes long, and a third one is
    // refused.
    if (in.Result() && !in.AtEnd()) in.Refuse("bytes after the message");
    Outcome outcome = in.Result();
    if (outcome) message = std::move(decoded);
    return outcome;
}

}  // namespace tavorin
