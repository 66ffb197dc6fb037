/*
 * Converts match events to and from the values a room carries. Encoders produce either a 32-bit
 * integer or text fields joined by ';', and they check nothing. Decoders do the checking: first
 * the type held by the variant, then the number and form of the fields, giving nothing or false on
 * any mismatch. The format relies on player ids never containing ';'. SenderUserId works apart
 * from the event contents, looking an actor number up in the current room snapshot.
 */
#include "rules/MatchEvents.h"

#include "config/StaticStrings.h"

#include <array>
#include <vector>

namespace tavorin {
namespace {

const std::string* AsText(const RoomProperty& content) { return std::get_if<std::string>(&content); }

// Splits at ';' into exactly `count` fields; nothing when the count differs.
std::optional<std::vector<std::string_view>> Fields(std::string_view text, std::size_t count) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(';', start);
        // Tested before the push, so a surplus field ends the split at once: "a;b;c" with a count
        // of 2 stops at "c". Empty fields are kept, so "a;" gives "a" and "", and the callers must
        // refuse blanks themselves.
        if (out.size() == count) return std::nullopt;
        out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (out.size() != count) return std::nullopt;
    return out;
}

// Plain decimal digits, no sign, no blanks, at most `maxDigits` of them.
std::optional<int> Digits(std::string_view field, int maxDigits) {
    // The length limit also bounds the sum below. Leading zeros count as digits, so "07" needs a
    // limit of at least 2 and gives 7.
    if (field.empty() || field.size() > static_cast<std::size_t>(maxDigits)) return std::nullopt;
    long long value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Ten digits can exceed an int: 2147483648 still fits in the long long and is refused here,
    // before the cast.
    if (value > 0x7FFFFFFF) return std::nullopt;
    return static_cast<int>(value);
}

// A display name: 1 to kMaxDisplayNameBytes bytes, no control characters.
bool IsWellFormedDisplayName(std::string_view name) {
    if (name.empty() || name.size() > kMaxDisplayNameBytes) return false;
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast, every UTF-8
        // name with non-ASCII letters would be refused as holding control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return true;
}

std::string Join(std::initializer_list<std::string_view> fields) {
    std::string out;
    bool first = true;
    for (const std::string_view f : fields) {
        if (!first) out += ';';
        first = false;
        out += f;
    }
    return out;
}

}  // namespace

// The allowed set leaves out ';', which is what lets the decoders find where an id begins and
// ends.
bool IsWellFormedPlayerId(std::string_view id) {
    if (id.empty() || id.size() > kMaxPlayerIdBytes) return false;
    for (const char c : id) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

// The match is exact, byte for byte, so a different case or an extra space makes a phrase unknown.
bool IsKnownPhrase(std::string_view phrase) {
    for (const std::string_view p : StaticStrings::chatMessages) {
        if (p == phrase) return true;
    }
    for (const auto& pack : StaticStrings::chatMessagesExtended) {
        for (const std::string_view p : pack) {
            if (p == phrase) return true;
        }
    }
    return false;
}

// The explicit 32-bit type selects the variant alternative that DecodeNextPlayerTurn asks for.
RoomProperty EncodeNextPlayerTurn(int seat) { return std::int32_t{seat}; }
RoomProperty EncodeChatMessage(std::string_view message, std::string_view senderId) {
    return Join({message, senderId});
}
RoomProperty EncodeChatEmoji(int index, std::string_view senderId) {
    return Join({std::to_string(index), senderId});
}
RoomProperty EncodeAddFriend(std::string_view senderId, std::string_view displayName, std::string_view targetId) {
    return Join({senderId, displayName, targetId});
}
RoomProperty EncodeFinishedGame(std::string_view senderId) { return std::string(senderId); }
RoomProperty EncodeReadyToPlay() { return std::int32_t{0}; }
RoomProperty EncodeAddFriendMenu() { return std::int32_t{1}; }

// With a seatCount of 4, seats 0 to 3 pass; with 0, none does.
std::optional<int> DecodeNextPlayerTurn(const RoomProperty& content, int seatCount) {
    const auto* seat = std::get_if<std::int32_t>(&content);
    if (!seat || *seat < 0 || *seat >= seatCount) return std::nullopt;
    return *seat;
}

std::optional<ChatMessageEvent> DecodeChatMessage(const RoomProperty& content) {
    const std::string* text = AsText(content);
    // The 1 is for the separator. Checking the total first avoids copying oversized text.
    if (!text || text->size() > kMaxPhraseBytes + 1 + kMaxPlayerIdBytes) return std::nullopt;
    // Cutting at the last ';' lets the phrase itself contain one: "a;b;id7" gives the message
    // "a;b" and the sender "id7".
    const std::size_t cut = text->rfind(';');
    if (cut == std::string::npos) return std::nullopt;
    ChatMessageEvent event{text->substr(0, cut), text->substr(cut + 1)};
    // The phrase needs its own limit, since a short id would leave room for an overlong one within
    // the total.
    if (event.message.size() > kMaxPhraseBytes || !IsKnownPhrase(event.message)) return std::nullopt;
    if (!IsWellFormedPlayerId(event.senderId)) return std::nullopt;
    return event;
}

std::optional<ChatEmojiEvent> DecodeChatEmoji(const RoomProperty& content) {
    const std::string* text = AsText(content);
    if (!text) return std::nullopt;
    const auto fields = Fields(*text, 2);
    if (!fields) return std::nullopt;
    // Digits accepts no sign, so the index is never negative; its upper bound here comes only from
    // the digit limit.
    const auto index = Digits((*fields)[0], kMaxEmojiIndexDigits);
    if (!index || !IsWellFormedPlayerId((*fields)[1])) return std::nullopt;
    return ChatEmojiEvent{*index, std::string((*fields)[1])};
}

std::optional<AddFriendEvent> DecodeAddFriend(const RoomProperty& content) {
    const std::string* text = AsText(content);
    if (!text) return std::nullopt;
    // Exactly three fields are needed, so a display name containing ';' makes four and the event
    // is refused.
    const auto fields = Fields(*text, 3);
    if (!fields) return std::nullopt;
    const auto& f = *fields;
    if (!IsWellFormedPlayerId(f[0]) || !IsWellFormedDisplayName(f[1]) || !IsWellFormedPlayerId(f[2])) {
        return std::nullopt;
    }
    // The fields are views into the content's text; copying them lets the event outlive it.
    return AddFriendEvent{std::string(f[0]), std::string(f[1]), std::string(f[2])};
}

std::optional<std::string> DecodeFinishedGame(const RoomProperty& content) {
    const std::string* text = AsText(content);
    if (!text || !IsWellFormedPlayerId(*text)) return std::nullopt;
    return *text;
}

// Only the type is tested, not the value, so the 1 from EncodeAddFriendMenu passes as well as the
// 0 from EncodeReadyToPlay.
bool DecodeReadyToPlay(const RoomProperty& content) { return std::holds_alternative<std::int32_t>(content); }

bool DecodeNoContent(const RoomProperty& content) { return std::holds_alternative<std::monostate>(content); }

// Nothing comes back either when there is no current room or when the actor is not in its
// snapshot. The id is returned as a copy, independent of the snapshot.
std::optional<std::string> SenderUserId(const RoomClient& room, int actorNumber) {
    const RoomSnapshot* snapshot = room.CurrentRoom();
    if (!snapshot) return std::nullopt;
    const RoomPlayer* player = snapshot->FindPlayer(actorNumber);
    if (!player) return std::nullopt;
    return player->userId;
}

// The view points into `content`, so it must not be used after that value is changed or destroyed;
// passing a temporary leaves it dangling once the full expression ends.
std::optional<std::string_view> TextContent(const RoomProperty& content) {
    const std::string* text = AsText(content);
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

}  // namespace tavorin
