#pragma once
// Runs the decoders of outside text over arbitrary bytes: the entry points of the fuzz
// targets in fuzz/, and of the tests that feed the same decoders a fixed corpus.
//
// The bytes become one content of the room service: the first byte chooses its kind
// (nothing, a 32-bit integer from the next four bytes, or the rest as text).

#include "platform/RoomClient.h"

#include <cstddef>
#include <cstdint>

namespace tavorin {

enum class FuzzedDecoder {
    NextPlayerTurn,
    ChatMessage,
    ChatEmoji,
    AddFriend,
    FinishedGame,
    ReadyToPlay,
    NoContent,
    DiceRoll,
    PawnMove,
    UserDataValue,  // the player data record's accessors over one stored value
    PackList,       // pack ownership over a "Chats"/"Emoji" value
};
inline constexpr int kFuzzedDecoderCount = 11;

RoomProperty ContentFromBytes(const std::uint8_t* data, std::size_t size);

// Decodes `content` with `decoder` and checks what a decoder promises of every result it
// accepts (ranges, well-formed ids, bounded texts); a broken promise aborts, so the fuzzer
// reports it. Returns whether the content was accepted.
bool RunDecoder(FuzzedDecoder decoder, const RoomProperty& content);

// One fuzz input: the first byte picks the decoder, the rest is the content.
void FuzzAnyDecoder(const std::uint8_t* data, std::size_t size);

}  // namespace tavorin
