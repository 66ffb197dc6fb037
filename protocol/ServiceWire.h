#pragma once
// The frames between a client and tavorin-services over one WebSocket connection (binary
// messages, one frame each).
//
// A client sends requests: a number of its own choosing, the operation's name and its
// arguments. The services answer each request once with a reply carrying the same number:
// a result, or an error code with a message. Besides replies the services send notices,
// which a topic names ("room": a room message as a RoomCodec frame). Every value on the wire
// is a WireValue: nothing, a whole number, a text (any bytes), a list, or named fields.
//
// A frame is a format byte (kServiceWireFormat), the kind byte, then the kind's fields:
//   request: id (u32), operation (text), arguments (value)
//   reply:   id (u32), error code (text, empty when it went well), result (value)
//   notice:  topic (text), content (value)
// Whole numbers of a value are 64-bit little-endian, texts and lists carry a 32-bit length
// first, a value starts with its type byte. Named fields are written in ascending order of
// their names (bytewise), once each, and a value writes only what its type uses, so every
// frame has exactly one encoding. A notice has no id (it decodes as 0).
//
// Nesting: the frame's value is at depth 1, each list or set of fields adds one; a list or set
// of fields deeper than kMaxWireDepth is refused.
//
// Frames come from outside: decoding checks every length against the bytes that are left and
// against the limits below, and refuses an unknown format, kind or type, a truncated frame,
// bytes after the frame, values nested too deep and repeated names, saying what was wrong.

#include "platform/Outcome.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavorin {

inline constexpr std::uint8_t kServiceWireFormat = 1;
// The largest frame a client may send; the services close a connection that sends more.
inline constexpr std::size_t kMaxClientFrameBytes = 64u * 1024;
// The largest frame the services send (a room list of many rooms).
inline constexpr std::size_t kMaxServiceFrameBytes = 4u << 20;
// The deepest nesting of lists and fields in one value.
inline constexpr int kMaxWireDepth = 8;
// The most entries of one list or one set of fields.
inline constexpr std::size_t kMaxWireEntries = 4096;
// The longest operation name, topic or error code of a frame.
inline constexpr std::size_t kMaxWireNameBytes = 256;

struct WireValue {
    enum class Type : std::uint8_t { Nothing = 0, Integer = 1, Text = 2, List = 3, Fields = 4 };

    Type type = Type::Nothing;
    std::int64_t integer = 0;
    std::string text;
    std::vector<WireValue> list;
    // Named fields: each name once. Set keeps them in ascending order of name.
    std::vector<std::pair<std::string, WireValue>> fields;

    static WireValue Int(std::int64_t value);
    static WireValue Str(std::string value);
    static WireValue Flag(bool value) { return Int(value ? 1 : 0); }
    static WireValue MakeList(std::vector<WireValue> items = {});
    static WireValue MakeFields();

    // Sets field `name` (this becomes a Fields value), replacing a field of that name.
    WireValue& Set(std::string_view name, WireValue value);
    // The field `name`, or null when this holds no such field (or is not Fields).
    const WireValue* Find(std::string_view name) const;

    bool operator==(const WireValue&) const = default;
};

// Strict readers of a request's arguments, for the operations' decoders. Each refuses, naming
// the field, a field that is missing or of another type, and a value outside its limits.
Outcome ReadInteger(const WireValue& fields, std::string_view name, std::int64_t min, std::int64_t max,
                    std::int64_t& out);
Outcome ReadText(const WireValue& fields, std::string_view name, std::size_t maxBytes, std::string& out);
Outcome ReadFlag(const WireValue& fields, std::string_view name, bool& out);
// An optional field: absent (or Nothing) leaves `out` untouched and is not an error.
Outcome ReadOptionalText(const WireValue& fields, std::string_view name, std::size_t maxBytes, std::string& out,
                         bool& present);

struct ServiceFrame {
    enum class Kind : std::uint8_t { Request = 1, Reply = 2, Notice = 3 };

    Kind kind = Kind::Request;
    std::uint32_t id = 0;  // request and reply: the request's number
    std::string name;      // request: the operation; notice: the topic; reply: the error code ("" = ok)
    WireValue body;        // request: the arguments; reply: the result (an error's "message"); notice: the content

    bool operator==(const ServiceFrame&) const = default;
};

// Error codes of a reply. A reply with an error carries a "message" field for people.
inline constexpr std::string_view kErrorMessageField = "message";
namespace wire_error {
inline constexpr std::string_view kBadFrame = "bad-frame";          // the frame could not be read
inline constexpr std::string_view kUnknownOperation = "unknown-operation";
inline constexpr std::string_view kBadArguments = "bad-arguments";  // the decoder refused them
inline constexpr std::string_view kNotSignedIn = "not-signed-in";   // no valid session ticket
inline constexpr std::string_view kForbidden = "forbidden";         // the access check refused
inline constexpr std::string_view kRefused = "refused";             // the service refused (its reason)
inline constexpr std::string_view kRateLimited = "rate-limited";
inline constexpr std::string_view kUnavailable = "unavailable";     // storage failed; may be retried
}  // namespace wire_error

// Frames of each kind.
ServiceFrame RequestFrame(std::uint32_t id, std::string operation, WireValue arguments);
ServiceFrame ReplyFrame(std::uint32_t id, WireValue result);
ServiceFrame ErrorReplyFrame(std::uint32_t id, std::string_view code, std::string_view message);
ServiceFrame NoticeFrame(std::string topic, WireValue content);

// Writes `frame` into `bytes` (replacing what it held). Refused when it breaks a limit
// (`maxBytes`: the limit of the side that will read it).
Outcome EncodeServiceFrame(const ServiceFrame& frame, std::string& bytes,
                           std::size_t maxBytes = kMaxServiceFrameBytes);
// Reads one whole frame; on refusal `frame` is left as it was.
Outcome DecodeServiceFrame(std::string_view bytes, ServiceFrame& frame,
                           std::size_t maxBytes = kMaxServiceFrameBytes);

}  // namespace tavorin
