#include "services/server/PlayerOperations.h"

#include "services/PlayerStore.h"

#include <memory>
#include <optional>

namespace tavorin::server {

namespace {

template <class Result, class Work>
void AnswerFromStore(const std::shared_ptr<Call>& call, Work work) {
    AnswerOffThread<Result, PlayerStoreError>(call, std::move(work), "The player store is unavailable");
}

}  // namespace

void AddPlayerOperations(OperationTable& table, NodeContext& context) {
    PlayerStore& store = context.players;

    table.Add(TypedOperation<calls::PlayerLoginWithCustomId>(
        [&store](std::shared_ptr<Call> call, calls::PlayerLoginWithCustomId arguments) {
            AnswerFromStore<LoginResult>(call, [&store, arguments] {
                return store.LoginWithCustomID(arguments.customId, arguments.createAccount);
            });
        }));
    table.Add(TypedOperation<calls::PlayerUpdateDisplayName>(
        [&store](std::shared_ptr<Call> call, calls::PlayerUpdateDisplayName arguments) {
            AnswerFromStore<calls::Empty>(call, [&store, arguments] {
                store.UpdateUserTitleDisplayName(arguments.ticket, arguments.displayName);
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
                return calls::RealtimeToken{store.GetPhotonAuthenticationToken(arguments.ticket, arguments.applicationId)};
            });
        }));
}

}  // namespace tavorin::server
