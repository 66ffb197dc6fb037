/*
 * Turns ServiceFrame objects into bytes and back, builds and looks up WireValue trees, and gives
 * operations checked access to their arguments. Encoding runs a Writer over the frame's header
 * fields and then its body, and decoding runs a Reader over the same layout, so a change to one
 * side's order, widths or limits needs the same change on the other. Both recurse through nested
 * values and remember the first refusal, which lets the frame functions call step after step and
 * ask for the outcome once at the end. The argument readers work on an already decoded body and
 * share one lookup that reports a missing or mistyped field.
 */
#include "protocol/ServiceWire.h"

#include <algorithm>
#include <optional>

namespace tavorin {
namespace {

using Type = WireValue::Type;
using Kind = ServiceFrame::Kind;

// The range checks compare against the last enumerator, so Type must stay without gaps and Fields
// must stay last. A type added after it would be refused until this is changed.
constexpr std::uint8_t kLastType = static_cast<std::uint8_t>(Type::Fields);
// Kinds start at 1, so a kind byte of 0 is refused as unknown. As with types, the check assumes
// consecutive enumerators.
constexpr std::uint8_t kFirstKind = static_cast<std::uint8_t>(Kind::Request);
constexpr std::uint8_t kLastKind = static_cast<std::uint8_t>(Kind::Notice);

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// --- writing ----------------------------------------------------------------------------

class Writer {
public:
    // The target is emptied at once, so old content is gone even when the frame is refused later.
    explicit Writer(std::string& out) : out_(out) { out_.clear(); }

    void Byte(std::uint8_t value) { out_.push_back(static_cast<char>(value)); }
    // Lowest byte first: 258 is written as 02 01 00 00.
    void Word(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<std::uint8_t>(value >> shift));
    }
    void Long(std::int64_t value) {
        // The shifts work on the unsigned bit pattern, so negative numbers keep their two's
        // complement form: -1 becomes eight FF bytes.
        const auto bits = static_cast<std::uint64_t>(value);
        for (int shift = 0; shift < 64; shift += 8) Byte(static_cast<std::uint8_t>(bits >> shift));
    }
    void Text(std::string_view text) {
        // Without this check the cast below would drop the high bits of the size, and the written
        // length would no longer match the bytes after it.
        if (text.size() > UINT32_MAX) return Refuse("a text is longer than a frame can hold");
        Word(static_cast<std::uint32_t>(text.size()));
        out_.append(text);
    }
    // The limit applies to the frame's own name: 256 bytes pass, 257 are refused. Names of fields
    // inside a value go through Text and are bounded by the frame size instead.
    void Name(std::string_view name, const char* what) {
        if (name.size() > kMaxWireNameBytes) return Refuse(std::string(what) + " is longer than the limit");
        Text(name);
    }
    void Count(std::size_t count) {
        if (count > kMaxWireEntries) return Refuse("a list or set of fields has too many entries");
        Word(static_cast<std::uint32_t>(count));
    }
    // Writes only what the value's type uses, so every value has one encoding.
    void Value(const WireValue& value, int depth) {
        // Once something was refused, the remaining items of the enclosing loops return here
        // without writing or recursing further.
        if (refusal_) return;
        const auto type = static_cast<std::uint8_t>(value.type);
        if (type > kLastType) return Refuse("unknown value type " + std::to_string(type));
        Byte(type);
        switch (value.type) {
            case Type::Nothing: return;
            case Type::Integer: return Long(value.integer);
            case Type::Text: return Text(value.text);
            case Type::List:
                // The body starts at depth 1, so a list at depth 8 is written and one at depth 9
                // is refused. A number or text inside the list at depth 8 still passes, because
                // only containers are checked.
                if (depth > kMaxWireDepth) return Refuse("values nested deeper than the limit");
                Count(value.list.size());
                for (const WireValue& item : value.list) Value(item, depth + 1);
                return;
            case Type::Fields:
                if (depth > kMaxWireDepth) return Refuse("values nested deeper than the limit");
                Count(value.fields.size());
                for (std::size_t i = 0; i < value.fields.size(); ++i) {
                    const auto& [name, field] = value.fields[i];
                    // Set keeps the order, but the vector is public and can be filled directly.
                    // Requiring each name to be strictly greater than the one before catches both
                    // faults: after "b", "a" is out of order and a second "b" is a repeat.
                    if (i > 0 && !(value.fields[i - 1].first < name)) {
                        return Refuse("field names out of order or repeated at " + Quoted(name));
                    }
                    Text(name);
                    Value(field, depth + 1);
                }
                return;
        }
    }

    // Only the first reason is kept. Byte and Word may still append after it, which has no effect
    // on the caller because Result empties the output.
    void Refuse(std::string why) {
        if (!refusal_) refusal_ = std::move(why);
    }
    Outcome Result(std::size_t maxBytes) {
        // The size is measured once the whole frame is written, and an earlier refusal takes
        // precedence over it.
        if (!refusal_ && out_.size() > maxBytes) refusal_ = "the frame is larger than the limit";
        if (refusal_) {
            out_.clear();
            return Outcome::Failed(*refusal_);
        }
        return Outcome::Ok();
    }

private:
    std::string& out_;
    std::optional<std::string> refusal_;
};

// --- reading ----------------------------------------------------------------------------

// Every read checks what is left first; after the first refusal every read fails, so the
// decoder never reads past the frame and reports the first thing that was wrong.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}

    bool Byte(std::uint8_t& value) {
        if (!Need(1)) return false;
        value = static_cast<std::uint8_t>(in_[pos_++]);
        return true;
    }
    bool Word(std::uint32_t& value) {
        // Checking the four bytes together means a truncated number is refused before any of it is
        // consumed, and lets Next read without a check of its own.
        if (!Need(4)) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(Next()) << (8 * i);
        return true;
    }
    bool Long(std::int64_t& value) {
        if (!Need(8)) return false;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(Next()) << (8 * i);
        value = static_cast<std::int64_t>(bits);
        return true;
    }
    bool Text(std::string& text) {
        std::uint32_t length = 0;
        // The length comes from the frame, so it is compared with the bytes left before anything
        // is copied. A length of 100 with 10 bytes left is refused here.
        if (!Word(length) || !Need(length)) return false;
        text.assign(in_.substr(pos_, length));
        pos_ += length;
        return true;
    }
    bool Name(std::string& name, const char* what) {
        if (!Text(name)) return false;
        if (name.size() > kMaxWireNameBytes) return Refuse(std::string(what) + " is longer than the limit");
        return true;
    }
    // The count is only an upper bound for the loops, and no memory is reserved from it. Each item
    // needs at least its type byte, so a count of 4096 with three bytes left fails at the fourth
    // item at the latest.
    bool Count(std::size_t& count) {
        std::uint32_t word = 0;
        if (!Word(word)) return false;
        if (word > kMaxWireEntries) return Refuse("a list or set of fields has too many entries");
        count = word;
        return true;
    }
    // Expects a freshly constructed value, since list items and fields are appended to what is
    // there. On failure the value stays partly filled, so the caller must discard it.
    bool Value(WireValue& value, int depth) {
        std::uint8_t type = 0;
        if (!Byte(type)) return false;
        if (type > kLastType) return Refuse("unknown value type " + std::to_string(type));
        value.type = static_cast<Type>(type);
        switch (value.type) {
            case Type::Nothing: return true;
            case Type::Integer: return Long(value.integer);
            case Type::Text: return Text(value.text);
            case Type::List: {
                std::size_t count = 0;
                // Checked before recursing, so the frame's content cannot drive the recursion past
                // a fixed depth. The bound must match the one in Writer::Value.
                if (depth > kMaxWireDepth) return Refuse("values nested deeper than the limit");
                if (!Count(count)) return false;
                for (std::size_t i = 0; i < count; ++i) {
                    if (!Value(value.list.emplace_back(), depth + 1)) return false;
                }
                return true;
            }
            case Type::Fields: {
                std::size_t count = 0;
                if (depth > kMaxWireDepth) return Refuse("values nested deeper than the limit");
                if (!Count(count)) return false;
                for (std::size_t i = 0; i < count; ++i) {
                    std::string name;
                    if (!Text(name)) return false;
                    // Comparing with the last accepted name is enough to keep the whole set
                    // ascending and free of repeats. It also refuses a second encoding of the same
                    // fields in another order.
                    if (!value.fields.empty() && !(value.fields.back().first < name)) {
                        return Refuse("field names out of order or repeated at " + Quoted(name));
                    }
                    // The reference stays valid during the recursion, because the nested call
                    // grows only the new field's own vectors, not this one.
                    auto& field = value.fields.emplace_back(std::move(name), WireValue{});
                    if (!Value(field.second, depth + 1)) return false;
                }
                return true;
            }
        }
        return false;
    }

    bool AtEnd() const { return pos_ == in_.size(); }
    bool Refuse(std::string why) {
        if (!refusal_) refusal_ = std::move(why);
        return false;
    }
    Outcome Result() const { return refusal_ ? Outcome::Failed(*refusal_) : Outcome::Ok(); }

private:
    std::size_t Left() const { return in_.size() - pos_; }
    std::uint8_t Next() { return static_cast<std::uint8_t>(in_[pos_++]); }
    bool Need(std::size_t bytes) {
        if (refusal_) return false;
        // Compares with what is left instead of adding to the position, so a huge length cannot
        // overflow the sum. It relies on the position never passing the end, which holds because
        // each advance follows a Need.
        if (Left() < bytes) return Refuse("the frame ends too early");
        return true;
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::optional<std::string> refusal_;
};

// The field `name` of `fields`, or a refusal naming it.
const WireValue* Field(const WireValue& fields, std::string_view name, Type type, const char* typeName,
                       Outcome& refusal) {
    // Find also gives null when the value is not a set of fields, so arguments of the wrong shape
    // are reported as a missing field.
    const WireValue* field = fields.Find(name);
    if (!field) {
        refusal = Outcome::Failed("field " + Quoted(name) + " is missing");
        return nullptr;
    }
    if (field->type != type) {
        refusal = Outcome::Failed("field " + Quoted(name) + " is not " + typeName);
        return nullptr;
    }
    return field;
}

}  // namespace

// --- values -----------------------------------------------------------------------------

WireValue WireValue::Int(std::int64_t value) {
    WireValue wire;
    wire.type = Type::Integer;
    wire.integer = value;
    return wire;
}

WireValue WireValue::Str(std::string value) {
    WireValue wire;
    wire.type = Type::Text;
    wire.text = std::move(value);
    return wire;
}

WireValue WireValue::MakeList(std::vector<WireValue> items) {
    WireValue wire;
    wire.type = Type::List;
    wire.list = std::move(items);
    return wire;
}

WireValue WireValue::MakeFields() {
    WireValue wire;
    wire.type = Type::Fields;
    return wire;
}

WireValue& WireValue::Set(std::string_view name, WireValue value) {
    // A value of another type is replaced entirely, dropping its former content.
    if (type != Type::Fields) *this = MakeFields();
    // The binary search needs the fields already sorted. With "a" and "c" present, "b" finds the
    // place of "c" and is inserted before it, while "c" finds itself and is overwritten.
    const auto at = std::lower_bound(fields.begin(), fields.end(), name,
                                     [](const auto& field, std::string_view key) { return field.first < key; });
    if (at != fields.end() && at->first == name) {
        at->second = std::move(value);
    } else {
        fields.emplace(at, std::string(name), std::move(value));
    }
    return *this;
}

const WireValue* WireValue::Find(std::string_view name) const {
    if (type != Type::Fields) return nullptr;
    // A linear search, so it also works on fields that were filled in without keeping the order.
    for (const auto& [key, value] : fields) {
        if (key == name) return &value;
    }
    return nullptr;
}

// --- readers of arguments ---------------------------------------------------------------

Outcome ReadInteger(const WireValue& fields, std::string_view name, std::int64_t min, std::int64_t max,
                    std::int64_t& out) {
    Outcome refusal;
    const WireValue* field = Field(fields, name, Type::Integer, "a whole number", refusal);
    if (!field) return refusal;
    // Both bounds are inclusive, and the output is written only after they hold.
    if (field->integer < min || field->integer > max) {
        return Outcome::Failed("field " + Quoted(name) + " is outside " + std::to_string(min) + ".." +
                               std::to_string(max));
    }
    out = field->integer;
    return Outcome::Ok();
}

Outcome ReadText(const WireValue& fields, std::string_view name, std::size_t maxBytes, std::string& out) {
    Outcome refusal;
    const WireValue* field = Field(fields, name, Type::Text, "a text", refusal);
    if (!field) return refusal;
    // The limit counts bytes, not characters, so text with multi-byte characters reaches it
    // sooner.
    if (field->text.size() > maxBytes) {
        return Outcome::Failed("field " + Quoted(name) + " is longer than " + std::to_string(maxBytes) + " bytes");
    }
    out = field->text;
    return Outcome::Ok();
}

Outcome ReadFlag(const WireValue& fields, std::string_view name, bool& out) {
    std::int64_t value = 0;
    Outcome refusal;
    const WireValue* field = Field(fields, name, Type::Integer, "a flag", refusal);
    if (!field) return refusal;
    value = field->integer;
    // Flags travel as integers. Other non-zero numbers are refused rather than taken as true.
    if (value != 0 && value != 1) return Outcome::Failed("field " + Quoted(name) + " is neither 0 nor 1");
    out = value == 1;
    return Outcome::Ok();
}

Outcome ReadOptionalText(const WireValue& fields, std::string_view name, std::size_t maxBytes, std::string& out,
                         bool& present) {
    const WireValue* field = fields.Find(name);
    // Only a missing or Nothing field counts as absent. A field of another wrong type goes on to
    // ReadText and is refused, and then neither output is written.
    if (!field || field->type == Type::Nothing) {
        present = false;
        return Outcome::Ok();
    }
    std::string text;
    if (Outcome read = ReadText(fields, name, maxBytes, text); !read) return read;
    out = std::move(text);
    present = true;
    return Outcome::Ok();
}

// --- frames -----------------------------------------------------------------------------

ServiceFrame RequestFrame(std::uint32_t id, std::string operation, WireValue arguments) {
    return ServiceFrame{Kind::Request, id, std::move(operation), std::move(arguments)};
}

ServiceFrame ReplyFrame(std::uint32_t id, WireValue result) {
    return ServiceFrame{Kind::Reply, id, std::string(), std::move(result)};
}

// The code travels in the frame's name, and an empty name marks success, so the code must not be
// empty. One beyond the name limit is refused only when the frame is encoded.
ServiceFrame ErrorReplyFrame(std::uint32_t id, std::string_view code, std::string_view message) {
    WireValue body = WireValue::MakeFields();
    body.Set(kErrorMessageField, WireValue::Str(std::string(message)));
    return ServiceFrame{Kind::Reply, id, std::string(code), std::move(body)};
}

ServiceFrame NoticeFrame(std::string topic, WireValue content) {
    // The id of a notice is not written, so 0 is the value that compares equal after encoding and
    // decoding.
    return ServiceFrame{Kind::Notice, 0, std::move(topic), std::move(content)};
}

Outcome EncodeServiceFrame(const ServiceFrame& frame, std::string& bytes, std::size_t maxBytes) {
    Writer out(bytes);
    const auto kind = static_cast<std::uint8_t>(frame.kind);
    if (kind < kFirstKind || kind > kLastKind) {
        out.Refuse("unknown frame kind " + std::to_string(kind));
        return out.Result(maxBytes);
    }
    // A request with id 7, name "ab" and an empty Nothing body takes 13 bytes: format, kind, four
    // for the id, four for the name's length, two for the name and one type byte.
    out.Byte(kServiceWireFormat);
    out.Byte(kind);
    switch (frame.kind) {
        case Kind::Request:
            out.Word(frame.id);
            out.Name(frame.name, "the operation");
            break;
        case Kind::Reply:
            out.Word(frame.id);
            out.Name(frame.name, "the error code");
            break;
        case Kind::Notice: out.Name(frame.name, "the topic"); break;
    }
    // Called even if the name was refused, in which case it returns at once and Result reports the
    // name.
    out.Value(frame.body, 1);
    return out.Result(maxBytes);
}

Outcome DecodeServiceFrame(std::string_view bytes, ServiceFrame& frame, std::size_t maxBytes) {
    if (bytes.size() > maxBytes) return Outcome::Failed("the frame is larger than the limit");
    Reader in(bytes);
    std::uint8_t format = 0;
    std::uint8_t kind = 0;
    if (!in.Byte(format)) return in.Result();
    // The format is judged before the rest is read, since the layout after it is only known for
    // this format.
    if (format != kServiceWireFormat) return Outcome::Failed("unknown frame format " + std::to_string(format));
    if (!in.Byte(kind)) return in.Result();
    if (kind < kFirstKind || kind > kLastKind) return Outcome::Failed("unknown frame kind " + std::to_string(kind));

    // Decoding fills a separate frame, so the caller's stays untouched until everything has been
    // accepted.
    ServiceFrame decoded;
    decoded.kind = static_cast<Kind>(kind);
    switch (decoded.kind) {
        case Kind::Request:
            // The result of Name can be ignored because the refusal stays in the reader: the body
            // read below then fails at its first byte, and the first reason is the one returned.
            if (in.Word(decoded.id)) in.Name(decoded.name, "the operation");
            break;
        case Kind::Reply:
            if (in.Word(decoded.id)) in.Name(decoded.name, "the error code");
            break;
        case Kind::Notice: in.Name(decoded.name, "the topic"); break;
    }
    in.Value(decoded.body, 1);
    // Leftover bytes are looked for only after a successful read, since a failed one normally
    // stops short of the end. Accepting them would let several byte strings decode to the same
    // frame.
    if (in.Result() && !in.AtEnd()) in.Refuse("bytes after the frame");
    Outcome outcome = in.Result();
    if (outcome) frame = std::move(decoded);
    return outcome;
}

}  // namespace tavorin
