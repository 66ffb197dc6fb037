/*
 * Turns the hub's room callbacks into rows of the wallet tables: the match at creation, its seats
 * as members come and go, the prize at the start, and the winner. The callbacks use matches_
 * without a lock, since it belongs to the hub's thread, and pass each database change to Queue().
 * The queue and its counters are shared with the writer thread under mutex_. Work() runs the
 * changes one at a time in the order queued, so a match's row is written before its seats and
 * updates. The queued lambdas capture copies, because the Match may be erased before they run.
 */
#include "services/MatchLedger.h"

#include "config/GameTypes.h"
#include "config/StaticStrings.h"
#include "services/TableProperties.h"
#include "services/WalletGate.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tavorin::wallet {

using sql::SqlConnection;
using sql::Value;

namespace {

Value Text(const std::string& text) { return Value{text}; }
Value Int(std::int64_t number) { return Value{number}; }

bool Contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

constexpr auto kPauseFirst = std::chrono::milliseconds(50);
constexpr auto kPauseLongest = std::chrono::milliseconds(5000);

}  // namespace

// writer_ is the last member declared, so the mutex, the queue and the flags that Work() uses are
// built before the thread starts.
MatchLedger::MatchLedger(WalletStore::ConnectionFactory connect, Random& keys)
    : connect_(std::move(connect)), keys_(keys), writer_([this] { Work(); }) {}

MatchLedger::~MatchLedger() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that the writer cannot test its wait condition just before the
        // change and then sleep through the notification.
        stopping_ = true;
    }
    changed_.notify_all();
    writer_.join();
}

std::optional<std::int64_t> MatchLedger::FeeOf(const RoomProperties& properties) {
    const auto table = ReadTableProperties(properties);
    if (!table) return std::nullopt;
    // A practice table yields 0, which is not the same as no result: OnRoomCreated() still follows
    // it, with a fee of 0.
    return table->type == MyGameType::Practice ? 0 : table->fee;
}

std::int64_t MatchLedger::PrizeOf(std::int64_t fee, int seats) {
    // The division rounds the tenth down. A fee of 55 loses 5, so four seats make 50 * 4 = 200,
    // while one seat or five give back 55.
    return seats >= 2 && seats <= 4 ? (fee - fee * 10 / 100) * seats : fee;
}

MatchLedger::Match* MatchLedger::Find(const std::string& gameVersion, const std::string& room) {
    const auto it = matches_.find(RoomKeyView{gameVersion, room});
    return it == matches_.end() ? nullptr : &it->second;
}

void MatchLedger::OnRoomCreated(const std::string& gameVersion, const std::string& room, const RoomOptions& options) {
    // A name made again replaces what was followed under it: that room is gone.
    matches_.erase(RoomKey{gameVersion, room});
    const auto table = ReadTableProperties(options.customProperties);
    const auto fee = FeeOf(options.customProperties);
    if (!table || !fee || room.empty() || room.size() > 128) return;
    Match match;
    // The shift clears the top bit, so the key is not negative as a signed 64-bit number.
    match.id = static_cast<std::int64_t>(keys_.NextU64() >> 1);
    match.fee = *fee;
    match.isPublic = table->isPublic;
    match.maxPlayers = options.maxPlayers;
    const std::int64_t id = match.id;
    const std::int64_t paid = match.fee;
    matches_.emplace(RoomKey{gameVersion, room}, std::move(match));
    Queue([id, room, paid](SqlConnection& connection) {
        connection.Execute("INSERT INTO wallet_matches (match_id, room_name, fee) VALUES (?, ?, ?)",
                           {Int(id), Text(room), Int(paid)});
    });
}

void MatchLedger::OnMemberEntered(const std::string& gameVersion, const std::string& room, const RoomPlayer& player) {
    Match* match = Find(gameVersion, room);
    if (!match) return;
    // Recorded even after the start: OnEvent() takes the front of this list for the master client,
    // and OnMemberLeft() searches it for other sessions of the same player.
    match->members.push_back(player);
    if (match->started || player.userId.empty() || Contains(match->seated, player.userId)) return;
    match->seated.push_back(player.userId);
    const std::int64_t id = match->id;
    const std::string who = player.userId;
    Queue([id, who](SqlConnection& connection) {
        connection.Execute("INSERT INTO wallet_match_seats (match_id, PlayFavID) VALUES (?, ?)", {Int(id), Text(who)});
    });
}

void MatchLedger::OnMemberLeft(const std::string& gameVersion, const std::string& room, const RoomPlayer& player) {
    Match* match = Find(gameVersion, room);
    if (!match) return;
    // Matched by actor number, not user id, so that a player present twice loses only the session
    // that left.
    std::erase_if(match->members, [&player](const RoomPlayer& m) { return m.actorNumber == player.actorNumber; });
    // A seat is lost only by leaving before the match starts (and not still there on another
    // session); a player who leaves a running match has paid and keeps it.
    if (match->started || !Contains(match->seated, player.userId)) return;
    const bool stillThere = std::any_of(match->members.begin(), match->members.end(),
                                        [&player](const RoomPlayer& m) { return m.userId == player.userId; });
    if (stillThere) return;
    std::erase(match->seated, player.userId);
    const std::int64_t id = match->id;
    const std::string who = player.userId;
    Queue([id, who](SqlConnection& connection) {
        connection.Execute("DELETE FROM wallet_match_seats WHERE match_id = ? AND PlayFavID = ?", {Int(id), Text(who)});
    });
}

void MatchLedger::Start(Match& match) {
    // Start notices can repeat, and OnPlaced() calls this too. Only the first call fixes the
    // prize, so members who come or go later do not change it.
    if (match.started) return;
    match.started = true;
    // With a fee of 100 and two members, a public table for four has a prize of 90 * 4 = 360, and
    // a private room one of 90 * 2 = 180.
    const int seats = match.isPublic ? match.maxPlayers : static_cast<int>(match.seated.size());
    const std::int64_t prize = PrizeOf(match.fee, seats);
    const std::int64_t id = match.id;
    // The start's time: a prize claimed before the finish is recorded may wait for it a while.
    const std::int64_t startedAt = std::max<std::int64_t>(1, WalletGate::SystemSeconds());
    Queue([id, prize, startedAt](SqlConnection& connection) {
        connection.Execute("UPDATE wallet_matches SET started = ?, prize = ? WHERE match_id = ?",
                           {Int(startedAt), Int(prize), Int(id)});
    });
}

void MatchLedger::OnEvent(const std::string& gameVersion, const std::string& room, const RoomPlayer& sender,
                          std::uint8_t code, const RoomProperty&) {
    // Only the start notices matter here; every other event passes without a lookup.
    if (code != kBeginPrivateGame && code != kStartWithBots && code != kStartGame && code != kReadyToPlay) return;
    Match* match = Find(gameVersion, room);
    if (!match) return;
    // Members are kept in order of entry, so the front one has been in the room longest and counts
    // as the master; a start notice from another member is ignored.
    const bool fromMaster = !match->members.empty() && match->members.front().actorNumber == sender.actorNumber;
    if (fromMaster) Start(*match);
}

void MatchLedger::OnPlaced(const std::string& gameVersion, const std::string& room, const std::string& playerId,
                           int place) {
    Match* match = Find(gameVersion, room);
    if (!match || place != 1 || playerId.empty()) return;
    // Starting first puts the prize update in the queue ahead of the winner, also when no start
    // notice was seen.
    Start(*match);
    if (match->finished) return;
    match->finished = true;
    const std::int64_t id = match->id;
    const std::string winner = playerId;
    Queue([id, winner](SqlConnection& connection) {
        // A write may run again after an error, and the NULL condition keeps a winner that is
        // already stored.
        connection.Execute("UPDATE wallet_matches SET winner = ? WHERE match_id = ? AND winner IS NULL",
                           {Text(winner), Int(id)});
    });
}

void MatchLedger::OnRoomRemoved(const std::string& gameVersion, const std::string& room) {
    matches_.erase(RoomKey{gameVersion, room});
}

void MatchLedger::Queue(Write write) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        writes_.push_back(std::move(write));
        ++queued_;
    }
    // Both the writer and the callers of AwaitWritten() sleep on this one condition variable, so
    // waking a single thread could wake the wrong one.
    changed_.notify_all();
}

std::uint64_t MatchLedger::Queued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queued_;
}

bool MatchLedger::AwaitWritten(std::uint64_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The count is a running total since construction, so a caller can pass the result of Queued()
    // to wait for everything queued up to then.
    return changed_.wait_for(lock, timeout, [this, count] { return written_ >= count; });
}

void MatchLedger::Work() {
    auto pause = kPauseFirst;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !writes_.empty(); });
        // Reached with an empty queue only when stopping, so the writes still queued are handled
        // before the thread ends.
        if (writes_.empty()) return;
        // Copied, and left at the front until it is done, so that a failed write keeps its place.
        // The lock is released during the database call, and the hub's thread can go on queueing.
        Write write = writes_.front();
        // Read before the attempt: if stopping begins while a write is running and that write
        // fails, it still gets one more try.
        const bool last = stopping_;
        lock.unlock();
        bool done = false;
        try {
            const auto connection = connect_();
            write(*connection);
            done = true;
        } catch (const std::exception&) {
            // The database is away or busy: the same write again after a pause, so the
            // order of the writes holds.
        }
        lock.lock();
        // While stopping, a write leaves the queue after its try whether or not it worked;
        // otherwise the destructor would wait for as long as the database is away.
        if (done || last) {
            writes_.pop_front();
            ++written_;
            pause = kPauseFirst;
            changed_.notify_all();
            continue;
        }
        // Only stopping cuts the pause short; a newly queued write does not, as it has to wait
        // behind the failed one anyway.
        changed_.wait_for(lock, pause, [this] { return stopping_; });
        // Repeated failures wait 50, 100, 200 and so on up to 3200 ms, then 5000 ms each time,
        // until a write succeeds and resets the pause.
        pause = std::min(pause * 2, kPauseLongest);
    }
}

}  // namespace tavorin::wallet
