#include "platform/net/NetPlayerBackend.h"

#include "platform/Log.h"

#include <utility>

namespace tavorin {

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

template <class Arguments, class Success>
void NetPlayerBackend::Send(const Arguments& arguments, Success onSuccess, ErrorCallback onError) {
    using Result = typename calls::Signature<Arguments>::Result;
    Connection().Call(
        arguments, [onSuccess = std::move(onSuccess)](const Result& result) { onSuccess(result); },
        [onError = std::move(onError)](const ServiceReply& failure) {
            if (onError) onError(FailureText(failure));
        });
}

bool NetPlayerBackend::SignedIn(const ErrorCallback& onError) {
    if (!ticket_.empty()) return true;
    connection_.Post([onError] {
        if (onError) onError("Not signed in");
    });
    return false;
}

void NetPlayerBackend::LoginWithCustomID(const std::string& customId, bool createAccount, LoginCallback onSuccess,
                                         ErrorCallback onError) {
    Send(calls::PlayerLoginWithCustomId{customId, createAccount},
         [this, onSuccess = std::move(onSuccess)](const LoginResult& result) {
             // Delivered by this object's own connection, so this object is still there.
             ticket_ = result.SessionTicket;
             playerId_ = result.PlayFabId;
             if (log_) log_->Write("Signed in through the services at " + address_);
             if (onSuccess) onSuccess(result);
         },
         std::move(onError));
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
    Send(calls::PlayerUpdateUserData{ticket_, entries, permission},
         [onSuccess = std::move(onSuccess)](const calls::Empty&) {
             if (onSuccess) onSuccess();
         },
         std::move(onError));
}

void NetPlayerBackend::GetPhotonAuthenticationToken(const std::string& photonApplicationId, TokenCallback onSuccess,
                                                    ErrorCallback onError) {
    if (!SignedIn(onError)) return;
    Send(calls::PlayerGetRealtimeToken{ticket_, photonApplicationId},
         [onSuccess = std::move(onSuccess)](const calls::RealtimeToken& result) {
             if (onSuccess) onSuccess(result.token);
         },
         std::move(onError));
}


// Not served yet: every account operation beyond the guest sign-in is refused.
namespace {
constexpr const char* kNotServed = "This sign-in is not available";
}
void NetPlayerBackend::LoginWithEmailAddress(const std::string&, const std::string&, LoginCallback, ErrorCallback onError) {
    connection_.Post([onError] { if (onError) onError(kNotServed); });
}
void NetPlayerBackend::LoginWithMobileTicket(const std::string&, const std::string&, LoginCallback, ErrorCallback onError) {
    connection_.Post([onError] { if (onError) onError(kNotServed); });
}
void NetPlayerBackend::RegisterPlayFabUser(const RegisterUserRequest&, LoginCallback, ErrorCallback onError) {
    connection_.Post([onError] { if (onError) onError(kNotServed); });
}
void NetPlayerBackend::LoginWithDeviceCredential(const std::string&, LoginCallback, ErrorCallback onError) {
    connection_.Post([onError] { if (onError) onError(kNotServed); });
}
void NetPlayerBackend::RevokeDeviceCredential(const std::string&, DoneCallback, ErrorCallback onError) {
    connection_.Post([onError] { if (onError) onError(kNotServed); });
}
void NetPlayerBackend::LoginWithFacebook(const std::string&, bool, LoginCallback, ErrorCallback onError) {
    connection_.Post([onError] { if (onError) onError(kNotServed); });
}
void NetPlayerBackend::LinkFacebookAccount(const std::string&, bool, DoneCallback, ErrorCallback onError) {
    connection_.Post([onError] { if (onError) onError(kNotServed); });
}
void NetPlayerBackend::SendAccountRecoveryEmail(const std::string&, DoneCallback, ErrorCallback onError) {
    connection_.Post([onError] { if (onError) onError(kNotServed); });
}

}  // namespace tavorin
