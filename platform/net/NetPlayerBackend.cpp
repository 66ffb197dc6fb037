/*
 * Turns each player-data operation into one typed request on a single service connection. The
 * public methods build a request and pass it to Send, which opens the connection if needed and
 * routes the reply to the success or the error callback. Sign-ins go through SignIn, which stores
 * the ticket and player id before the caller hears of the success. Operations on behalf of the
 * signed-in player first pass SignedIn and then put the ticket into the request; revoking a device
 * credential and sending a recovery email need none.
 */
#include "platform/net/NetPlayerBackend.h"

#include "platform/Log.h"

#include <utility>

namespace tavorin {

// The node's own message wins, even for a lost connection. Without one, an error code "x" gives
// "The player data service refused the request (x)".
std::string FailureText(const ServiceReply& failure) {
    if (!failure.message.empty()) return failure.message;
    if (failure.error == kConnectionLost) return "The player data service cannot be reached";
    return "The player data service refused the request (" + failure.error + ")";
}

NetPlayerBackend::NetPlayerBackend(Scheduler& scheduler, std::string address, ServiceTiming timing, Log* log)
    : scheduler_(scheduler), address_(std::move(address)), connection_(scheduler, timing), log_(log) {}

NetPlayerBackend::~NetPlayerBackend() = default;

ServiceConnection& NetPlayerBackend::Connection() {
    // A malformed address leaves it closed: the request then fails as unreachable.
    connection_.EnsureOpen(address_);
    return connection_;
}

// The result type follows from the request type through calls::Signature, so a success handler for
// the wrong result does not compile. onSuccess is called without a null check: callers pass a
// lambda of their own that tests the user's callback, and a new caller must do the same.
template <class Arguments, class Success>
void NetPlayerBackend::Send(const Arguments& arguments, Success onSuccess, ErrorCallback onError) {
    using Result = typename calls::Signature<Arguments>::Result;
    Connection().Call(
        arguments, [onSuccess = std::move(onSuccess)](const Result& result) { onSuccess(result); },
        [onError = std::move(onError)](const ServiceReply& failure) {
            if (onError) onError(FailureText(failure));
        });
}

// On false the failure is already on its way, so the caller must return without calling onError
// itself. The callback is taken by reference and copied only in that case, which leaves it intact
// for the caller to move into Send.
bool NetPlayerBackend::SignedIn(const ErrorCallback& onError) {
    if (!ticket_.empty()) return true;
    // Uses connection_ directly and not Connection(), so a request without a ticket does not open
    // a connection.
    connection_.Post([onError] {
        if (onError) onError("Not signed in");
    });
    return false;
}

void NetPlayerBackend::LoginWithCustomID(const std::string& customId, bool createAccount, LoginCallback onSuccess,
                                         ErrorCallback onError) {
    SignIn(calls::PlayerLoginWithCustomId{customId, createAccount}, std::move(onSuccess), std::move(onError));
}

void NetPlayerBackend::UpdateUserTitleDisplayName(const std::string& displayName, DoneCallback onSuccess,
                                                  ErrorCallback onError) {
    if (!SignedIn(onError)) return;
    Send(calls::PlayerUpdateDisplayName{ticket_, displayName},
         [onSuccess = std::move(onSuccess)](const calls::Empty&) {
             if (onSuccess) onSuccess();
         },
         std::move(onError));
}

void NetPlayerBackend::GetUserData(const std::string& playFabId, UserDataCallback onSuccess, ErrorCallback onError) {
    // The check looks at the ticket held now, not at a sign-in still under way: on a new backend,
    // LoginWithCustomID followed at once by GetUserData fails the second call. Callers have to
    // wait for the login's success callback.
    if (!SignedIn(onError)) return;
    Send(calls::PlayerGetUserData{ticket_, playFabId},
         [onSuccess = std::move(onSuccess)](const UserDataRecords& data) {
             if (onSuccess) onSuccess(data);
         },
         std::move(onError));
}

void NetPlayerBackend::UpdateUserData(const UserDataEntries& entries, UserDataPermission permission,
                                      DoneCallback onSuccess, ErrorCallback onError) {
    if (!SignedIn(onError)) return;
    // A single permission goes with all the entries, so entries that need different permissions
    // take separate calls.
    Send(calls::PlayerUpdateUserData{ticket_, entries, permission},
         [onSuccess = std::move(onSuccess)](const calls::Empty&) {
             if (onSuccess) onSuccess();
         },
         std::move(onError));
}

void NetPlayerBackend::GetPhotonAuthenticationToken(const std::string& photonApplicationId, TokenCallback onSuccess,
                                                    ErrorCallback onError) {
    if (!SignedIn(onError)) return;
    // The token is handed on and not kept here; each call asks the node again.
    Send(calls::PlayerGetRealtimeToken{ticket_, photonApplicationId},
         [onSuccess = std::move(onSuccess)](const calls::RealtimeToken& result) {
             if (onSuccess) onSuccess(result.token);
         },
         std::move(onError));
}


// Only a success writes ticket_ and playerId_, so a failed sign-in leaves an earlier session in
// place. When two sign-ins overlap, the one answered last stands.
template <class Arguments>
void NetPlayerBackend::SignIn(const Arguments& arguments, LoginCallback onSuccess, ErrorCallback onError) {
    Send(arguments,
         [this, onSuccess = std::move(onSuccess)](const LoginResult& result) {
             // Delivered by this object's own connection, so this object is still there.
             ticket_ = result.SessionTicket;
             playerId_ = result.PlayFabId;
             if (log_) log_->Write("Signed in through the services at " + address_);
             // Called last, so the callback can already make requests that need the ticket.
             if (onSuccess) onSuccess(result);
         },
         std::move(onError));
}

void NetPlayerBackend::LoginWithEmailAddress(const std::string& email, const std::string& password,
                                             LoginCallback onSuccess, ErrorCallback onError) {
    // No member keeps the email or password; signing in again needs them from the caller.
    SignIn(calls::PlayerLoginWithEmail{email, password}, std::move(onSuccess), std::move(onError));
}

void NetPlayerBackend::LoginWithMobileTicket(const std::string& mobileNumber, const std::string& registrationTicket,
                                             LoginCallback onSuccess, ErrorCallback onError) {
    // registrationTicket is an argument of this sign-in and unrelated to ticket_, which is set
    // only from the answer.
    SignIn(calls::PlayerLoginWithMobileTicket{mobileNumber, registrationTicket}, std::move(onSuccess),
           std::move(onError));
}

void NetPlayerBackend::RegisterPlayFabUser(const RegisterUserRequest& request, LoginCallback onSuccess,
                                           ErrorCallback onError) {
    // Registering is itself a sign-in: its answer carries a session ticket, so no separate login
    // has to follow.
    SignIn(calls::PlayerRegister{request.Email, request.MobileNumber, request.RegistrationTicket, request.DisplayName},
           std::move(onSuccess), std::move(onError));
}

void NetPlayerBackend::LoginWithDeviceCredential(const std::string& credential, LoginCallback onSuccess,
                                                 ErrorCallback onError) {
    SignIn(calls::PlayerLoginWithDevice{credential}, std::move(onSuccess), std::move(onError));
}

void NetPlayerBackend::RevokeDeviceCredential(const std::string& credential, DoneCallback onSuccess,
                                              ErrorCallback onError) {
    // Works without a sign-in, since the credential alone is sent. ticket_ is not cleared, so this
    // object goes on using its current session afterwards.
    Send(calls::PlayerRevokeDevice{credential},
         [onSuccess = std::move(onSuccess)](const calls::Empty&) {
             if (onSuccess) onSuccess();
         },
         std::move(onError));
}

void NetPlayerBackend::LoginWithFacebook(const std::string& accessToken, bool createAccount, LoginCallback onSuccess,
                                         ErrorCallback onError) {
    SignIn(calls::PlayerLoginWithFacebook{accessToken, createAccount}, std::move(onSuccess), std::move(onError));
}

void NetPlayerBackend::LinkFacebookAccount(const std::string& accessToken, bool forceLink, DoneCallback onSuccess,
                                           ErrorCallback onError) {
    // Unlike LoginWithFacebook this acts on the player already signed in and leaves ticket_ and
    // playerId_ as they are.
    if (!SignedIn(onError)) return;
    Send(calls::PlayerLinkFacebook{ticket_, accessToken, forceLink},
         [onSuccess = std::move(onSuccess)](const calls::Empty&) {
             if (onSuccess) onSuccess();
         },
         std::move(onError));
}

void NetPlayerBackend::SendAccountRecoveryEmail(const std::string& email, DoneCallback onSuccess,
                                                ErrorCallback onError) {
    // No ticket check here, so a player who cannot sign in can still ask for the email.
    Send(calls::PlayerSendRecoveryEmail{email},
         [onSuccess = std::move(onSuccess)](const calls::Empty&) {
             if (onSuccess) onSuccess();
         },
         std::move(onError));
}

void NetPlayerBackend::GetFriendsList(FriendsCallback onSuccess, ErrorCallback onError) {
    if (!SignedIn(onError)) return;
    // The list is not cached, so each call asks the node.
    Send(calls::PlayerGetFriendsList{ticket_},
         [onSuccess = std::move(onSuccess)](const calls::FriendsList& list) {
             if (onSuccess) onSuccess(list.friends);
         },
         std::move(onError));
}

void NetPlayerBackend::AddFriend(const std::string& friendPlayFabId, DoneCallback onSuccess, ErrorCallback onError) {
    if (!SignedIn(onError)) return;
    // Success brings no updated list; a caller showing friends has to call GetFriendsList again.
    // As answers come in call order, it may do so right after this call.
    Send(calls::PlayerAddFriend{ticket_, friendPlayFabId},
         [onSuccess = std::move(onSuccess)](const calls::Empty&) {
             if (onSuccess) onSuccess();
         },
         std::move(onError));
}

void NetPlayerBackend::RemoveFriend(const std::string& friendPlayFabId, DoneCallback onSuccess,
                                    ErrorCallback onError) {
    if (!SignedIn(onError)) return;
    // The id goes out unchecked; whether it names a friend at all is left to the node, whose
    // refusal arrives through onError.
    Send(calls::PlayerRemoveFriend{ticket_, friendPlayFabId},
         [onSuccess = std::move(onSuccess)](const calls::Empty&) {
             if (onSuccess) onSuccess();
         },
         std::move(onError));
}

}  // namespace tavorin
