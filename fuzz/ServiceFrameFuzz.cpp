// Arbitrary bytes into the service frame decoder, then its body into every operation's
// decoders. Any of them may refuse, with a reason; none may crash. A frame the decoder
// accepts is the one encoding of that frame: writing it again gives back the same bytes, which
// decode to an equal frame. A struct a call decoder accepts writes a value the same decoder
// accepts again, and that value is stable from then on.
#include "protocol/ServiceCalls.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

using namespace tavorin;

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckRefusal(const Outcome& outcome) { Check(outcome || !outcome.error.empty()); }

template <class Value>
void DecodeAs(const WireValue& body) {
    Value value{};
    const Outcome read = calls::FromWire(body, value);
    CheckRefusal(read);
    if (!read) return;
    const WireValue written = calls::ToWire(value);
    Value again{};
    Check(static_cast<bool>(calls::FromWire(written, again)));
    // The keep-alive time goes through a double, so only its decoding is checked.
    if constexpr (!std::is_same_v<Value, calls::RoomSetKeepAlive>) Check(calls::ToWire(again) == written);
}

template <class... Values>
void DecodeAsEach(const WireValue& body) {
    (DecodeAs<Values>(body), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ServiceFrame frame;
    const Outcome read = DecodeServiceFrame(bytes, frame);
    CheckRefusal(read);
    if (!read) return 0;

    std::string again;
    Check(static_cast<bool>(EncodeServiceFrame(frame, again)) && again == bytes);
    ServiceFrame reread;
    Check(static_cast<bool>(DecodeServiceFrame(again, reread)) && reread == frame);

    using namespace tavorin::calls;
    DecodeAsEach<RoomConnect, RoomDisconnect, RoomSetNickname, RoomJoinLobby, RoomLeaveLobby, RoomJoinRandom,
                 RoomCreate, RoomJoin, RoomLeave, RoomSetOpen, RoomSetVisible, RoomRaiseEvent, RoomSetKeepAlive,
                 RoomSetBackground, RoomRequest, PlayerLoginWithCustomId, LoginResult, PlayerUpdateDisplayName,
                 PlayerGetUserData, UserDataRecords, PlayerUpdateUserData, PlayerGetRealtimeToken, RealtimeToken,
                 PlayerLoginWithEmail, PlayerLoginWithMobileTicket, PlayerRegister, PlayerLoginWithDevice,
                 PlayerRevokeDevice, PlayerLoginWithFacebook, PlayerLinkFacebook, PlayerSendRecoveryEmail,
                 PlayerGetFriendsList, FriendsList, PlayerAddFriend, PlayerRemoveFriend,
                 WalletReadBalance, WalletBalance, WalletApplyChanges, WalletChangeResult, WalletBind, WalletBound,
                 WalletCashout, WalletCreditPayments, WalletCredited, Empty>(frame.body);
    // chat and presence
    DecodeAsEach<ChatConnect, ChatDisconnect, ChatSubscribe, ChatSetStatus, ChatAddFriends, ChatSendPrivate,
                 ChatNotice>(frame.body);

    std::string code;
    CheckRefusal(ReadErrorReply(frame, code));
    RoomMessage message;
    const Outcome notice = ReadRoomNotice(frame, message);
    CheckRefusal(notice);
    if (notice) {
        ServiceFrame written;
        Check(static_cast<bool>(RoomNoticeFrame(message, written)));
        RoomMessage back;
        Check(static_cast<bool>(ReadRoomNotice(written, back)));
    }
    ChatNotice chat;
    const Outcome chatNotice = ReadChatNotice(frame, chat);
    CheckRefusal(chatNotice);
    if (chatNotice) {
        ChatNotice back;
        Check(static_cast<bool>(ReadChatNotice(ChatNoticeFrame(chat), back)) && back == chat);
    }
    return 0;
}
