/*
 * Turns the typed calls, answers and notices of the services into WireValue trees and back. Each
 * ToWire builds named fields, and the FromWire beside it must use the same names. Nearly all
 * readers go through Decode, which runs a chain of FieldReader calls over a fresh value and hands
 * it over only if no step refused, so the caller's struct is never half filled. Limits on size and
 * range are applied while reading; rules that belong to the hub or the wallet are left to them.
 * Room messages travel differently, as one RoomCodec frame inside a text field, while chat notices
 * are ordinary named fields.
 */
#include "protocol/ServiceCalls.h"

#include "protocol/RoomCodec.h"

#include <cmath>
#include <limits>
#include <utility>

namespace tavorin::calls {
namespace {

using Type = WireValue::Type;

// All four bounds are 64-bit, also the 32-bit ones, so that a wire integer is compared with them
// before it is narrowed.
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Puts a field name or key in quotes for refusal messages, which keeps an empty or spaced name
// visible.
std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// --- reading ----------------------------------------------------------------------------

Outcome ReadPropertyValue(const WireValue& value, std::string_view name, RoomProperty& out) {
    // The three accepted types match the three alternatives of RoomProperty. `out` is written only
    // on success.
    switch (value.type) {
        case Type::Nothing: out = std::monostate{}; return Outcome::Ok();
        case Type::Integer:
            // Wire integers have 64 bits, but a property holds 32. 2147483647 passes, while
            // 2147483648 is refused here instead of wrapping to a negative number in the cast
            // below.
            if (value.integer < kInt32Min || value.integer > kInt32Max) {
                return Outcome::Failed("field " + Quoted(name) + " is outside " + std::to_string(kInt32Min) + ".." +
                                       std::to_string(kInt32Max));
            }
            out = static_cast<std::int32_t>(value.integer);
            return Outcome::Ok();
        case Type::Text:
            // The same limit RoomCodec puts on a text, 65536 bytes, so a value taken here also
            // fits a room frame's text limit.
            if (value.text.size() > kMaxRoomTextBytes) {
                return Outcome::Failed("field " + Quoted(name) + " is longer than " +
                                       std::to_string(kMaxRoomTextBytes) + " bytes");
            }
            out = value.text;
            return Outcome::Ok();
        case Type::List:
        // Nested values leave the switch and meet the refusal below. With no default label, a
        // compiler that warns about unhandled enumerators can point here when a type is added.
        case Type::Fields: break;
    }
    return Outcome::Failed("field " + Quoted(name) + " is not a property value (nothing, a whole number or a text)");
}

// Reads a whole property map, where the field names are the property keys themselves. Entries go
// straight into `out`, so a refusal halfway leaves the earlier ones there; that is harmless only
// because callers pass part of a value that Decode then drops.
Outcome ReadProperties(const WireValue& fields, RoomProperties& out) {
    // 4096 properties pass and 4097 are refused, the limit RoomCodec has for one list.
    if (fields.fields.size() > kMaxRoomListEntries) {
        return Outcome::Failed("more than " + std::to_string(kMaxRoomListEntries) + " properties");
    }
    for (const auto& [key, value] : fields.fields) {
        if (key.size() > kMaxRoomTextBytes) {
            return Outcome::Failed("a property key is longer than " + std::to_string(kMaxRoomTextBytes) + " bytes");
        }
        RoomProperty property;
        // The key doubles as the field name in the refusal, so a bad value under "level" is
        // reported as field "level".
        if (Outcome read = ReadPropertyValue(value, key, property); !read) return read;
        out[key] = std::move(property);
    }
    return Outcome::Ok();
}

// A "permission" field of "Public" or "Private".
Outcome ReadPermission(const WireValue& fields, UserDataPermission& out) {
    std::string name;
    if (Outcome read = ReadText(fields, "permission", kMaxIdBytes, name); !read) return read;
    // The text is bounded first and then matched against the two known names, so an unknown
    // permission is a refusal and never falls back to a default.
    const std::optional<UserDataPermission> permission = PermissionNamed(name);
    if (!permission) return Outcome::Failed("field \"permission\" is neither \"Public\" nor \"Private\"");
    out = *permission;
    return Outcome::Ok();
}

// The entries of a list, each read by `read`; a refusal names the entry.
template <class Item, class Read>
Outcome ReadList(const WireValue& list, std::vector<Item>& out, Read read) {
    // The count is checked before any entry is read, so an oversized list costs no work per entry.
    if (list.list.size() > kMaxWireEntries) {
        return Outcome::Failed("more than " + std::to_string(kMaxWireEntries) + " entries");
    }
    // Order is kept: entry i of the wire list becomes the i-th item appended, and the number in a
    // refusal counts from 0.
    for (std::size_t i = 0; i < list.list.size(); ++i) {
        // Each entry is read into a local and then appended. Besides keeping a refused entry out,
        // this is what lets the same template fill a std::vector<bool>, whose elements cannot be
        // bound to a bool reference.
        Item item{};
        if (Outcome one = read(list.list[i], item); !one) {
            return Outcome::Failed("entry " + std::to_string(i) + ": " + one.error);
        }
        out.push_back(std::move(item));
    }
    return Outcome::Ok();
}

// `maxBytes` limits each text on its own; the number of texts is limited by ReadList. The messages
// name no entry or field, because ReadList and FieldReader::Nested put those in front.
Outcome ReadTextList(const WireValue& list, std::size_t maxBytes, std::vector<std::string>& out) {
    return ReadList(list, out, [maxBytes](const WireValue& item, std::string& text) {
        if (item.type != Type::Text) return Outcome::Failed("not a text");
        if (item.text.size() > maxBytes) return Outcome::Failed("longer than " + std::to_string(maxBytes) + " bytes");
        text = item.text;
        return Outcome::Ok();
    });
}

// Reads the fields of one value in turn, stopping at the first refusal. The caller reads into
// a fresh struct and keeps it only when Result() is ok.
class FieldReader {
public:
    // A value of another type is refused once here, so every later read is skipped and the methods
    // can look up fields without checking the type again.
    explicit FieldReader(const WireValue& wire) : wire_(wire) {
        if (wire.type != Type::Fields) status_ = Outcome::Failed("the value is not named fields");
    }

    // After a refusal the call does nothing, which lets callers chain reads without testing each
    // one. The reported error is therefore the first in reading order.
    FieldReader& Text(std::string_view name, std::size_t maxBytes, std::string& out) {
        if (status_) status_ = ReadText(wire_, name, maxBytes, out);
        return *this;
    }
    // `present` tells a field that was left out from one holding an empty text: the first leaves
    // `out` without a value, the second sets it to "".
    FieldReader& OptionalText(std::string_view name, std::size_t maxBytes, std::optional<std::string>& out) {
        if (!status_) return *this;
        std::string text;
        bool present = false;
        status_ = ReadOptionalText(wire_, name, maxBytes, text, present);
        if (status_ && present) out = std::move(text);
        return *this;
    }
    FieldReader& Flag(std::string_view name, bool& out) {
        if (status_) status_ = ReadFlag(wire_, name, out);
        return *this;
    }
    // Reads into 64 bits and narrows only after the range check. The caller must pass bounds that
    // fit Number, as 0 to 255 does for an event code; the cast itself checks nothing.
    template <class Number>
    FieldReader& Integer(std::string_view name, std::int64_t min, std::int64_t max, Number& out) {
        std::int64_t value = 0;
        if (status_) status_ = ReadInteger(wire_, name, min, max, value);
        // Asked a second time because the read above may just have refused, and `out` must then
        // keep its value.
        if (status_) out = static_cast<Number>(value);
        return *this;
    }
    FieldReader& Permission(UserDataPermission& out) {
        if (status_) status_ = ReadPermission(wire_, out);
        return *this;
    }
    // A property must be present even when its value is nothing: a missing field is refused, while
    // a field of type Nothing reads as an empty property.
    FieldReader& Property(std::string_view name, RoomProperty& out) {
        if (!status_) return *this;
        const WireValue* field = wire_.Find(name);
        status_ = field ? ReadPropertyValue(*field, name, out) : Missing(name);
        return *this;
    }
    // A list or set of fields, read by `read`; its refusal is told as being inside the field.
    template <class Read>
    FieldReader& Nested(std::string_view name, Type type, Read read) {
        // The inner reader keeps a status of its own, so `read` has to return its Result();
        // otherwise a refusal inside would be lost to this reader.
        if (!status_) return *this;
        const WireValue* field = wire_.Find(name);
        if (!field) {
            status_ = Missing(name);
        } else if (field->type != type) {
            // Callers ask only for List or Fields, which is why two wordings are enough.
            status_ = Outcome::Failed("field " + Quoted(name) + " is not " +
                                      (type == Type::List ? "a list" : "named fields"));
        } else if (Outcome inner = read(*field); !inner) {
            // Each level adds its own prefix, so a bad property of a room reads: in field
            // "options": in field "customProperties": field "level" is outside
            // -2147483648..2147483647.
            status_ = Outcome::Failed("in field " + Quoted(name) + ": " + inner.error);
        }
        return *this;
    }
    // Named fields that may be left out (or nothing), read by `read` when present.
    template <class Read>
    FieldReader& OptionalNested(std::string_view name, Read read) {
        if (!status_) return *this;
        const WireValue* field = wire_.Find(name);
        // Absent and Nothing both mean "not given", and `read` is not called, so the target keeps
        // its default. A value of any other type goes on to Nested, which insists on named fields.
        if (!field || field->type == Type::Nothing) return *this;
        return Nested(name, Type::Fields, read);
    }
    FieldReader& Properties(std::string_view name, RoomProperties& out) {
        // The lambda holds `out` by reference, which is fine because Nested calls it before
        // returning and does not store it.
        return Nested(name, Type::Fields, [&out](const WireValue& fields) { return ReadProperties(fields, out); });
    }
    FieldReader& TextList(std::string_view name, std::size_t maxBytes, std::vector<std::string>& out) {
        return Nested(name, Type::List,
                      [&out, maxBytes](const WireValue& list) { return ReadTextList(list, maxBytes, out); });
    }

    // Returns a copy, so the outcome outlives a reader that is a local of the calling lambda.
    Outcome Result() const { return status_; }
    // Refuses what was read, for a check across fields.
    void Refuse(std::string why) {
        // An earlier refusal is kept, since a check across fields says little once one of those
        // fields could not be read.
        if (status_) status_ = Outcome::Failed(std::move(why));
    }

private:
    static Outcome Missing(std::string_view name) { return Outcome::Failed("field " + Quoted(name) + " is missing"); }

    // Held by reference, so the wire value must outlive the reader. Here each reader lives within
    // a single FromWire call.
    const WireValue& wire_;
    // Starts as ok; once it holds a refusal, no method replaces it.
    Outcome status_;
};

// Decodes into a fresh value with `read`, and hands it over only when it was read whole.
template <class Value, class Read>
Outcome Decode(const WireValue& wire, Value& out, Read read) {
    // Reading goes into this local, never into `out`, because a chain may have filled several
    // fields before a later one is refused.
    Value decoded{};
    FieldReader fields(wire);
    // `read` returns nothing: a refusal is known only through the reader's status. A nested reader
    // must therefore pass its result on through Nested.
    read(fields, decoded);
    Outcome outcome = fields.Result();
    // Moved only on success; on refusal the caller's value is exactly what it was before.
    if (outcome) out = std::move(decoded);
    return outcome;
}

// --- writing ----------------------------------------------------------------------------

WireValue PropertyValue(const RoomProperty& property) {
    // The mirror of ReadPropertyValue: a 32-bit number always fits the wire integer, so writing
    // needs no range check.
    if (const auto* number = std::get_if<std::int32_t>(&property)) return WireValue::Int(*number);
    if (const auto* text = std::get_if<std::string>(&property)) return WireValue::Str(*text);
    // The empty alternative becomes a default WireValue, which stands for nothing on the wire.
    return WireValue{};
}

// A key whose property is empty is still written, with nothing as its value, so the other side can
// tell it from a key that is not there.
WireValue PropertiesValue(const RoomProperties& properties) {
    WireValue fields = WireValue::MakeFields();
    for (const auto& [key, value] : properties) fields.Set(key, PropertyValue(value));
    return fields;
}

// Writes what FieldReader::TextList reads, in the same order and without checking lengths; the
// limits are applied on the reading side.
WireValue TextList(const std::vector<std::string>& texts) {
    WireValue list = WireValue::MakeList();
    for (const std::string& text : texts) list.list.push_back(WireValue::Str(text));
    return list;
}

// Starts the body of a call that carries a ticket, and the callers chain their own fields onto it.
// The readers take it back under kTicketField with the limit kMaxIdBytes.
WireValue Ticket(const std::string& ticket) { return WireValue::MakeFields().Set(kTicketField, WireValue::Str(ticket)); }

// The keep-alive time as whole milliseconds: -1 for a time the hub would refuse anyway.
std::int64_t Milliseconds(double seconds) {
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // up as -1 and never reaches the cast.
    if (!(seconds >= 0)) return -1;
    // Rounds to the nearest millisecond: 1.5 seconds become 1500, and 0.0004 seconds become 0.
    const double milliseconds = std::round(seconds * 1000);
    // Casting a double beyond the 64-bit range is undefined behaviour. The largest value is about
    // 9.223e18, so stopping at 9.2e18 leaves a margin, and infinity is caught here as well.
    if (milliseconds >= 9.2e18) return kInt64Max;
    return static_cast<std::int64_t>(milliseconds);
}

}  // namespace

// Compares the options member by member, so a new option has to be added here as well as to ToWire
// and FromWire. The name is optional: a room without a name differs from one whose name is an
// empty text.
bool RoomCreate::operator==(const RoomCreate& other) const {
    const RoomOptions& a = options;
    const RoomOptions& b = other.options;
    return name == other.name && a.maxPlayers == b.maxPlayers && a.isOpen == b.isOpen && a.isVisible == b.isVisible &&
           a.customProperties == b.customProperties && a.lobbyProperties == b.lobbyProperties;
}

// These spellings are part of the wire format and must stay in step with PermissionNamed below.
std::string_view PermissionName(UserDataPermission permission) {
    return permission == UserDataPermission::Private ? "Private" : "Public";
}

// The match is exact, including case: "public" gives no value, and ReadPermission turns that into
// a refusal.
std::optional<UserDataPermission> PermissionNamed(std::string_view name) {
    if (name == "Public") return UserDataPermission::Public;
    if (name == "Private") return UserDataPermission::Private;
    return std::nullopt;
}

// --- empty ------------------------------------------------------------------------------

WireValue ToWire(const Empty&) { return WireValue::MakeFields(); }
Outcome FromWire(const WireValue& wire, Empty& out) {
    // Nothing is read, yet the value must still be named fields, since the FieldReader constructor
    // refuses other types. Fields that happen to be there are ignored.
    return Decode(wire, out, [](FieldReader&, Empty&) {});
}

// --- room service -----------------------------------------------------------------------

WireValue ToWire(const RoomConnect& value) {
    return WireValue::MakeFields()
        .Set("userId", WireValue::Str(value.userId))
        .Set("username", WireValue::Str(value.username))
        .Set("token", WireValue::Str(value.token))
        .Set("gameVersion", WireValue::Str(value.gameVersion))
        .Set("nickname", WireValue::Str(value.nickname));
}
// The user's id, name and token share the id limit, while the game version and nickname, which are
// free text, share the name limit.
Outcome FromWire(const WireValue& wire, RoomConnect& out) {
    return Decode(wire, out, [](FieldReader& in, RoomConnect& v) {
        in.Text("userId", kMaxIdBytes, v.userId)
            .Text("username", kMaxIdBytes, v.username)
            .Text("token", kMaxIdBytes, v.token)
            .Text("gameVersion", kMaxNameBytes, v.gameVersion)
            .Text("nickname", kMaxNameBytes, v.nickname);
    });
}

WireValue ToWire(const RoomDisconnect&) { return WireValue::MakeFields(); }
Outcome FromWire(const WireValue& wire, RoomDisconnect& out) {
    return Decode(wire, out, [](FieldReader&, RoomDisconnect&) {});
}

// The same field name and the same limit as the nickname in RoomConnect, so a nickname accepted at
// connecting is accepted here too.
WireValue ToWire(const RoomSetNickname& value) {
    return WireValue::MakeFields().Set("nickname", WireValue::Str(value.nickname));
}
Outcome FromWire(const WireValue& wire, RoomSetNickname& out) {
    return Decode(wire, out, [](FieldReader& in, RoomSetNickname& v) { in.Text("nickname", kMaxNameBytes, v.nickname); });
}

WireValue ToWire(const RoomJoinLobby&) { return WireValue::MakeFields(); }
Outcome FromWire(const WireValue& wire, RoomJoinLobby& out) {
    return Decode(wire, out, [](FieldReader&, RoomJoinLobby&) {});
}

WireValue ToWire(const RoomLeaveLobby&) { return WireValue::MakeFields(); }
Outcome FromWire(const WireValue& wire, RoomLeaveLobby& out) {
    return Decode(wire, out, [](FieldReader&, RoomLeaveLobby&) {});
}

WireValue ToWire(const RoomJoinRandom& value) {
    return WireValue::MakeFields().Set("expected", PropertiesValue(value.expected));
}
// The field has to be there even when nothing is expected: ToWire sends an empty set of fields,
// which reads back as an empty map.
Outcome FromWire(const WireValue& wire, RoomJoinRandom& out) {
    return Decode(wire, out, [](FieldReader& in, RoomJoinRandom& v) { in.Properties("expected", v.expected); });
}

WireValue ToWire(const RoomCreate& value) {
    const RoomOptions& options = value.options;
    // The options are always sent as a group of their own, so their field names cannot collide
    // with those of the request.
    WireValue wire = WireValue::MakeFields().Set(
        "options", WireValue::MakeFields()
                       .Set("maxPlayers", WireValue::Int(options.maxPlayers))
                       .Set("isOpen", WireValue::Flag(options.isOpen))
                       .Set("isVisible", WireValue::Flag(options.isVisible))
                       .Set("customProperties", PropertiesValue(options.customProperties))
                       .Set("lobbyProperties", TextList(options.lobbyProperties)));
    // The name is left out when none was chosen, not sent as an empty text, because the reader
    // keeps the two cases apart.
    if (value.name) wire.Set("name", WireValue::Str(*value.name));
    return wire;
}
Outcome FromWire(const WireValue& wire, RoomCreate& out) {
    return Decode(wire, out, [](FieldReader& in, RoomCreate& v) {
        // The hub checks the maximum against its own limit and answers with a failure notice.
        in.OptionalText("name", kMaxNameBytes, v.name).Nested("options", Type::Fields, [&v](const WireValue& wire) {
            // Writes into the value Decode is building, so options read before a refusal are
            // dropped along with it.
            RoomOptions& options = v.options;
            FieldReader fields(wire);
            // Any 32-bit number passes, zero and negative ones included; the bounds only make the
            // narrowing lossless.
            fields.Integer("maxPlayers", kInt32Min, kInt32Max, options.maxPlayers)
                .Flag("isOpen", options.isOpen)
                .Flag("isVisible", options.isVisible)
                .Properties("customProperties", options.customProperties)
                .TextList("lobbyProperties", kMaxRoomTextBytes, options.lobbyProperties);
            // Returned so that Nested can copy an inner refusal to the outer reader under the name
            // "options".
            return fields.Result();
        });
    });
}

WireValue ToWire(const RoomJoin& value) { return WireValue::MakeFields().Set("name", WireValue::Str(value.name)); }
Outcome FromWire(const WireValue& wire, RoomJoin& out) {
    return Decode(wire, out, [](FieldReader& in, RoomJoin& v) { in.Text("name", kMaxNameBytes, v.name); });
}

WireValue ToWire(const RoomLeave&) { return WireValue::MakeFields(); }
Outcome FromWire(const WireValue& wire, RoomLeave& out) {
    return Decode(wire, out, [](FieldReader&, RoomLeave&) {});
}

WireValue ToWire(const RoomSetOpen& value) { return WireValue::MakeFields().Set("open", WireValue::Flag(value.open)); }
Outcome FromWire(const WireValue& wire, RoomSetOpen& out) {
    return Decode(wire, out, [](FieldReader& in, RoomSetOpen& v) { in.Flag("open", v.open); });
}

WireValue ToWire(const RoomSetVisible& value) {
    return WireValue::MakeFields().Set("visible", WireValue::Flag(value.visible));
}
Outcome FromWire(const WireValue& wire, RoomSetVisible& out) {
    return Decode(wire, out, [](FieldReader& in, RoomSetVisible& v) { in.Flag("visible", v.visible); });
}

WireValue ToWire(const RoomRaiseEvent& value) {
    return WireValue::MakeFields().Set("code", WireValue::Int(value.code)).Set("content", PropertyValue(value.content));
}
// The range 0 to 255 is what an 8-bit event code can hold. 256 is refused, where a plain cast
// would turn it into 0.
Outcome FromWire(const WireValue& wire, RoomRaiseEvent& out) {
    return Decode(wire, out, [](FieldReader& in, RoomRaiseEvent& v) {
        in.Integer("code", 0, 255, v.code).Property("content", v.content);
    });
}

// The struct holds seconds as a floating-point number, but the wire has only whole numbers, so
// anything finer than a millisecond is lost on the way.
WireValue ToWire(const RoomSetKeepAlive& value) {
    return WireValue::MakeFields().Set("milliseconds", WireValue::Int(Milliseconds(value.seconds)));
}
Outcome FromWire(const WireValue& wire, RoomSetKeepAlive& out) {
    return Decode(wire, out, [](FieldReader& in, RoomSetKeepAlive& v) {
        // Negative times pass: the hub refuses them with its own reason, as it does in-process.
        std::int64_t milliseconds = 0;
        in.Integer("milliseconds", kInt64Min, kInt64Max, milliseconds);
        // 1500 becomes 1.5 seconds, and the -1 that stands for an unusable time becomes -0.001,
        // still negative. The division is done in floating point so that the fraction survives.
        // After a refusal this works out 0, and Decode drops it.
        v.seconds = static_cast<double>(milliseconds) / 1000;
    });
}

WireValue ToWire(const RoomSetBackground& value) {
    return WireValue::MakeFields().Set("inBackground", WireValue::Flag(value.inBackground));
}
Outcome FromWire(const WireValue& wire, RoomSetBackground& out) {
    return Decode(wire, out, [](FieldReader& in, RoomSetBackground& v) { in.Flag("inBackground", v.inBackground); });
}

WireValue ToWire(const RoomRequest& value) {
    WireValue fields = WireValue::MakeFields()
                           .Set("accepted", WireValue::Flag(value.accepted))
                           .Set("refusal", WireValue::Str(value.refusal));
    // Written only when the request was answered with an event, so the presence of the field
    // carries the optional itself.
    if (value.answer) {
        fields.Set("answer", WireValue::MakeFields()
                                 .Set("code", WireValue::Int(value.answer->code))
                                 .Set("content", PropertyValue(value.answer->content)));
    }
    return fields;
}
Outcome FromWire(const WireValue& wire, RoomRequest& out) {
    return Decode(wire, out, [](FieldReader& in, RoomRequest& v) {
        in.Flag("accepted", v.accepted).Text("refusal", kMaxRoomTextBytes, v.refusal);
        // Without an "answer" the optional stays empty. One that is present has to be complete: a
        // code without content refuses the whole request result.
        in.OptionalNested("answer", [&v](const WireValue& fields) {
            RoomRequest::Event answer;
            FieldReader event(fields);
            event.Integer("code", 0, 255, answer.code).Property("content", answer.content);
            // The optional is engaged only after both fields were read, so it never holds a
            // half-read event.
            if (event.Result()) v.answer = std::move(answer);
            return event.Result();
        });
    });
}

// --- player-data backend ----------------------------------------------------------------

WireValue ToWire(const PlayerLoginWithCustomId& value) {
    return WireValue::MakeFields()
        .Set("customId", WireValue::Str(value.customId))
        .Set("createAccount", WireValue::Flag(value.createAccount));
}
// `createAccount` is an explicit flag on the wire, so the sender decides each time whether an
// unknown id may create an account.
Outcome FromWire(const WireValue& wire, PlayerLoginWithCustomId& out) {
    return Decode(wire, out, [](FieldReader& in, PlayerLoginWithCustomId& v) {
        in.Text("customId", kMaxIdBytes, v.customId).Flag("createAccount", v.createAccount);
    });
}

WireValue ToWire(const LoginResult& value) {
    return WireValue::MakeFields()
        .Set("playFabId", WireValue::Str(value.PlayFabId))
        .Set("sessionTicket", WireValue::Str(value.SessionTicket))
        .Set("newlyCreated", WireValue::Flag(value.NewlyCreated))
        .Set("deviceCredential", WireValue::Str(value.DeviceCredential));
}
// "deviceCredential" may be left out (a node from before it existed): no credential.
Outcome FromWire(const WireValue& wire, LoginResult& out) {
    return Decode(wire, out, [](FieldReader& in, LoginResult& v) {
        // Read through a local optional because the struct has a plain string. A credential that
        // was left out and an empty one both end up as "".
        std::optional<std::string> credential;
        in.Text("playFabId", kMaxIdBytes, v.PlayFabId)
            .Text("sessionTicket", kMaxIdBytes, v.SessionTicket)
            .Flag("newlyCreated", v.NewlyCreated)
            .OptionalText("deviceCredential", kMaxIdBytes, credential);
        v.DeviceCredential = credential.value_or("");
    });
}

WireValue ToWire(const PlayerUpdateDisplayName& value) {
    return Ticket(value.ticket).Set("displayName", WireValue::Str(value.displayName));
}
// Display names share the limit for names, and the ticket has the limit for ids, as in the other
// calls that carry one.
Outcome FromWire(const WireValue& wire, PlayerUpdateDisplayName& out) {
    return Decode(wire, out, [](FieldReader& in, PlayerUpdateDisplayName& v) {
        in.Text(kTicketField, kMaxIdBytes, v.ticket).Text("displayName", kMaxNameBytes, v.displayName);
    });
}

WireValue ToWire(const PlayerGetUserData& value) {
    return Ticket(value.ticket).Set("playFabId", WireValue::Str(value.playFabId));
}
Outcome FromWire(const WireValue& wire, PlayerGetUserData& out) {
    return Decode(wire, out, [](FieldReader& in, PlayerGetUserData& v) {
        in.Text(kTicketField, kMaxIdBytes, v.ticket).Text("playFabId", kMaxIdBytes, v.playFabId);
    });
}

// The record keys become the field names of the body, with no wrapping field around them. A record
// set without entries is written as empty fields.
WireValue ToWire(const UserDataRecords& value) {
    WireValue wire = WireValue::MakeFields();
    for (const auto& [key, record] : value) {
        wire.Set(key, WireValue::MakeFields()
                          .Set("value", WireValue::Str(record.Value))
                          .Set("permission", WireValue::Str(std::string(PermissionName(record.Permission)))));
    }
    return wire;
}
// Here the field names are data, not a fixed set, so this walks the fields itself instead of using
// Decode. It keeps the same promise through `decoded`: `out` changes only after every record was
// read.
Outcome FromWire(const WireValue& wire, UserDataRecords& out) {
    if (wire.type != Type::Fields) return Outcome::Failed("the value is not named fields");
    if (wire.fields.size() > kMaxWireEntries) {
        return Outcome::Failed("more than " + std::to_string(kMaxWireEntries) + " records");
    }
    UserDataRecords decoded;
    for (const auto& [key, entry] : wire.fields) {
        if (key.size() > kMaxNameBytes) {
            return Outcome::Failed("a key is longer than " + std::to_string(kMaxNameBytes) + " bytes");
        }
        UserDataRecord record;
        // Each record gets its own reader, whose constructor also refuses an entry that is not
        // named fields.
        FieldReader fields(entry);
        fields.Text("value", kMaxRoomTextBytes, record.Value).Permission(record.Permission);
        const Outcome read = fields.Result();
        // Adds the prefix Nested would have added, so that the message says which record was bad.
        if (!read) return Outcome::Failed("in field " + Quoted(key) + ": " + read.error);
        decoded.emplace(key, std::move(record));
    }
    out = std::move(decoded);
    return Outcome::Ok();
}

// Entries are sent as a list of key and value pairs, not as named fields, so their order and any
// repeated key survive the trip.
WireValue ToWire(const PlayerUpdateUserData& value) {
    WireValue entries = WireValue::MakeList();
    for (const auto& [key, text] : value.entries) {
        entries.list.push_back(WireValue::MakeFields().Set("key", WireValue::Str(key)).Set("value", WireValue::Str(text)));
    }
    // One permission covers all entries of the update, unlike UserDataRecords, where each record
    // has its own.
    return Ticket(value.ticket)
        .Set("entries", std::move(entries))
        .Set("permission", WireValue::Str(std::string(PermissionName(value.permission))));
}
Outcome FromWire(const WireValue& wire, PlayerUpdateUserData& out) {
    return Decode(wire, out, [](FieldReader& in, PlayerUpdateUserData& v) {
        in.Text(kTicketField, kMaxIdBytes, v.ticket)
            .Nested("entries", Type::List,
                    [&v](const WireValue& list) {
                        // A refusal names both the list and the position, for instance: in field
                        // "entries": entry 1: and then what was wrong with the key or value.
                        return ReadList(list, v.entries, [](const WireValue& item, std::pair<std::string, std::string>& entry) {
                            FieldReader fields(item);
                            // Keys and values have the same limits as in UserDataRecords, so
                            // whatever can be stored through this call can also be read back
                            // through that one.
                            fields.Text("key", kMaxNameBytes, entry.first).Text("value", kMaxRoomTextBytes, entry.second);
                            return fields.Result();
                        });
                    })
            .Permission(v.permission);
    });
}

WireValue ToWire(const PlayerGetRealtimeToken& value) {
    return Ticket(value.ticket).Set("applicationId", WireValue::Str(value.applicationId));
}
Outcome FromWire(const WireValue& wire, PlayerGetRealtimeToken& out) {
    return Decode(wire, out, [](FieldReader& in, PlayerGetRealtimeToken& v) {
        in.Text(kTicketField, kMaxIdBytes, v.ticket).Text("applicationId", kMaxIdBytes, v.applicationId);
    });
}

WireValue ToWire(const RealtimeToken& value) { return WireValue::MakeFields().Set("token", WireValue::Str(value.token)); }
// The token has the limit kMaxIdBytes, the same that RoomConnect and ChatConnect put on their
// tokens, so a token read here fits those calls.
Outcome FromWire(const WireValue& wire, RealtimeToken& out) {
    return Decode(wire, out, [](FieldReader& in, RealtimeToken& v) { in.Text("token", kMaxIdBytes, v.token); });
}

WireValue ToWire(const PlayerLoginWithEmail& value) {
    return WireValue::MakeFields()
        .Set("email", WireValue::Str(value.email))
        .Set("password", WireValue::Str(value.password));
}
// Email and password have limits of their own. Only the length is checked at this level, not the
// form of an address.
Outcome FromWire(const WireValue& wire, PlayerLoginWithEmail& out) {
    return Decode(wire, out, [](FieldReader& in, PlayerLoginWithEmail& v) {
        in.Text("email", kMaxEmailBytes, v.email).Text("password", kMaxPasswordBytes, v.password);
    });
}

WireValue ToWire(const PlayerLoginWithMobileTicket& value) {
    return WireValue::MakeFields()
        .Set("mobileNumber", WireValue::Str(value.mobileNumber))
        .Set("registrationTicket", WireValue::Str(value.registrationTicket));
}
// The mobile number is carried as text, which keeps leading zeros and a plus sign.
Outcome FromWire(const WireValue& wire, PlayerLoginWithMobileTicket& out) {
    return Decode(wire, out, [](FieldReader& in, PlayerLoginWithMobileTicket& v) {
        in.Text("mobileNumber", kMaxIdBytes, v.mobileNumber).Text("registrationTicket", kMaxIdBytes, v.registrationTicket);
    });
}

WireValue ToWire(const PlayerRegister& value) {
    return WireValue::MakeFields()
        .Set("email", WireValue::Str(value.email))
        .Set("mobileNumber", WireValue::Str(value.mobileNumber))
        .Set("registrationTicket", WireValue::Str(value.registrationTicket))
        .Set("displayName", WireValue::Str(value.displayName));
}
// The shared fields have the same limits as in the login calls, so an email or mobile number
// accepted at registration is not too long to log in with.
Outcome FromWire(const WireValue& wire, PlayerRegister& out) {
    return Decode(wire, out, [](FieldReader& in, PlayerRegister& v) {
        in.Text("email", kMaxEmailBytes, v.email)
            .Text("mobileNumber", kMaxIdBytes, v.mobileNumber)
            .Text("registrationTicket", kMaxIdBytes, v.registrationTicket)
            .Text("displayName", kMaxNameBytes, v.displayName);
    });
}

WireValue ToWire(const PlayerLoginWithDevice& value) {
    return WireValue::MakeFields().Set("credential", WireValue::Str(value.credential));
}
// The credential has the limit that "deviceCredential" has in LoginResult, so one handed out there
// can be presented here.
Outcome FromWire(const WireValue& wire, PlayerLoginWithDevice& out) {
    return Decode(wire, out,
                  [](FieldReader& in, PlayerLoginWithDevice& v) { in.Text("credential", kMaxIdBytes, v.credential); });
}

WireValue ToWire(const PlayerRevokeDevice& value) {
    return WireValue::MakeFields().Set("credential", WireValue::Str(value.credential));
}
// Takes the credential alone, without a ticket, under the same limit as PlayerLoginWithDevice.
Outcome FromWire(const WireValue& wire, PlayerRevokeDevice& out) {
    return Decode(wire, out,
                  [](FieldReader& in, PlayerRevokeDevice& v) { in.Text("credential", kMaxIdBytes, v.credential); });
}

WireValue ToWire(const PlayerLoginWithFacebook& value) {
    return WireValue::MakeFields()
        .Set("accessToken", WireValue::Str(value.accessToken))
        .Set("createAccount", WireValue::Flag(value.createAccount));
}
// Access tokens have a separate limit, which PlayerLinkFacebook uses too, so a token accepted for
// login is accepted for linking.
Outcome FromWire(const WireValue& wire, PlayerLoginWithFacebook& out) {
    return Decode(wire, out, [](FieldReader& in, PlayerLoginWithFacebook& v) {
        in.Text("accessToken", kMaxAccessTokenBytes, v.accessToken).Flag("createAccount", v.createAccount);
    });
}

WireValue ToWire(const PlayerLinkFacebook& value) {
    return Ticket(value.ticket)
        .Set("accessToken", WireValue::Str(value.accessToken))
        .Set("forceLink", WireValue::Flag(value.forceLink));
}
// Unlike the login call this one carries a ticket, which names the session the link is made for.
Outcome FromWire(const WireValue& wire, PlayerLinkFacebook& out) {
    return Decode(wire, out, [](FieldReader& in, PlayerLinkFacebook& v) {
        in.Text(kTicketField, kMaxIdBytes, v.ticket)
            .Text("accessToken", kMaxAccessTokenBytes, v.accessToken)
            .Flag("forceLink", v.forceLink);
    });
}

WireValue ToWire(const PlayerSendRecoveryEmail& value) {
    return WireValue::MakeFields().Set("email", WireValue::Str(value.email));
}
Outcome FromWire(const WireValue& wire, PlayerSendRecoveryEmail& out) {
    return Decode(wire, out,
                  [](FieldReader& in, PlayerSendRecoveryEmail& v) { in.Text("email", kMaxEmailBytes, v.email); });
}

// Order counts: the same friends in another order are not equal. Only the two texts that go over
// the wire are compared, so a list equals its own round trip.
bool FriendsList::operator==(const FriendsList& other) const {
    // Comparing the sizes first also keeps the index within the other list.
    if (friends.size() != other.friends.size()) return false;
    for (std::size_t i = 0; i < friends.size(); ++i) {
        if (friends[i].FriendPlayFabId != other.friends[i].FriendPlayFabId ||
            friends[i].TitleDisplayName != other.friends[i].TitleDisplayName) {
            return false;
        }
    }
    return true;
}

WireValue ToWire(const PlayerGetFriendsList& value) { return Ticket(value.ticket); }
Outcome FromWire(const WireValue& wire, PlayerGetFriendsList& out) {
    return Decode(wire, out, [](FieldReader& in, PlayerGetFriendsList& v) { in.Text(kTicketField, kMaxIdBytes, v.ticket); });
}

WireValue ToWire(const FriendsList& value) {
    WireValue friends = WireValue::MakeList();
    for (const FriendInfo& entry : value.friends) {
        friends.list.push_back(WireValue::MakeFields()
                                   .Set("friendId", WireValue::Str(entry.FriendPlayFabId))
                                   .Set("displayName", WireValue::Str(entry.TitleDisplayName)));
    }
    // The list is wrapped in a field because FromWire expects named fields at the top of every
    // body.
    return WireValue::MakeFields().Set("friends", std::move(friends));
}
Outcome FromWire(const WireValue& wire, FriendsList& out) {
    return Decode(wire, out, [](FieldReader& in, FriendsList& v) {
        in.Nested("friends", Type::List, [&v](const WireValue& list) {
            // One bad friend refuses the whole list, with its position in the message; entries are
            // not skipped.
            return ReadList(list, v.friends, [](const WireValue& item, FriendInfo& entry) {
                FieldReader fields(item);
                fields.Text("friendId", kMaxIdBytes, entry.FriendPlayFabId)
                    .Text("displayName", kMaxNameBytes, entry.TitleDisplayName);
                return fields.Result();
            });
        });
    });
}

WireValue ToWire(const PlayerAddFriend& value) {
    return Ticket(value.ticket).Set("friendId", WireValue::Str(value.friendId));
}
// The friend's id has the same limit as "friendId" in FriendsList, so an id from that list can be
// sent back, here and in PlayerRemoveFriend.
Outcome FromWire(const WireValue& wire, PlayerAddFriend& out) {
    return Decode(wire, out, [](FieldReader& in, PlayerAddFriend& v) {
        in.Text(kTicketField, kMaxIdBytes, v.ticket).Text("friendId", kMaxIdBytes, v.friendId);
    });
}

WireValue ToWire(const PlayerRemoveFriend& value) {
    return Ticket(value.ticket).Set("friendId", WireValue::Str(value.friendId));
}
Outcome FromWire(const WireValue& wire, PlayerRemoveFriend& out) {
    return Decode(wire, out, [](FieldReader& in, PlayerRemoveFriend& v) {
        in.Text(kTicketField, kMaxIdBytes, v.ticket).Text("friendId", kMaxIdBytes, v.friendId);
    });
}

// --- wallet -----------------------------------------------------------------------------

WireValue ToWire(const WalletReadBalance& value) { return Ticket(value.ticket); }
Outcome FromWire(const WireValue& wire, WalletReadBalance& out) {
    return Decode(wire, out, [](FieldReader& in, WalletReadBalance& v) { in.Text(kTicketField, kMaxIdBytes, v.ticket); });
}

WireValue ToWire(const WalletBalance& value) {
    return WireValue::MakeFields()
        .Set("hasRow", WireValue::Flag(value.hasRow))
        .Set("coins", WireValue::Int(value.coins))
        .Set("firstTransactionDone", WireValue::Flag(value.firstTransactionDone));
}
// Coins may take any 64-bit value, so a balance survives the trip without being narrowed.
Outcome FromWire(const WireValue& wire, WalletBalance& out) {
    return Decode(wire, out, [](FieldReader& in, WalletBalance& v) {
        in.Flag("hasRow", v.hasRow)
            .Integer("coins", kInt64Min, kInt64Max, v.coins)
            .Flag("firstTransactionDone", v.firstTransactionDone);
    });
}

WireValue ToWire(const WalletApplyChanges& value) {
    WireValue changes = WireValue::MakeList();
    // The list keeps the order in which the changes were made, and each change carries its own id,
    // by which a result can refer to it.
    for (const WalletChangeItem& change : value.changes) {
        changes.list.push_back(WireValue::MakeFields()
                                   .Set("id", WireValue::Str(change.id))
                                   .Set("amount", WireValue::Int(change.amount))
                                   .Set("reason", WireValue::Str(change.reason))
                                   .Set("room", WireValue::Str(change.room)));
    }
    return Ticket(value.ticket).Set("changes", std::move(changes));
}
Outcome FromWire(const WireValue& wire, WalletApplyChanges& out) {
    return Decode(wire, out, [](FieldReader& in, WalletApplyChanges& v) {
        // The amounts' limits are the wallet's to check: it refuses such a change by its id.
        in.Text(kTicketField, kMaxIdBytes, v.ticket).Nested("changes", Type::List, [&v](const WireValue& list) {
            // This covers the form of each change only, but a malformed one refuses the whole
            // call, so the others in the list are not handed on either.
            return ReadList(list, v.changes, [](const WireValue& item, WalletChangeItem& change) {
                FieldReader fields(item);
                fields.Text("id", kMaxIdBytes, change.id)
                    .Integer("amount", kInt64Min, kInt64Max, change.amount)
                    .Text("reason", kMaxIdBytes, change.reason)
                    .Text("room", kMaxNameBytes, change.room);
                return fields.Result();
            });
        });
    });
}

WireValue ToWire(const WalletChangeResult& value) {
    return WireValue::MakeFields().Set("applied", TextList(value.applied)).Set("refused", TextList(value.refused));
}
// Both lists hold texts under the id limit, the same as the "id" of a change, so every id that was
// accepted in a change fits here. Either list may be empty, but it must be there.
Outcome FromWire(const WireValue& wire, WalletChangeResult& out) {
    return Decode(wire, out, [](FieldReader& in, WalletChangeResult& v) {
        in.TextList("applied", kMaxIdBytes, v.applied).TextList("refused", kMaxIdBytes, v.refused);
    });
}

WireValue ToWire(const WalletBind& value) { return Ticket(value.ticket); }
Outcome FromWire(const WireValue& wire, WalletBind& out) {
    return Decode(wire, out, [](FieldReader& in, WalletBind& v) { in.Text(kTicketField, kMaxIdBytes, v.ticket); });
}

WireValue ToWire(const WalletBound& value) { return WireValue::MakeFields().Set("made", WireValue::Flag(value.made)); }
Outcome FromWire(const WireValue& wire, WalletBound& out) {
    return Decode(wire, out, [](FieldReader& in, WalletBound& v) { in.Flag("made", v.made); });
}

WireValue ToWire(const WalletCashout& value) {
    return Ticket(value.ticket)
        .Set("coinsTaken", WireValue::Int(value.coinsTaken))
        .Set("paise", WireValue::Int(value.paise));
}
// The bounds span the whole 64-bit range, so no rule about sign or size is applied at this level.
Outcome FromWire(const WireValue& wire, WalletCashout& out) {
    return Decode(wire, out, [](FieldReader& in, WalletCashout& v) {
        in.Text(kTicketField, kMaxIdBytes, v.ticket)
            .Integer("coinsTaken", kInt64Min, kInt64Max, v.coinsTaken)
            .Integer("paise", kInt64Min, kInt64Max, v.paise);
    });
}

WireValue ToWire(const WalletCreditPayments& value) {
    return Ticket(value.ticket).Set("credited", WireValue::Int(value.credited));
}
// `credited` is limited to 32 bits, unlike the coin amounts, which use the full 64.
Outcome FromWire(const WireValue& wire, WalletCreditPayments& out) {
    return Decode(wire, out, [](FieldReader& in, WalletCreditPayments& v) {
        in.Text(kTicketField, kMaxIdBytes, v.ticket).Integer("credited", kInt32Min, kInt32Max, v.credited);
    });
}

WireValue ToWire(const WalletCredited& value) { return WireValue::MakeFields().Set("coins", WireValue::Int(value.coins)); }
Outcome FromWire(const WireValue& wire, WalletCredited& out) {
    return Decode(wire, out, [](FieldReader& in, WalletCredited& v) {
        in.Integer("coins", kInt64Min, kInt64Max, v.coins);
    });
}

// --- chat and presence ------------------------------------------------------------------

namespace {

// Both directions use this one table, so a name cannot differ between writer and reader. A new
// kind needs a row here and a larger array size.
constexpr std::array<std::pair<ChatNotice::Kind, std::string_view>, 5> kChatKinds = {{
    {ChatNotice::Kind::Connected, "connected"},
    {ChatNotice::Kind::Subscribed, "subscribed"},
    {ChatNotice::Kind::StatusUpdate, "status"},
    {ChatNotice::Kind::PrivateMessage, "private"},
    {ChatNotice::Kind::Disconnected, "disconnected"},
}};

std::string_view ChatKindName(ChatNotice::Kind kind) {
    for (const auto& [known, name] : kChatKinds) {
        if (known == kind) return name;
    }
    // Only reached by a kind that has no row in the table; each of the five listed kinds returns
    // inside the loop.
    return "connected";
}

}  // namespace

WireValue ToWire(const ChatConnect& value) {
    return WireValue::MakeFields().Set("userId", WireValue::Str(value.userId)).Set("token", WireValue::Str(value.token));
}
Outcome FromWire(const WireValue& wire, ChatConnect& out) {
    return Decode(wire, out, [](FieldReader& in, ChatConnect& v) {
        in.Text("userId", kMaxIdBytes, v.userId).Text("token", kMaxIdBytes, v.token);
    });
}

WireValue ToWire(const ChatDisconnect&) { return WireValue::MakeFields(); }
Outcome FromWire(const WireValue& wire, ChatDisconnect& out) {
    return Decode(wire, out, [](FieldReader&, ChatDisconnect&) {});
}

WireValue ToWire(const ChatSubscribe& value) { return WireValue::MakeFields().Set("channels", TextList(value.channels)); }
// Each channel name has the limit for names, which is also what ChatNotice allows for its
// channels, so a subscribed channel can be named in the notices.
Outcome FromWire(const WireValue& wire, ChatSubscribe& out) {
    return Decode(wire, out, [](FieldReader& in, ChatSubscribe& v) { in.TextList("channels", kMaxNameBytes, v.channels); });
}

WireValue ToWire(const ChatSetStatus& value) { return WireValue::MakeFields().Set("status", WireValue::Int(value.status)); }
// A status is an open 32-bit number and not an enumeration, so an unfamiliar value passes and
// reaches the receiver as it is.
Outcome FromWire(const WireValue& wire, ChatSetStatus& out) {
    return Decode(wire, out,
                  [](FieldReader& in, ChatSetStatus& v) { in.Integer("status", kInt32Min, kInt32Max, v.status); });
}

WireValue ToWire(const ChatAddFriends& value) { return WireValue::MakeFields().Set("userIds", TextList(value.userIds)); }
Outcome FromWire(const WireValue& wire, ChatAddFriends& out) {
    return Decode(wire, out, [](FieldReader& in, ChatAddFriends& v) { in.TextList("userIds", kMaxIdBytes, v.userIds); });
}

WireValue ToWire(const ChatSendPrivate& value) {
    return WireValue::MakeFields()
        .Set("target", WireValue::Str(value.target))
        .Set("message", WireValue::Str(value.message));
}
// The message has the limit that the text of a ChatNotice has, so a message accepted here is never
// too long to be delivered in a notice.
Outcome FromWire(const WireValue& wire, ChatSendPrivate& out) {
    return Decode(wire, out, [](FieldReader& in, ChatSendPrivate& v) {
        in.Text("target", kMaxIdBytes, v.target).Text("message", kMaxChatMessageBytes, v.message);
    });
}

// Every field is written for every kind, with unused ones at whatever the struct holds, so the
// reader needs no separate layout for each kind.
WireValue ToWire(const ChatNotice& value) {
    WireValue results = WireValue::MakeList();
    // Iterating a std::vector<bool> yields proxy objects; taking each as a bool gives
    // WireValue::Flag a plain value.
    for (const bool result : value.results) results.list.push_back(WireValue::Flag(result));
    return WireValue::MakeFields()
        .Set("kind", WireValue::Str(std::string(ChatKindName(value.kind))))
        .Set("channels", TextList(value.channels))
        .Set("results", std::move(results))
        .Set("userId", WireValue::Str(value.userId))
        .Set("status", WireValue::Int(value.status))
        .Set("text", WireValue::Str(value.text))
        .Set("channel", WireValue::Str(value.channel));
}
Outcome FromWire(const WireValue& wire, ChatNotice& out) {
    return Decode(wire, out, [](FieldReader& in, ChatNotice& v) {
        // Kept as text until the other fields are read, then looked up in the table below.
        std::string kind;
        in.Text("kind", kMaxIdBytes, kind)
            .TextList("channels", kMaxNameBytes, v.channels)
            .Nested("results", Type::List,
                    [&v](const WireValue& list) {
                        return ReadList(list, v.results, [](const WireValue& item, bool& flag) {
                            // A flag inside a list has no field name, so ReadFlag cannot be used.
                            // This accepts exactly the integers 0 and 1, and 2 is refused, not
                            // taken as true.
                            if (item.type != Type::Integer || (item.integer != 0 && item.integer != 1)) {
                                return Outcome::Failed("not a flag");
                            }
                            flag = item.integer == 1;
                            return Outcome::Ok();
                        });
                    })
            .Text("userId", kMaxIdBytes, v.userId)
            .Integer("status", kInt32Min, kInt32Max, v.status)
            .Text("text", kMaxChatMessageBytes, v.text)
            .Text("channel", kMaxNameBytes, v.channel);
        // The checks below compare fields that may not have been read, so stop here and let the
        // first refusal stand.
        if (!in.Result()) return;
        bool known = false;
        for (const auto& [value, name] : kChatKinds) {
            if (name == kind) {
                v.kind = value;
                known = true;
            }
        }
        if (!known) {
            in.Refuse("field \"kind\" is not a chat report");
        } else if (v.results.size() != v.channels.size()) {
            in.Refuse("field \"results\" does not have one entry per channel");
        }
    });
}

// --- room notices -----------------------------------------------------------------------

Outcome RoomNoticeFrame(const RoomMessage& message, ServiceFrame& frame) {
    std::string bytes;
    if (Outcome encoded = EncodeRoomMessage(message, bytes); !encoded) return encoded;
    // The encoded bytes travel inside a text value. They may contain any byte, zero included,
    // which std::string holds without trouble because it keeps its length.
    frame = NoticeFrame(std::string(kRoomTopic),
                        WireValue::MakeFields().Set(kRoomFrameField, WireValue::Str(std::move(bytes))));
    return Outcome::Ok();
}

// Undoes RoomNoticeFrame in two steps, first the text field and then the room frame in it.
// `message` is untouched on every refusal, since only DecodeRoomMessage writes to it.
Outcome ReadRoomNotice(const ServiceFrame& frame, RoomMessage& message) {
    // Both kind and topic must match, so a chat notice or a reply is refused before its body is
    // looked at.
    if (frame.kind != ServiceFrame::Kind::Notice || frame.name != kRoomTopic) {
        return Outcome::Failed("not a room notice");
    }
    std::string bytes;
    // The size limit is that of a whole room frame, 1048576 bytes, not the 65536 bytes of a single
    // room text.
    if (Outcome read = ReadText(frame.body, kRoomFrameField, kMaxRoomFrameBytes, bytes); !read) return read;
    return DecodeRoomMessage(bytes, message);
}

// --- chat notices -----------------------------------------------------------------------

ServiceFrame ChatNoticeFrame(const ChatNotice& notice) { return NoticeFrame(std::string(kChatTopic), ToWire(notice)); }

Outcome ReadChatNotice(const ServiceFrame& frame, ChatNotice& notice) {
    // Checking the topic first gives a clear refusal where a foreign body would otherwise be
    // reported as missing some chat field.
    if (frame.kind != ServiceFrame::Kind::Notice || frame.name != kChatTopic) return Outcome::Failed("not a chat notice");
    return FromWire(frame.body, notice);
}

// --- replies ----------------------------------------------------------------------------

Outcome ReadErrorReply(const ServiceFrame& reply, std::string& errorCode) {
    if (reply.kind != ServiceFrame::Kind::Reply) {
        // A frame that is not a reply has no code of its own to report, so the general code for a
        // bad frame is given.
        errorCode = std::string(wire_error::kBadFrame);
        return Outcome::Failed("not a reply");
    }
    // A reply carries its error code in `name`, and an empty name means success; the body is then
    // not looked at here.
    errorCode = reply.name;
    if (reply.name.empty()) return Outcome::Ok();
    const WireValue* message = reply.body.Find(kErrorMessageField);
    // A message is used only if it is a text with something in it. Otherwise the code itself
    // becomes the error text, so a failed outcome always says something.
    if (message && message->type == Type::Text && !message->text.empty()) return Outcome::Failed(message->text);
    return Outcome::Failed(reply.name);
}

}  // namespace tavorin::calls
