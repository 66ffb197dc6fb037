#pragma once
// The player-data backend of tavorin-services: every operation is one player.* request on a
// connection of its own to the node, opened on the first request and again on the next one
// after it was lost. Answers come on a later scheduler step, in call order (the node answers a
// connection's requests in order), through exactly one of the two callbacks; a failure carries
// the node's message, or why the node could not be reached.
//
// Keeps the session ticket of the last successful sign-in, as the in-process backend does;
// every later request carries it, and requests made before one fail with "Not signed in".
// The wallet adapter acts with the same ticket (Ticket()).

#include "platform/PlayerBackend.h"
#include "platform/net/ServiceConnection.h"

#include <string>

namespace tavorin {

class Log;

class NetPlayerBackend final : public PlayerBackend {
public:
    // `log` (optional) gets a line per sign-in naming the node, never the ticket.
    NetPlayerBackend(Scheduler& scheduler, std::string address, ServiceTiming timing = {}, Log* log = nullptr);
    // Answers not yet delivered are dropped with the connection: their callbacks never run.
    ~NetPlayerBackend() override;
    NetPlayerBackend(const NetPlayerBackend&) = delete;
    NetPlayerBackend& operator=(const NetPlayerBackend&) = delete;

    void LoginWithCustomID(const std::string& customId, bool createAccount, LoginCallback onSuccess,
                           ErrorCallback onError) override;
    void LoginWithEmailAddress(const std::string& email, const std::string& password, LoginCallback onSuccess,
                               ErrorCallback onError) override;
    void LoginWithMobileTicket(const std::string& mobileNumber, const std::string& registrationTicket,
                               LoginCallback onSuccess, ErrorCallback onError) override;
    void RegisterPlayFabUser(const RegisterUserRequest& request, LoginCallback onSuccess,
                             ErrorCallback onError) override;
    void LoginWithDeviceCredential(const std::string& credential, LoginCallback onSuccess,
                                   ErrorCallback onError) override;
    void RevokeDeviceCredential(const std::string& credential, DoneCallback onSuccess, ErrorCallback onError) override;
    void LoginWithFacebook(const std::string& accessToken, bool createAccount, LoginCallback onSuccess,
                           ErrorCallback onError) override;
    void LinkFacebookAccount(const std::string& accessToken, bool forceLink, DoneCallback onSuccess,
                             ErrorCallback onError) override;
    void SendAccountRecoveryEmail(const std::string& email, DoneCallback onSuccess, ErrorCallback onError) override;
    void UpdateUserTitleDisplayName(const std::string& displayName, DoneCallback onSuccess,
                                    ErrorCallback onError) override;
    void GetUserData(const std::string& playFabId, UserDataCallback onSuccess, ErrorCallback onError) override;
    void UpdateUserData(const UserDataEntries& entries, UserDataPermission permission, DoneCallback onSuccess,
                        ErrorCallback onError) override;
    void GetFriendsList(FriendsCallback onSuccess, ErrorCallback onError) override;
    void AddFriend(const std::string& friendPlayFabId, DoneCallback onSuccess, ErrorCallback onError) override;
    void RemoveFriend(const std::string& friendPlayFabId, DoneCallback onSuccess, ErrorCallback onError) override;
    void GetPhotonAuthenticationToken(const std::string& photonApplicationId, TokenCallback onSuccess,
                                      ErrorCallback onError) override;

    // The ticket of the last sign-in and its player; empty before one.
    const std::string& Ticket() const { return ticket_; }
    const std::string& PlayerId() const { return playerId_; }
    // The connection the requests go on, opened when it is not (the wallet adapter shares it).
    ServiceConnection& Connection();

private:
    // Sends `arguments` and hands the result to `onSuccess`, or the failure's message to `onError`.
    template <class Arguments, class Success>
    void Send(const Arguments& arguments, Success onSuccess, ErrorCallback onError);
    // Fails `onError` with "Not signed in" on a later step when there is no ticket.
    bool SignedIn(const ErrorCallback& onError);
    // Sends a sign-in; its answer's session ticket stands for the player from then on.
    template <class Arguments>
    void SignIn(const Arguments& arguments, LoginCallback onSuccess, ErrorCallback onError);

    Scheduler& scheduler_;
    const std::string address_;
    ServiceConnection connection_;
    Log* log_ = nullptr;
    std::string ticket_;
    std::string playerId_;
};

// The message of a failed reply, for people.
std::string FailureText(const ServiceReply& failure);

}  // namespace tavorin
