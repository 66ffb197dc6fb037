#pragma once
// The player-data backend's own logic, free of any transport: accounts found by custom id,
// session tickets, user data with Public or Private permission, display names, and the
// tokens for the realtime services. Synchronous; it keeps everything in an SQL database
// through the SQL port, whose schema it applies when it is built.
//
// After sign-in every operation is made with a session ticket and acts for the ticket's
// player only: a player writes only their own data and reads another player's Public
// entries only. Refused requests throw PlayerStoreError with the message the caller gets;
// database failures stay sql::SqlError.

#include "platform/PlayerBackend.h"
#include "platform/Random.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavorin {

namespace sql {
class SqlConnection;
}

class PlayerStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PlayerStore {
public:
    static constexpr std::size_t kMaxCustomIdBytes = 100;
    static constexpr std::size_t kMaxDisplayNameBytes = 100;
    static constexpr std::size_t kMaxKeyBytes = 255;
    static constexpr std::size_t kMaxValueBytes = 65535;

    // Applies the schema (harmless when it is already there).
    explicit PlayerStore(sql::SqlConnection& connection);

    // The account of `customId`; a missing one is created when `createAccount` is set and is
    // otherwise "User not found". Each sign-in gets a new session ticket.
    LoginResult LoginWithCustomID(const std::string& customId, bool createAccount);

    void UpdateUserTitleDisplayName(const std::string& ticket, const std::string& displayName);
    // Every entry of the caller's own account (an empty id means the caller), or the Public
    // entries of another account.
    UserDataRecords GetUserData(const std::string& ticket, const std::string& playFabId);
    // Sets the caller's entries, in order, all with `permission`; other keys are untouched.
    void UpdateUserData(const std::string& ticket, const UserDataEntries& entries, UserDataPermission permission);
    // A new random token bound to the caller's id.
    std::string GetPhotonAuthenticationToken(const std::string& ticket, const std::string& photonApplicationId);

    // What the room and chat hubs call: was `token` issued for `playerId`? A database
    // failure answers no.
    bool CheckToken(const std::string& playerId, const std::string& token);

    // The account's title display name, if it has one (unknown accounts have none).
    std::optional<std::string> DisplayNameOf(const std::string& playerId);

    // The player a session ticket stands for; none for an unknown or empty ticket. What a
    // network node checks a request's ticket with before the request runs.
    std::optional<std::string> TicketPlayer(const std::string& ticket);

private:
    // The player the ticket stands for; an unknown ticket is refused.
    std::string PlayerOfTicket(const std::string& ticket);
    std::optional<std::string> FindByCustomId(const std::string& customId);
    bool AccountExists(const std::string& playerId);
    std::string NewPlayerId();
    std::string IssueTicket(const std::string& playerId);

    sql::SqlConnection& db_;
    SystemRandom random_;  // ids, tickets and tokens always come from the system's generator
};

}  // namespace tavorin
