/*
 * Signs guests in by custom id and runs the operations that act on a session ticket: display
 * names, user data and realtime tokens. A sign-in finds or creates the account and then stores a
 * fresh ticket. Later calls turn that ticket back into a player id before they read or write for
 * the player. State lives in the database behind one connection, so a store built over the same
 * tables accepts tickets issued by another. The constructor has to finish first, since it prepares
 * the tables that the queries name.
 */
#include "services/PlayerStore.h"

#include "platform/sql/SqlConnection.h"
#include "services/PlayerStoreSchema.h"

#include <cctype>
#include <chrono>

namespace tavorin {
namespace {

// These two words are stored in the permission column and compared on reading. If kPublic changed,
// rows already written with the old word would read as Private.
constexpr std::string_view kPublic = "Public";
constexpr std::string_view kPrivate = "Private";
// Counts random bytes, not characters: 32 bytes become 64 hexadecimal characters in the ticket.
constexpr int kTicketBytes = 32;
constexpr int kTokenBytes = 32;
constexpr int kPlayerIdBytes = 8;  // 16 hexadecimal characters

std::string PermissionText(UserDataPermission permission) {
    return std::string(permission == UserDataPermission::Public ? kPublic : kPrivate);
}

// Anything but the Public marker reads as Private: an entry is never shown by mistake.
UserDataPermission PermissionFromText(std::string_view text) {
    // The match is exact, so "public" in lower case also reads as Private.
    return text == kPublic ? UserDataPermission::Public : UserDataPermission::Private;
}

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PlayerStore::PlayerStore(sql::SqlConnection& connection) : PlayerStore(connection, AccountSetup{}) {}

// The body reads setup_, not setup, because the parameter has been moved from by then.
PlayerStore::PlayerStore(sql::SqlConnection& connection, AccountSetup setup) : db_(connection), setup_(std::move(setup)) {
    if (!setup_.schemaApplied) {
        sql::ExecuteScript(db_, kPlayerStoreSchema);
        for (const PlayerAddedColumn& added : kPlayerAddedColumns) {
            try {
                // Probes for a column added after the table's first form. The condition matches no
                // row, so the query costs little, yet it still fails when the column is missing,
                // and that failure is what runs the statement adding it.
                db_.Execute(std::string("SELECT ") + added.column + " FROM " + added.table + " WHERE 1 = 0");
            } catch (const sql::SqlError&) {
                db_.Execute(added.add);
            }
        }
    }
    if (setup_.throttle) {
        // Borrowed, not owned: throttle_ is the pointer to use in both cases, and ownThrottle_
        // stays null here.
        throttle_ = setup_.throttle;
    } else {
        ownThrottle_ = std::make_unique<LoginThrottle>();
        throttle_ = ownThrottle_.get();
    }
}

PlayerStore::~PlayerStore() = default;

// An empty std::function tests as false, which selects the system clock.
std::int64_t PlayerStore::Now() const { return setup_.clock ? setup_.clock() : NowSeconds(); }

std::string PlayerStore::NewPlayerId() {
    std::string id = MakeHexToken(random_, kPlayerIdBytes);
    // The cast to unsigned char is needed because std::toupper is undefined for negative char
    // values.
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return id;
}

std::string PlayerStore::IssueTicket(const std::string& playerId) {
    std::string ticket = MakeHexToken(random_, kTicketBytes);
    db_.Execute("INSERT INTO player_session_tickets (ticket, player_id, created) VALUES (?, ?, ?)",
                {ticket, playerId, NowSeconds()});
    return ticket;
}

std::optional<std::string> PlayerStore::FindByCustomId(const std::string& customId) {
    // Restricts the lookup to guests: the insert in LoginWithCustomID leaves account_kind out, so
    // an account with a kind set is not reachable by custom id.
    const sql::Result found = db_.Execute("SELECT player_id FROM player_accounts WHERE custom_id = ? AND account_kind IS NULL", {customId});
    if (found.Empty()) return std::nullopt;
    return found.At(0).Text("player_id");
}

bool PlayerStore::AccountExists(const std::string& playerId) {
    return !db_.Execute("SELECT player_id FROM player_accounts WHERE player_id = ?", {playerId}).Empty();
}

std::optional<std::string> PlayerStore::TicketPlayer(const std::string& ticket) {
    if (ticket.empty()) return std::nullopt;
    const sql::Result found = db_.Execute("SELECT player_id FROM player_session_tickets WHERE ticket = ?", {ticket});
    if (found.Empty()) return std::nullopt;
    return found.At(0).Text("player_id");
}

// The throwing form of TicketPlayer. Operations taking a ticket call it first, so a bad ticket is
// refused before other arguments are looked at.
std::string PlayerStore::PlayerOfTicket(const std::string& ticket) {
    if (auto player = TicketPlayer(ticket)) return std::move(*player);
    throw PlayerStoreError("Session ticket not valid");
}

LoginResult PlayerStore::LoginWithCustomID(const std::string& customId, bool createAccount) {
    if (customId.empty() || customId.size() > kMaxCustomIdBytes) throw PlayerStoreError("Invalid custom id");
    LoginResult result;
    if (auto existing = FindByCustomId(customId)) {
        result.PlayFabId = std::move(*existing);
    } else if (!createAccount) {
        throw PlayerStoreError("User not found");
    } else {
        const std::string id = NewPlayerId();
        try {
            // Declared inside the try block so that it is destroyed before the handler runs; the
            // second lookup there happens after this transaction has ended.
            sql::Transaction transaction(db_);
            db_.Execute("INSERT INTO player_accounts (player_id, custom_id, display_name, created) VALUES (?, ?, ?, ?)",
                        {id, customId, sql::Value{}, NowSeconds()});
            transaction.Commit();
            result.PlayFabId = id;
            result.NewlyCreated = true;
        } catch (const sql::SqlError&) {
            // Another sign-in with the same custom id may have created the account meanwhile.
            auto raced = FindByCustomId(customId);
            // With no account under the custom id, the failure was not a lost race, so the
            // original database error goes on to the caller.
            if (!raced) throw;
            result.PlayFabId = std::move(*raced);
        }
    }
    // Runs after the account is committed. If storing the ticket fails, the account remains and
    // the next sign-in with the same custom id finds it.
    result.SessionTicket = IssueTicket(result.PlayFabId);
    return result;
}

void PlayerStore::UpdateUserTitleDisplayName(const std::string& ticket, const std::string& displayName) {
    const std::string player = PlayerOfTicket(ticket);
    // The limit is in bytes: 40 characters of three UTF-8 bytes each make 120 and are refused.
    if (displayName.empty() || displayName.size() > kMaxDisplayNameBytes) {
        throw PlayerStoreError("Invalid display name");
    }
    db_.Execute("UPDATE player_accounts SET display_name = ? WHERE player_id = ?", {displayName, player});
}

std::optional<std::string> PlayerStore::DisplayNameOf(const std::string& playerId) {
    const sql::Result found =
        db_.Execute("SELECT display_name FROM player_accounts WHERE player_id = ?", {playerId});
    // An unknown account and an account without a name give the same answer.
    if (found.Empty() || found.At(0).IsNull("display_name")) return std::nullopt;
    return found.At(0).Text("display_name");
}

UserDataRecords PlayerStore::GetUserData(const std::string& ticket, const std::string& playFabId) {
    const std::string caller = PlayerOfTicket(ticket);
    // Passing one's own id explicitly counts as own too, so it returns Private entries as well.
    const bool own = playFabId.empty() || playFabId == caller;
    const std::string target = own ? caller : playFabId;
    // Without this check an unknown id would look like an account that has no Public entries.
    if (!own && !AccountExists(target)) throw PlayerStoreError("User not found");

    const sql::Result rows =
        own ? db_.Execute("SELECT data_key, data_value, permission FROM player_user_data WHERE player_id = ?",
                          {target})
            : db_.Execute("SELECT data_key, data_value, permission FROM player_user_data "
                          "WHERE player_id = ? AND permission = ?",
                          {target, PermissionText(UserDataPermission::Public)});
    UserDataRecords records;
    for (std::size_t i = 0; i < rows.Size(); ++i) {
        const sql::Row row = rows.At(i);
        records[row.Text("data_key")] = UserDataRecord{row.Text("data_value"), PermissionFromText(row.Text("permission"))};
    }
    return records;
}

void PlayerStore::UpdateUserData(const std::string& ticket, const UserDataEntries& entries,
                                 UserDataPermission permission) {
    const std::string player = PlayerOfTicket(ticket);
    // Checks all entries before the first write, so one bad key refuses the whole call with
    // nothing changed. A key of 255 bytes passes and one of 256 does not; an empty value is
    // accepted.
    for (const auto& [key, value] : entries) {
        if (key.empty() || key.size() > kMaxKeyBytes) throw PlayerStoreError("Invalid user data key");
        if (value.size() > kMaxValueBytes) throw PlayerStoreError("User data value too long: " + key);
    }
    // Delete and insert rather than update: it is the same on every driver, and MariaDB
    // counts an update to an unchanged value as no row affected.
    sql::Transaction transaction(db_);
    const std::string permissionText = PermissionText(permission);
    for (const auto& [key, value] : entries) {
        // Replacing the row also replaces its permission. Should a key come twice, the second
        // delete removes the first one's row and the last value stays.
        db_.Execute("DELETE FROM player_user_data WHERE player_id = ? AND data_key = ?", {player, key});
        db_.Execute("INSERT INTO player_user_data (player_id, data_key, data_value, permission) VALUES (?, ?, ?, ?)",
                    {player, key, value, permissionText});
    }
    transaction.Commit();
}

std::string PlayerStore::GetPhotonAuthenticationToken(const std::string& ticket,
                                                      const std::string& photonApplicationId) {
    const std::string player = PlayerOfTicket(ticket);
    // One application id per deployment; the token is bound to the player, which is what
    // the hubs check.
    std::string token = MakeHexToken(random_, kTokenBytes);
    // Adds a row without removing earlier ones; CheckToken looks for the exact pair of player and
    // token.
    db_.Execute("INSERT INTO player_realtime_tokens (player_id, token, created) VALUES (?, ?, ?)",
                {player, token, NowSeconds()});
    return token;
}

// Only reads, so checking a token does not use it up. Empty arguments answer false without a
// query.
bool PlayerStore::CheckToken(const std::string& playerId, const std::string& token) {
    if (playerId.empty() || token.empty()) return false;
    try {
        return !db_.Execute("SELECT token FROM player_realtime_tokens WHERE player_id = ? AND token = ?",
                            {playerId, token})
                    .Empty();
    } catch (const sql::SqlError&) {
        return false;
    }
}

}  // namespace tavorin
