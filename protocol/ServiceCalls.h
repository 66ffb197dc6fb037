#pragma once
// Every operation of tavorin-services as the node and the client share it: its name, its
// arguments and its result as plain structs, and their codecs to and from WireValue.
//
// ToWire writes a struct as named fields; FromWire reads them strictly: every field the struct
// needs must be there with its type and within its limits, or the call is refused naming the
// field, and `out` is left as it was. Fields a decoder does not know are ignored, so a newer
// client may add optional ones. Signature<Arguments> ties each argument struct to its
// operation's name, its result struct and whether it needs a session ticket.
//
// The protocol library sits below the services and the wallet: the wallet's calls have their
// own plain structs here, which the adapters on each side convert to the wallet port's types.

#include "platform/Outcome.h"
#include "platform/PlayerBackend.h"
#include "platform/RoomClient.h"
#include "protocol/RoomMessage.h"
#include "protocol/ServiceWire.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin::calls {

// --- names ------------------------------------------------------------------------------

inline constexpr std::string_view kRoomConnect = "room.connect";
inline constexpr std::string_view kRoomDisconnect = "room.disconnect";
inline constexpr std::string_view kRoomSetNickname = "room.setNickname";
inline constexpr std::string_view kRoomJoinLobby = "room.joinLobby";
inline constexpr std::string_view kRoomLeaveLobby = "room.leaveLobby";
inline constexpr std::string_view kRoomJoinRandom = "room.joinRandom";
inline constexpr std::string_view kRoomCreate = "room.create";
inline constexpr std::string_view kRoomJoin = "room.join";
inline constexpr std::string_view kRoomLeave = "room.leave";
inline constexpr std::string_view kRoomSetOpen = "room.setOpen";
inline constexpr std::string_view kRoomSetVisible = "room.setVisible";
inline constexpr std::string_view kRoomRaiseEvent = "room.raiseEvent";
inline constexpr std::string_view kRoomSetKeepAlive = "room.setKeepAlive";
inline constexpr std::string_view kRoomSetBackground = "room.setBackground";

inline constexpr std::string_view kPlayerLoginWithCustomId = "player.loginWithCustomId";
inline constexpr std::string_view kPlayerUpdateDisplayName = "player.updateDisplayName";
inline constexpr std::string_view kPlayerGetUserData = "player.getUserData";
inline constexpr std::string_view kPlayerUpdateUserData = "player.updateUserData";
inline constexpr std::string_view kPlayerGetRealtimeToken = "player.getRealtimeToken";
inline constexpr std::string_view kPlayerLoginWithEmail = "player.loginWithEmail";
inline constexpr std::string_view kPlayerLoginWithMobileTicket = "player.loginWithMobileTicket";
inline constexpr std::string_view kPlayerRegister = "player.register";
inline constexpr std::string_view kPlayerLoginWithDevice = "player.loginWithDevice";
inline constexpr std::string_view kPlayerRevokeDevice = "player.revokeDevice";
inline constexpr std::string_view kPlayerLoginWithFacebook = "player.loginWithFacebook";
inline constexpr std::string_view kPlayerLinkFacebook = "player.linkFacebook";
inline constexpr std::string_view kPlayerSendRecoveryEmail = "player.sendRecoveryEmail";
inline constexpr std::string_view kPlayerGetFriendsList = "player.getFriendsList";
inline constexpr std::string_view kPlayerAddFriend = "player.addFriend";
inline constexpr std::string_view kPlayerRemoveFriend = "player.removeFriend";

inline constexpr std::string_view kWalletReadBalance = "wallet.readBalance";
inline constexpr std::string_view kWalletApplyChanges = "wallet.applyChanges";
inline constexpr std::string_view kWalletBind = "wallet.bind";
inline constexpr std::string_view kWalletCashout = "wallet.cashout";
inline constexpr std::string_view kWalletCreditPayments = "wallet.creditPayments";

inline constexpr std::string_view kChatConnect = "chat.connect";
inline constexpr std::string_view kChatDisconnect = "chat.disconnect";
inline constexpr std::string_view kChatSubscribe = "chat.subscribe";
inline constexpr std::string_view kChatSetStatus = "chat.setStatus";
inline constexpr std::string_view kChatAddFriends = "chat.addFriends";
inline constexpr std::string_view kChatSendPrivate = "chat.sendPrivate";

inline constexpr std::array<std::string_view, 41> kAllOperations = {
    kRoomConnect,          kRoomDisconnect,         kRoomSetNickname,         kRoomJoinLobby,
    kRoomLeaveLobby,       kRoomJoinRandom,         kRoomCreate,              kRoomJoin,
    kRoomLeave,            kRoomSetOpen,            kRoomSetVisible,          kRoomRaiseEvent,
    kRoomSetKeepAlive,     kRoomSetBackground,      kPlayerLoginWithCustomId, kPlayerUpdateDisplayName,
    kPlayerGetUserData,    kPlayerUpdateUserData,   kPlayerGetRealtimeToken,  kPlayerLoginWithEmail,
    kPlayerLoginWithMobileTicket, kPlayerRegister,  kPlayerLoginWithDevice,   kPlayerRevokeDevice,
    kPlayerLoginWithFacebook, kPlayerLinkFacebook,  kPlayerSendRecoveryEmail,
    kPlayerGetFriendsList, kPlayerAddFriend,        kPlayerRemoveFriend,      kWalletReadBalance,
    kWalletApplyChanges,   kWalletBind,             kWalletCashout,           kWalletCreditPayments,
    // chat and presence
    kChatConnect,          kChatDisconnect,         kChatSubscribe,           kChatSetStatus,
    kChatAddFriends,       kChatSendPrivate,
};

// The field of a SignedIn operation's arguments that holds the session ticket. The node reads
// it before the decoder runs; every such argument struct has it as its `ticket` member.
inline constexpr std::string_view kTicketField = "ticket";

// Room notices: topic "room", content {frame: the RoomCodec frame of one RoomMessage}.
inline constexpr std::string_view kRoomTopic = "room";
inline constexpr std::string_view kRoomFrameField = "frame";
// Chat notices: topic "chat", content a ChatNotice.
inline constexpr std::string_view kChatTopic = "chat";

// --- limits of the decoders -------------------------------------------------------------

inline constexpr std::size_t kMaxIdBytes = 256;     // ids, tickets, tokens, reasons
inline constexpr std::size_t kMaxNameBytes = 1024;  // names, nicknames, versions, keys
inline constexpr std::size_t kMaxEmailBytes = 254;   // e-mail addresses
inline constexpr std::size_t kMaxPasswordBytes = 128;
inline constexpr std::size_t kMaxAccessTokenBytes = 4096;  // Facebook access tokens
// Property texts, user data values and refusal messages: kMaxRoomTextBytes (RoomCodec.h).
inline constexpr std::size_t kMaxChatMessageBytes = 4096;  // one private message

// --- results without a value (written as empty fields) ----------------------------------

struct Empty {
    bool operator==(const Empty&) const = default;
};

// --- room service -----------------------------------------------------------------------
// The connection is the hub session. Every room.* call answers with a RoomRequest; what the
// hub does later arrives as "room" notices.

struct RoomConnect {
    std::string userId;
    std::string username;
    std::string token;
    std::string gameVersion;
    std::string nickname;
    bool operator==(const RoomConnect&) const = default;
};
struct RoomDisconnect {
    bool operator==(const RoomDisconnect&) const = default;
};
struct RoomSetNickname {
    std::string nickname;
    bool operator==(const RoomSetNickname&) const = default;
};
struct RoomJoinLobby {
    bool operator==(const RoomJoinLobby&) const = default;
};
struct RoomLeaveLobby {
    bool operator==(const RoomLeaveLobby&) const = default;
};
struct RoomJoinRandom {
    RoomProperties expected;
    bool operator==(const RoomJoinRandom&) const = default;
};
struct RoomCreate {
    std::optional<std::string> name;  // absent: the hub assigns one
    RoomOptions options;
    bool operator==(const RoomCreate& other) const;
};
struct RoomJoin {
    std::string name;
    bool operator==(const RoomJoin&) const = default;
};
struct RoomLeave {
    bool operator==(const RoomLeave&) const = default;
};
struct RoomSetOpen {
    bool open = true;
    bool operator==(const RoomSetOpen&) const = default;
};
struct RoomSetVisible {
    bool visible = true;
    bool operator==(const RoomSetVisible&) const = default;
};
struct RoomRaiseEvent {
    std::uint8_t code = 0;
    RoomProperty content;
    bool operator==(const RoomRaiseEvent&) const = default;
};
// Travels as a whole number of milliseconds ("milliseconds"); a time that is not a number or
// is negative is written as -1, which the hub refuses as it refuses the time itself.
struct RoomSetKeepAlive {
    double seconds = 0;
    bool operator==(const RoomSetKeepAlive&) const = default;
};
struct RoomSetBackground {
    bool inBackground = false;
    bool operator==(const RoomSetBackground&) const = default;
};

// --- player-data backend ----------------------------------------------------------------

struct PlayerLoginWithCustomId {
    std::string customId;
    bool createAccount = false;
    bool operator==(const PlayerLoginWithCustomId&) const = default;
};
struct PlayerUpdateDisplayName {
    std::string ticket;
    std::string displayName;
    bool operator==(const PlayerUpdateDisplayName&) const = default;
};
struct PlayerGetUserData {
    std::string ticket;
    std::string playFabId;
    bool operator==(const PlayerGetUserData&) const = default;
};
// Entries travel as a list of {key, value}, in their order; the permission as "Public" or
// "Private".
struct PlayerUpdateUserData {
    std::string ticket;
    UserDataEntries entries;
    UserDataPermission permission = UserDataPermission::Public;
    bool operator==(const PlayerUpdateUserData&) const = default;
};
struct PlayerGetRealtimeToken {
    std::string ticket;
    std::string applicationId;
    bool operator==(const PlayerGetRealtimeToken&) const = default;
};
struct RealtimeToken {
    std::string token;
    bool operator==(const RealtimeToken&) const = default;
};

// The sign-ins beyond the guest's. None of them carries a session ticket: the ticket they
// answer with (LoginResult) is what the calls after them carry. Secrets travel only here and
// in the answer (the device credential); the node logs none of them.
struct PlayerLoginWithEmail {
    std::string email;
    std::string password;
    bool operator==(const PlayerLoginWithEmail&) const = default;
};
struct PlayerLoginWithMobileTicket {
    std::string mobileNumber;
    std::string registrationTicket;
    bool operator==(const PlayerLoginWithMobileTicket&) const = default;
};
struct PlayerRegister {
    std::string email;
    std::string mobileNumber;
    std::string registrationTicket;
    std::string displayName;
    bool operator==(const PlayerRegister&) const = default;
};
struct PlayerLoginWithDevice {
    std::string credential;
    bool operator==(const PlayerLoginWithDevice&) const = default;
};
// Answers Empty whether or not the credential was one: sign-out never waits on it.
struct PlayerRevokeDevice {
    std::string credential;
    bool operator==(const PlayerRevokeDevice&) const = default;
};
struct PlayerLoginWithFacebook {
    std::string accessToken;
    bool createAccount = false;
    bool operator==(const PlayerLoginWithFacebook&) const = default;
};
struct PlayerLinkFacebook {
    std::string ticket;
    std::string accessToken;
    bool forceLink = false;
    bool operator==(const PlayerLinkFacebook&) const = default;
};
struct PlayerSendRecoveryEmail {
    std::string email;
    bool operator==(const PlayerSendRecoveryEmail&) const = default;
};

// The friends list. Friend ids are account ids; the list answers each friend's id and display
// name, in the order they were added, at most kMaxWireEntries of them.
struct PlayerGetFriendsList {
    std::string ticket;
    bool operator==(const PlayerGetFriendsList&) const = default;
};
struct FriendsList {
    std::vector<FriendInfo> friends;
    bool operator==(const FriendsList& other) const;
};
struct PlayerAddFriend {
    std::string ticket;
    std::string friendId;
    bool operator==(const PlayerAddFriend&) const = default;
};
struct PlayerRemoveFriend {
    std::string ticket;
    std::string friendId;
    bool operator==(const PlayerRemoveFriend&) const = default;
};

// "Public" / "Private"; nullopt for any other text.
std::string_view PermissionName(UserDataPermission permission);
std::optional<UserDataPermission> PermissionNamed(std::string_view name);

// --- wallet -----------------------------------------------------------------------------
// The player is always the ticket's: no player id travels.

struct WalletReadBalance {
    std::string ticket;
    bool operator==(const WalletReadBalance&) const = default;
};
struct WalletBalance {
    bool hasRow = false;
    std::int64_t coins = 0;
    bool firstTransactionDone = false;
    bool operator==(const WalletBalance&) const = default;
};
struct WalletChangeItem {
    std::string id;
    std::int64_t amount = 0;
    std::string reason;  // one of wallet_reason (WalletService.h); the services check it
    std::string room;
    bool operator==(const WalletChangeItem&) const = default;
};
struct WalletApplyChanges {
    std::string ticket;
    std::vector<WalletChangeItem> changes;
    bool operator==(const WalletApplyChanges&) const = default;
};
struct WalletChangeResult {
    std::vector<std::string> applied;
    std::vector<std::string> refused;
    bool operator==(const WalletChangeResult&) const = default;
};
// The services choose the starting balance and take the identity from the ticket's player.
struct WalletBind {
    std::string ticket;
    bool operator==(const WalletBind&) const = default;
};
struct WalletBound {
    bool made = false;
    bool operator==(const WalletBound&) const = default;
};
// Answers Empty; a refusal is an error reply with code wire_error::kRefused and its reason.
struct WalletCashout {
    std::string ticket;
    std::int64_t coinsTaken = 0;
    std::int64_t paise = 0;
    bool operator==(const WalletCashout&) const = default;
};
struct WalletCreditPayments {
    std::string ticket;
    std::int32_t credited = 0;
    bool operator==(const WalletCreditPayments&) const = default;
};
struct WalletCredited {
    std::int64_t coins = 0;
    bool operator==(const WalletCredited&) const = default;
};

// --- chat and presence ------------------------------------------------------------------
// The connection is the chat session, opened by its first chat.connect (the player id and
// the realtime token the player store issued). Every chat.* call answers Empty, or is refused
// (wire_error::kRefused) with the service's reason; the service's reports arrive as "chat"
// notices. No call names a private message's sender: the node stamps the session's own id.

struct ChatConnect {
    std::string userId;
    std::string token;
    bool operator==(const ChatConnect&) const = default;
};
struct ChatDisconnect {
    bool operator==(const ChatDisconnect&) const = default;
};
struct ChatSubscribe {
    std::vector<std::string> channels;
    bool operator==(const ChatSubscribe&) const = default;
};
struct ChatSetStatus {
    std::int32_t status = 0;
    bool operator==(const ChatSetStatus&) const = default;
};
struct ChatAddFriends {
    std::vector<std::string> userIds;
    bool operator==(const ChatAddFriends&) const = default;
};
struct ChatSendPrivate {
    std::string target;
    std::string message;
    bool operator==(const ChatSendPrivate&) const = default;
};

// One report of the service to a session, as the "chat" notice carries it. `kind` travels as
// "connected", "subscribed", "status", "private" or "disconnected"; the other fields are
// written for every kind and read for every kind (empty when unused).
struct ChatNotice {
    enum class Kind { Connected, Subscribed, StatusUpdate, PrivateMessage, Disconnected };
    Kind kind = Kind::Connected;
    std::vector<std::string> channels;  // subscribed
    std::vector<bool> results;          // subscribed: as many as channels
    std::string userId;                 // status: whose; private: the sender
    std::int32_t status = 0;            // status
    std::string text;                   // private: the message; disconnected: the reason
    std::string channel;                // private: the conversation
    bool operator==(const ChatNotice&) const = default;
};

// --- codecs -----------------------------------------------------------------------------

WireValue ToWire(const Empty& value);
Outcome FromWire(const WireValue& wire, Empty& out);

WireValue ToWire(const RoomConnect& value);
Outcome FromWire(const WireValue& wire, RoomConnect& out);
WireValue ToWire(const RoomDisconnect& value);
Outcome FromWire(const WireValue& wire, RoomDisconnect& out);
WireValue ToWire(const RoomSetNickname& value);
Outcome FromWire(const WireValue& wire, RoomSetNickname& out);
WireValue ToWire(const RoomJoinLobby& value);
Outcome FromWire(const WireValue& wire, RoomJoinLobby& out);
WireValue ToWire(const RoomLeaveLobby& value);
Outcome FromWire(const WireValue& wire, RoomLeaveLobby& out);
WireValue ToWire(const RoomJoinRandom& value);
Outcome FromWire(const WireValue& wire, RoomJoinRandom& out);
WireValue ToWire(const RoomCreate& value);
Outcome FromWire(const WireValue& wire, RoomCreate& out);
WireValue ToWire(const RoomJoin& value);
Outcome FromWire(const WireValue& wire, RoomJoin& out);
WireValue ToWire(const RoomLeave& value);
Outcome FromWire(const WireValue& wire, RoomLeave& out);
WireValue ToWire(const RoomSetOpen& value);
Outcome FromWire(const WireValue& wire, RoomSetOpen& out);
WireValue ToWire(const RoomSetVisible& value);
Outcome FromWire(const WireValue& wire, RoomSetVisible& out);
WireValue ToWire(const RoomRaiseEvent& value);
Outcome FromWire(const WireValue& wire, RoomRaiseEvent& out);
WireValue ToWire(const RoomSetKeepAlive& value);
Outcome FromWire(const WireValue& wire, RoomSetKeepAlive& out);
WireValue ToWire(const RoomSetBackground& value);
Outcome FromWire(const WireValue& wire, RoomSetBackground& out);
WireValue ToWire(const RoomRequest& value);
Outcome FromWire(const WireValue& wire, RoomRequest& out);

WireValue ToWire(const PlayerLoginWithCustomId& value);
Outcome FromWire(const WireValue& wire, PlayerLoginWithCustomId& out);
WireValue ToWire(const LoginResult& value);
Outcome FromWire(const WireValue& wire, LoginResult& out);
WireValue ToWire(const PlayerUpdateDisplayName& value);
Outcome FromWire(const WireValue& wire, PlayerUpdateDisplayName& out);
WireValue ToWire(const PlayerGetUserData& value);
Outcome FromWire(const WireValue& wire, PlayerGetUserData& out);
WireValue ToWire(const UserDataRecords& value);
Outcome FromWire(const WireValue& wire, UserDataRecords& out);
WireValue ToWire(const PlayerUpdateUserData& value);
Outcome FromWire(const WireValue& wire, PlayerUpdateUserData& out);
WireValue ToWire(const PlayerGetRealtimeToken& value);
Outcome FromWire(const WireValue& wire, PlayerGetRealtimeToken& out);
WireValue ToWire(const RealtimeToken& value);
Outcome FromWire(const WireValue& wire, RealtimeToken& out);
WireValue ToWire(const PlayerLoginWithEmail& value);
Outcome FromWire(const WireValue& wire, PlayerLoginWithEmail& out);
WireValue ToWire(const PlayerLoginWithMobileTicket& value);
Outcome FromWire(const WireValue& wire, PlayerLoginWithMobileTicket& out);
WireValue ToWire(const PlayerRegister& value);
Outcome FromWire(const WireValue& wire, PlayerRegister& out);
WireValue ToWire(const PlayerLoginWithDevice& value);
Outcome FromWire(const WireValue& wire, PlayerLoginWithDevice& out);
WireValue ToWire(const PlayerRevokeDevice& value);
Outcome FromWire(const WireValue& wire, PlayerRevokeDevice& out);
WireValue ToWire(const PlayerLoginWithFacebook& value);
Outcome FromWire(const WireValue& wire, PlayerLoginWithFacebook& out);
WireValue ToWire(const PlayerLinkFacebook& value);
Outcome FromWire(const WireValue& wire, PlayerLinkFacebook& out);
WireValue ToWire(const PlayerSendRecoveryEmail& value);
Outcome FromWire(const WireValue& wire, PlayerSendRecoveryEmail& out);
WireValue ToWire(const PlayerGetFriendsList& value);
Outcome FromWire(const WireValue& wire, PlayerGetFriendsList& out);
WireValue ToWire(const FriendsList& value);
Outcome FromWire(const WireValue& wire, FriendsList& out);
WireValue ToWire(const PlayerAddFriend& value);
Outcome FromWire(const WireValue& wire, PlayerAddFriend& out);
WireValue ToWire(const PlayerRemoveFriend& value);
Outcome FromWire(const WireValue& wire, PlayerRemoveFriend& out);

WireValue ToWire(const WalletReadBalance& value);
Outcome FromWire(const WireValue& wire, WalletReadBalance& out);
WireValue ToWire(const WalletBalance& value);
Outcome FromWire(const WireValue& wire, WalletBalance& out);
WireValue ToWire(const WalletApplyChanges& value);
Outcome FromWire(const WireValue& wire, WalletApplyChanges& out);
WireValue ToWire(const WalletChangeResult& value);
Outcome FromWire(const WireValue& wire, WalletChangeResult& out);
WireValue ToWire(const WalletBind& value);
Outcome FromWire(const WireValue& wire, WalletBind& out);
WireValue ToWire(const WalletBound& value);
Outcome FromWire(const WireValue& wire, WalletBound& out);
WireValue ToWire(const WalletCashout& value);
Outcome FromWire(const WireValue& wire, WalletCashout& out);
WireValue ToWire(const WalletCreditPayments& value);
Outcome FromWire(const WireValue& wire, WalletCreditPayments& out);
WireValue ToWire(const WalletCredited& value);
Outcome FromWire(const WireValue& wire, WalletCredited& out);

WireValue ToWire(const ChatConnect& value);
Outcome FromWire(const WireValue& wire, ChatConnect& out);
WireValue ToWire(const ChatDisconnect& value);
Outcome FromWire(const WireValue& wire, ChatDisconnect& out);
WireValue ToWire(const ChatSubscribe& value);
Outcome FromWire(const WireValue& wire, ChatSubscribe& out);
WireValue ToWire(const ChatSetStatus& value);
Outcome FromWire(const WireValue& wire, ChatSetStatus& out);
WireValue ToWire(const ChatAddFriends& value);
Outcome FromWire(const WireValue& wire, ChatAddFriends& out);
WireValue ToWire(const ChatSendPrivate& value);
Outcome FromWire(const WireValue& wire, ChatSendPrivate& out);
WireValue ToWire(const ChatNotice& value);
Outcome FromWire(const WireValue& wire, ChatNotice& out);

// --- room notices -----------------------------------------------------------------------

// The notice carrying `message`; refused when RoomCodec refuses the message.
Outcome RoomNoticeFrame(const RoomMessage& message, ServiceFrame& frame);
// Reads a "room" notice; refused for another kind or topic, a missing frame or a bad one.
Outcome ReadRoomNotice(const ServiceFrame& frame, RoomMessage& message);

// --- chat notices -----------------------------------------------------------------------

ServiceFrame ChatNoticeFrame(const ChatNotice& notice);
// Reads a "chat" notice; refused for another kind or topic or content that does not decode.
Outcome ReadChatNotice(const ServiceFrame& frame, ChatNotice& notice);

// --- operations as types ----------------------------------------------------------------

// Signature<Arguments>::kName, ::Result, ::kSignedIn for every argument struct above.
template <class Arguments>
struct Signature;

#define TAVORIN_CALL_SIGNATURE(ArgumentsType, OperationName, ResultType, SignedIn) \
    template <>                                                                    \
    struct Signature<ArgumentsType> {                                              \
        static constexpr std::string_view kName = OperationName;                   \
        using Result = ResultType;                                                 \
        static constexpr bool kSignedIn = SignedIn;                                \
    };
TAVORIN_CALL_SIGNATURE(RoomConnect, kRoomConnect, RoomRequest, false)
TAVORIN_CALL_SIGNATURE(RoomDisconnect, kRoomDisconnect, RoomRequest, false)
TAVORIN_CALL_SIGNATURE(RoomSetNickname, kRoomSetNickname, RoomRequest, false)
TAVORIN_CALL_SIGNATURE(RoomJoinLobby, kRoomJoinLobby, RoomRequest, false)
TAVORIN_CALL_SIGNATURE(RoomLeaveLobby, kRoomLeaveLobby, RoomRequest, false)
TAVORIN_CALL_SIGNATURE(RoomJoinRandom, kRoomJoinRandom, RoomRequest, false)
TAVORIN_CALL_SIGNATURE(RoomCreate, kRoomCreate, RoomRequest, false)
TAVORIN_CALL_SIGNATURE(RoomJoin, kRoomJoin, RoomRequest, false)
TAVORIN_CALL_SIGNATURE(RoomLeave, kRoomLeave, RoomRequest, false)
TAVORIN_CALL_SIGNATURE(RoomSetOpen, kRoomSetOpen, RoomRequest, false)
TAVORIN_CALL_SIGNATURE(RoomSetVisible, kRoomSetVisible, RoomRequest, false)
TAVORIN_CALL_SIGNATURE(RoomRaiseEvent, kRoomRaiseEvent, RoomRequest, false)
TAVORIN_CALL_SIGNATURE(RoomSetKeepAlive, kRoomSetKeepAlive, RoomRequest, false)
TAVORIN_CALL_SIGNATURE(RoomSetBackground, kRoomSetBackground, RoomRequest, false)
TAVORIN_CALL_SIGNATURE(PlayerLoginWithCustomId, kPlayerLoginWithCustomId, LoginResult, false)
TAVORIN_CALL_SIGNATURE(PlayerUpdateDisplayName, kPlayerUpdateDisplayName, Empty, true)
TAVORIN_CALL_SIGNATURE(PlayerGetUserData, kPlayerGetUserData, UserDataRecords, true)
TAVORIN_CALL_SIGNATURE(PlayerUpdateUserData, kPlayerUpdateUserData, Empty, true)
TAVORIN_CALL_SIGNATURE(PlayerGetRealtimeToken, kPlayerGetRealtimeToken, RealtimeToken, true)
TAVORIN_CALL_SIGNATURE(PlayerLoginWithEmail, kPlayerLoginWithEmail, LoginResult, false)
TAVORIN_CALL_SIGNATURE(PlayerLoginWithMobileTicket, kPlayerLoginWithMobileTicket, LoginResult, false)
TAVORIN_CALL_SIGNATURE(PlayerRegister, kPlayerRegister, LoginResult, false)
TAVORIN_CALL_SIGNATURE(PlayerLoginWithDevice, kPlayerLoginWithDevice, LoginResult, false)
TAVORIN_CALL_SIGNATURE(PlayerRevokeDevice, kPlayerRevokeDevice, Empty, false)
TAVORIN_CALL_SIGNATURE(PlayerLoginWithFacebook, kPlayerLoginWithFacebook, LoginResult, false)
TAVORIN_CALL_SIGNATURE(PlayerLinkFacebook, kPlayerLinkFacebook, Empty, true)
TAVORIN_CALL_SIGNATURE(PlayerSendRecoveryEmail, kPlayerSendRecoveryEmail, Empty, false)
TAVORIN_CALL_SIGNATURE(PlayerGetFriendsList, kPlayerGetFriendsList, FriendsList, true)
TAVORIN_CALL_SIGNATURE(PlayerAddFriend, kPlayerAddFriend, Empty, true)
TAVORIN_CALL_SIGNATURE(PlayerRemoveFriend, kPlayerRemoveFriend, Empty, true)
TAVORIN_CALL_SIGNATURE(WalletReadBalance, kWalletReadBalance, WalletBalance, true)
TAVORIN_CALL_SIGNATURE(WalletApplyChanges, kWalletApplyChanges, WalletChangeResult, true)
TAVORIN_CALL_SIGNATURE(WalletBind, kWalletBind, WalletBound, true)
TAVORIN_CALL_SIGNATURE(WalletCashout, kWalletCashout, Empty, true)
TAVORIN_CALL_SIGNATURE(WalletCreditPayments, kWalletCreditPayments, WalletCredited, true)
TAVORIN_CALL_SIGNATURE(ChatConnect, kChatConnect, Empty, false)
TAVORIN_CALL_SIGNATURE(ChatDisconnect, kChatDisconnect, Empty, false)
TAVORIN_CALL_SIGNATURE(ChatSubscribe, kChatSubscribe, Empty, false)
TAVORIN_CALL_SIGNATURE(ChatSetStatus, kChatSetStatus, Empty, false)
TAVORIN_CALL_SIGNATURE(ChatAddFriends, kChatAddFriends, Empty, false)
TAVORIN_CALL_SIGNATURE(ChatSendPrivate, kChatSendPrivate, Empty, false)
#undef TAVORIN_CALL_SIGNATURE

// The request frame of a call.
template <class Arguments>
ServiceFrame Request(std::uint32_t id, const Arguments& arguments) {
    return RequestFrame(id, std::string(Signature<Arguments>::kName), ToWire(arguments));
}

// Ok when `reply` is a reply without an error code. Otherwise Outcome::Failed with the reply's
// message and its code in `errorCode` (wire_error::kBadFrame when `reply` is no reply).
Outcome ReadErrorReply(const ServiceFrame& reply, std::string& errorCode);
// Reads the reply to a call: its result into `result`, or fails as ReadErrorReply does. A
// result the decoder refuses fails with `errorCode` set to wire_error::kBadFrame.
template <class Result>
Outcome ReadReply(const ServiceFrame& reply, Result& result, std::string& errorCode) {
    if (Outcome status = ReadErrorReply(reply, errorCode); !status) return status;
    Outcome decoded = FromWire(reply.body, result);
    if (!decoded) errorCode = std::string(wire_error::kBadFrame);
    return decoded;
}

}  // namespace tavorin::calls
