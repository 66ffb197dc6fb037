/*
 * Shares the rooms of several nodes through Redis and keeps on each node a picture of the rooms
 * the others hold. The hub's calls change own_ and queue work under mutex_; the command thread
 * takes that work in rounds, writes it to Redis and renews the heartbeat and the name claims; the
 * subscription thread turns published changes into Inbound items. Both threads hand over results
 * through inbound_, and these reach picture_, the log and the claim callbacks when Drain runs. The
 * hub-side methods therefore belong to one thread, as picture_, addresses_ and loads_ have no
 * lock.
 */
#include "services/server/RedisLobby.h"

#include "services/server/RedisConnection.h"

#include "platform/TextEscape.h"

#include <hiredis/hiredis.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace tavorin::server {

namespace {

using Clock = std::chrono::steady_clock;

// Claims the name for ARGV[1], or refreshes the node's own claim; 1 when the node holds it.
constexpr const char* kClaimScript = R"(
local holder = redis.call('GET', KEYS[1])
if holder == ARGV[1] then redis.call('PEXPIRE', KEYS[1], ARGV[2]) return 1 end
if holder then return 0 end
redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2])
return 1)";

// Deletes the claim only while it is still the node's own.
constexpr const char* kReleaseScript = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end
return 0)";

// Every live node's address and rooms, with the marker published in the same atomic step.
constexpr const char* kLoadScript = R"(
local P = ARGV[1]
local out = {}
for _, node in ipairs(redis.call('SMEMBERS', P .. 'nodes')) do
  local address = redis.call('GET', P .. 'node:' .. node)
  if address then
    table.insert(out, node)
    table.insert(out, address)
    table.insert(out, redis.call('HVALS', P .. 'rooms:' .. node))
  end
end
redis.call('PUBLISH', P .. 'node-events', 'M' .. ARGV[2])
return out)";

// Forgets the registered nodes whose heartbeat ran out and tells every node.
constexpr const char* kSweepScript = R"(
local P = ARGV[1]
local gone = {}
for _, node in ipairs(redis.call('SMEMBERS', P .. 'nodes')) do
  if redis.call('EXISTS', P .. 'node:' .. node) == 0 then
    redis.call('SREM', P .. 'nodes', node)
    redis.call('DEL', P .. 'rooms:' .. node)
    redis.call('PUBLISH', P .. 'node-events', 'G' .. node)
    table.insert(gone, node)
  end
end
return gone)";

// --- the lobby entry as bytes -----------------------------------------------------------
// Written by one node and read by the others: read strictly, a malformed entry is refused.

class Writer {
public:
    void Byte(std::uint8_t value) { out_.push_back(static_cast<char>(value)); }
    // Eight bytes, lowest first, whatever the machine's own byte order: 258 is written as 2, 1 and
    // six zeros.
    void Number(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) Byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    // The length goes first, so a text may hold any byte, zero included, and needs no end mark:
    // "ab" takes 8 + 2 bytes.
    void Text(std::string_view text) {
        Number(text.size());
        out_.append(text);
    }
    // Moves the buffer out, so the writer is spent afterwards.
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

// Reads what Writer wrote, front to back, by shortening a view; the bytes must outlive the reader.
// A false result may leave part of the value consumed, as when Text has read a length but not its
// bytes, so the caller has to give up the whole entry.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool Byte(std::uint8_t& value) {
        if (in_.empty()) return false;
        value = static_cast<std::uint8_t>(in_.front());
        in_.remove_prefix(1);
        return true;
    }
    bool Number(std::uint64_t& value) {
        if (in_.size() < 8) return false;
        value = 0;
        // The cast to an unsigned byte comes before the widening: a char of 0xff could otherwise
        // be extended to a negative number and set all the higher bits.
        for (int i = 0; i < 8; ++i) value |= std::uint64_t(static_cast<std::uint8_t>(in_[i])) << (8 * i);
        in_.remove_prefix(8);
        return true;
    }
    bool Text(std::string& text) {
        std::uint64_t size = 0;
        // The length is compared with the bytes that are left before anything is allocated, so an
        // invented huge length is refused instead of being reserved.
        if (!Number(size) || size > in_.size()) return false;
        text.assign(in_.substr(0, size));
        in_.remove_prefix(size);
        return true;
    }
    bool Done() const { return in_.empty(); }

private:
    std::string_view in_;
};

// An upsert: 'U', version, node address, then the room.
std::string EncodeUpsert(const std::string& version, const std::string& address, const LobbyRoom& room) {
    Writer w;
    w.Byte('U');
    w.Text(version);
    w.Text(address);
    w.Text(room.name);
    w.Text(room.node);
    w.Number(room.created);
    w.Number(room.revision);
    w.Number(room.properties.size());
    for (const auto& [key, value] : room.properties) {
        w.Text(key);
        if (const auto* number = std::get_if<std::int32_t>(&value)) {
            w.Byte(1);
            // Through uint32_t, so that the upper four bytes stay zero: -1 is written as
            // 4294967295, which DecodeUpsert accepts and turns back into -1. Widened directly, it
            // would exceed the decoder's limit.
            w.Number(static_cast<std::uint32_t>(*number));
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            w.Byte(2);
            w.Text(*text);
        } else {
            w.Byte(0);
        }
    }
    w.Number(room.lobbyKeys.size());
    for (const std::string& key : room.lobbyKeys) w.Text(key);
    // A negative count would be written as 2147483648 or more, and DecodeUpsert then refuses the
    // whole entry.
    w.Number(static_cast<std::uint32_t>(room.playerCount));
    w.Number(static_cast<std::uint32_t>(room.maxPlayers));
    w.Byte(room.isOpen ? 1 : 0);
    w.Byte(room.isVisible ? 1 : 0);
    return w.Take();
}

// Expects a fresh `room`: properties already in it would count as duplicates, and lobby keys are
// appended. On false the outputs may be half filled and must not be used.
bool DecodeUpsert(std::string_view payload, std::string& version, std::string& address, LobbyRoom& room) {
    Reader r(payload);
    std::uint8_t tag = 0;
    std::uint64_t count = 0;
    if (!r.Byte(tag) || tag != 'U' || !r.Text(version) || !r.Text(address) || !r.Text(room.name) ||
        !r.Text(room.node) || !r.Number(room.created) || !r.Number(room.revision) || !r.Number(count)) {
        return false;
    }
    // The count comes from outside and nothing is reserved for it. A property takes at least 9
    // bytes, 8 of key length and 1 of kind, so a count that is too large ends in a failed read
    // once the input runs out.
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string key;
        std::uint8_t kind = 0;
        // A key that comes twice is refused, since the later value would silently replace the
        // earlier one.
        if (!r.Text(key) || !r.Byte(kind) || room.properties.count(key) != 0) return false;
        if (kind == 1) {
            std::uint64_t number = 0;
            if (!r.Number(number) || number > 0xffffffffu) return false;
            room.properties[key] = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
        } else if (kind == 2) {
            std::string text;
            if (!r.Text(text)) return false;
            room.properties[key] = std::move(text);
        } else if (kind == 0) {
            room.properties[key] = std::monostate{};
        } else {
            return false;
        }
    }
    if (!r.Number(count)) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string key;
        if (!r.Text(key)) return false;
        room.lobbyKeys.push_back(std::move(key));
    }
    std::uint64_t players = 0;
    std::uint64_t maximum = 0;
    std::uint8_t open = 0;
    std::uint8_t visible = 0;
    // Bytes left over after the last flag make the entry malformed too.
    if (!r.Number(players) || !r.Number(maximum) || !r.Byte(open) || !r.Byte(visible) || !r.Done()) return false;
    if (players > 0x7fffffffu || maximum > 0x7fffffffu || open > 1 || visible > 1) return false;
    room.playerCount = static_cast<int>(players);
    room.maxPlayers = static_cast<int>(maximum);
    room.isOpen = open == 1;
    room.isVisible = visible == 1;
    // An empty address is let through; version, name and node are required because the picture is
    // keyed and cleaned up by them.
    return !version.empty() && !room.name.empty() && !room.node.empty();
}

// A removal: 'R', version, node, name.
std::string EncodeRemoval(const std::string& version, const std::string& node, const std::string& name) {
    Writer w;
    w.Byte('R');
    w.Text(version);
    w.Text(node);
    w.Text(name);
    return w.Take();
}

bool DecodeRemoval(std::string_view payload, std::string& version, std::string& node, std::string& name) {
    Reader r(payload);
    std::uint8_t tag = 0;
    return r.Byte(tag) && tag == 'R' && r.Text(version) && r.Text(node) && r.Text(name) && r.Done();
}

// One hash field or claim key per (version, name): the version's length first, so no two
// pairs share one.
std::string Field(const std::string& version, const std::string& name) {
    // Without the length, version "1" with name "23" and version "12" with name "3" would both
    // give "123"; with it they are "1:123" and "2:123".
    return std::to_string(version.size()) + ":" + version + name;
}

std::string Millis(double seconds) { return std::to_string(std::max<long long>(1, static_cast<long long>(seconds * 1000))); }

using redis::Reply;
using redis::TextOf;
using redis::TimeOf;

}  // namespace

// Splits at the last colon, so "::1:6379" gives the host "::1" and the port 6379. On false, host
// and port keep their earlier values, because both are assigned after the last check.
bool RedisLobbySettings::SetServer(const std::string& hostAndPort) {
    const auto colon = hostAndPort.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= hostAndPort.size()) return false;
    const std::string digits = hostAndPort.substr(colon + 1);
    // Five digits at most keep std::stoi within int; "99999" gets past this line and is refused by
    // the range check.
    if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const int number = std::stoi(digits);
    if (number < 1 || number > 65535) return false;
    host = hostAndPort.substr(0, colon);
    port = number;
    return true;
}

// --- one connection ---------------------------------------------------------------------

// --- the lobby --------------------------------------------------------------------------

RedisLobby::RedisLobby(RedisLobbySettings settings, Log& log) : settings_(std::move(settings)), log_(log) {
    // Both threads use the other members from their first moment, so they start here, after all of
    // them have been initialised.
    commands_ = std::thread([this] { RunCommands(); });
    subscription_ = std::thread([this] { RunSubscription(); });
}

// Both threads need mutex_ to see stop_, so it is released before the joins, which can last until
// a Redis call in progress ends or times out. Posts may still call the wake-up during that time,
// so whatever it uses has to outlive this destructor. Items that were not drained are dropped, and
// the callbacks of open claims are not called.
RedisLobby::~RedisLobby() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    commands_.join();
    subscription_.join();
}

// Items already waiting do not trigger the new wake-up, so a caller that sets it late should drain
// once. As Post works on a copy, the former one may still run shortly after this returns.
void RedisLobby::SetWakeUp(WakeUp wakeUp) {
    std::lock_guard lock(inboundMutex_);
    wakeUp_ = std::move(wakeUp);
}

bool RedisLobby::Stopping() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

bool RedisLobby::Connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

void RedisLobby::Post(Inbound item) {
    WakeUp wakeUp;
    {
        std::lock_guard lock(inboundMutex_);
        inbound_.push_back(std::move(item));
        // Copied out and called after the lock is gone, so that a wake-up may itself call Drain or
        // SetWakeUp, which take the same mutex.
        wakeUp = wakeUp_;
    }
    if (wakeUp) wakeUp();
}

// The worker threads do not write to the log themselves: the line travels through inbound_ and is
// written by the thread that drains.
void RedisLobby::PostLog(std::string line) {
    Inbound item;
    item.type = Inbound::Type::LogLine;
    // Names in the line (rooms, nodes) come from outside.
    item.text = EscapeForTerminal("Shared lobby: " + line);
    Post(std::move(item));
}

// --- the hub's side ---------------------------------------------------------------------

const LobbyDirectory::Rooms& RedisLobby::Elsewhere(const std::string& gameVersion) const {
    static const Rooms none;
    const auto it = picture_.find(gameVersion);
    return it == picture_.end() ? none : it->second;
}

std::string RedisLobby::AddressOf(const std::string& node) const {
    const auto it = addresses_.find(node);
    return it == addresses_.end() ? std::string() : it->second;
}

std::uint64_t RedisLobby::NextCreationStamp() {
    // Microseconds of the wall clock: the nodes' clocks agree closely enough for "oldest room
    // first", and the stamps of one node grow even across restarts.
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // When the clock stands still or goes back, the last stamp plus one is used: after 1000, a
    // clock reading of 990 gives 1001. Stamps of a running node thus never repeat.
    lastStamp_ = std::max(lastStamp_ + 1, static_cast<std::uint64_t>(std::max<long long>(0, now)));
    return lastStamp_;
}

// Whatever node and revision the caller has set are overwritten. own_ keeps the latest state and
// dirty_ just the key, so three calls for one room before the next round become a single write of
// the last state.
void RedisLobby::Publish(const std::string& gameVersion, LobbyRoom room) {
    room.node = settings_.nodeId;
    room.revision = NextCreationStamp();
    {
        std::lock_guard lock(mutex_);
        // Built before the move below, which may empty room.name.
        const Key key(gameVersion, room.name);
        own_[key] = std::move(room);
        dirty_.insert(key);
    }
    work_.notify_all();
}

// A key in dirty_ without an entry in own_ is how Serve recognises a removal. A room that was not
// published here is ignored, so a repeated call sends nothing.
void RedisLobby::Remove(const std::string& gameVersion, const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        const Key key(gameVersion, name);
        if (own_.erase(key) == 0) return;
        dirty_.insert(key);
        // Erasing the claim here means that a later Release of the same name finds nothing and
        // does not queue it twice.
        if (ownClaims_.erase(key) != 0) releases_.push_back(key);
    }
    work_.notify_all();
}

// A value returned here is the final answer and `later` is dropped; nullopt means that `later`
// gets the answer during a Drain. A name seen in the picture is refused without asking Redis, but
// its absence there proves nothing, as the picture lags behind, so the script decides.
std::optional<NameClaim> RedisLobby::Claim(const std::string& gameVersion, const std::string& name,
                                           ClaimAnswer later) {
    if (Elsewhere(gameVersion).count(name) != 0) return NameClaim::Taken;
    {
        std::lock_guard lock(mutex_);
        if (!connected_) return NameClaim::Unavailable;
        const std::uint64_t token = nextClaim_++;
        // Stored under the same lock that queues the request, so the callback is in place before
        // the command thread can take the claim.
        claimAnswers_[token] = std::move(later);
        claims_.push_back(ClaimRequest{token, Key(gameVersion, name)});
    }
    work_.notify_all();
    return std::nullopt;
}

void RedisLobby::Release(const std::string& gameVersion, const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        const Key key(gameVersion, name);
        // A claim that was not granted, or was already given up by Remove, sends nothing to Redis.
        if (ownClaims_.erase(key) == 0) return;
        releases_.push_back(key);
    }
    work_.notify_all();
}

// Takes the whole queue with one swap, so the other threads can post while the items are being
// applied; what they add waits for the next call.
std::size_t RedisLobby::Drain() {
    std::deque<Inbound> items;
    {
        std::lock_guard lock(inboundMutex_);
        items.swap(inbound_);
    }
    std::set<std::string> changed;
    for (Inbound& item : items) Apply(item, changed);
    // Told after all items are applied and once per version: ten changes to one version give one
    // call, and the listener sees their combined result.
    if (listener_) {
        for (const std::string& version : changed) listener_->OnLobbyChanged(version);
    }
    return items.size();
}

void RedisLobby::Apply(Inbound& item, std::set<std::string>& changed) {
    switch (item.type) {
        case Inbound::Type::LogLine: log_.Write(item.text); return;
        case Inbound::Type::ClaimAnswered: {
            const auto it = claimAnswers_.find(item.token);
            if (it == claimAnswers_.end()) return;
            // Taken out of the map before it is called, because the callback may call Claim again
            // and so change claimAnswers_.
            ClaimAnswer answer = std::move(it->second);
            claimAnswers_.erase(it);
            if (answer) answer(item.claim);
            return;
        }
        // A load's rooms and the published changes reach inbound_ from two threads, so their order
        // there says nothing. The marker, published in the step that reads the rooms, restores it:
        // changes before it are in the snapshot, changes after it may not be. If the snapshot came
        // first, it waits in loads_ until now. If the marker came first, later changes are held in
        // afterMarker_ until the snapshot arrives.
        case Inbound::Type::Marker:
            if (const auto load = loads_.find(item.token); load != loads_.end()) {
                if (load->second.loaded) ReplacePicture(load->second, changed);
                // Loads that stand before this one in loads_ go with it: their markers were not
                // seen, and the newer picture replaces theirs.
                loads_.erase(loads_.begin(), std::next(load));
            } else {
                awaitedMarker_ = item.token;
                // A second marker before the first snapshot makes the held changes superfluous, as
                // the newer load was read after they were written.
                afterMarker_.clear();
            }
            return;
        case Inbound::Type::Snapshot:
            if (item.token != awaitedMarker_) {
                // Its marker is still on the way (or was lost with the subscription).
                loads_[item.token] = std::move(item);
                return;
            }
            // After a failed load the old picture stays, and the held changes are applied to it.
            if (item.loaded) ReplacePicture(item, changed);
            // Zero stands for no awaited marker, so from here on changes are applied directly
            // again.
            awaitedMarker_ = 0;
            for (Inbound& later : afterMarker_) ApplyStream(later, changed);
            afterMarker_.clear();
            return;
        default:
            if (awaitedMarker_ != 0) {
                afterMarker_.push_back(std::move(item));
            } else {
                ApplyStream(item, changed);
            }
            return;
    }
}

// Applies one published change to the picture. A change that the snapshot already contains may
// come again after the marker; that does no harm, as an upsert overwrites the entry with the same
// state and a removal finds nothing.
void RedisLobby::ApplyStream(Inbound& item, std::set<std::string>& changed) {
    const auto dropNode = [&](const std::string& node) {
        for (auto& [version, rooms] : picture_) {
            if (std::erase_if(rooms, [&node](const auto& entry) { return entry.second.node == node; }) > 0) {
                changed.insert(version);
            }
        }
    };
    switch (item.type) {
        case Inbound::Type::Upsert:
            addresses_[item.room.node] = item.address;
            picture_[item.version][item.room.name] = std::move(item.room);
            changed.insert(item.version);
            return;
        case Inbound::Type::Removed: {
            Rooms& rooms = picture_[item.version];
            const auto it = rooms.find(item.room.name);
            // The name may belong to another node by now. If node A's removal arrives after node
            // B's upsert of the same name, B's room has to stay.
            if (it != rooms.end() && it->second.node == item.room.node) {
                rooms.erase(it);
                changed.insert(item.version);
            }
            return;
        }
        // The node is alive and its rooms follow as upserts, so its address stays, unlike for
        // NodeGone.
        case Inbound::Type::NodeReset: dropNode(item.node); return;
        case Inbound::Type::NodeGone:
            dropNode(item.node);
            addresses_.erase(item.node);
            return;
        default: return;
    }
}

void RedisLobby::ReplacePicture(Inbound& snapshot, std::set<std::string>& changed) {
    // Versions of the old picture are noted before it is overwritten: one whose rooms are all gone
    // is missing from the snapshot, and its listeners would otherwise not learn of it.
    for (const auto& [version, rooms] : picture_) {
        if (!rooms.empty()) changed.insert(version);
    }
    for (const auto& [version, rooms] : snapshot.rooms) changed.insert(version);
    picture_ = std::move(snapshot.rooms);
    addresses_ = std::move(snapshot.addresses);
}

// --- the command thread -----------------------------------------------------------------

void RedisLobby::RunCommands() {
    bool lost = false;
    for (;;) {
        if (Stopping()) return;
        Connection redis;
        std::string why;
        if (!redis.Open(settings_, why)) {
            if (!lost) PostLog("cannot reach Redis at " + settings_.host + ":" + std::to_string(settings_.port) + " (" + why + "); retrying");
            lost = true;
            std::deque<ClaimRequest> refused;
            std::unique_lock lock(mutex_);
            // While connected_ is false Claim refuses at once, but a claim queued just before the
            // loss was noticed may still be here; its caller gets an answer instead of waiting out
            // the outage.
            refused.swap(claims_);
            // Post runs the wake-up, so mutex_ is given up first and taken again for the wait
            // below.
            lock.unlock();
            for (const ClaimRequest& claim : refused) {
                Inbound answer;
                answer.type = Inbound::Type::ClaimAnswered;
                answer.token = claim.token;
                answer.claim = NameClaim::Unavailable;
                Post(std::move(answer));
            }
            lock.lock();
            work_.wait_for(lock, std::chrono::duration<double>(settings_.retryPause), [this] { return stop_; });
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            connected_ = true;
            // Changes may have been lost with the last connection and the node's keys may have
            // expired, so a new connection starts with a full registration.
            registerWanted_ = true;
        }
        // Due at once, so the first round also renews the name claims kept from before an outage.
        auto nextBeat = Clock::now();
        bool alive = true;
        while (alive) {
            const bool beat = Clock::now() >= nextBeat;
            if (beat) nextBeat = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(settings_.heartbeatInterval));
            // The order matters. Serve registers the node first; before that, Heartbeat would find
            // no key and report an expired heartbeat. Sweep comes after Heartbeat, so this node's
            // own key is fresh when it looks for dead nodes.
            alive = Serve(redis) && (!beat || (Heartbeat(redis) && Sweep(redis)));
            if (!alive) break;
            // Reached again only once a round has gone through, not when a connection is taken.
            if (lost) PostLog("Redis reached again; this node's rooms are published anew");
            lost = false;
            std::unique_lock lock(mutex_);
            if (stop_) return;  // what was queued went out in the round that just ran
            // Sleeps until the next heartbeat unless there is work. Heartbeat may have set
            // registerWanted_ just before, in which case this returns immediately.
            work_.wait_until(lock, nextBeat, [this] {
                return stop_ || registerWanted_ || loadWanted_ || !dirty_.empty() || !claims_.empty() ||
                       !releases_.empty();
            });
        }
        {
            std::lock_guard lock(mutex_);
            // From here Claim answers Unavailable at once instead of queuing for a server that
            // does not respond.
            connected_ = false;
        }
        // Told once per outage; a server that takes connections and then fails them is asked
        // again only after the pause, like one that cannot be reached.
        if (!lost) PostLog("lost the connection to Redis (" + redis.Error() + "); retrying, this node keeps serving its rooms");
        lost = true;
        std::unique_lock lock(mutex_);
        work_.wait_for(lock, std::chrono::duration<double>(settings_.retryPause), [this] { return stop_; });
    }
}

// Runs one round: takes all queued work under the lock, then talks to Redis without it, so the
// hub's calls do not wait for the network. False means the connection failed, and the caller has
// to open a new one.
bool RedisLobby::Serve(Connection& redis) {
    bool reregister = false;
    bool load = false;
    std::vector<std::pair<Key, std::optional<LobbyRoom>>> writes;
    std::deque<ClaimRequest> claims;
    std::deque<Key> releases;
    {
        std::lock_guard lock(mutex_);
        reregister = registerWanted_;
        registerWanted_ = false;
        if (reregister) {
            // Everything is written again after the node's own hash was cleared.
            for (const auto& [key, room] : own_) dirty_.insert(key);
        }
        for (const Key& key : dirty_) {
            const auto it = own_.find(key);
            // The room's state is copied now, so later calls to Publish cannot change what this
            // round writes; a missing room becomes nullopt, which stands for a removal.
            writes.emplace_back(key, it == own_.end() ? std::nullopt : std::optional<LobbyRoom>(it->second));
        }
        dirty_.clear();
        claims.swap(claims_);
        releases.swap(releases_);
        load = loadWanted_;
        loadWanted_ = false;
    }
    // The writes need not be queued again, because registerWanted_ makes the next round publish
    // all of own_. Claims still in the list are answered Unavailable. Post runs here with mutex_
    // held, so the wake-up must not call a method that locks it, and no code may take mutex_ while
    // holding inboundMutex_.
    const auto fail = [&] {
        std::lock_guard lock(mutex_);
        registerWanted_ = true;
        loadWanted_ = loadWanted_ || load;
        for (const ClaimRequest& claim : claims) {
            Inbound answer;
            answer.type = Inbound::Type::ClaimAnswered;
            answer.token = claim.token;
            answer.claim = NameClaim::Unavailable;
            Post(std::move(answer));
        }
        return false;
    };

    const std::string& id = settings_.nodeId;
    const std::string roomsKey = settings_.prefix + "rooms:" + id;
    // Comes before the writes because Register deletes the node's hash; the other way round it
    // would delete what was just written.
    if (reregister && !Register(redis)) return fail();

    // The rooms: one pipeline, each change written to the hash and told to the channel.
    for (const auto& [key, room] : writes) {
        const std::string field = Field(key.first, key.second);
        const std::string channel = settings_.prefix + "lobby:" + key.first;
        if (room) {
            const std::string value = EncodeUpsert(key.first, settings_.address, *room);
            // The hash is written before the change is published. A load that runs between the two
            // already finds the room and then hears of it once more; with the order reversed, it
            // could miss a room whose message had gone out ahead of the marker.
            redis.Append({"HSET", roomsKey, field, value});
            redis.Append({"PUBLISH", channel, value});
        } else {
            redis.Append({"HDEL", roomsKey, field});
            redis.Append({"PUBLISH", channel, EncodeRemoval(key.first, id, key.second)});
        }
    }
    // Each write queued two commands. All their replies have to be read, or the next Command would
    // take one of them for its own.
    for (std::size_t i = 0; i < writes.size() * 2; ++i) {
        if (!redis.Next()) return fail();
    }

    const std::string ttl = Millis(settings_.heartbeatTtl);
    // Releases come before claims, so a name given up and claimed again in the same round ends up
    // claimed.
    for (const Key& key : releases) {
        if (!redis.Command({"EVAL", kReleaseScript, "1", settings_.prefix + "name:" + Field(key.first, key.second), id})) {
            return fail();
        }
    }
    while (!claims.empty()) {
        const ClaimRequest claim = claims.front();
        Reply reply = redis.Command(
            {"EVAL", kClaimScript, "1", settings_.prefix + "name:" + Field(claim.key.first, claim.key.second), id, ttl});
        if (!reply) return fail();
        // Removed only after a reply has come, so that a claim whose command failed is still in
        // the list when fail answers it.
        claims.pop_front();
        Inbound answer;
        answer.type = Inbound::Type::ClaimAnswered;
        answer.token = claim.token;
        if (reply->type == REDIS_REPLY_INTEGER) {
            answer.claim = reply->integer == 1 ? NameClaim::Granted : NameClaim::Taken;
        } else {
            PostLog("a name claim failed: " + TextOf(reply.get()));
            answer.claim = NameClaim::Unavailable;
        }
        // Recorded before the answer is posted: the hub may call Release as soon as it learns of
        // the grant, and Release ignores a name that is not in ownClaims_.
        if (answer.claim == NameClaim::Granted) {
            std::lock_guard lock(mutex_);
            ownClaims_.insert(claim.key);
        }
        Post(std::move(answer));
    }
    if (load && !Load(redis)) return fail();
    return true;
}

// The key with the expiry is set before the node joins the set. A sweep by another node between
// the two would otherwise find a member without a heartbeat and forget it.
bool RedisLobby::Register(Connection& redis) {
    const std::string& id = settings_.nodeId;
    redis.Append({"SET", settings_.prefix + "node:" + id, settings_.address, "PX", Millis(settings_.heartbeatTtl)});
    redis.Append({"SADD", settings_.prefix + "nodes", id});
    redis.Append({"DEL", settings_.prefix + "rooms:" + id});
    // The other nodes drop whatever they still hold of this node; the rooms follow anew.
    redis.Append({"PUBLISH", settings_.prefix + "node-events", "Z" + id});
    // Four commands were queued above, so four replies have to be read before the connection is
    // used again.
    for (int i = 0; i < 4; ++i) {
        if (!redis.Next()) return false;
    }
    return true;
}

bool RedisLobby::Heartbeat(Connection& redis) {
    const std::string& id = settings_.nodeId;
    const std::string ttl = Millis(settings_.heartbeatTtl);
    // XX renews the key only if it still exists, so a nil reply reveals that it had expired. A
    // plain SET would bring it back silently, and the other nodes might stay without this node's
    // rooms.
    Reply beat = redis.Command({"SET", settings_.prefix + "node:" + id, settings_.address, "XX", "PX", ttl});
    if (!beat) return false;
    if (beat->type == REDIS_REPLY_NIL) {
        // The heartbeat ran out: the others forgot this node, so it registers and publishes again.
        PostLog("this node's heartbeat had run out; publishing its rooms again");
        std::lock_guard lock(mutex_);
        registerWanted_ = true;
    }
    std::vector<Key> claims;
    {
        std::lock_guard lock(mutex_);
        // Works on a copy, so that mutex_ is not held while the claims travel to Redis and back.
        claims.assign(ownClaims_.begin(), ownClaims_.end());
    }
    for (const Key& key : claims) {
        // The claim script serves as the renewal: it extends a claim this node holds and takes an
        // expired one again if nobody else has it.
        redis.Append({"EVAL", kClaimScript, "1", settings_.prefix + "name:" + Field(key.first, key.second), id, ttl});
    }
    // Replies come in the order of the commands, so walking the same list again pairs each reply
    // with its name.
    for (const Key& key : claims) {
        Reply reply = redis.Next();
        if (!reply) return false;
        if (reply->type == REDIS_REPLY_INTEGER && reply->integer == 0) {
            PostLog("another node took the name of a room of this node while it was away: " + key.second);
            std::lock_guard lock(mutex_);
            // No longer renewed or released by this node; the room itself stays in own_ and keeps
            // being published.
            ownClaims_.erase(key);
        }
    }
    return true;
}

// All nodes run this, but Redis executes a script without interruption, so a stopped node is
// removed by the first sweep that finds it and is logged by that one node.
bool RedisLobby::Sweep(Connection& redis) {
    Reply reply = redis.Command({"EVAL", kSweepScript, "0", settings_.prefix});
    if (!reply) return false;
    if (reply->type == REDIS_REPLY_ARRAY) {
        for (std::size_t i = 0; i < reply->elements; ++i) PostLog("node " + TextOf(reply->element[i]) + " stopped; its rooms are gone");
    }
    return true;
}

// Reads the other nodes' rooms for the picture and posts them as a Snapshot, whose counterpart is
// the marker the subscription receives. False means a failed connection; an error reply is logged
// and counts as done, since the connection still works.
bool RedisLobby::Load(Connection& redis) {
    std::uint64_t token = 0;
    {
        std::lock_guard lock(mutex_);
        token = nextLoad_++;
    }
    Inbound snapshot;
    snapshot.type = Inbound::Type::Snapshot;
    snapshot.token = token;
    // The node's id goes into the marker because all nodes hear it: load 7 of node "a" is
    // published as "M7:a", and OnStreamMessage on the others drops it.
    Reply reply = redis.Command({"EVAL", kLoadScript, "0", settings_.prefix, std::to_string(token) + ":" + settings_.nodeId});
    // The script answers in groups of three: node, address, list of rooms. A length that is not a
    // multiple of three cannot be split that way.
    if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements % 3 != 0) {
        if (reply) PostLog("loading the lobby failed: " + TextOf(reply.get()));
        Post(std::move(snapshot));  // loaded = false: the changes after the marker apply as they are
        return reply != nullptr;
    }
    snapshot.loaded = true;
    for (std::size_t i = 0; i + 2 < reply->elements; i += 3) {
        const std::string node = TextOf(reply->element[i]);
        // This node's rooms live in own_; in the picture they would make Claim refuse its own
        // names as taken.
        if (node == settings_.nodeId) continue;
        snapshot.addresses[node] = TextOf(reply->element[i + 1]);
        const redisReply* rooms = reply->element[i + 2];
        for (std::size_t j = 0; rooms && j < rooms->elements; ++j) {
            std::string version;
            std::string address;
            LobbyRoom room;
            // The entry has to name the node whose hash it was found in. Rooms are dropped by that
            // field when a node stops, so a wrong name would leave the room behind.
            if (!DecodeUpsert(TextOf(rooms->element[j]), version, address, room) || room.node != node) {
                PostLog("ignored a malformed room entry of node " + node);
                continue;
            }
            snapshot.rooms[version][room.name] = std::move(room);
        }
    }
    Post(std::move(snapshot));
    return true;
}

// --- the subscription thread ------------------------------------------------------------

void RedisLobby::RunSubscription() {
    const auto pause = std::chrono::duration<double>(settings_.heartbeatInterval);
    while (!Stopping()) {
        Connection redis;
        std::string why;
        if (!redis.Open(settings_, why)) {
            std::unique_lock lock(mutex_);
            work_.wait_for(lock, std::chrono::duration<double>(settings_.retryPause), [this] { return stop_; });
            continue;
        }
        redisContext* context = redis.context();
        redis.Append({"PSUBSCRIBE", settings_.prefix + "lobby:*"});
        redis.Append({"SUBSCRIBE", settings_.prefix + "node-events"});
        int confirmed = 0;
        auto lastHeard = Clock::now();
        auto nextPing = Clock::now() + std::chrono::duration_cast<Clock::duration>(pause);
        bool alive = true;
        while (alive && !Stopping()) {
            // Sends what Append has queued, the subscriptions or a ping; redisBufferWrite may need
            // several calls until done is set.
            int done = 0;
            while (!done) {
                if (redisBufferWrite(context, &done) != REDIS_OK) {
                    alive = false;
                    break;
                }
            }
            void* raw = nullptr;
            // Takes a reply out of what has already been received; raw stays null while no
            // complete one is there.
            if (!alive || redisGetReplyFromReader(context, &raw) != REDIS_OK) break;
            if (raw) {
                Reply reply(static_cast<redisReply*>(raw));
                if (reply->type != REDIS_REPLY_ARRAY || reply->elements < 2) continue;
                const std::string kind = TextOf(reply->element[0]);
                if (kind == "psubscribe" || kind == "subscribe") {
                    // The load waits for both confirmations. If it ran earlier, a change made
                    // between the load and the subscription would be in neither.
                    if (++confirmed == 2) {
                        // Subscribed: the rooms up to now are loaded behind a marker.
                        {
                            std::lock_guard lock(mutex_);
                            loadWanted_ = true;
                        }
                        work_.notify_all();
                    }
                } else if (kind == "pmessage" && reply->elements == 4) {
                    OnStreamMessage(TextOf(reply->element[2]), TextOf(reply->element[3]));
                } else if (kind == "message" && reply->elements == 3) {
                    OnStreamMessage(TextOf(reply->element[1]), TextOf(reply->element[2]));
                }
                // Further replies may be buffered already, and poll would not report those, so the
                // buffer is emptied before waiting.
                continue;
            }
            const auto now = Clock::now();
            if (now >= nextPing) {
                // A silent subscription may be a dead one: a ping must be answered in time.
                redis.Append({"PING"});
                nextPing = now + std::chrono::duration_cast<Clock::duration>(pause);
            }
            // With a heartbeat interval of 5 seconds and a command timeout of 2, the connection is
            // given up after more than 12 seconds of silence. Any received data counts as a sign
            // of life, the answer to a ping included.
            if (now - lastHeard > std::chrono::duration_cast<Clock::duration>(pause * 2 + std::chrono::duration<double>(settings_.commandTimeout))) {
                break;
            }
            pollfd watch{context->fd, POLLIN, 0};
            // Waits 50 ms at most, which bounds how long stop_ and a due ping can go unnoticed.
            const int ready = poll(&watch, 1, 50);
            if (ready < 0) break;
            if (ready > 0) {
                if (redisBufferRead(context) != REDIS_OK) break;
                lastHeard = Clock::now();
            }
        }
        // The rooms of other nodes are loaded again once subscribed anew.
        if (confirmed == 2 && !Stopping()) PostLog("lost the subscription to the lobby's changes; subscribing again");
        // A server that takes connections and then fails them is asked again only after the pause.
        std::unique_lock lock(mutex_);
        work_.wait_for(lock, std::chrono::duration<double>(settings_.retryPause), [this] { return stop_; });
    }
}

// Turns one published message into an Inbound item on the subscription thread; the picture itself
// is left to Drain. Messages from this node come back as well and are dropped, except its own
// markers and the news that it was swept.
void RedisLobby::OnStreamMessage(const std::string& channel, const std::string& payload) {
    const std::string& self = settings_.nodeId;
    if (channel == settings_.prefix + "node-events") {
        if (payload.empty()) return;
        const std::string rest = payload.substr(1);
        Inbound item;
        // The first character is the kind and the rest its argument, so "Gb" says that node "b" is
        // gone.
        switch (payload[0]) {
            case 'Z':
                if (rest == self) return;
                item.type = Inbound::Type::NodeReset;
                item.node = rest;
                break;
            case 'G':
                if (rest == self) {
                    // Swept while still alive: register and publish everything again.
                    {
                        std::lock_guard lock(mutex_);
                        registerWanted_ = true;
                    }
                    work_.notify_all();
                    return;
                }
                item.type = Inbound::Type::NodeGone;
                item.node = rest;
                break;
            case 'M': {
                // Split at the first colon, as the token is a number; a node id with colons of its
                // own stays whole.
                const auto colon = rest.find(':');
                if (colon == std::string::npos || rest.substr(colon + 1) != self) return;  // another node's load
                item.type = Inbound::Type::Marker;
                try {
                    // std::stoull throws when there are no digits or the number is too large; such
                    // a marker is ignored.
                    item.token = std::stoull(rest.substr(0, colon));
                } catch (const std::exception&) {
                    return;
                }
                break;
            }
            default: return;
        }
        Post(std::move(item));
        return;
    }
    Inbound item;
    if (!payload.empty() && payload[0] == 'U') {
        item.type = Inbound::Type::Upsert;
        if (!DecodeUpsert(payload, item.version, item.address, item.room)) {
            PostLog("ignored a malformed lobby change on " + channel);
            return;
        }
        // Decoded first, because the sender is known only from the entry. Letting it through would
        // put this node's own room among those elsewhere.
        if (item.room.node == self) return;
    } else if (!payload.empty() && payload[0] == 'R') {
        item.type = Inbound::Type::Removed;
        // A removal fills just the node and the name of item.room; ApplyStream reads nothing else
        // of it.
        if (!DecodeRemoval(payload, item.version, item.room.node, item.room.name)) {
            PostLog("ignored a malformed lobby change on " + channel);
            return;
        }
        if (item.room.node == self) return;
    } else {
        return;
    }
    Post(std::move(item));
}

}  // namespace tavorin::server
