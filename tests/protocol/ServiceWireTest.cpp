/*
 * Pins down the binary form of service frames from both sides. Values built through WireValue go
 * through the encoder and decoder, while Bytes spells out the same layout by hand, so a mistake
 * shared by encoder and decoder still shows up against the hand-written bytes. Good frames must
 * come back equal and re-encode to the same bytes; bad ones must be refused with an exact error
 * text, which makes those texts part of what is tested. The last tests cover the field readers,
 * which take typed arguments out of a decoded body and name the field they refuse.
 */
#include "protocol/ServiceWire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using Type = WireValue::Type;

// Hand-written frames, byte by byte, as the format describes them.
class Bytes {
public:
    // Each writer returns the object itself, so a frame reads as one chain in wire order.
    Bytes& U8(std::uint8_t value) {
        out_.push_back(static_cast<char>(value));
        return *this;
    }
    // Writes the lowest byte first: 0x01020304 becomes 04 03 02 01, whatever the byte order of the
    // machine.
    Bytes& U32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) U8(static_cast<std::uint8_t>(value >> shift));
        return *this;
    }
    // Goes through the unsigned type so that the shifts work on the plain two's complement bits.
    // -2 comes out as FE followed by seven FF bytes.
    Bytes& I64(std::int64_t value) {
        for (int shift = 0; shift < 64; shift += 8) U8(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> shift));
        return *this;
    }
    // The length counts bytes, not characters, and no terminator follows: "op" becomes 02 00 00 00
    // and then the two letters.
    Bytes& Text(const std::string& text) {
        U32(static_cast<std::uint32_t>(text.size()));
        out_ += text;
        return *this;
    }
    // A request frame's head: format, kind, id, operation.
    Bytes& RequestHead(const std::string& operation = "op") { return U8(kServiceWireFormat).U8(1).U32(9).Text(operation); }
    // Writes only the type byte and the count. The caller must append that many pairs, each a name
    // as bare Text without a type byte and then a typed value; a wrong number of pairs gives a
    // malformed frame, which some cases want.
    Bytes& FieldsOf(std::uint32_t count) { return U8(4).U32(count); }
    // Returns a reference into this object, so a result taken from a temporary chain must be
    // copied or compared within the same statement.
    const std::string& str() const { return out_; }

private:
    std::string out_;
};

// Wraps the integer 1 from the inside out: 0 gives the bare integer, 2 gives [[1]]. The argument
// counts the lists alone, which is how the depth limit is counted too.
WireValue Nested(int containers) {
    WireValue value = WireValue::Int(1);
    for (int i = 0; i < containers; ++i) value = WireValue::MakeList({value});
    return value;
}

// Gathers the values most likely to be damaged on the way: both ends of the integer range, empty
// text, empty containers, nothing as a field and as a list entry, and a mixed list holding fields.
WireValue EveryType() {
    WireValue inner = WireValue::MakeFields();
    inner.Set("n", WireValue{});
    inner.Set("z", WireValue::MakeList());
    WireValue body = WireValue::MakeFields();
    body.Set("min", WireValue::Int(std::numeric_limits<std::int64_t>::min()));
    body.Set("max", WireValue::Int(std::numeric_limits<std::int64_t>::max()));
    // The length 6 is passed explicitly because a string made from the literal alone would stop at
    // the zero byte after the "a". The 0xFF byte is not valid UTF-8, so the test also requires
    // texts to pass as raw bytes.
    body.Set("bytes", WireValue::Str(std::string("a\0\xff\xe2\x9c\x93", 6)));
    body.Set("empty", WireValue::Str(""));
    body.Set("list", WireValue::MakeList({WireValue::Int(-1), WireValue::Str("x"), inner, WireValue{}}));
    // An empty name is a legal field name, and it sorts before the other names.
    body.Set("", WireValue::MakeFields());
    return body;
}

TEST(ServiceWireTest, EveryKindAndValueTypeRoundTripsToOneEncoding) {
    // Covers the three kinds of frame and their edges: ids 0 and the largest 32-bit value, a body
    // nested exactly to the limit, an error reply and an empty topic.
    const std::vector<ServiceFrame> frames = {
        RequestFrame(0, "room.connect", EveryType()),
        RequestFrame(std::numeric_limits<std::uint32_t>::max(), "x", WireValue{}),
        RequestFrame(3, "deep", Nested(kMaxWireDepth)),
        ReplyFrame(42, EveryType()),
        ReplyFrame(1, WireValue::Int(0)),
        ErrorReplyFrame(5, wire_error::kRefused, "too few coins"),
        NoticeFrame("room", WireValue::MakeFields().Set("frame", WireValue::Str(std::string("\x01\x00", 2)))),
        NoticeFrame("", WireValue::MakeList()),
    };
    for (const ServiceFrame& frame : frames) {
        SCOPED_TRACE(frame.name);
        std::string bytes;
        // The second call runs only when the assertion fails, to fetch the error text for the
        // message.
        ASSERT_TRUE(EncodeServiceFrame(frame, bytes)) << EncodeServiceFrame(frame, bytes).error;
        ServiceFrame decoded;
        const Outcome read = DecodeServiceFrame(bytes, decoded);
        ASSERT_TRUE(read) << read.error;
        EXPECT_EQ(decoded, frame);
        // Equality of the decoded frame does not prove that its bytes are the only form. Encoding
        // it again and comparing does: one frame must have one encoding.
        std::string again;
        ASSERT_TRUE(EncodeServiceFrame(decoded, again));
        EXPECT_EQ(again, bytes);
    }
}

// Compares against literal bytes, so a change to the format fails here even if encoder and decoder
// change together and the round trip still holds.
TEST(ServiceWireTest, FrameLayoutIsTheDocumentedOne) {
    WireValue body = WireValue::MakeFields();
    // "b" is set before "a" on purpose: the expected bytes have "a" first, because fields travel
    // in name order and not in the order they were set.
    body.Set("b", WireValue::Int(-2));
    body.Set("a", WireValue::MakeList({WireValue::Str("hi"), WireValue{}}));
    std::string bytes;
    ASSERT_TRUE(EncodeServiceFrame(RequestFrame(0x01020304, "op", body), bytes));
    // Reads as format 1, kind 1 (request), id, operation, then the body: two fields, "a" a list
    // (3) of a text (2) and nothing (0), "b" an integer (1).
    const std::string expected = Bytes()
                                     .U8(1).U8(1).U32(0x01020304).Text("op")
                                     .FieldsOf(2)
                                     .Text("a").U8(3).U32(2).U8(2).Text("hi").U8(0)
                                     .Text("b").U8(1).I64(-2)
                                     .str();
    EXPECT_EQ(bytes, expected);

    // The same string is reused, so these comparisons also show that encoding replaces the old
    // content and does not append to it. An error reply carries its code where a request has the
    // operation, and its message as a field.
    ASSERT_TRUE(EncodeServiceFrame(ErrorReplyFrame(7, "refused", "no"), bytes));
    EXPECT_EQ(bytes, Bytes().U8(1).U8(2).U32(7).Text("refused").FieldsOf(1).Text("message").U8(2).Text("no").str());
    // A notice has kind 3 and no id: the topic follows the kind byte directly.
    ASSERT_TRUE(EncodeServiceFrame(NoticeFrame("t", WireValue::Int(1)), bytes));
    EXPECT_EQ(bytes, Bytes().U8(1).U8(3).Text("t").U8(1).I64(1).str());
}

// Lengths and counts come before what they measure, so no proper prefix can pass for a complete
// frame. The body of EveryType puts cuts inside each value type, and each cut must give the same
// error.
TEST(ServiceWireTest, EveryTruncationIsRefused) {
    std::string bytes;
    ASSERT_TRUE(EncodeServiceFrame(RequestFrame(77, "wallet.applyChanges", EveryType()), bytes));
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        ServiceFrame frame;
        const Outcome read = DecodeServiceFrame(std::string_view(bytes).substr(0, length), frame);
        ASSERT_FALSE(read) << "prefix of " << length << " bytes";
        EXPECT_EQ(read.error, "the frame ends too early") << "prefix of " << length << " bytes";
    }
}

// Builds the bytes by hand because the encoder refuses to write values nested past the limit. Each
// level costs five bytes, the list type and a count of 1, and the integer closes the innermost
// list.
std::string NestedBytes(int containers) {
    Bytes bytes;
    bytes.RequestHead();
    for (int i = 0; i < containers; ++i) bytes.U8(3).U32(1);
    bytes.U8(1).I64(1);
    return bytes.str();
}

TEST(ServiceWireTest, MalformedFramesAreRefusedWithTheirReason) {
    // One byte over the limit, so the cases built with it sit right at the boundary.
    const std::string tooLong(kMaxWireNameBytes + 1, 'o');
    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;
    };
    // The bytes given show the order of the checks. "kind 0" stops after the kind byte, so the
    // kind must be refused before an id is read. "too many fields" has no entries at all, so the
    // count must be refused before they are looked for. The overlong names are present in full,
    // leaving only the limit to refuse them. In "over the frame limit" the text alone is as long
    // as the limit, and the 12 bytes of head plus 5 of type and length put the frame 17 bytes
    // over.
    const std::vector<Case> cases = {
        {"empty", "", "the frame ends too early"},
        {"unknown format", Bytes().U8(2).U8(1).U32(1).Text("op").U8(0).str(), "unknown frame format 2"},
        {"kind 0", Bytes().U8(1).U8(0).str(), "unknown frame kind 0"},
        {"kind 4", Bytes().U8(1).U8(4).U32(1).Text("op").U8(0).str(), "unknown frame kind 4"},
        {"unknown type", Bytes().RequestHead().U8(5).str(), "unknown value type 5"},
        {"unknown type inside a list", Bytes().RequestHead().U8(3).U32(1).U8(200).str(), "unknown value type 200"},
        {"nested too deep", NestedBytes(kMaxWireDepth + 1), "values nested deeper than the limit"},
        {"repeated field", Bytes().RequestHead().FieldsOf(2).Text("a").U8(0).Text("a").U8(0).str(),
         "field names out of order or repeated at \"a\""},
        {"fields out of order", Bytes().RequestHead().FieldsOf(2).Text("b").U8(0).Text("a").U8(0).str(),
         "field names out of order or repeated at \"a\""},
        {"bytes after the frame", Bytes().RequestHead().U8(0).U8(0).str(), "bytes after the frame"},
        {"text longer than what is left", Bytes().RequestHead().U8(2).U32(0xFFFFFFFF).Text("abc").str(),
         "the frame ends too early"},
        {"operation longer than what is left", Bytes().U8(1).U8(1).U32(1).U32(3).str(), "the frame ends too early"},
        {"list longer than what is left", Bytes().RequestHead().U8(3).U32(3).U8(0).U8(0).str(),
         "the frame ends too early"},
        {"too many entries", Bytes().RequestHead().U8(3).U32(kMaxWireEntries + 1).str(),
         "a list or set of fields has too many entries"},
        {"too many fields", Bytes().RequestHead().FieldsOf(0xFFFFFFFF).str(),
         "a list or set of fields has too many entries"},
        {"overlong operation", Bytes().RequestHead(tooLong).U8(0).str(), "the operation is longer than the limit"},
        {"overlong topic", Bytes().U8(1).U8(3).Text(tooLong).U8(0).str(), "the topic is longer than the limit"},
        {"overlong error code", Bytes().U8(1).U8(2).U32(1).Text(tooLong).U8(0).str(),
         "the error code is longer than the limit"},
        {"over the frame limit", Bytes().RequestHead().U8(2).Text(std::string(kMaxClientFrameBytes, 'x')).str(),
         "the frame is larger than the limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a recognisable frame, because a refused read must leave the caller's frame
        // as it was, even when the fault comes late, after the operation and part of the body have
        // been read.
        ServiceFrame frame = NoticeFrame("untouched", WireValue::Int(5));
        const ServiceFrame before = frame;
        const Outcome read = DecodeServiceFrame(c.bytes, frame, kMaxClientFrameBytes);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error, c.reason);
        EXPECT_EQ(frame, before);
    }
}

// The partner of the "nested too deep" case: with exactly kMaxWireDepth lists the frame must pass,
// which fixes the limit as inclusive.
TEST(ServiceWireTest, NestingUpToTheLimitIsAccepted) {
    ServiceFrame frame;
    const Outcome read = DecodeServiceFrame(NestedBytes(kMaxWireDepth), frame);
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(frame.body, Nested(kMaxWireDepth));
}

TEST(ServiceWireTest, EncodingRefusesWhatCannotBeReadBack) {
    WireValue unordered = WireValue::MakeFields();
    // Writes the member directly because Set would put the names in order and the encoder would
    // have nothing to refuse.
    unordered.fields = {{"b", WireValue{}}, {"a", WireValue{}}};
    // Default values are enough, since only their number matters: one more than a list may hold.
    std::vector<WireValue> many(kMaxWireEntries + 1);
    ServiceFrame badKind = NoticeFrame("t", WireValue{});
    // A value outside the enumeration can only be made by a cast.
    badKind.kind = static_cast<ServiceFrame::Kind>(9);
    struct Case {
        const char* what;
        ServiceFrame frame;
        std::size_t maxBytes;
        std::string reason;
    };
    // The reasons are the same texts the decoder gives, so both sides must agree on the limits.
    // The size limit is passed per call, because a frame may be fine for one reader and too large
    // for another.
    const std::vector<Case> cases = {
        {"nested too deep", RequestFrame(1, "op", Nested(kMaxWireDepth + 1)), kMaxServiceFrameBytes,
         "values nested deeper than the limit"},
        {"fields out of order", ReplyFrame(1, unordered), kMaxServiceFrameBytes,
         "field names out of order or repeated at \"a\""},
        {"too many entries", ReplyFrame(1, WireValue::MakeList(many)), kMaxServiceFrameBytes,
         "a list or set of fields has too many entries"},
        {"overlong operation", RequestFrame(1, std::string(kMaxWireNameBytes + 1, 'o'), WireValue{}),
         kMaxServiceFrameBytes, "the operation is longer than the limit"},
        {"over the reader's limit", RequestFrame(1, "op", WireValue::Str(std::string(kMaxClientFrameBytes, 'x'))),
         kMaxClientFrameBytes, "the frame is larger than the limit"},
        {"unknown kind", badKind, kMaxServiceFrameBytes, "unknown frame kind 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Unlike the decoder, which leaves its output untouched, a refused encoding must empty the
        // string, so neither the old content nor a half-written frame can be sent by mistake.
        std::string bytes = "old";
        const Outcome written = EncodeServiceFrame(c.frame, bytes, c.maxBytes);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error, c.reason);
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(ServiceWireTest, SetKeepsOneFieldPerNameInOrder) {
    WireValue value = WireValue::Int(3);  // not fields yet: Set makes it so
    // The third call replaces the integer under "b" with a text and adds no second "b", leaving
    // two fields, "a" then "b".
    value.Set("b", WireValue::Int(1)).Set("a", WireValue::Int(2)).Set("b", WireValue::Str("again"));
    ASSERT_EQ(value.type, Type::Fields);
    ASSERT_EQ(value.fields.size(), 2u);
    EXPECT_EQ(value.fields[0].first, "a");
    EXPECT_EQ(value.fields[1].first, "b");
    ASSERT_NE(value.Find("b"), nullptr);
    EXPECT_EQ(*value.Find("b"), WireValue::Str("again"));
    EXPECT_EQ(value.Find("c"), nullptr);
    // Looking up a name in a value that has no fields gives null, just as a missing name does.
    EXPECT_EQ(WireValue::Int(1).Find("a"), nullptr);
}

TEST(ServiceWireTest, ReadersRefuseNamingTheField) {
    WireValue args = WireValue::MakeFields();
    args.Set("n", WireValue::Int(7)).Set("s", WireValue::Str("abcd")).Set("f", WireValue::Int(2));
    args.Set("nothing", WireValue{});
    // Recognisable starting values; -1 lies outside the ranges asked for below, so a refused read
    // that wrote to its output would be noticed.
    std::int64_t number = -1;
    std::string text = "kept";
    bool flag = false;
    struct Case {
        const char* what;
        Outcome outcome;
        std::string reason;
    };
    // The readers run while this table is being built, so the outputs have been through the
    // refused reads before the loop starts. The loop only compares the stored outcomes.
    const std::vector<Case> cases = {
        {"missing integer", ReadInteger(args, "x", 0, 10, number), "field \"x\" is missing"},
        {"text as integer", ReadInteger(args, "s", 0, 10, number), "field \"s\" is not a whole number"},
        {"integer below", ReadInteger(args, "n", 8, 10, number), "field \"n\" is outside 8..10"},
        {"integer above", ReadInteger(args, "n", 0, 6, number), "field \"n\" is outside 0..6"},
        {"missing text", ReadText(args, "x", 10, text), "field \"x\" is missing"},
        {"integer as text", ReadText(args, "n", 10, text), "field \"n\" is not a text"},
        {"overlong text", ReadText(args, "s", 3, text), "field \"s\" is longer than 3 bytes"},
        {"flag of 2", ReadFlag(args, "f", flag), "field \"f\" is neither 0 nor 1"},
        {"text as flag", ReadFlag(args, "s", flag), "field \"s\" is not a flag"},
        {"nothing as flag", ReadFlag(args, "nothing", flag), "field \"nothing\" is not a flag"},
        {"arguments not fields", ReadFlag(WireValue::Int(1), "f", flag), "field \"f\" is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.outcome);
        EXPECT_EQ(c.outcome.error, c.reason);
    }
    EXPECT_EQ(number, -1);
    EXPECT_EQ(text, "kept");

    // Both limits are inclusive: 7 is accepted in 7..7, and a text of four bytes with a limit of
    // 4.
    ASSERT_TRUE(ReadInteger(args, "n", 7, 7, number));
    EXPECT_EQ(number, 7);
    ASSERT_TRUE(ReadText(args, "s", 4, text));
    EXPECT_EQ(text, "abcd");
    // Replaces the 2 that was refused as a flag above, since Set keeps one field per name.
    args.Set("f", WireValue::Flag(true));
    ASSERT_TRUE(ReadFlag(args, "f", flag));
    EXPECT_TRUE(flag);
}

// A missing field and one holding nothing both count as a success with present set to false and
// the text left alone. A field of the wrong type or an overlong text is still an error.
TEST(ServiceWireTest, OptionalTextIsAbsentOrNothingOrAText) {
    WireValue args = WireValue::MakeFields();
    args.Set("nothing", WireValue{}).Set("name", WireValue::Str("room")).Set("number", WireValue::Int(1));
    std::string out = "kept";
    bool present = true;
    ASSERT_TRUE(ReadOptionalText(args, "absent", 10, out, present));
    EXPECT_FALSE(present);
    // Set back to true so that the next check proves the reader cleared it again.
    present = true;
    ASSERT_TRUE(ReadOptionalText(args, "nothing", 10, out, present));
    EXPECT_FALSE(present);
    EXPECT_EQ(out, "kept");
    ASSERT_TRUE(ReadOptionalText(args, "name", 10, out, present));
    EXPECT_TRUE(present);
    EXPECT_EQ(out, "room");
    EXPECT_EQ(ReadOptionalText(args, "number", 10, out, present).error, "field \"number\" is not a text");
    EXPECT_EQ(ReadOptionalText(args, "name", 3, out, present).error, "field \"name\" is longer than 3 bytes");
}

}  // namespace
}  // namespace tavorin
