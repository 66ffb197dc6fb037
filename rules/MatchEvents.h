#pragma once
// The match events between the clients of one room, beside the two the Ludo controller
// owns (rules/GameEvents.h): their codes, their contents and strict decoders for each.
//
// Every content a client receives is outside input. A decoder accepts exactly the shape
// its code carries (the kind of value, the number of fields, plain decimal digits, ranges,
// the form of a player id, a bounded length) and answers nothing for anything else; the
// receiver then ignores the event. Whether a content that names a player was really sent
// by that player is the sender check (IsFromNamedPlayer), made on the authenticated user id
// of the sending member, never on its nickname, which a client chooses itself.

#include "platform/RoomClient.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavorin {

enum class EnumPhoton : std::uint8_t {
    BeginPrivateGame = 171,      // nothing
    NextPlayerTurn = 172,        // integer: the sender's own seat index
    StartWithBots = 173,         // nothing
    StartGame = 174,             // nothing
    SendChatMessage = 175,       // text "phrase;senderId"
    SendChatEmojiMessage = 176,  // text "index;senderId"
    AddFriend = 177,             // text "senderId;displayName;targetId"
    FinishedGame = 178,          // text "senderId"
    ReadyToPlay = 179,           // integer 0
};

// Sent as plain numbers; no receiver acts on them.
inline constexpr std::uint8_t kAddFriendMenuEvent = 192;  // integer 1
inline constexpr std::uint8_t kGameInitEvent = 198;       // nothing

constexpr std::uint8_t Code(EnumPhoton code) { return static_cast<std::uint8_t>(code); }

// Bounds on what a received content may hold.
inline constexpr std::size_t kMaxPlayerIdBytes = 64;
inline constexpr std::size_t kMaxDisplayNameBytes = 100;
inline constexpr std::size_t kMaxPhraseBytes = 64;
inline constexpr int kMaxEmojiIndexDigits = 9;

// A player id as it travels: 1 to kMaxPlayerIdBytes letters, digits, '_' or '-' (the
// store's upper-case hexadecimal ids and the bots' "_BOT" ids both fit).
bool IsWellFormedPlayerId(std::string_view id);

struct ChatMessageEvent {
    std::string message;
    std::string senderId;
};

struct ChatEmojiEvent {
    int index = 0;  // 0 or more; the receiver shows the last picture for an index past the end
    std::string senderId;
};

struct AddFriendEvent {
    std::string senderId;
    std::string displayName;
    std::string targetId;
};

// Encoders. Integers travel as integers (172, 179, 192), the rest as ";"-joined text.
RoomProperty EncodeNextPlayerTurn(int seat);
RoomProperty EncodeChatMessage(std::string_view message, std::string_view senderId);
RoomProperty EncodeChatEmoji(int index, std::string_view senderId);
RoomProperty EncodeAddFriend(std::string_view senderId, std::string_view displayName, std::string_view targetId);
RoomProperty EncodeFinishedGame(std::string_view senderId);
RoomProperty EncodeReadyToPlay();
RoomProperty EncodeAddFriendMenu();

// Decoders. `seatCount` bounds a seat index (1 to 4).
std::optional<int> DecodeNextPlayerTurn(const RoomProperty& content, int seatCount);
// The phrase is everything before the last ";" and must be one of the phrases a player can
// send (so ";D" arrives whole); the sender id everything after it.
std::optional<ChatMessageEvent> DecodeChatMessage(const RoomProperty& content);
std::optional<ChatEmojiEvent> DecodeChatEmoji(const RoomProperty& content);
std::optional<AddFriendEvent> DecodeAddFriend(const RoomProperty& content);
std::optional<std::string> DecodeFinishedGame(const RoomProperty& content);
// 179: an integer (its value is not read).
bool DecodeReadyToPlay(const RoomProperty& content);
// 171, 173, 174, 198: no content.
bool DecodeNoContent(const RoomProperty& content);

// Whether `phrase` is one of the basic phrases or of a phrase pack.
bool IsKnownPhrase(std::string_view phrase);

// The authenticated user id of the room member with `actorNumber`, or nothing when no
// current member has that number.
std::optional<std::string> SenderUserId(const RoomClient& room, int actorNumber);

// The sender check: an event whose content names `namedPlayer` is accepted only when the
// sending member's authenticated id is that player.
inline bool IsFromNamedPlayer(std::string_view namedPlayer, const std::optional<std::string>& senderUserId) {
    return senderUserId && !senderUserId->empty() && *senderUserId == namedPlayer;
}

// Text content of a received event as the Ludo controller reads it (50, 51, 52), or nothing
// when the content is not a text.
std::optional<std::string_view> TextContent(const RoomProperty& content);

}  // namespace tavorin
