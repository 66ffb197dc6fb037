/*
 * Checks the codec for match event contents from both sides. One test encodes values and decodes
 * them back, a table of broken contents must be refused, the sender check is tried on its own, and
 * a repeatable random run feeds the decoders. A RoomProperty is the common currency: the encoders
 * produce one, and the decoders take one and answer with a value, an empty optional or false. The
 * tests share only two constant ids, so they can run in any order.
 */
#include "harness/EventFuzzing.h"
#include "rules/MatchEvents.h"

#include "platform/Random.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavorin {
namespace {

// A well-formed sender id. The malformed rows reuse it so that, where it appears, the id is not
// what gets the content refused.
const std::string kId = "A1B2C3D4E5F60718";
// One byte over the limit and made of a letter that kId also contains, so its length alone is what
// makes it unacceptable.
const std::string kLongId(kMaxPlayerIdBytes + 1, 'A');

// Seat 3 with a count of 4 is the highest seat that fits, which puts the accepted side of the
// range check at its edge.
TEST(MatchEventCodec, EncodedContentsDecodeToWhatWasSent) {
    EXPECT_EQ(DecodeNextPlayerTurn(EncodeNextPlayerTurn(3), 4), 3);
    const auto chat = DecodeChatMessage(EncodeChatMessage(";D", kId));
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->message, ";D");  // the phrase with a separator in it arrives whole
    EXPECT_EQ(chat->senderId, kId);
    // Pins the text that is sent, not just the round trip. Because the phrase itself starts with
    // the separator, ";D;" plus the id cannot be split at the first semicolon: that would give an
    // empty phrase.
    EXPECT_EQ(std::get<std::string>(EncodeChatMessage(";D", kId)), ";D;" + kId);
    const auto emoji = DecodeChatEmoji(EncodeChatEmoji(999, kId));
    ASSERT_TRUE(emoji);
    EXPECT_EQ(emoji->index, 999);
    const auto friendEvent = DecodeAddFriend(EncodeAddFriend(kId, "Ann Lee", "Bot1_BOT"));
    ASSERT_TRUE(friendEvent);
    EXPECT_EQ(friendEvent->displayName, "Ann Lee");
    EXPECT_EQ(friendEvent->targetId, "Bot1_BOT");
    EXPECT_EQ(DecodeFinishedGame(EncodeFinishedGame(kId)), kId);
    EXPECT_TRUE(DecodeReadyToPlay(EncodeReadyToPlay()));
    EXPECT_TRUE(std::holds_alternative<std::int32_t>(EncodeAddFriendMenu()));
    EXPECT_TRUE(DecodeNoContent(RoomProperty{}));
}

// One row of the refusal table. The code only selects which decoder gets the content, and the
// label is printed when a row is wrongly accepted.
struct Malformed {
    const char* what;
    std::uint8_t code;
    RoomProperty content;
};

// Each content is refused by the decoder of its code.
TEST(MatchEventCodec, MalformedContentsAreRefused) {
    // A row should break one rule and be sound otherwise, or it no longer proves that rule. The
    // free text row, for instance, has a separator and a good id, so its message must be what is
    // refused; 99999999999 is all digits but does not fit in 32 bits.
    const std::vector<Malformed> cases = {
        {"turn as text", 172, std::string("1")},
        {"turn without content", 172, RoomProperty{}},
        {"turn seat negative", 172, std::int32_t{-1}},
        {"turn seat past the seats", 172, std::int32_t{2}},
        {"turn seat far out", 172, std::int32_t{2147483647}},
        {"chat as integer", 175, std::int32_t{5}},
        {"chat without separator", 175, std::string("Hi")},
        {"chat without id", 175, std::string("Hi;")},
        {"chat free text", 175, std::string("buy coins at my site;" + kId)},
        {"chat overlong", 175, std::string(500, 'x') + ";" + kId},
        {"chat id too long", 175, std::string("Hi;") + kLongId},
        {"chat id with blank", 175, std::string("Hi;AB CD")},
        {"emoji one field", 176, std::string("3")},
        {"emoji three fields", 176, std::string("3;" + kId + ";x")},
        {"emoji not a number", 176, std::string("x3;" + kId)},
        {"emoji negative", 176, std::string("-3;" + kId)},
        {"emoji signed", 176, std::string("+3;" + kId)},
        {"emoji blank", 176, std::string(" 3;" + kId)},
        {"emoji huge", 176, std::string("99999999999;" + kId)},
        {"emoji empty index", 176, std::string(";" + kId)},
        {"emoji as integer", 176, std::int32_t{3}},
        {"friend two fields", 177, std::string(kId + ";Ann")},
        {"friend four fields", 177, std::string(kId + ";Ann;B;C")},
        {"friend empty name", 177, std::string(kId + ";;" + kId)},
        {"friend name overlong", 177, std::string(kId + ";" + std::string(101, 'n') + ";" + kId)},
        {"friend name control", 177, std::string(kId + ";A\nB;" + kId)},
        {"friend bad target", 177, std::string(kId + ";Ann;" + kLongId)},
        {"finished empty", 178, std::string("")},
        {"finished two fields", 178, std::string(kId + ";" + kId)},
        {"finished integer", 178, std::int32_t{0}},
        {"finished overlong", 178, kLongId},
        {"ready as text", 179, std::string("0")},
        {"start with content", 174, std::int32_t{0}},
        {"private start with text", 171, std::string("go")},
        {"bots with content", 173, std::string("x")},
    };
    for (const Malformed& m : cases) {
        bool accepted = false;
        switch (m.code) {
            // With a count of 2 the valid seats are 0 and 1, so the row holding seat 2 is the
            // first value past the end.
            case 172: accepted = DecodeNextPlayerTurn(m.content, 2).has_value(); break;
            case 175: accepted = DecodeChatMessage(m.content).has_value(); break;
            case 176: accepted = DecodeChatEmoji(m.content).has_value(); break;
            case 177: accepted = DecodeAddFriend(m.content).has_value(); break;
            case 178: accepted = DecodeFinishedGame(m.content).has_value(); break;
            case 179: accepted = DecodeReadyToPlay(m.content); break;
            default: accepted = DecodeNoContent(m.content); break;
        }
        EXPECT_FALSE(accepted) << m.what;
    }
}

// The id named in the content must equal the one given for the actual sender. Two empty ids are
// equal as strings and must still fail, so comparing alone is not enough.
TEST(MatchEventCodec, SenderCheckUsesTheAuthenticatedId) {
    EXPECT_TRUE(IsFromNamedPlayer(kId, kId));
    EXPECT_FALSE(IsFromNamedPlayer(kId, std::string("OTHER")));
    EXPECT_FALSE(IsFromNamedPlayer(kId, std::nullopt));           // no such member
    EXPECT_FALSE(IsFromNamedPlayer("", std::string("")));          // an empty id names nobody
}

// Every decoder over a fixed corpus of random contents: none crashes and none breaks a
// promise about what it accepts (RunDecoder aborts then). Well-formed contents are mixed in
// so that the accepting paths run too.
TEST(MatchEventCodec, DecodersSurviveRandomContents) {
    // The fixed seed makes the run repeatable: a failing round fails again with the same bytes.
    // Adding or removing a draw shifts every later round.
    SeededRandom random(20240611);
    const std::vector<std::string> seeds = {"3;" + kId, "Hi;" + kId, kId + ";Ann;" + kId, kId, "6;1", "2;1;5",
                                            ";'1';'2'", "42", " -7 "};
    std::vector<int> accepted(kFuzzedDecoderCount, 0);
    for (int round = 0; round < 4000; ++round) {
        std::string bytes;
        const int length = random.Range(0, 80);
        // One round in four, 1000 of the 4000, starts from a well-formed text behind a leading
        // byte of 2. The other rounds are random bytes, 0 to 80 of them, so empty input is covered
        // too.
        if (round % 4 == 0) {
            bytes = std::string(1, '\x02') + seeds[random.Range(0, static_cast<int>(seeds.size()) - 1)];
            // Half of these texts get the lowest bit of one byte flipped, turning '3' into '2' or
            // ';' into ':'. The index starts at 1, so the leading byte stays as it is.
            if (random.Range(0, 1) == 1 && bytes.size() > 1) bytes[random.Range(1, static_cast<int>(bytes.size()) - 1)] ^= 1;
        } else {
            for (int i = 0; i < length; ++i) bytes.push_back(static_cast<char>(random.Range(0, 255)));
        }
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const RoomProperty content = ContentFromBytes(data, bytes.size());
        // The same content goes to every decoder, so each one also meets texts that are well
        // formed for another.
        for (int d = 0; d < kFuzzedDecoderCount; ++d) {
            if (RunDecoder(static_cast<FuzzedDecoder>(d), content)) ++accepted[d];
        }
        FuzzAnyDecoder(data, bytes.size());
    }
    // The corpus reaches the accepting path of the text decoders.
    EXPECT_GT(accepted[static_cast<int>(FuzzedDecoder::ChatEmoji)], 0);
    EXPECT_GT(accepted[static_cast<int>(FuzzedDecoder::ChatMessage)], 0);
    EXPECT_GT(accepted[static_cast<int>(FuzzedDecoder::AddFriend)], 0);
    EXPECT_GT(accepted[static_cast<int>(FuzzedDecoder::FinishedGame)], 0);
}

}  // namespace
}  // namespace tavorin
