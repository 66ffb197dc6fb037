#pragma once
// The player-data backend in the same process: every request runs on the player store on a
// later step of the scheduler and answers there, in call order, never inside the call.
// Keeps the session ticket of the last successful sign-in; requests made before one fail
// with "Not signed in".

#include "platform/PlayerBackend.h"

#include <memory>

namespace tavorin {

class PlayerStore;
class Scheduler;

class LocalPlayerBackend final : public PlayerBackend {
public:
    LocalPlayerBackend(PlayerStore& store, Scheduler& scheduler);
    // Answers still queued are dropped: their callbacks never run.
    ~LocalPlayerBackend() override;
    LocalPlayerBackend(const LocalPlayerBackend&) = delete;
    LocalPlayerBackend& operator=(const LocalPlayerBackend&) = delete;

    void LoginWithCustomID(const std::string& customId, bool createAccount, LoginCallback onSuccess,
                           ErrorCallback onError) override;
    void UpdateUserTitleDisplayName(const std::string& displayName, DoneCallback onSuccess,
                                    ErrorCallback onError) override;
    void GetUserData(const std::string& playFabId, UserDataCallback onSuccess, ErrorCallback onError) override;
    void UpdateUserData(const UserDataEntries& entries, UserDataPermission permission, DoneCallback onSuccess,
                        ErrorCallback onError) override;
    void GetPhotonAuthenticationToken(const std::string& photonApplicationId, TokenCallback onSuccess,
                                      ErrorCallback onError) override;

private:
    struct Session;
    // Does the store's part and returns the success answer to deliver.
    using Work = std::function<std::function<void()>(Session&)>;
    // Runs `work` on a later step, then its answer; a refused request or a storage failure
    // goes to `onError` instead.
    void Later(Work work, ErrorCallback onError);

    Scheduler& scheduler_;
    std::shared_ptr<Session> session_;
};

}  // namespace tavorin
