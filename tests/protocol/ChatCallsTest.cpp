/*
 * Sends chat notices through the whole path, from notice to frame to bytes and back, and expects
 * each to return unchanged. It then alters good frames one detail at a time and expects
 * ReadChatNotice to refuse them. Samples feeds both tests, and the second picks its notices by
 * index, so their order matters. The last test looks at the wire form of a request to send a
 * private message.
 */
#include "protocol/ServiceCalls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavorin::calls {
namespace {

using Kind = ChatNotice::Kind;

// Fields not named here keep their defaults and must survive the trip as well. The private message
// has separators in its text and is over 4000 bytes long, so it also tests a large body.
std::vector<ChatNotice> Samples() {
    return {
        ChatNotice{.kind = Kind::Connected},
        ChatNotice{.kind = Kind::Subscribed, .channels = {"invitationsChannel", "other"}, .results = {true, false}},
        ChatNotice{.kind = Kind::StatusUpdate, .userId = "P-2", .status = 6},
        ChatNotice{.kind = Kind::PrivateMessage,
                   .userId = "P-1",
                   .text = "INVITE_TO_PLAY_PRIVATE;Cara;500;R7" + std::string(4000, 'x'),
                   .channel = "P-1:P-2"},
        ChatNotice{.kind = Kind::Disconnected, .text = "Authentication failed"},
    };
}

TEST(ChatCallsTest, NoticesRoundTripThroughAFrame) {
    for (const ChatNotice& sample : Samples()) {
        std::string bytes;
        ASSERT_TRUE(EncodeServiceFrame(ChatNoticeFrame(sample), bytes));
        ServiceFrame frame;
        ASSERT_TRUE(DecodeServiceFrame(bytes, frame));
        EXPECT_EQ(frame.name, kChatTopic);
        ChatNotice back;
        const Outcome read = ReadChatNotice(frame, back);
        ASSERT_TRUE(read) << read.error;
        EXPECT_EQ(back, sample);
    }
}

TEST(ChatCallsTest, NoticeReaderRefusesWhatIsNoChatReport) {
    // The subscription notice, with two channels and two results, which gives the cases below a
    // list to spoil.
    const ChatNotice sample = Samples()[1];
    struct Case {
        const char* what;
        ServiceFrame frame;
    };
    ServiceFrame unknownKind = ChatNoticeFrame(sample);
    // Find gives read access only, so the cast opens the field for change in place. The frame
    // itself is a local that is not const, which makes the write legal. Every altered frame
    // differs from a good one in a single point.
    const_cast<WireValue&>(*unknownKind.body.Find("kind")) = WireValue::Str("typing");
    ServiceFrame fewerResults = ChatNoticeFrame(sample);
    // Leaves one result for two channels; the reader requires one for each.
    const_cast<WireValue&>(*fewerResults.body.Find("results")).list.pop_back();
    ServiceFrame notAFlag = ChatNoticeFrame(sample);
    const_cast<WireValue&>(*notAFlag.body.Find("results")).list[0] = WireValue::Int(2);
    // The frame is built even though its text is one byte past the limit; it is the reader that
    // enforces the limit.
    ServiceFrame longMessage = ChatNoticeFrame(ChatNotice{.kind = Kind::PrivateMessage,
                                                          .text = std::string(kMaxChatMessageBytes + 1, 'x')});
    ServiceFrame otherTopic = ChatNoticeFrame(sample);
    otherTopic.name = std::string(kRoomTopic);
    for (const Case& c : {Case{"unknown kind", unknownKind}, Case{"results per channel", fewerResults},
                          Case{"a result not a flag", notAFlag}, Case{"a message past its limit", longMessage},
                          Case{"another topic", otherTopic}}) {
        // Starts as a status update, a kind none of the frames carries, so a reader that filled in
        // part of the notice before refusing would be caught.
        ChatNotice out = Samples()[2];
        EXPECT_FALSE(ReadChatNotice(c.frame, out)) << c.what;
        EXPECT_EQ(out, Samples()[2]) << c.what;  // left as it was
    }
}

TEST(ChatCallsTest, APrivateMessageNamesNoSender) {
    // The node stamps the sender: the request has no field a client could fill with one.
    const WireValue wire = ToWire(ChatSendPrivate{"P-2", "hello"});
    // The count completes the two lookups below: with target and message both found among two
    // fields, there is no room for a third that names a sender.
    ASSERT_EQ(wire.fields.size(), 2u);
    EXPECT_NE(wire.Find("target"), nullptr);
    EXPECT_NE(wire.Find("message"), nullptr);
    ChatSendPrivate tooLong;
    // ToWire passes the long text on, and the refusal comes from FromWire, on the receiving side.
    EXPECT_FALSE(FromWire(ToWire(ChatSendPrivate{"P-2", std::string(kMaxChatMessageBytes + 1, 'x')}), tooLong));
}

}  // namespace
}  // namespace tavorin::calls
