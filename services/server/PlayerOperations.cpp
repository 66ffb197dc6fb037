/*
 * Fills the operation table with the player store's requests. The entries share one path: the
 * handler gets the call and its typed arguments on the I/O thread, packs them into a job, and
 * AnswerFromStore passes the job on to the store worker, where the store is used. What the job
 * returns becomes the answer, and what it throws becomes the failure. A handler must therefore not
 * use the store itself, and a job must not use the call's session; what a job needs of the
 * connection is read beforehand by PeerOf.
 */
#include "services/server/PlayerOperations.h"

#include "services/PlayerStore.h"
#include "services/server/ServiceSession.h"

#include <memory>
#include <optional>

namespace tavorin::server {

namespace {

// Result stands first because callers have to name it, while Work is deduced from the lambda.
// PlayerStoreError is the exception type whose message may reach the client; the fixed text
// answers for the other failures.
template <class Result, class Work>
void AnswerFromStore(const std::shared_ptr<Call>& call, Work work) {
    AnswerOffThread<Result, PlayerStoreError>(call, std::move(work), "The player store is unavailable");
}

// The address the request came from, read on the I/O thread, where the connection lives.
std::string PeerOf(const std::shared_ptr<Call>& call) {
    // A call may have no session; the store then gets an empty address.
    ServiceSession* session = call->Session();
    return session ? session->PeerAddress() : std::string();
}

}  // namespace

void AddPlayerOperations(OperationTable& table, NodeContext& context) {
    // The handlers and their jobs refer to the store itself and not to this function's parameters,
    // so the store has to outlive the table and any job still waiting.
    PlayerStore& store = context.players;

    table.Add(TypedOperation<calls::PlayerLoginWithCustomId>(
        [&store](std::shared_ptr<Call> call, calls::PlayerLoginWithCustomId arguments) {
            // The job runs later on another thread, so it carries its own copy of the arguments; a
            // capture by reference would dangle once the handler has returned.
            AnswerFromStore<LoginResult>(call, [&store, arguments] {
                return store.LoginWithCustomID(arguments.customId, arguments.createAccount);
            });
        }));
    table.Add(TypedOperation<calls::PlayerUpdateDisplayName>(
        [&store](std::shared_ptr<Call> call, calls::PlayerUpdateDisplayName arguments) {
            AnswerFromStore<calls::Empty>(call, [&store, arguments] {
                store.UpdateUserTitleDisplayName(arguments.ticket, arguments.displayName);
                // Empty tells the client that the store's call ended without an exception; there
                // is no data to send back.
                return calls::Empty{};
            });
        }));
    table.Add(TypedOperation<calls::PlayerGetUserData>(
        [&store](std::shared_ptr<Call> call, calls::PlayerGetUserData arguments) {
            AnswerFromStore<UserDataRecords>(
                call, [&store, arguments] { return store.GetUserData(arguments.ticket, arguments.playFabId); });
        }));
    table.Add(TypedOperation<calls::PlayerUpdateUserData>(
        [&store](std::shared_ptr<Call> call, calls::PlayerUpdateUserData arguments) {
            AnswerFromStore<calls::Empty>(call, [&store, arguments] {
                store.UpdateUserData(arguments.ticket, arguments.entries, arguments.permission);
                return calls::Empty{};
            });
        }));
    table.Add(TypedOperation<calls::PlayerGetRealtimeToken>(
        [&store](std::shared_ptr<Call> call, calls::PlayerGetRealtimeToken arguments) {
            AnswerFromStore<calls::RealtimeToken>(call, [&store, arguments] {
                // The braces wrap the store's value in the struct this call answers with, as for
                // the friends list below.
                return calls::RealtimeToken{store.GetPhotonAuthenticationToken(arguments.ticket, arguments.applicationId)};
            });
        }));
    table.Add(TypedOperation<calls::PlayerGetFriendsList>(
        [&store](std::shared_ptr<Call> call, calls::PlayerGetFriendsList arguments) {
            AnswerFromStore<calls::FriendsList>(
                call, [&store, arguments] { return calls::FriendsList{store.GetFriendsList(arguments.ticket)}; });
        }));
    table.Add(TypedOperation<calls::PlayerAddFriend>(
        [&store](std::shared_ptr<Call> call, calls::PlayerAddFriend arguments) {
            AnswerFromStore<calls::Empty>(call, [&store, arguments] {
                store.AddFriend(arguments.ticket, arguments.friendId);
                return calls::Empty{};
            });
        }));
    table.Add(TypedOperation<calls::PlayerRemoveFriend>(
        [&store](std::shared_ptr<Call> call, calls::PlayerRemoveFriend arguments) {
            AnswerFromStore<calls::Empty>(call, [&store, arguments] {
                store.RemoveFriend(arguments.ticket, arguments.friendId);
                return calls::Empty{};
            });
        }));

    // The sign-ins beyond the guest's. Their hashing runs on the store worker with the rest.
    table.Add(TypedOperation<calls::PlayerLoginWithEmail>(
        [&store](std::shared_ptr<Call> call, calls::PlayerLoginWithEmail arguments) {
            // peer is computed while the lambda is being built, so still on the I/O thread.
            // Calling PeerOf inside the job would read the session from the store worker instead.
            AnswerFromStore<LoginResult>(call, [&store, arguments, peer = PeerOf(call)] {
                return store.LoginWithEmailAddress(arguments.email, arguments.password, peer);
            });
        }));
    table.Add(TypedOperation<calls::PlayerLoginWithMobileTicket>(
        [&store](std::shared_ptr<Call> call, calls::PlayerLoginWithMobileTicket arguments) {
            AnswerFromStore<LoginResult>(call, [&store, arguments] {
                return store.LoginWithMobileTicket(arguments.mobileNumber, arguments.registrationTicket);
            });
        }));
    table.Add(TypedOperation<calls::PlayerRegister>([&store](std::shared_ptr<Call> call, calls::PlayerRegister arguments) {
        AnswerFromStore<LoginResult>(call, [&store, arguments] {
            // The request is filled by position, so a change in the order of RegisterUserRequest's
            // fields has to be followed here.
            return store.RegisterPlayFabUser(RegisterUserRequest{arguments.email, arguments.mobileNumber,
                                                                 arguments.registrationTicket, arguments.displayName});
        });
    }));
    table.Add(TypedOperation<calls::PlayerLoginWithDevice>(
        [&store](std::shared_ptr<Call> call, calls::PlayerLoginWithDevice arguments) {
            // As in the e-mail sign-in, the address is taken before the job leaves this thread.
            AnswerFromStore<LoginResult>(call, [&store, arguments, peer = PeerOf(call)] {
                return store.LoginWithDeviceCredential(arguments.credential, peer);
            });
        }));
    table.Add(TypedOperation<calls::PlayerRevokeDevice>(
        [&store](std::shared_ptr<Call> call, calls::PlayerRevokeDevice arguments) {
            AnswerFromStore<calls::Empty>(call, [&store, arguments] {
                // No ticket goes along: the store gets the credential alone to find what it
                // revokes.
                store.RevokeDeviceCredential(arguments.credential);
                return calls::Empty{};
            });
        }));
    table.Add(TypedOperation<calls::PlayerLoginWithFacebook>(
        [&store](std::shared_ptr<Call> call, calls::PlayerLoginWithFacebook arguments) {
            AnswerFromStore<LoginResult>(call, [&store, arguments] {
                return store.LoginWithFacebook(arguments.accessToken, arguments.createAccount);
            });
        }));
    table.Add(TypedOperation<calls::PlayerLinkFacebook>(
        [&store](std::shared_ptr<Call> call, calls::PlayerLinkFacebook arguments) {
            AnswerFromStore<calls::Empty>(call, [&store, arguments] {
                store.LinkFacebookAccount(arguments.ticket, arguments.accessToken, arguments.forceLink);
                return calls::Empty{};
            });
        }));
    table.Add(TypedOperation<calls::PlayerSendRecoveryEmail>(
        [&store](std::shared_ptr<Call> call, calls::PlayerSendRecoveryEmail arguments) {
            AnswerFromStore<calls::Empty>(call, [&store, arguments] {
                store.SendAccountRecoveryEmail(arguments.email);
                return calls::Empty{};
            });
        }));
}

}  // namespace tavorin::server
