#pragma once
// The match events the Ludo controller sends and receives, and their text contents:
// DiceRoll "value;seat" and PawnMove "index;seat;steps". A received content is outside
// input: it is decoded strictly (exact field count, plain decimal digits, ranges checked)
// and anything else is rejected.

#include <optional>
#include <string>
#include <string_view>

namespace tavorin {

enum class EnumGame : int {
    DiceRoll = 50,
    PawnMove = 51,
    PawnRemove = 52,
};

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

std::string EncodeDiceRoll(const DiceRollEvent& event);
std::string EncodePawnMove(const PawnMoveEvent& event);
std::optional<DiceRollEvent> DecodeDiceRoll(std::string_view content);
std::optional<PawnMoveEvent> DecodePawnMove(std::string_view content);

}  // namespace tavorin
