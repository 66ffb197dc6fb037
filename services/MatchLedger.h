#pragma once
// What the services see of every room played for coins, kept in the wallet database so that
// the wallet's checks (WalletGate) can hold an entry fee or a prize against it, also when the
// change arrives late from a client's outbox or at another node.
//
// A room observer of the hub. It follows a room from its creation: the fee (a public table:
// the trailing number of its "m" property, whose mode and type prefix names the table; a
// "Pratice" table plays for nothing; a private room: its "pc" property), the members who
// entered before the match started (the seats; bots are never members), and the first player
// seat the services' board placed first. The match starts with the master client's start
// notice (BeginPrivateGame, StartWithBots, StartGame or its ReadyToPlay), or at the latest with
// the first place.
// The prize is then fixed as the client computes it: one fee less a tenth of it for every
// seat, over every seat at the start (a public table is filled to its size with bots; a
// private room seats its members), or the fee itself for another number of seats.
//
// The first place comes from the match referee's board (MatchResults), never from a client's
// FinishedGame: a bot that finishes first takes the place, and no human is paid the prize.
//
// The observer runs on the hub's thread inside the hub's requests: it only updates its own
// state and queues the database writes to its own writer thread, in order. A write that
// fails is tried again, in order, until it succeeds or the ledger is destroyed.

#include "platform/Random.h"
#include "services/MatchReferee.h"
#include "services/RoomHub.h"
#include "services/RoomKey.h"
#include "services/WalletStore.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavorin::wallet {

class MatchLedger final : public RoomObserver, public MatchResults {
public:
    // The codes of the match events the ledger follows, as the clients send them.
    static constexpr std::uint8_t kBeginPrivateGame = 171;
    static constexpr std::uint8_t kStartWithBots = 173;
    static constexpr std::uint8_t kStartGame = 174;
    static constexpr std::uint8_t kReadyToPlay = 179;

    // `connect` opens wallet database connections, on the writer thread only; `keys` makes the
    // match keys (the operating system's generator).
    MatchLedger(WalletStore::ConnectionFactory connect, Random& keys);
    // Finishes the writes queued (each tried once more at most), then stops the writer.
    ~MatchLedger() override;
    MatchLedger(const MatchLedger&) = delete;
    MatchLedger& operator=(const MatchLedger&) = delete;

    // The fee of a room with these properties; none when the room plays for no fee the
    // ledger can read (then it is not followed).
    static std::optional<std::int64_t> FeeOf(const RoomProperties& properties);
    // The prize of a match with `fee` and `seats` seats at the start.
    static std::int64_t PrizeOf(std::int64_t fee, int seats);

    // Writes queued so far (any thread), and a wait until the first `count` writes are done;
    // false when `timeout` passed first.
    std::uint64_t Queued() const;
    bool AwaitWritten(std::uint64_t count, std::chrono::milliseconds timeout) const;

    void OnRoomCreated(const std::string& gameVersion, const std::string& room, const RoomOptions& options) override;
    void OnMemberEntered(const std::string& gameVersion, const std::string& room, const RoomPlayer& player) override;
    void OnMemberLeft(const std::string& gameVersion, const std::string& room, const RoomPlayer& player) override;
    void OnEvent(const std::string& gameVersion, const std::string& room, const RoomPlayer& sender,
                 std::uint8_t code, const RoomProperty& content) override;
    void OnRoomRemoved(const std::string& gameVersion, const std::string& room) override;
    // MatchResults: the first place is the match's winner.
    void OnPlaced(const std::string& gameVersion, const std::string& room, const std::string& playerId,
                  int place) override;

private:
    using Write = std::function<void(sql::SqlConnection&)>;

    struct Match {
        std::int64_t id = 0;
        std::int64_t fee = 0;
        bool isPublic = true;
        int maxPlayers = 0;
        std::vector<RoomPlayer> members;   // in the room now, by actor number
        std::vector<std::string> seated;   // player ids with a seat
        bool started = false;
        bool finished = false;             // the first place is known
    };

    Match* Find(const std::string& gameVersion, const std::string& room);
    void Start(Match& match);
    void Queue(Write write);
    void Work();

    WalletStore::ConnectionFactory connect_;
    Random& keys_;
    RoomTable<Match> matches_;  // the hub's thread only

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Write> writes_;
    std::uint64_t queued_ = 0;
    std::uint64_t written_ = 0;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace tavorin::wallet
