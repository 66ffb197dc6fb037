#pragma once
// A player-data backend that never answers and keeps the data writes it was asked for: for
// tests and benchmarks of components whose interest is the local record, not the backend.

#include "platform/PlayerBackend.h"

#include <vector>

namespace tavorin {

// The base of test backends that serve the guest sign-in only: the account sign-ins,
// registration and the recovery e-mail never answer.
class GuestOnlyPlayerBackend : public PlayerBackend {
public:
    void LoginWithEmailAddress(const std::string&, const std::string&, LoginCallback, ErrorCallback) override {}
    void LoginWithMobileTicket(const std::string&, const std::string&, LoginCallback, ErrorCallback) override {}
    void RegisterPlayFabUser(const RegisterUserRequest&, LoginCallback, ErrorCallback) override {}
    void LoginWithDeviceCredential(const std::string&, LoginCallback, ErrorCallback) override {}
    void RevokeDeviceCredential(const std::string&, DoneCallback, ErrorCallback) override {}
    void LoginWithFacebook(const std::string&, bool, LoginCallback, ErrorCallback) override {}
    void LinkFacebookAccount(const std::string&, bool, DoneCallback, ErrorCallback) override {}
    void SendAccountRecoveryEmail(const std::string&, DoneCallback, ErrorCallback) override {}
    void GetFriendsList(FriendsCallback, ErrorCallback) override {}
    void AddFriend(const std::string&, DoneCallback, ErrorCallback) override {}
    void RemoveFriend(const std::string&, DoneCallback, ErrorCallback) override {}
};

class SilentPlayerBackend final : public GuestOnlyPlayerBackend {
public:
    void LoginWithCustomID(const std::string&, bool, LoginCallback, ErrorCallback) override {}
    void UpdateUserTitleDisplayName(const std::string&, DoneCallback, ErrorCallback) override {}
    void GetUserData(const std::string&, UserDataCallback, ErrorCallback) override {}
    void UpdateUserData(const UserDataEntries& entries, UserDataPermission, DoneCallback, ErrorCallback) override {
        writes.push_back(entries);
    }
    void GetPhotonAuthenticationToken(const std::string&, TokenCallback, ErrorCallback) override {}

    std::vector<UserDataEntries> writes;
};

}  // namespace tavorin
