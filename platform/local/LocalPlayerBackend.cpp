#include "platform/local/LocalPlayerBackend.h"

#include "platform/Scheduler.h"
#include "platform/sql/SqlConnection.h"
#include "services/PlayerStore.h"

namespace tavorin {
namespace {

// A success answer that runs even when the caller passed no callback.
std::function<void()> Answer(std::function<void()> callback) {
    if (!callback) return [] {};
    return callback;
}

}  // namespace

struct LocalPlayerBackend::Session {
    PlayerStore& store;
    std::string ticket;
    bool alive = true;

    const std::string& Ticket() const {
        if (ticket.empty()) throw PlayerStoreError("Not signed in");
        return ticket;
    }
};

LocalPlayerBackend::LocalPlayerBackend(PlayerStore& store, Scheduler& scheduler)
    : scheduler_(scheduler), session_(std::make_shared<Session>(Session{store, {}})) {}

LocalPlayerBackend::~LocalPlayerBackend() { session_->alive = false; }

void LocalPlayerBackend::Later(Work work, ErrorCallback onError) {
    scheduler_.After(0.0, [session = session_, work = std::move(work), onError = std::move(onError)] {
        if (!session->alive) return;
        std::function<void()> answer;
        std::string failure;
        try {
            answer = work(*session);
        } catch (const PlayerStoreError& refused) {
            failure = refused.what();
        } catch (const sql::SqlError&) {
            // The database's own message stays on the service side.
            failure = "The player data service is unavailable";
        }
        // The answer runs outside the try: a throw from the caller's callback is its own.
        if (answer) {
            answer();
        } else if (onError) {
            onError(failure);
        }
    });
}

void LocalPlayerBackend::LoginWithCustomID(const std::string& customId, bool createAccount,
                                           LoginCallback onSuccess, ErrorCallback onError) {
    Later(
        [customId, createAccount, onSuccess = std::move(onSuccess)](Session& session) {
            const LoginResult result = session.store.LoginWithCustomID(customId, createAccount);
            session.ticket = result.SessionTicket;
            return Answer([onSuccess, result] { if (onSuccess) onSuccess(result); });
        },
        std::move(onError));
}

void LocalPlayerBackend::UpdateUserTitleDisplayName(const std::string& displayName, DoneCallback onSuccess,
                                                    ErrorCallback onError) {
    Later(
        [displayName, onSuccess = std::move(onSuccess)](Session& session) {
            session.store.UpdateUserTitleDisplayName(session.Ticket(), displayName);
            return Answer(onSuccess);
        },
        std::move(onError));
}

void LocalPlayerBackend::GetUserData(const std::string& playFabId, UserDataCallback onSuccess,
                                     ErrorCallback onError) {
    Later(
        [playFabId, onSuccess = std::move(onSuccess)](Session& session) {
            const UserDataRecords data = session.store.GetUserData(session.Ticket(), playFabId);
            return Answer([onSuccess, data] { if (onSuccess) onSuccess(data); });
        },
        std::move(onError));
}

void LocalPlayerBackend::UpdateUserData(const UserDataEntries& entries, UserDataPermission permission,
                                        DoneCallback onSuccess, ErrorCallback onError) {
    Later(
        [entries, permission, onSuccess = std::move(onSuccess)](Session& session) {
            session.store.UpdateUserData(session.Ticket(), entries, permission);
            return Answer(onSuccess);
        },
        std::move(onError));
}

void LocalPlayerBackend::GetPhotonAuthenticationToken(const std::string& photonApplicationId,
                                                      TokenCallback onSuccess, ErrorCallback onError) {
    Later(
        [photonApplicationId, onSuccess = std::move(onSuccess)](Session& session) {
            const std::string token = session.store.GetPhotonAuthenticationToken(session.Ticket(), photonApplicationId);
            return Answer([onSuccess, token] { if (onSuccess) onSuccess(token); });
        },
        std::move(onError));
}

}  // namespace tavorin
