#pragma once
// The player-data backend in the same process. Every request does its part on the player
// store, in call order, and answers on a later step of the scheduler, in call order, never
// inside the call. Without a work queue the store's part runs on that later step, on the
// main thread; with one it runs as a job of the queue (its worker thread), and the answer
// follows on the first scheduler step after the job's completion.
// Keeps the session ticket of the last successful sign-in; requests made before one fail
// with "Not signed in".
//
// The scheduler, the store and the queue must outlive the backend, and the store must
// outlive the queue's jobs: a job still running when the backend goes finishes on the
// store (the jobs queued after it do nothing).

#include "platform/PlayerBackend.h"

#include <functional>
#include <memory>

namespace tavorin {

class PlayerStore;
class Scheduler;
class WorkQueue;

class LocalPlayerBackend final : public PlayerBackend {
public:
    LocalPlayerBackend(PlayerStore& store, Scheduler& scheduler);
    // The store is used only from the queue's jobs.
    LocalPlayerBackend(PlayerStore& store, Scheduler& scheduler, WorkQueue& storeQueue);
    // Answers not yet delivered are dropped: their callbacks never run.
    ~LocalPlayerBackend() override;
    LocalPlayerBackend(const LocalPlayerBackend&) = delete;
    LocalPlayerBackend& operator=(const LocalPlayerBackend&) = delete;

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

private:
    struct Session;
    // Runs `work` (the store's part) where the store runs, then hands its value to
    // `onSuccess` on the main thread; a refused request or a storage failure goes to
    // `onError` instead.
    template <typename Value>
    void Request(std::function<Value(Session&)> work, std::function<void(const Value&)> onSuccess,
                 ErrorCallback onError);

    Scheduler& scheduler_;
    WorkQueue* queue_ = nullptr;  // none: the store's part runs on a scheduler step
    std::shared_ptr<Session> session_;
};

}  // namespace tavorin
