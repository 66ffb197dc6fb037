#pragma once
// Room messages as byte frames, for a session that reaches the hub over a connection.
//
// One frame holds one message: a format byte, the kind, then only the fields that kind uses
// (see RoomMessage), in a fixed order. Whole numbers are 32-bit little-endian, texts and lists
// carry a 32-bit length first, flags are one byte of 0 or 1, and a property value is a tag
// byte (0 nothing, 1 integer, 2 text) and its value. Property keys are written in ascending
// order, once each, so every message has exactly one frame.
//
// Frames come from outside: decoding checks every length against the bytes that are left and
// against the limits below, and refuses an unknown format or kind, a truncated frame, bytes
// after the message, out-of-range values and repeated keys, saying what was wrong.

#include "platform/Outcome.h"
#include "protocol/RoomMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavorin {

inline constexpr std::uint8_t kRoomFrameFormat = 1;
// The largest frame either side writes or reads.
inline constexpr std::size_t kMaxRoomFrameBytes = 1u << 20;
// The longest text (room name, nickname, property key or value, failure message).
inline constexpr std::size_t kMaxRoomTextBytes = 64u * 1024;
// The most entries of one list (rooms, players, properties, lobby keys).
inline constexpr std::size_t kMaxRoomListEntries = 4096;

// Writes `message` as one frame into `frame` (replacing what it held). Refused when the
// message breaks a limit or its kind or cause is not one of the known ones.
Outcome EncodeRoomMessage(const RoomMessage& message, std::string& frame);

// Reads one whole frame into `message`; on refusal `message` is left as it was.
Outcome DecodeRoomMessage(std::string_view frame, RoomMessage& message);

}  // namespace tavorin
