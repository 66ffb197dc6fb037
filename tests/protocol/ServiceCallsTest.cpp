/*
 * Checks that the argument and result structs of the service calls survive the trip through
 * WireValue and an encoded ServiceFrame, and that bad input is refused with an exact reason.
 * Arguments, MoreArguments and Results supply the samples; the round-trip helpers encode, decode
 * and compare them with Same. The refusal tests start from the wire form of a good sample, spoil
 * one part of it and compare the error text. Further tests pin down error replies, the keep-alive
 * conversion and room notices, which carry a RoomCodec frame inside a service frame. Arguments is
 * shared by the round trips, the operation check and the refusals, so a changed sample affects all
 * three.
 */
#include "protocol/ServiceCalls.h"

#include "protocol/RoomCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace tavorin::calls {
namespace {

using Type = WireValue::Type;

// Coin amounts use the full 64 bits on the wire, while room properties and event contents are held
// to 32, so both pairs of limits are needed.
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Each of these texts has exactly the permitted length. They must round-trip as they are, and the
// refusal cases add one byte to get just past the limit.
const std::string kLongestTicket(kMaxIdBytes, 't');
const std::string kLongestName(kMaxNameBytes, 'n');
const std::string kLongestEmail(kMaxEmailBytes, 'e');
const std::string kLongestPassword(kMaxPasswordBytes, 'p');
const std::string kLongestAccessToken(kMaxAccessTokenBytes, 'a');

// The platform's result types have no equality of their own.
template <class T>
bool Same(const T& a, const T& b) {
    // Used for types that have their own ==. The overloads below take precedence for their types,
    // because a plain function is preferred to a template when both match equally well.
    return a == b;
}
bool Same(const RoomRequest& a, const RoomRequest& b) {
    // Comparing has_value() here is what lets the next line read b.answer after testing only
    // a.answer.
    if (a.accepted != b.accepted || a.refusal != b.refusal || a.answer.has_value() != b.answer.has_value()) return false;
    return !a.answer || (a.answer->code == b.answer->code && a.answer->content == b.answer->content);
}

// Builds on Accepted() so that only the answer is filled in by hand.
RoomRequest Answered(std::uint8_t code, RoomProperty content) {
    RoomRequest request = RoomRequest::Accepted();
    request.answer = RoomRequest::Event{code, std::move(content)};
    return request;
}
bool Same(const LoginResult& a, const LoginResult& b) {
    // std::tie compares the four members through references, without copying the strings; a member
    // added to LoginResult has to be added on both sides to be compared.
    return std::tie(a.PlayFabId, a.SessionTicket, a.NewlyCreated, a.DeviceCredential) ==
           std::tie(b.PlayFabId, b.SessionTicket, b.NewlyCreated, b.DeviceCredential);
}
bool Same(const UserDataRecords& a, const UserDataRecords& b) {
    // With equal sizes, the loop can advance both iterators while testing only the first for its
    // end.
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        // Records are paired by position, so the keys are compared along with the value and the
        // permission.
        if (i->first != j->first || i->second.Value != j->second.Value || i->second.Permission != j->second.Permission) {
            return false;
        }
    }
    return true;
}

// Covers the three property kinds, nothing, whole number and text, with numbers at both 32-bit
// limits, plus an empty key holding an empty text. isOpen and isVisible differ so that swapping
// them in the codec would show.
RoomOptions RichOptions() {
    RoomOptions options;
    options.maxPlayers = 4;
    options.isOpen = false;
    options.isVisible = true;
    options.customProperties = {{"fp", 50}, {"lo", kInt32Min}, {"hi", kInt32Max}, {"m", std::string("master")},
                                {"none", {}}, {"", std::string("")}};
    // The refusal case for a lobby key overwrites index 2, so this list must keep at least three
    // entries.
    options.lobbyProperties = {"fp", "m", ""};
    return options;
}

// One value of every argument struct, with values at their limits.
auto Arguments() {
    // Each type may occur only once here: Refusal picks its sample with std::get<T>, which does
    // not compile for a repeated type, and the operation check counts the names. The refusal cases
    // also rely on shapes, such as a second entry in PlayerUpdateUserData and a first change in
    // WalletApplyChanges. That second entry list names "avatar" twice, and both must survive in
    // order. The event text is given its length, 3, because construction from the bare literal
    // would stop at the zero byte.
    return std::make_tuple(
        RoomConnect{"P-1", "P-1", kLongestTicket, "1.0.3", kLongestName}, RoomDisconnect{},
        RoomSetNickname{"Cara \xE2\x9C\x93"}, RoomJoinLobby{}, RoomLeaveLobby{},
        RoomJoinRandom{{{"fp", 50}, {"m", std::string("quick")}}}, RoomCreate{kLongestName, RichOptions()},
        RoomJoin{"table-7"}, RoomLeave{}, RoomSetOpen{false}, RoomSetVisible{true},
        RoomRaiseEvent{255, std::string("a\0b", 3)}, RoomSetKeepAlive{2.5}, RoomSetBackground{true},
        PlayerLoginWithCustomId{"device-42", true}, PlayerUpdateDisplayName{"T1", kLongestName},
        PlayerGetUserData{kLongestTicket, "P-2"},
        PlayerUpdateUserData{"T1", {{"avatar", "3"}, {"name", ""}, {"avatar", "4"}}, UserDataPermission::Private},
        PlayerGetRealtimeToken{"T1", "app-id"}, PlayerLoginWithEmail{kLongestEmail, kLongestPassword},
        PlayerLoginWithMobileTicket{"0123456789", kLongestTicket},
        PlayerRegister{"a@example.com", "0123456789", kLongestTicket, kLongestName},
        PlayerLoginWithDevice{kLongestTicket}, PlayerRevokeDevice{"id.secret"},
        PlayerLoginWithFacebook{kLongestAccessToken, true}, PlayerLinkFacebook{"T1", "fb-token", true},
        PlayerSendRecoveryEmail{"a@example.com"}, PlayerGetFriendsList{kLongestTicket},
        PlayerAddFriend{"T1", kLongestTicket}, PlayerRemoveFriend{"T1", "P-2"}, WalletReadBalance{"T1"},
        WalletApplyChanges{"T1", {{"c1", -50, "entry-fee", "table-7"}, {"c2", kInt64Max, "prize", ""}}},
        WalletBind{"T1"}, WalletCashout{"T1", 500, 1235}, WalletCreditPayments{"T1", 2},
        // chat and presence
        ChatConnect{"P-1", kLongestTicket}, ChatDisconnect{}, ChatSubscribe{{"invitationsChannel", ""}},
        ChatSetStatus{kInt32Min}, ChatAddFriends{{"P-2", "P-3"}}, ChatSendPrivate{"P-2", "INVITE;a;b"});
}

// The argument structs' other shapes: no room name, no properties, no entries.
auto MoreArguments() {
    // This tuple is only walked with std::apply, so a type may repeat, as RoomRaiseEvent does.
    // Code 0 here and 255 in Arguments are the two ends of the permitted range.
    return std::make_tuple(RoomCreate{std::nullopt, RoomOptions{}}, RoomRaiseEvent{0, {}},
                           RoomRaiseEvent{7, kInt32Min}, PlayerUpdateUserData{"T1", {}, UserDataPermission::Public},
                           WalletApplyChanges{"T1", {}}, RoomSetKeepAlive{0}, PlayerLoginWithEmail{"", ""},
                           PlayerLoginWithFacebook{"t", false}, PlayerLinkFacebook{"T1", "t", false});
}

auto Results() {
    // Empty results stand next to filled ones, because an empty records map, change result or
    // friends list has to read back as a success and not as a missing field. Answers are sampled
    // with a text, with nothing and with a number.
    return std::make_tuple(
        RoomRequest::Accepted(), RoomRequest::Refused("Room name already in use"), Answered(50, std::string("4;1")),
        Answered(255, RoomProperty{}), Answered(0, kInt32Min), LoginResult{"P-1", kLongestTicket, true, ""},
        LoginResult{"P-2", "T2", false, kLongestTicket},
        UserDataRecords{{"avatar", {"3", UserDataPermission::Public}}, {"coins", {"", UserDataPermission::Private}}},
        UserDataRecords{}, RealtimeToken{kLongestTicket}, Empty{}, WalletBalance{true, kInt64Min, true},
        WalletChangeResult{{"c1", "c2"}, {"c3"}}, WalletChangeResult{}, WalletBound{true}, WalletCredited{kInt64Max},
        FriendsList{{{"P-2", kLongestName}, {kLongestTicket, ""}, {"P-3", "Cara \xE2\x9C\x93"}}}, FriendsList{});
}

// Inside this template the name Arguments means the type parameter and hides the function of that
// name above. A failed ASSERT leaves only this helper, so the remaining samples are still tried.
template <class Arguments>
void ExpectRequestRoundTrips(const Arguments& arguments) {
    // Puts the operation's name on each failure, since all samples pass through the same lines.
    SCOPED_TRACE(std::string(Signature<Arguments>::kName));
    std::string bytes;
    // Requests are encoded and decoded under kMaxClientFrameBytes, so every sample has to fit that
    // limit as a whole frame; the reply helper below uses the default limit instead.
    ASSERT_TRUE(EncodeServiceFrame(Request(31, arguments), bytes, kMaxClientFrameBytes));
    ServiceFrame frame;
    ASSERT_TRUE(DecodeServiceFrame(bytes, frame, kMaxClientFrameBytes));
    EXPECT_EQ(frame.kind, ServiceFrame::Kind::Request);
    EXPECT_EQ(frame.id, 31u);
    EXPECT_EQ(frame.name, Signature<Arguments>::kName);
    // Starts value-initialized, so whatever matches the sample's non-default members must have
    // come from the wire.
    Arguments decoded{};
    const Outcome read = FromWire(frame.body, decoded);
    ASSERT_TRUE(read) << read.error;
    EXPECT_TRUE(Same(decoded, arguments));
}

template <class Result>
void ExpectReplyRoundTrips(const Result& result) {
    std::string bytes;
    ASSERT_TRUE(EncodeServiceFrame(ReplyFrame(8, ToWire(result)), bytes));
    ServiceFrame frame;
    ASSERT_TRUE(DecodeServiceFrame(bytes, frame));
    Result decoded{};
    // Starts with a leftover text to show that a successful read clears the code and does not
    // merely leave it alone.
    std::string code = "stale";
    const Outcome read = ReadReply(frame, decoded, code);
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(code, "");
    EXPECT_TRUE(Same(decoded, result));
}

TEST(ServiceCallsTest, EveryCallRoundTripsThroughAFrame) {
    // The fold over the comma operator calls the helper once for each tuple element, in order,
    // with the element's own type.
    std::apply([](const auto&... each) { (ExpectRequestRoundTrips(each), ...); }, Arguments());
    std::apply([](const auto&... each) { (ExpectRequestRoundTrips(each), ...); }, MoreArguments());
    std::apply([](const auto&... each) { (ExpectReplyRoundTrips(each), ...); }, Results());
}

TEST(ServiceCallsTest, EveryOperationHasOneSignatureAndSignedInOnesCarryTheTicket) {
    // A multiset keeps repeated names, so two structs claiming the same operation make the
    // comparison below fail.
    std::multiset<std::string_view> named;
    std::apply(
        [&named](const auto&... each) {
            const auto check = [&named](const auto& arguments) {
                using Args = std::decay_t<decltype(arguments)>;
                named.insert(Signature<Args>::kName);
                const WireValue wire = ToWire(arguments);
                const WireValue* ticket = wire.Find(kTicketField);
                // Works in both directions: a signed-in operation must send the ticket field, and
                // one that is not signed in must not have a field of that name.
                EXPECT_EQ(ticket != nullptr, Signature<Args>::kSignedIn) << Signature<Args>::kName;
                if (ticket) {
                    EXPECT_EQ(ticket->type, Type::Text);
                }
            };
            (check(each), ...);
        },
        Arguments());
    const std::multiset<std::string_view> all(kAllOperations.begin(), kAllOperations.end());
    // Fails for an operation without a sample as well as for a sample whose name is not listed.
    EXPECT_EQ(named, all);
    // The comparison above would still pass if a name stood twice on both sides; shrinking the
    // list to a set and comparing sizes rules that out.
    EXPECT_EQ(std::set<std::string_view>(all.begin(), all.end()).size(), all.size());
}

void Remove(WireValue& fields, std::string_view name) {
    // Does nothing when no field has the name. A misspelt name in a refusal case therefore leaves
    // the wire readable, and the case fails because nothing was refused.
    std::erase_if(fields.fields, [name](const auto& field) { return field.first == name; });
}

// Find gives a pointer to const, but the value passed in is itself mutable, so casting that away
// to edit it in place is allowed. The field must exist, since the result is dereferenced
// unchecked.
WireValue& At(WireValue& fields, std::string_view name) { return const_cast<WireValue&>(*fields.Find(name)); }

// Decodes the sample of T after `change`, expecting a refusal that leaves the output as it was.
template <class T>
Outcome Refusal(const std::function<void(WireValue&)>& change) {
    // Taken by type from the tuple, so T has to be one of the structs in Arguments().
    const T sample = std::get<T>(Arguments());
    WireValue wire = ToWire(sample);
    change(wire);
    // Starts as the sample so that the comparison after the read has something to hold the decoder
    // to. The caller judges the outcome and its text.
    T out = sample;
    const Outcome read = FromWire(wire, out);
    EXPECT_TRUE(Same(out, sample)) << read.error;
    return read;
}

TEST(ServiceCallsTest, DecodersRefuseNamingTheField) {
    // Shared by the cases for contents, properties, the player maximum and the credited count,
    // whose messages all end in this range.
    const std::string int32Range = "-2147483648..2147483647";
    struct Case {
        const char* what;
        Outcome outcome;
        std::string reason;
    };
    // All the refusals run while this list is being built, before the loop sets its trace. A
    // failure inside Refusal therefore shows the decoder's error text and not the case's label.
    // Nested values put their path in front of the reason, outermost first, and list entries count
    // from 0.
    const std::vector<Case> cases = {
        {"not fields", Refusal<RoomJoinLobby>([](WireValue& w) { w = WireValue::Int(1); }),
         "the value is not named fields"},
        {"missing text", Refusal<RoomConnect>([](WireValue& w) { Remove(w, "token"); }), "field \"token\" is missing"},
        {"missing ticket", Refusal<WalletReadBalance>([](WireValue& w) { Remove(w, kTicketField); }),
         "field \"ticket\" is missing"},
        {"missing flag", Refusal<RoomSetBackground>([](WireValue& w) { Remove(w, "inBackground"); }),
         "field \"inBackground\" is missing"},
        {"flag as text", Refusal<RoomSetOpen>([](WireValue& w) { w.Set("open", WireValue::Str("1")); }),
         "field \"open\" is not a flag"},
        {"flag of 2", Refusal<RoomSetVisible>([](WireValue& w) { w.Set("visible", WireValue::Int(2)); }),
         "field \"visible\" is neither 0 nor 1"},
        {"text as integer", Refusal<WalletCashout>([](WireValue& w) { w.Set("paise", WireValue::Str("12.35")); }),
         "field \"paise\" is not a whole number"},
        {"code 256", Refusal<RoomRaiseEvent>([](WireValue& w) { w.Set("code", WireValue::Int(256)); }),
         "field \"code\" is outside 0..255"},
        {"code -1", Refusal<RoomRaiseEvent>([](WireValue& w) { w.Set("code", WireValue::Int(-1)); }),
         "field \"code\" is outside 0..255"},
        {"content over 32 bits",
         Refusal<RoomRaiseEvent>([](WireValue& w) { w.Set("content", WireValue::Int(std::int64_t{kInt32Max} + 1)); }),
         "field \"content\" is outside " + int32Range},
        {"content a list", Refusal<RoomRaiseEvent>([](WireValue& w) { w.Set("content", WireValue::MakeList()); }),
         "field \"content\" is not a property value (nothing, a whole number or a text)"},
        {"missing content", Refusal<RoomRaiseEvent>([](WireValue& w) { Remove(w, "content"); }),
         "field \"content\" is missing"},
        {"property under 32 bits",
         Refusal<RoomCreate>([](WireValue& w) {
             // Widened to 64 bits before subtracting, because kInt32Min - 1 would overflow in 32
             // bits; the wire then holds -2147483649, one below the range.
             At(At(w, "options"), "customProperties").Set("fp", WireValue::Int(std::int64_t{kInt32Min} - 1));
         }),
         "in field \"options\": in field \"customProperties\": field \"fp\" is outside " + int32Range},
        {"overlong property text",
         Refusal<RoomJoinRandom>([](WireValue& w) {
             // One byte over the limit: 65537 bytes against 65536.
             At(w, "expected").Set("m", WireValue::Str(std::string(kMaxRoomTextBytes + 1, 'x')));
         }),
         "in field \"expected\": field \"m\" is longer than 65536 bytes"},
        {"properties a list", Refusal<RoomJoinRandom>([](WireValue& w) { w.Set("expected", WireValue::MakeList()); }),
         "field \"expected\" is not named fields"},
        {"lobby key not a text",
         Refusal<RoomCreate>([](WireValue& w) {
             // Replaces the last of the three keys from RichOptions, which the message counts as
             // entry 2.
             At(At(w, "options"), "lobbyProperties").list[2] = WireValue::Int(1);
         }),
         "in field \"options\": in field \"lobbyProperties\": entry 2: not a text"},
        {"maximum over 32 bits",
         Refusal<RoomCreate>([](WireValue& w) { At(w, "options").Set("maxPlayers", WireValue::Int(kInt64Max)); }),
         "in field \"options\": field \"maxPlayers\" is outside " + int32Range},
        {"room name a number", Refusal<RoomCreate>([](WireValue& w) { w.Set("name", WireValue::Int(3)); }),
         "field \"name\" is not a text"},
        {"overlong room name",
         Refusal<RoomJoin>([](WireValue& w) { w.Set("name", WireValue::Str(kLongestName + "n")); }),
         "field \"name\" is longer than 1024 bytes"},
        {"overlong ticket",
         Refusal<PlayerGetUserData>([](WireValue& w) { w.Set(kTicketField, WireValue::Str(kLongestTicket + "t")); }),
         "field \"ticket\" is longer than 256 bytes"},
        {"overlong token",
         Refusal<RoomConnect>([](WireValue& w) { w.Set("token", WireValue::Str(kLongestTicket + "t")); }),
         "field \"token\" is longer than 256 bytes"},
        {"unknown permission",
         Refusal<PlayerUpdateUserData>([](WireValue& w) { w.Set("permission", WireValue::Str("Friends")); }),
         "field \"permission\" is neither \"Public\" nor \"Private\""},
        {"entry without a value",
         Refusal<PlayerUpdateUserData>([](WireValue& w) { Remove(At(w, "entries").list[1], "value"); }),
         "in field \"entries\": entry 1: field \"value\" is missing"},
        {"change amount a text",
         Refusal<WalletApplyChanges>([](WireValue& w) { At(w, "changes").list[0].Set("amount", WireValue::Str("5")); }),
         "in field \"changes\": entry 0: field \"amount\" is not a whole number"},
        {"too many changes",
         Refusal<WalletApplyChanges>([](WireValue& w) {
             // Repeats a valid change until there are 4097 entries, so that the count is the only
             // thing left to refuse.
             const WireValue change = At(w, "changes").list[0];
             At(w, "changes").list.resize(kMaxWireEntries + 1, change);
         }),
         "in field \"changes\": more than 4096 entries"},
        {"overlong e-mail",
         Refusal<PlayerLoginWithEmail>([](WireValue& w) { w.Set("email", WireValue::Str(kLongestEmail + "e")); }),
         "field \"email\" is longer than 254 bytes"},
        {"overlong password",
         Refusal<PlayerLoginWithEmail>([](WireValue& w) { w.Set("password", WireValue::Str(kLongestPassword + "p")); }),
         "field \"password\" is longer than 128 bytes"},
        {"registration without its ticket",
         Refusal<PlayerRegister>([](WireValue& w) { Remove(w, "registrationTicket"); }),
         "field \"registrationTicket\" is missing"},
        {"overlong access token",
         Refusal<PlayerLoginWithFacebook>([](WireValue& w) {
             // 4097 bytes, one more than an access token may have.
             w.Set("accessToken", WireValue::Str(kLongestAccessToken + "a"));
         }),
         "field \"accessToken\" is longer than 4096 bytes"},
        {"link without its flag", Refusal<PlayerLinkFacebook>([](WireValue& w) { Remove(w, "forceLink"); }),
         "field \"forceLink\" is missing"},
        {"friend missing", Refusal<PlayerAddFriend>([](WireValue& w) { Remove(w, "friendId"); }),
         "field \"friendId\" is missing"},
        {"friend id too long",
         Refusal<PlayerRemoveFriend>([](WireValue& w) { w.Set("friendId", WireValue::Str(kLongestTicket + "f")); }),
         "field \"friendId\" is longer than 256 bytes"},
        {"friends list without a ticket", Refusal<PlayerGetFriendsList>([](WireValue& w) { Remove(w, kTicketField); }),
         "field \"ticket\" is missing"},
        {"credential a number", Refusal<PlayerLoginWithDevice>([](WireValue& w) { w.Set("credential", WireValue::Int(7)); }),
         "field \"credential\" is not a text"},
        {"credited over 32 bits",
         Refusal<WalletCreditPayments>([](WireValue& w) { w.Set("credited", WireValue::Int(kInt64Min)); }),
         "field \"credited\" is outside " + int32Range},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Ends the test at the first case that was accepted, while a wrong reason below is
        // reported and the loop goes on.
        ASSERT_FALSE(c.outcome);
        EXPECT_EQ(c.outcome.error, c.reason);
    }
}

// A node from before device credentials answers a sign-in without the field: no credential.
TEST(ServiceCallsTest, ALoginResultWithoutACredentialReadsAsNone) {
    WireValue wire = ToWire(LoginResult{"P-1", "T1", true, "kept?"});
    Remove(wire, "deviceCredential");
    // Filled with other values so that the absent credential must be reset to empty; a decoder
    // that merely skipped the field would leave "stale" behind.
    LoginResult read{"old", "old", false, "stale"};
    ASSERT_TRUE(FromWire(wire, read));
    EXPECT_TRUE(Same(read, LoginResult{"P-1", "T1", true, ""}));
    // Only absence is tolerated: a credential that is present with the wrong type is still
    // refused.
    wire.Set("deviceCredential", WireValue::Int(3));
    EXPECT_EQ(FromWire(wire, read).error, "field \"deviceCredential\" is not a text");
}

TEST(ServiceCallsTest, ResultDecodersRefuseWhatTheyCannotRead) {
    // Holds a record beforehand to show that a refused read neither clears nor replaces the map.
    UserDataRecords records{{"kept", {"1", UserDataPermission::Public}}};
    WireValue wire = ToWire(UserDataRecords{{"avatar", {"3", UserDataPermission::Public}}});
    // Differs from the accepted "Public" only in its first letter, so permission names are matched
    // case by case.
    At(wire, "avatar").Set("permission", WireValue::Str("public"));
    Outcome read = FromWire(wire, records);
    EXPECT_EQ(read.error, "in field \"avatar\": field \"permission\" is neither \"Public\" nor \"Private\"");
    EXPECT_EQ(records.count("kept"), 1u);

    // The key is 1025 bytes long. ToWire builds it all the same, and the limit is applied on
    // reading.
    wire = ToWire(UserDataRecords{{std::string(kMaxNameBytes + 1, 'k'), {}}});
    EXPECT_EQ(FromWire(wire, records).error, "a key is longer than 1024 bytes");

    RoomRequest request;
    // The integer 1 passes as a set flag, so reading gets as far as the refusal field and names
    // that one.
    EXPECT_EQ(FromWire(WireValue::MakeFields().Set("accepted", WireValue::Int(1)), request).error,
              "field \"refusal\" is missing");
    // The answer's code is outside 0..255 and its content is absent, and either is enough to
    // refuse it; the test checks only that the read fails.
    const WireValue badAnswer = WireValue::MakeFields()
                                    .Set("accepted", WireValue::Flag(true))
                                    .Set("refusal", WireValue::Str(""))
                                    .Set("answer", WireValue::MakeFields().Set("code", WireValue::Int(256)));
    EXPECT_FALSE(FromWire(badAnswer, request));
    EXPECT_FALSE(request.answer) << "an answer that does not read is not kept";
    Empty empty;
    // Even a result without members must arrive as named fields; a default WireValue is not
    // accepted in their place.
    EXPECT_EQ(FromWire(WireValue{}, empty).error, "the value is not named fields");

    // A friends list reads whole or not at all.
    const FriendsList kept{{{"P-9", "kept"}}};
    FriendsList list = kept;
    WireValue friends = ToWire(FriendsList{{{"P-1", "Asha"}, {"P-2", "Ravi"}}});
    // The first friend is still complete, so a decoder that appended to the output while reading
    // would leave one friend in it.
    Remove(At(friends, "friends").list[1], "displayName");
    EXPECT_EQ(FromWire(friends, list).error, "in field \"friends\": entry 1: field \"displayName\" is missing");
    friends = ToWire(FriendsList{{{"P-1", std::string(kMaxNameBytes + 1, 'n')}}});
    EXPECT_EQ(FromWire(friends, list).error,
              "in field \"friends\": entry 0: field \"displayName\" is longer than 1024 bytes");
    // Parentheses are needed to ask for 4097 copies of one friend.
    friends = ToWire(FriendsList{std::vector<FriendInfo>(kMaxWireEntries + 1, FriendInfo{"P-1", ""})});
    EXPECT_EQ(FromWire(friends, list).error, "in field \"friends\": more than 4096 entries");
    // An absent list is an error, unlike the empty list, which round-trips as FriendsList{} in
    // Results.
    EXPECT_EQ(FromWire(WireValue::MakeFields(), list).error, "field \"friends\" is missing");
    // Checked once at the end, after four refused reads into the same list.
    EXPECT_TRUE(list == kept);
}

TEST(ServiceCallsTest, RepliesCarryErrorsWithTheirCodeAndMessage) {
    // Preset so that a failed read can be seen to leave the coins at 5.
    WalletBalance balance{true, 5, false};
    std::string code;
    Outcome read = ReadReply(ErrorReplyFrame(3, wire_error::kRefused, "too few coins"), balance, code);
    EXPECT_EQ(read.error, "too few coins");
    EXPECT_EQ(code, wire_error::kRefused);
    EXPECT_EQ(balance.coins, 5);

    // The reply itself is well formed, but its body lacks a field. The reader then supplies
    // kBadFrame itself, since the frame carries no error code.
    read = ReadReply(ReplyFrame(3, WireValue::MakeFields().Set("coins", WireValue::Int(1))), balance, code);
    EXPECT_EQ(read.error, "field \"hasRow\" is missing");
    EXPECT_EQ(code, wire_error::kBadFrame);

    // A notice is turned down for its kind, before its body matters.
    read = ReadReply(NoticeFrame("room", WireValue{}), balance, code);
    EXPECT_EQ(read.error, "not a reply");
    EXPECT_EQ(code, wire_error::kBadFrame);

    // A reply without a message still fails, with its code as the text.
    read = ReadReply(ServiceFrame{ServiceFrame::Kind::Reply, 3, "unavailable", WireValue{}}, balance, code);
    EXPECT_EQ(read.error, "unavailable");
    EXPECT_EQ(code, wire_error::kUnavailable);
}

TEST(ServiceCallsTest, KeepAliveTravelsAsWholeMilliseconds) {
    struct Case {
        double seconds;
        std::int64_t milliseconds;
    };
    // Seconds are multiplied by 1000 and rounded to the nearest whole number: 0.0004 gives 0.4 and
    // so 0, while 0.0006 gives 0.6 and so 1. Negative input and NaN both become -1, so -1 second
    // is not sent as -1000. 1e300 stops at the largest 64-bit value, because converting a double
    // that does not fit an integer is undefined in C++.
    const std::vector<Case> cases = {
        {2.5, 2500}, {0.0004, 0}, {0.0006, 1}, {-1, -1}, {std::nan(""), -1}, {1e300, kInt64Max},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const WireValue wire = ToWire(RoomSetKeepAlive{c.seconds});
        const WireValue* milliseconds = wire.Find("milliseconds");
        ASSERT_NE(milliseconds, nullptr);
        EXPECT_EQ(*milliseconds, WireValue::Int(c.milliseconds));
    }
    RoomSetKeepAlive decoded;
    ASSERT_TRUE(FromWire(WireValue::MakeFields().Set("milliseconds", WireValue::Int(-1)), decoded));
    EXPECT_LT(decoded.seconds, 0);  // passed on: the hub refuses it with its own reason
}

TEST(ServiceCallsTest, RoomNoticesCarryOneRoomCodecFrame) {
    // The two messages fill different members: this one the text and the room's name, the other
    // the code, content and player.
    RoomMessage elsewhere;
    elsewhere.kind = RoomMessage::Kind::RoomElsewhere;
    elsewhere.text = "wss://node-2.example:8443/";
    elsewhere.room.name = "table-7";
    RoomMessage event;
    event.kind = RoomMessage::Kind::Event;
    event.code = 200;
    event.content = kInt32Min;
    event.player = {3, "Ana", "A1"};

    for (const RoomMessage& message : {elsewhere, event}) {
        ServiceFrame notice;
        ASSERT_TRUE(RoomNoticeFrame(message, notice));
        EXPECT_EQ(notice.name, kRoomTopic);
        std::string bytes;
        ASSERT_TRUE(EncodeServiceFrame(notice, bytes));
        ServiceFrame decoded;
        ASSERT_TRUE(DecodeServiceFrame(bytes, decoded));
        RoomMessage read;
        // Reads through both layers, first the frame field of the notice and then the room message
        // encoded in it.
        const Outcome outcome = ReadRoomNotice(decoded, read);
        ASSERT_TRUE(outcome) << outcome.error;
        std::string expected;
        std::string got;
        ASSERT_TRUE(EncodeRoomMessage(message, expected));
        // Both messages are encoded again and their bytes compared, which covers what the codec
        // writes without a comparison of RoomMessage member by member.
        ASSERT_TRUE(EncodeRoomMessage(read, got));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(read.kind, message.kind);
    }

    RoomMessage unknown;
    // The cast makes a kind that the codec does not know; building a notice from it must fail on
    // the sending side already.
    unknown.kind = static_cast<RoomMessage::Kind>(99);
    ServiceFrame notice;
    EXPECT_FALSE(RoomNoticeFrame(unknown, notice));

    RoomMessage read;
    // Topic and frame kind are checked before the body: another topic and a reply get the same
    // refusal, while an empty body under the "room" topic gets as far as the missing field.
    EXPECT_EQ(ReadRoomNotice(NoticeFrame("chat", WireValue::MakeFields()), read).error, "not a room notice");
    EXPECT_EQ(ReadRoomNotice(ReplyFrame(1, WireValue::MakeFields()), read).error, "not a room notice");
    EXPECT_EQ(ReadRoomNotice(NoticeFrame("room", WireValue::MakeFields()), read).error, "field \"frame\" is missing");
    // The second byte, hexadecimal 63, is the 99 in the expected error. That text comes from
    // reading the inner frame, so its reason is passed on unchanged.
    const WireValue badFrame = WireValue::MakeFields().Set(kRoomFrameField, WireValue::Str(std::string("\x01\x63", 2)));
    EXPECT_EQ(ReadRoomNotice(NoticeFrame("room", badFrame), read).error, "unknown message kind 99");
}

}  // namespace
}  // namespace tavorin::calls
