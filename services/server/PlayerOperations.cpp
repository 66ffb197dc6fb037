#include "services/server/PlayerOperations.h"

#include "services/PlayerStore.h"

#include <memory>
#include <optional>

namespace tavorin::server {

namespace {

// Runs `work` on the store worker and answers with its result, or with the store's refusal.
template <class Result, class Work>
void AnswerFromStore(const std::shared_ptr<Call>& call, Work work) {
    auto result = std::make_shared<std::optional<Result>>();
    call->OffThread([result, work = std::move(work)] { result->emplace(work()); },
                    [call, result](std::exception_ptr failure) {
                        if (!failure) {
                            call->Reply(calls::ToWire(**result));
                            return;
                        }
                        try {
                            std::rethrow_exception(failure);
                        } catch (const PlayerStoreError& refused) {
                            call->Fail(wire_error::kRefused, refused.what());
                        } catch (...) {
                            call->Fail(wire_error::kUnavailable, "The player store is unavailable");
                        }
                    });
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
