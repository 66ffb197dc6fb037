#pragma once
// The match events the Ludo controller sends and receives, and their text contents:
// DiceRoll "value;seat" and PawnMove "index;seat;steps". A received content is outside
// input: it is decoded strictly (exact field count, plain decimal digits, ranges checked)
// and anything else is rejected.
//
// A room whose board the services keep carries the room property "rf" (kRefereedRoom).
// There the dice come from the services: the roller's client asks with RollDice, and the
// services send every member the DiceRoll they drew, as the services (actor number 0, no
// member): the others as an event, the roller as the answer to its request, which its room
// client delivers the same way. Each client sends the digest of its board when a
// turn starts (BoardDigest); a client whose board differs from the services' is told so with
// the services' own board (BoardMismatch). The services consume RollDice and BoardDigest;
// clients that know none of these codes ignore them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavorin {

enum class EnumGame : int {
    DiceRoll = 50,
    PawnMove = 51,
    PawnRemove = 52,
    RollDice = 53,       // a client to the services: "seat"
    BoardDigest = 54,    // a client to the services: "turn;digest"
    BoardMismatch = 55,  // the services to one client: "turn;board"
};

// The room property that marks a room whose board the services keep (integer 1).
inline constexpr const char* kRefereedRoom = "rf";
// The actor number of what the services send themselves: no member has it.
inline constexpr int kServicesActor = 0;

// Raises a match event to the other clients of the room (reliable, default options).
class GameEventSender {
public:
    virtual ~GameEventSender() = default;
    virtual void RaiseEvent(int eventCode, const std::string& content) = 0;
};

struct DiceRollEvent {
    int value = 0;  // 1..6
    int seat = 0;   // 0..3
};

struct PawnMoveEvent {
    int index = 0;  // 0..3, within the seat's pawns
    int seat = 0;   // 0..3
    int steps = 0;  // 1..6, as rolled
};

// The roller's request for a value: the seat whose turn it is (0..3).
struct RollDiceEvent {
    int seat = 0;
};

// A client's board when a turn starts: `turn` counts the turns started in the match on that
// client (the first turn is 1), `digest` is SharedBoardDigest of its board then. Sent as
// "turn;digest", the digest in 16 lower-case hexadecimal digits.
struct BoardDigestEvent {
    int turn = 0;          // 1..999999999
    std::uint64_t digest = 0;
};

// The services' answer to a digest that differs from theirs: their board at the start of
// that turn, as BoardTransfer text (anything after the first ";"; at most kMaxBoardText).
struct BoardMismatchEvent {
    int turn = 0;
    std::string board;
};
inline constexpr std::size_t kMaxBoardText = 2048;

std::string EncodeDiceRoll(const DiceRollEvent& event);
std::string EncodePawnMove(const PawnMoveEvent& event);
std::optional<DiceRollEvent> DecodeDiceRoll(std::string_view content);
std::optional<PawnMoveEvent> DecodePawnMove(std::string_view content);
std::string EncodeRollDice(const RollDiceEvent& event);
std::optional<RollDiceEvent> DecodeRollDice(std::string_view content);
std::string EncodeBoardDigest(const BoardDigestEvent& event);
std::optional<BoardDigestEvent> DecodeBoardDigest(std::string_view content);
std::string EncodeBoardMismatch(const BoardMismatchEvent& event);
std::optional<BoardMismatchEvent> DecodeBoardMismatch(std::string_view content);

}  // namespace tavorin
