/*
 * Shares user statuses and private messages between server nodes through Redis hashes and one
 * pub/sub channel. Publish and SendElsewhere only queue work under mutex_; the command thread
 * takes it in Serve and pipelines it, while the subscription thread parses what the channel
 * delivers. Both threads hand their results to Post, and Drain applies them to picture_, which has
 * no lock and so belongs to the draining thread. A new subscription asks the command thread for a
 * load, whose snapshot and stream marker carry the same token, so Apply can tell which changes the
 * snapshot already contains.
 */
#include "services/server/RedisPresence.h"

#include "services/server/RedisConnection.h"

#include "platform/ChatClient.h"
#include "platform/TextEscape.h"

#include <hiredis/hiredis.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace tavorin::server {

namespace {

using Clock = std::chrono::steady_clock;

// Private messages waiting while Redis cannot be reached; older ones are dropped first.
constexpr std::size_t kMaxQueuedMessages = 1000;

// Every live node's users, with the marker published in the same atomic step.
constexpr const char* kLoadScript = R"(
local P = ARGV[1]
local out = {}
for _, node in ipairs(redis.call('SMEMBERS', P .. 'presence-nodes')) do
  if redis.call('EXISTS', P .. 'presence-node:' .. node) == 1 then
    table.insert(out, node)
    table.insert(out, redis.call('HGETALL', P .. 'presence:' .. node))
  end
end
redis.call('PUBLISH', P .. 'presence', 'L' .. ARGV[2])
return out)";

// Forgets the registered nodes whose heartbeat ran out and tells every node.
constexpr const char* kSweepScript = R"(
local P = ARGV[1]
local gone = {}
for _, node in ipairs(redis.call('SMEMBERS', P .. 'presence-nodes')) do
  if redis.call('EXISTS', P .. 'presence-node:' .. node) == 0 then
    redis.call('SREM', P .. 'presence-nodes', node)
    redis.call('DEL', P .. 'presence:' .. node)
    redis.call('PUBLISH', P .. 'presence', 'G' .. node)
    table.insert(gone, node)
  end
end
return gone)";

// --- the stream's payloads: a tag, then length-prefixed texts ------------------------------

void PutText(std::string& out, std::string_view text) {
    // The byte count lets a text hold colons or digits without escaping: "alice" becomes
    // "5:alice".
    out += std::to_string(text.size());
    out += ':';
    out.append(text);
}

// Takes one length-prefixed text off the front of the view, so successive calls read successive
// fields: "5:alice1:2" yields "alice", then "2". On failure the view may already have lost its
// length prefix, so the caller has to give up on the whole payload.
bool GetText(std::string_view& in, std::string& text) {
    const auto colon = in.find(':');
    // At most nine digits are accepted, so the size computed below cannot overflow.
    if (colon == std::string_view::npos || colon == 0 || colon > 9) return false;
    std::size_t size = 0;
    for (char c : in.substr(0, colon)) {
        if (c < '0' || c > '9') return false;
        size = size * 10 + static_cast<std::size_t>(c - '0');
    }
    in.remove_prefix(colon + 1);
    if (size > in.size()) return false;
    text.assign(in.substr(0, size));
    in.remove_prefix(size);
    return true;
}

// The limit of three digits keeps std::stoi from throwing on overflow; the range check then
// rejects numbers outside the known statuses.
bool ParseStatus(const std::string& text, int& status) {
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    status = std::stoi(text);
    return status >= chat_status::kOffline && status <= chat_status::kPlaying;
}

std::string Millis(double seconds) {
    // Redis refuses an expiry of zero, so a tiny duration is raised to 1: 2.5 seconds gives
    // "2500", 0.0004 gives "1".
    return std::to_string(std::max<long long>(1, static_cast<long long>(seconds * 1000)));
}

using redis::Reply;
using redis::TextOf;
using redis::TimeOf;

}  // namespace

RedisPresence::RedisPresence(RedisLobbySettings settings, Log& log) : settings_(std::move(settings)), log_(log) {
    // The threads use the members at once, so they start in the body, after every member has been
    // constructed.
    commands_ = std::thread([this] { RunCommands(); });
    subscription_ = std::thread([this] { RunSubscription(); });
}

RedisPresence::~RedisPresence() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that a thread between testing its wait condition and going to
        // sleep cannot miss the notification.
        stop_ = true;
    }
    // Both threads wait on work_, so waking just one could leave the other asleep until its pause
    // ends.
    work_.notify_all();
    commands_.join();
    subscription_.join();
}

void RedisPresence::SetWakeUp(WakeUp wakeUp) {
    std::lock_guard lock(inboundMutex_);
    // The threads are already running by now, hence the lock. Items posted before a wake-up is set
    // stay queued without a call and are picked up by the next Drain.
    wakeUp_ = std::move(wakeUp);
}

bool RedisPresence::Stopping() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

bool RedisPresence::Connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

void RedisPresence::Post(Inbound item) {
    WakeUp wakeUp;
    {
        std::lock_guard lock(inboundMutex_);
        inbound_.push_back(std::move(item));
        wakeUp = wakeUp_;
    }
    // Called on a copy and outside the lock, so the callback can take inboundMutex_ itself,
    // through Drain for example, without deadlocking.
    if (wakeUp) wakeUp();
}

void RedisPresence::PostLog(std::string line) {
    Inbound item;
    // Log lines travel through the queue like other results, so log_ is written from Drain and not
    // from the two threads.
    item.type = Inbound::Type::LogLine;
    item.text = EscapeForTerminal("Shared presence: " + line);
    Post(std::move(item));
}

// --- the hub's side ---------------------------------------------------------------------

int RedisPresence::StatusElsewhere(const std::string& userId) const {
    // The first node in id order with a status other than offline wins; statuses are not ranked.
    // With the user at 2 on node "a" and 1 on node "b", the answer is 2.
    for (const auto& [node, users] : picture_) {
        const auto it = users.find(userId);
        if (it != users.end() && it->second != chat_status::kOffline) return it->second;
    }
    return chat_status::kOffline;
}

void RedisPresence::Publish(const std::string& userId, int status) {
    {
        std::lock_guard lock(mutex_);
        if (status == chat_status::kOffline) {
            own_.erase(userId);
        } else {
            own_[userId] = status;
        }
        // Only the user id is marked, and Serve looks up the status when it writes, so 1, 2, 1 in
        // quick succession cost one write of 1. A user who went offline is missing from own_,
        // which Serve reads as a removal.
        dirty_.insert(userId);
    }
    work_.notify_all();
}

void RedisPresence::SendElsewhere(const std::string& sender, const std::string& target, const std::string& message) {
    {
        std::lock_guard lock(mutex_);
        // At the limit the oldest message makes room, so the queue stays at 1000 entries.
        if (messages_.size() >= kMaxQueuedMessages) messages_.pop_front();
        messages_.push_back(Outgoing{sender, target, message});
    }
    work_.notify_all();
}

std::size_t RedisPresence::Drain() {
    std::deque<Inbound> items;
    {
        std::lock_guard lock(inboundMutex_);
        // Swapping keeps the lock short; items posted while these are applied wait for the next
        // Drain.
        items.swap(inbound_);
    }
    std::set<std::string> changed;
    // Status changes are collected first and reported afterwards, so the listener hears of a user
    // once per Drain and StatusElsewhere then gives the final state. Private messages go to the
    // listener during this loop, ahead of those reports.
    for (Inbound& item : items) Apply(item, changed);
    if (listener_) {
        for (const std::string& user : changed) listener_->OnStatusElsewhere(user);
    }
    return items.size();
}

// Merges snapshots with the stream. Marker and snapshot come from different threads, so either can
// be queued first: an early snapshot waits in loads_, while after an early marker the later
// changes wait in afterMarker_. Changes before the marker are already in a loaded snapshot; those
// after it must be applied on top.
void RedisPresence::Apply(Inbound& item, std::set<std::string>& changed) {
    switch (item.type) {
        case Inbound::Type::LogLine: log_.Write(item.text); return;
        case Inbound::Type::Marker:
            if (const auto load = loads_.find(item.token); load != loads_.end()) {
                if (load->second.loaded) {
                    // Users of both the old and the new picture count as changed, since someone
                    // may have vanished as well as appeared.
                    for (const auto& [node, users] : picture_) {
                        for (const auto& [user, status] : users) changed.insert(user);
                    }
                    picture_ = std::move(load->second.users);
                    for (const auto& [node, users] : picture_) {
                        for (const auto& [user, status] : users) changed.insert(user);
                    }
                }
                // Tokens grow with each load, so snapshots with a lower token are outdated and go
                // too.
                loads_.erase(loads_.begin(), std::next(load));
            } else {
                awaitedMarker_ = item.token;
                // Changes held for an earlier marker were published before this one, so the newer
                // load reads their effect from Redis.
                afterMarker_.clear();
            }
            return;
        case Inbound::Type::Snapshot:
            if (item.token != awaitedMarker_) {
                loads_[item.token] = std::move(item);  // its marker is still on the way
                return;
            }
            if (item.loaded) {
                for (const auto& [node, users] : picture_) {
                    for (const auto& [user, status] : users) changed.insert(user);
                }
                picture_ = std::move(item.users);
                for (const auto& [node, users] : picture_) {
                    for (const auto& [user, status] : users) changed.insert(user);
                }
            }
            // Zero means that no marker is awaited; real tokens start at 1.
            awaitedMarker_ = 0;
            for (Inbound& later : afterMarker_) ApplyStream(later, changed);
            afterMarker_.clear();
            return;
        default:
            // Private messages do not touch the picture, so they are delivered at once even while
            // a snapshot is awaited.
            if (awaitedMarker_ != 0 && item.type != Inbound::Type::Message) {
                afterMarker_.push_back(std::move(item));
            } else {
                ApplyStream(item, changed);
            }
            return;
    }
}

void RedisPresence::DropNode(const std::string& node, std::set<std::string>& changed) {
    const auto it = picture_.find(node);
    if (it == picture_.end()) return;
    // The users are noted before the erase, as their names are gone afterwards.
    for (const auto& [user, status] : it->second) changed.insert(user);
    picture_.erase(it);
}

void RedisPresence::ApplyStream(Inbound& item, std::set<std::string>& changed) {
    switch (item.type) {
        case Inbound::Type::Status:
            if (item.status == chat_status::kOffline) {
                const auto node = picture_.find(item.node);
                // Removing a user who was not known changes nothing, so the listener is not told.
                if (node == picture_.end() || node->second.erase(item.user) == 0) return;
                // A node without users keeps no entry in the picture.
                if (node->second.empty()) picture_.erase(node);
            } else {
                picture_[item.node][item.user] = item.status;
            }
            changed.insert(item.user);
            return;
        case Inbound::Type::Message:
            if (listener_) listener_->OnMessageElsewhere(item.sender, item.user, item.text);
            return;
        case Inbound::Type::NodeReset:
        case Inbound::Type::NodeGone: DropNode(item.node, changed); return;
        default: return;
    }
}

// --- the command thread -----------------------------------------------------------------

void RedisPresence::RunCommands() {
    bool lost = false;
    for (;;) {
        if (Stopping()) return;
        Connection redis;
        std::string why;
        if (!redis.Open(settings_, why)) {
            if (!lost) {
                PostLog("cannot reach Redis at " + settings_.host + ":" + std::to_string(settings_.port) + " (" + why +
                        "); retrying");
            }
            lost = true;
            std::unique_lock lock(mutex_);
            messages_.clear();  // no one would read them in time
            work_.wait_for(lock, std::chrono::duration<double>(settings_.retryPause), [this] { return stop_; });
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            connected_ = true;
            // Redis may have restarted empty or let the heartbeat expire in the meantime, so each
            // new connection registers from scratch.
            registerWanted_ = true;
        }
        // The first heartbeat is due at once, which also sweeps stopped nodes right after
        // connecting.
        auto nextBeat = Clock::now();
        for (;;) {
            const bool beat = Clock::now() >= nextBeat;
            if (beat) {
                nextBeat = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(settings_.heartbeatInterval));
            }
            // Serve comes first so that a pending registration has set the heartbeat key before
            // Heartbeat tries to extend it.
            if (!Serve(redis) || (beat && !Heartbeat(redis))) break;
            if (lost) PostLog("Redis reached again; this node's users are published anew");
            lost = false;
            std::unique_lock lock(mutex_);
            if (stop_) return;
            // The condition covers each kind of queued work, so a request made while Serve was
            // running ends the wait immediately. Any new kind of work has to be added here, or it
            // would sit until the next beat.
            work_.wait_until(lock, nextBeat, [this] {
                return stop_ || registerWanted_ || loadWanted_ || !dirty_.empty() || !messages_.empty();
            });
        }
        {
            std::lock_guard lock(mutex_);
            connected_ = false;
        }
        // Told once per outage, however often a connection is taken and fails again.
        if (!lost) PostLog("lost the connection to Redis (" + redis.Error() + "); retrying");
        lost = true;
        // A server that takes connections and then fails them is asked again only after the
        // pause, like one that cannot be reached.
        std::unique_lock lock(mutex_);
        work_.wait_for(lock, std::chrono::duration<double>(settings_.retryPause), [this] { return stop_; });
    }
}

// Takes the queued work in one step under the lock, then talks to Redis without it, so callers of
// Publish are not held up by the network. Returns false when the connection should be given up.
bool RedisPresence::Serve(Connection& redis) {
    bool reregister = false;
    bool load = false;
    std::vector<std::pair<std::string, int>> writes;
    std::deque<Outgoing> messages;
    {
        std::lock_guard lock(mutex_);
        reregister = registerWanted_;
        registerWanted_ = false;
        if (reregister) {
            // Registering deletes the node's hash, so its current users are all marked for writing
            // again.
            for (const auto& [user, status] : own_) dirty_.insert(user);
        }
        for (const std::string& user : dirty_) {
            const auto it = own_.find(user);
            writes.emplace_back(user, it == own_.end() ? chat_status::kOffline : it->second);
        }
        dirty_.clear();
        messages.swap(messages_);
        load = loadWanted_;
        loadWanted_ = false;
    }
    // Asks for a full registration instead of putting the writes back: it clears the hash and
    // republishes own_, which also covers lost removals. A load request is kept, but the messages
    // taken are not requeued, and some may already have been published. It locks mutex_, so it
    // must not be called with that held.
    const auto fail = [&] {
        std::lock_guard lock(mutex_);
        registerWanted_ = true;
        loadWanted_ = loadWanted_ || load;
        return false;
    };
    const std::string& id = settings_.nodeId;
    const std::string usersKey = settings_.prefix + "presence:" + id;
    const std::string channel = settings_.prefix + "presence";
    // Has to precede the user writes, because its DEL would wipe them.
    if (reregister && !Register(redis)) return fail();

    std::size_t replies = 0;
    // The hash is changed before the change is published. A load running between the two sees the
    // new value and later gets the same change again, which is harmless; in the opposite order the
    // change could come before the marker yet be missing from the snapshot.
    for (const auto& [user, status] : writes) {
        if (status == chat_status::kOffline) {
            redis.Append({"HDEL", usersKey, user});
        } else {
            redis.Append({"HSET", usersKey, user, std::to_string(status)});
        }
        std::string payload = "S";
        PutText(payload, id);
        PutText(payload, user);
        PutText(payload, std::to_string(status));
        redis.Append({"PUBLISH", channel, payload});
        replies += 2;
    }
    for (const Outgoing& message : messages) {
        std::string payload = "P";
        PutText(payload, id);
        PutText(payload, message.sender);
        PutText(payload, message.target);
        PutText(payload, message.message);
        redis.Append({"PUBLISH", channel, payload});
        ++replies;
    }
    // One reply is read for each command appended, or later commands would get the wrong replies:
    // three writes and two messages make 3 * 2 + 2 = 8.
    for (std::size_t i = 0; i < replies; ++i) {
        if (!redis.Next()) return fail();
    }
    if (load && !Load(redis)) return fail();
    return true;
}

bool RedisPresence::Register(Connection& redis) {
    const std::string& id = settings_.nodeId;
    // The heartbeat key is set before the id joins the node set, because a sweep in between would
    // treat a listed node without a heartbeat as stopped.
    redis.Append({"SET", settings_.prefix + "presence-node:" + id, "1", "PX", Millis(settings_.heartbeatTtl)});
    redis.Append({"SADD", settings_.prefix + "presence-nodes", id});
    redis.Append({"DEL", settings_.prefix + "presence:" + id});
    // The other nodes drop what they still hold of this node; its users follow anew.
    std::string reset = "Z";
    PutText(reset, id);
    redis.Append({"PUBLISH", settings_.prefix + "presence", reset});
    // One reply for each of the four commands above.
    for (int i = 0; i < 4; ++i) {
        if (!redis.Next()) return false;
    }
    return true;
}

bool RedisPresence::Heartbeat(Connection& redis) {
    // With XX the key is only extended if it still exists. A nil reply reveals that it ran out, so
    // another node may have swept this one's users; a plain SET would hide that.
    Reply beat = redis.Command(
        {"SET", settings_.prefix + "presence-node:" + settings_.nodeId, "1", "XX", "PX", Millis(settings_.heartbeatTtl)});
    if (!beat) return false;
    if (beat->type == REDIS_REPLY_NIL) {
        PostLog("this node's heartbeat had run out; publishing its users again");
        std::lock_guard lock(mutex_);
        registerWanted_ = true;
    }
    // The script runs atomically, so when several nodes sweep at about the same time, only the
    // first finds and reports a given stopped node.
    Reply swept = redis.Command({"EVAL", kSweepScript, "0", settings_.prefix});
    if (!swept) return false;
    if (swept->type == REDIS_REPLY_ARRAY) {
        for (std::size_t i = 0; i < swept->elements; ++i) {
            PostLog("node " + TextOf(swept->element[i]) + " stopped; its users are offline");
        }
    }
    return true;
}

bool RedisPresence::Load(Connection& redis) {
    std::uint64_t token = 0;
    {
        std::lock_guard lock(mutex_);
        token = nextLoad_++;
    }
    Inbound snapshot;
    snapshot.type = Inbound::Type::Snapshot;
    snapshot.token = token;
    std::string marker;
    // The script puts "L" in front, so token 7 on node "n1" is published as "L1:72:n1".
    PutText(marker, std::to_string(token));
    PutText(marker, settings_.nodeId);
    Reply reply = redis.Command({"EVAL", kLoadScript, "0", settings_.prefix, marker});
    if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements % 2 != 0) {
        if (reply) PostLog("loading the presence failed: " + TextOf(reply.get()));
        Post(std::move(snapshot));  // loaded = false: the changes after the marker apply as they are
        // An error reply still came over a working connection, so only a missing reply makes the
        // caller reconnect.
        return reply != nullptr;
    }
    snapshot.loaded = true;
    // The reply alternates node ids with their hashes, and each hash is again a flat list of user,
    // status, user, status.
    for (std::size_t i = 0; i + 1 < reply->elements; i += 2) {
        const std::string node = TextOf(reply->element[i]);
        // The picture holds other nodes only; this node's users are in own_.
        if (node == settings_.nodeId) continue;
        const redisReply* users = reply->element[i + 1];
        for (std::size_t j = 0; users && j + 1 < users->elements; j += 2) {
            int status = 0;
            if (!ParseStatus(TextOf(users->element[j + 1]), status) || status == chat_status::kOffline) continue;
            snapshot.users[node][TextOf(users->element[j])] = status;
        }
    }
    Post(std::move(snapshot));
    return true;
}

// --- the subscription thread ------------------------------------------------------------

void RedisPresence::RunSubscription() {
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
        const std::string channel = settings_.prefix + "presence";
        redis.Append({"SUBSCRIBE", channel});
        bool subscribed = false;
        auto lastHeard = Clock::now();
        auto nextPing = Clock::now() + std::chrono::duration_cast<Clock::duration>(pause);
        bool alive = true;
        while (alive && !Stopping()) {
            int done = 0;
            while (!done) {
                if (redisBufferWrite(context, &done) != REDIS_OK) {
                    alive = false;
                    break;
                }
            }
            void* raw = nullptr;
            // This parses only bytes already read and leaves raw null when no whole reply is
            // there.
            if (!alive || redisGetReplyFromReader(context, &raw) != REDIS_OK) break;
            if (raw) {
                Reply reply(static_cast<redisReply*>(raw));
                // Channel events have three elements; the answer to a PING on a subscription has
                // two and is skipped here, having already counted as a sign of life when it was
                // read.
                if (reply->type != REDIS_REPLY_ARRAY || reply->elements < 3) continue;
                const std::string kind = TextOf(reply->element[0]);
                if (kind == "subscribe") {
                    subscribed = true;
                    {
                        std::lock_guard lock(mutex_);
                        // Requested only once the subscription is confirmed, since a marker
                        // published earlier would never reach this node.
                        loadWanted_ = true;  // the users up to now are loaded behind a marker
                    }
                    work_.notify_all();
                } else if (kind == "message") {
                    OnStreamMessage(TextOf(reply->element[2]));
                }
                // Further replies may be buffered already, and poll would not report those, so
                // they are used up first.
                continue;
            }
            const auto now = Clock::now();
            if (now >= nextPing) {
                redis.Append({"PING"});  // a silent subscription may be a dead one
                nextPing = now + std::chrono::duration_cast<Clock::duration>(pause);
            }
            // Arriving bytes, including ping answers, reset the clock. With an interval of 5
            // seconds and a timeout of 2, the connection is dropped after more than 12 silent
            // seconds.
            if (now - lastHeard > std::chrono::duration_cast<Clock::duration>(
                                      pause * 2 + std::chrono::duration<double>(settings_.commandTimeout))) {
                break;
            }
            pollfd watch{context->fd, POLLIN, 0};
            // The 50 ms limit bounds how long a stop or a due ping goes unnoticed here.
            const int ready = poll(&watch, 1, 50);
            if (ready < 0) break;
            if (ready > 0) {
                // poll also reports a closed connection as ready; the read then fails and ends the
                // loop.
                if (redisBufferRead(context) != REDIS_OK) break;
                lastHeard = Clock::now();
            }
        }
        if (subscribed && !Stopping()) PostLog("lost the subscription to the presence's changes; subscribing again");
        std::unique_lock lock(mutex_);
        work_.wait_for(lock, std::chrono::duration<double>(settings_.retryPause), [this] { return stop_; });
    }
}

// Turns a channel payload into an Inbound item by its leading tag. Redis delivers a node's own
// publications back to it, so items from this node are dropped, except for its own load markers
// and the news that it was swept.
void RedisPresence::OnStreamMessage(const std::string& payload) {
    if (payload.empty()) return;
    const std::string& self = settings_.nodeId;
    std::string_view in(payload);
    const char tag = in.front();
    in.remove_prefix(1);
    Inbound item;
    std::string node;
    switch (tag) {
        case 'S': {
            std::string status;
            if (!GetText(in, item.node) || !GetText(in, item.user) || !GetText(in, status) || !in.empty() ||
                !ParseStatus(status, item.status)) {
                PostLog("ignored a malformed status change");
                return;
            }
            if (item.node == self) return;
            item.type = Inbound::Type::Status;
            break;
        }
        case 'P':
            if (!GetText(in, item.node) || !GetText(in, item.sender) || !GetText(in, item.user) ||
                !GetText(in, item.text) || !in.empty()) {
                PostLog("ignored a malformed private message");
                return;
            }
            if (item.node == self) return;
            item.type = Inbound::Type::Message;
            break;
        case 'Z':
            if (!GetText(in, item.node) || item.node == self) return;
            item.type = Inbound::Type::NodeReset;
            break;
        case 'G':
            // The sweep script appends the bare node id, without a length prefix, so the rest of
            // the payload is the id.
            item.node = std::string(in);
            if (item.node == self) {
                // Swept while still alive: register and publish everything again.
                {
                    std::lock_guard lock(mutex_);
                    registerWanted_ = true;
                }
                work_.notify_all();
                return;
            }
            item.type = Inbound::Type::NodeGone;
            break;
        case 'L': {
            std::string token;
            // Each load publishes its marker to every node, but tokens are counted per node, so
            // another node's marker could match the wrong snapshot.
            if (!GetText(in, token) || !GetText(in, node) || node != self) return;  // another node's load
            item.type = Inbound::Type::Marker;
            try {
                item.token = std::stoull(token);
            } catch (const std::exception&) {
                return;
            }
            break;
        }
        default: return;
    }
    Post(std::move(item));
}

}  // namespace tavorin::server
