/*
 * Turns calls for player data into work on the store, followed by one of two callbacks. The public
 * methods wrap their store call in a lambda and give it to Request, which runs it directly on a
 * scheduler step or as a job of the work queue, then answers on the main thread. A shared Session
 * carries the store, the sign-in ticket and the alive flag, so requests in flight do not need the
 * backend object itself. Sign-ins write the ticket inside the store's part, and later requests
 * read it there.
 */
#include "platform/local/LocalPlayerBackend.h"

#include "platform/Scheduler.h"
#include "platform/WorkQueue.h"
#include "platform/sql/SqlConnection.h"
#include "services/PlayerStore.h"

#include <atomic>
#include <exception>
#include <optional>

namespace tavorin {

// Shared by the backend and its requests in flight. The ticket is touched only by the
// store's part, which runs on one thread at a time in call order; `alive` is cleared by the
// backend's destructor on the main thread and read by the requests wherever they run.
struct LocalPlayerBackend::Session {
    explicit Session(PlayerStore& s) : store(s) {}

    PlayerStore& store;
    std::string ticket;
    // Atomic because the destructor can clear it on the main thread while a worker is reading it.
    std::atomic<bool> alive{true};

    // The check happens when the store's part runs, not when the caller asks. So a sign-in
    // followed at once by GetUserData works without waiting for the first answer: the sign-in's
    // part has stored the ticket by the time the second part asks for it. The throw is caught in
    // Request and reaches onError as text.
    const std::string& Ticket() const {
        if (ticket.empty()) throw PlayerStoreError("Not signed in");
        return ticket;
    }
};

// queue_ stays null here, which makes Request do the store's part and the answer in the same
// scheduler step.
LocalPlayerBackend::LocalPlayerBackend(PlayerStore& store, Scheduler& scheduler)
    : scheduler_(scheduler), session_(std::make_shared<Session>(store)) {}

LocalPlayerBackend::LocalPlayerBackend(PlayerStore& store, Scheduler& scheduler, WorkQueue& storeQueue)
    : scheduler_(scheduler), queue_(&storeQueue), session_(std::make_shared<Session>(store)) {}

// Does not wait for a running job. The job holds its own reference to the Session, so the flag and
// the ticket stay valid until the last request lets go of them.
LocalPlayerBackend::~LocalPlayerBackend() { session_->alive = false; }

// Splits a request into two closures that share a Reply: storePart fills it, answer reads it and
// picks the callback. The work function runs later and perhaps on another thread, so it must own
// copies of its arguments; a captured reference to a caller's string could dangle by then.
template <typename Value>
void LocalPlayerBackend::Request(std::function<Value(Session&)> work, std::function<void(const Value&)> onSuccess,
                                 ErrorCallback onError) {
    // Written by the store's part, read by the answer after it: the queue's hand-over of the
    // completion orders the two.
    struct Reply {
        // Being set is what marks success, not what it holds: an empty friends list still sets it
        // and goes to onSuccess.
        std::optional<Value> value;
        std::string failure;
    };
    auto reply = std::make_shared<Reply>();
    // The caller's callbacks stay in the answer, which lives and runs on the main thread.
    auto storePart = [session = session_, reply, work = std::move(work)] {
        // Tested once, before the work starts. A backend destroyed after this point does not stop
        // the store call, only its answer.
        if (!session->alive) return;  // the backend is gone: no statement for nobody
        try {
            reply->value = work(*session);
        } catch (const PlayerStoreError& refused) {
            // value stays empty when the work throws, and that is what sends the answer to onError
            // with this text.
            reply->failure = refused.what();
        } catch (const std::exception&) {
            // The database's own message (or the hashing's, out of memory) stays on the service side.
            reply->failure = "The player data service is unavailable";
        }
    };
    auto answer = [session = session_, reply, onSuccess = std::move(onSuccess), onError = std::move(onError)] {
        // Tested again because the backend may have gone between the store's part and this step.
        // Both the destructor and this step run on the main thread, so the flag cannot change
        // between the test and the callback.
        if (!session->alive) return;
        // Outside any try: a throw from the caller's callback is its own.
        if (reply->value) {
            // The callback may destroy the backend: the answer uses only its own captures and
            // touches nothing of the backend.
            if (onSuccess) onSuccess(*reply->value);
        } else if (onError) {
            onError(reply->failure);
        }
    };

    if (!queue_) {
        // Each request takes one step here, so with two calls in a row the first one's callback
        // runs before the second one's store part. With a worker thread both store parts may be
        // done before the first callback.
        scheduler_.After(0.0, [storePart = std::move(storePart), answer = std::move(answer)] {
            storePart();
            answer();
        });
        return;
    }
    // A queue may complete inside Post (the inline one) or on its own frames: either way the
    // answer waits for a scheduler step of its own, and steps of equal delay keep call order.
    queue_->Post(std::move(storePart),
                 [session = session_, scheduler = &scheduler_, answer = std::move(answer)](std::exception_ptr broken) {
                     // Must come before the scheduler is used: the scheduler is only promised to
                     // outlive the backend, and a completion can arrive after the backend has
                     // gone. An exception in broken is then dropped too.
                     if (!session->alive) return;
                     // Refusals and storage failures are caught above; anything else is a bug.
                     if (broken) std::rethrow_exception(broken);
                     scheduler->After(0.0, answer);
                 });
}

void LocalPlayerBackend::LoginWithCustomID(const std::string& customId, bool createAccount,
                                           LoginCallback onSuccess, ErrorCallback onError) {
    Request<LoginResult>(
        [customId, createAccount](Session& session) {
            LoginResult result = session.store.LoginWithCustomID(customId, createAccount);
            // Stored in the store's part rather than in the answer, so requests already queued
            // behind this one use the new ticket. When the store call throws, this line is skipped
            // and the previous ticket stays in use.
            session.ticket = result.SessionTicket;
            return result;
        },
        std::move(onSuccess), std::move(onError));
}

// The store call yields no value to pass on, so the work returns true merely to fill the Reply and
// mark success. The wrapper around onSuccess tests it for empty itself, because Request sees only
// the wrapper, which is not empty. The other requests with a DoneCallback follow the same pattern.
void LocalPlayerBackend::UpdateUserTitleDisplayName(const std::string& displayName, DoneCallback onSuccess,
                                                    ErrorCallback onError) {
    Request<bool>(
        [displayName](Session& session) {
            session.store.UpdateUserTitleDisplayName(session.Ticket(), displayName);
            return true;
        },
        [onSuccess = std::move(onSuccess)](bool) { if (onSuccess) onSuccess(); }, std::move(onError));
}

void LocalPlayerBackend::GetUserData(const std::string& playFabId, UserDataCallback onSuccess,
                                     ErrorCallback onError) {
    // Ticket() is evaluated as an argument, so without a sign-in it throws before the store is
    // entered.
    Request<UserDataRecords>(
        [playFabId](Session& session) { return session.store.GetUserData(session.Ticket(), playFabId); },
        std::move(onSuccess), std::move(onError));
}

void LocalPlayerBackend::UpdateUserData(const UserDataEntries& entries, UserDataPermission permission,
                                        DoneCallback onSuccess, ErrorCallback onError) {
    Request<bool>(
        [entries, permission](Session& session) {
            session.store.UpdateUserData(session.Ticket(), entries, permission);
            return true;
        },
        [onSuccess = std::move(onSuccess)](bool) { if (onSuccess) onSuccess(); }, std::move(onError));
}

void LocalPlayerBackend::GetPhotonAuthenticationToken(const std::string& photonApplicationId,
                                                      TokenCallback onSuccess, ErrorCallback onError) {
    Request<std::string>(
        [photonApplicationId](Session& session) {
            return session.store.GetPhotonAuthenticationToken(session.Ticket(), photonApplicationId);
        },
        std::move(onSuccess), std::move(onError));
}


namespace {
// Every request of the in-process backend comes from this process: the throttle counts them
// under one peer.
constexpr const char* kInProcessPeer = "in-process";
}  // namespace

void LocalPlayerBackend::LoginWithEmailAddress(const std::string& email, const std::string& password,
                                               LoginCallback onSuccess, ErrorCallback onError) {
    Request<LoginResult>(
        [email, password](Session& session) {
            LoginResult result = session.store.LoginWithEmailAddress(email, password, kInProcessPeer);
            session.ticket = result.SessionTicket;
            return result;
        },
        std::move(onSuccess), std::move(onError));
}

void LocalPlayerBackend::LoginWithMobileTicket(const std::string& mobileNumber, const std::string& registrationTicket,
                                               LoginCallback onSuccess, ErrorCallback onError) {
    Request<LoginResult>(
        [mobileNumber, registrationTicket](Session& session) {
            LoginResult result = session.store.LoginWithMobileTicket(mobileNumber, registrationTicket);
            session.ticket = result.SessionTicket;
            return result;
        },
        std::move(onSuccess), std::move(onError));
}

void LocalPlayerBackend::RegisterPlayFabUser(const RegisterUserRequest& request, LoginCallback onSuccess,
                                             ErrorCallback onError) {
    Request<LoginResult>(
        [request](Session& session) {
            LoginResult result = session.store.RegisterPlayFabUser(request);
            // Registering also signs in: the new account's ticket replaces any earlier one.
            session.ticket = result.SessionTicket;
            return result;
        },
        std::move(onSuccess), std::move(onError));
}

void LocalPlayerBackend::LoginWithDeviceCredential(const std::string& credential, LoginCallback onSuccess,
                                                   ErrorCallback onError) {
    Request<LoginResult>(
        [credential](Session& session) {
            LoginResult result = session.store.LoginWithDeviceCredential(credential, kInProcessPeer);
            session.ticket = result.SessionTicket;
            return result;
        },
        std::move(onSuccess), std::move(onError));
}

void LocalPlayerBackend::RevokeDeviceCredential(const std::string& credential, DoneCallback onSuccess,
                                                ErrorCallback onError) {
    Request<bool>(
        [credential](Session& session) {
            // Takes no ticket, so it works before a sign-in, and it leaves the session's own
            // ticket as it is.
            session.store.RevokeDeviceCredential(credential);
            return true;
        },
        [onSuccess = std::move(onSuccess)](bool) { if (onSuccess) onSuccess(); }, std::move(onError));
}

void LocalPlayerBackend::LoginWithFacebook(const std::string& accessToken, bool createAccount, LoginCallback onSuccess,
                                           ErrorCallback onError) {
    Request<LoginResult>(
        [accessToken, createAccount](Session& session) {
            LoginResult result = session.store.LoginWithFacebook(accessToken, createAccount);
            session.ticket = result.SessionTicket;
            return result;
        },
        std::move(onSuccess), std::move(onError));
}

void LocalPlayerBackend::LinkFacebookAccount(const std::string& accessToken, bool forceLink, DoneCallback onSuccess,
                                             ErrorCallback onError) {
    Request<bool>(
        [accessToken, forceLink](Session& session) {
            // Needs an earlier sign-in, unlike LoginWithFacebook, and keeps the current ticket.
            session.store.LinkFacebookAccount(session.Ticket(), accessToken, forceLink);
            return true;
        },
        [onSuccess = std::move(onSuccess)](bool) { if (onSuccess) onSuccess(); }, std::move(onError));
}

void LocalPlayerBackend::SendAccountRecoveryEmail(const std::string& email, DoneCallback onSuccess,
                                                  ErrorCallback onError) {
    Request<bool>(
        [email](Session& session) {
            // Works without a ticket, for a player who cannot sign in.
            session.store.SendAccountRecoveryEmail(email);
            return true;
        },
        [onSuccess = std::move(onSuccess)](bool) { if (onSuccess) onSuccess(); }, std::move(onError));
}

void LocalPlayerBackend::GetFriendsList(FriendsCallback onSuccess, ErrorCallback onError) {
    Request<std::vector<FriendInfo>>(
        [](Session& session) { return session.store.GetFriendsList(session.Ticket()); }, std::move(onSuccess),
        std::move(onError));
}

// A GetFriendsList call made right after this one reaches the store after it, so the caller need
// not wait for onSuccess to keep the order.
void LocalPlayerBackend::AddFriend(const std::string& friendPlayFabId, DoneCallback onSuccess, ErrorCallback onError) {
    Request<bool>(
        [friendPlayFabId](Session& session) {
            session.store.AddFriend(session.Ticket(), friendPlayFabId);
            return true;
        },
        [onSuccess = std::move(onSuccess)](bool) { if (onSuccess) onSuccess(); }, std::move(onError));
}

// A refusal here does not hold back the requests behind it, since each has its own Reply.
void LocalPlayerBackend::RemoveFriend(const std::string& friendPlayFabId, DoneCallback onSuccess,
                                      ErrorCallback onError) {
    Request<bool>(
        [friendPlayFabId](Session& session) {
            session.store.RemoveFriend(session.Ticket(), friendPlayFabId);
            return true;
        },
        [onSuccess = std::move(onSuccess)](bool) { if (onSuccess) onSuccess(); }, std::move(onError));
}

}  // namespace tavorin
