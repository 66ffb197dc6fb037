/*
 * Turns a byte string into a decoder choice and one room content, runs that decoder and aborts
 * when a result breaks its bounds. FuzzAnyDecoder spends the first byte on the decoder and hands
 * the rest to ContentFromBytes, whose own first byte selects the kind, so text starts at the third
 * byte of an input. For the event decoders a refusal is a normal result: RunDecoder returns false
 * and checks only what was accepted. No state is kept here between calls.
 */
#include "harness/EventFuzzing.h"

#include "rules/MatchEvents.h"
#include "rules/GameEvents.h"
#include "rules/MyPlayerData.h"

#include <cstdlib>
#include <string>

namespace tavorin {
namespace {

// Aborts instead of using assert, which NDEBUG would remove, so the checks run in every build.
void Require(bool promise) {
    if (!promise) std::abort();
}

}  // namespace

// Empty input and kind 0 both give no content. The kind is the first byte modulo 3, so 4 gives an
// integer and 5 gives text; a lone 5 gives an empty text, which is not the same as no content.
RoomProperty ContentFromBytes(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return std::monostate{};
    const std::uint8_t kind = data[0] % 3;
    if (kind == 0) return std::monostate{};
    if (kind == 1) {
        std::uint32_t value = 0;
        // The first byte ends up highest, missing bytes just leave a smaller number, and those
        // past the fourth are ignored: 01 02 gives 0x0102, which is 258. The sum is unsigned so
        // that shifting into the top bit is well defined; FF FF FF FF becomes -1 in the cast.
        for (std::size_t i = 1; i < size && i <= 4; ++i) value = (value << 8) | data[i];
        return static_cast<std::int32_t>(value);
    }
    return std::string(reinterpret_cast<const char*>(data + 1), size - 1);
}

bool RunDecoder(FuzzedDecoder decoder, const RoomProperty& content) {
    // Empty when the content is not text. The cases that need text return false on that before
    // they dereference it; the others pass the whole content on and leave the kind to the decoder.
    const std::optional<std::string_view> text = TextContent(content);
    switch (decoder) {
        case FuzzedDecoder::NextPlayerTurn: {
            const auto seat = DecodeNextPlayerTurn(content, 4);
            if (seat) Require(*seat >= 0 && *seat < 4);
            return seat.has_value();
        }
        case FuzzedDecoder::ChatMessage: {
            const auto event = DecodeChatMessage(content);
            if (event) Require(IsKnownPhrase(event->message) && IsWellFormedPlayerId(event->senderId));
            return event.has_value();
        }
        case FuzzedDecoder::ChatEmoji: {
            const auto event = DecodeChatEmoji(content);
            if (event) Require(event->index >= 0 && IsWellFormedPlayerId(event->senderId));
            return event.has_value();
        }
        case FuzzedDecoder::AddFriend: {
            const auto event = DecodeAddFriend(content);
            if (event) {
                Require(IsWellFormedPlayerId(event->senderId) && IsWellFormedPlayerId(event->targetId));
                Require(!event->displayName.empty() && event->displayName.size() <= kMaxDisplayNameBytes &&
                        event->displayName.find(';') == std::string::npos);
            }
            return event.has_value();
        }
        case FuzzedDecoder::FinishedGame: {
            const auto id = DecodeFinishedGame(content);
            if (id) Require(IsWellFormedPlayerId(*id));
            return id.has_value();
        }
        case FuzzedDecoder::ReadyToPlay:
            return DecodeReadyToPlay(content);
        case FuzzedDecoder::NoContent:
            return DecodeNoContent(content);
        case FuzzedDecoder::DiceRoll: {
            if (!text) return false;
            const auto event = DecodeDiceRoll(*text);
            if (event) Require(event->value >= 1 && event->value <= 6 && event->seat >= 0 && event->seat < 4);
            return event.has_value();
        }
        case FuzzedDecoder::PawnMove: {
            if (!text) return false;
            const auto event = DecodePawnMove(*text);
            if (event) {
                Require(event->index >= 0 && event->index < 4 && event->seat >= 0 && event->seat < 4);
                Require(event->steps >= 1 && event->steps <= 6);
            }
            return event.has_value();
        }
        case FuzzedDecoder::UserDataValue: {
            if (!text) return false;
            MyPlayerData::UserData values;
            for (const std::string_view key : {MyPlayerData::CoinsKey, MyPlayerData::GamesPlayedKey,
                                               MyPlayerData::TotalEarningsKey, MyPlayerData::TwoPlayerWinsKey,
                                               MyPlayerData::FourPlayerWinsKey, MyPlayerData::ChatsKey,
                                               MyPlayerData::EmojiKey, MyPlayerData::AvatarIndexKey}) {
                // The same text goes under every key, so one input drives all the accessors below.
                values.emplace(std::string(key), std::string(*text));
            }
            const MyPlayerData record(std::move(values));
            // Every read runs (| does not stop early); the amounts are 64-bit, the counters not.
            const bool any = record.GetCoins().has_value() | record.GetTotalEarnings().has_value() |
                             record.GetPlayedGamesCount().has_value() | record.GetTwoPlayerWins().has_value() |
                             record.GetFourPlayerWins().has_value();
            // The emoji text must come back unchanged whatever it holds. It does not count towards
            // the result, which tells only whether one of the numeric reads accepted the text.
            Require(record.GetEmoji() == *text);
            return any;
        }
        case FuzzedDecoder::PackList: {
            if (!text) return false;
            bool any = false;
            for (int pack = 0; pack < 6; ++pack) {
                const bool owned = MyPlayerData::OwnsPack(*text, pack);
                // Buying a pack always makes it owned.
                Require(MyPlayerData::OwnsPack(MyPlayerData::AppendPack(*text, pack), pack));
                any = any || owned;
            }
            return any;
        }
    }
    return false;
}

void FuzzAnyDecoder(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    // The modulo keeps the cast inside the enum, whose values run from 0 without gaps: 13 gives 2,
    // ChatEmoji. A decoder added to the enum is reached only once kFuzzedDecoderCount grows with
    // it.
    const auto decoder = static_cast<FuzzedDecoder>(data[0] % kFuzzedDecoderCount);
    RunDecoder(decoder, ContentFromBytes(data + 1, size - 1));
}

}  // namespace tavorin
