#pragma once
// One blocking connection to the Redis server of the shared lobby and presence: connect
// and sign in, commands with their replies, pipelines. Used by one thread at a time; the
// server's password never reaches an error text.

#include "services/server/RedisLobby.h"

#include <hiredis/hiredis.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin::server::redis {

inline timeval TimeOf(double seconds) {
    timeval tv{};
    tv.tv_sec = static_cast<long>(seconds);
    tv.tv_usec = static_cast<long>((seconds - static_cast<double>(tv.tv_sec)) * 1e6);
    return tv;
}

struct ReplyFree {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

inline std::string TextOf(const redisReply* reply) {
    return reply && reply->str ? std::string(reply->str, reply->len) : std::string();
}

class Connection {
public:
    ~Connection() {
        if (context_) redisFree(context_);
    }

    // Connects and signs in; false with the reason when it could not.
    bool Open(const RedisLobbySettings& settings, std::string& why) {
        context_ = redisConnectWithTimeout(settings.host.c_str(), settings.port, TimeOf(settings.commandTimeout));
        if (!context_ || context_->err) {
            why = context_ ? context_->errstr : "out of memory";
            return false;
        }
        redisSetTimeout(context_, TimeOf(settings.commandTimeout));
        if (!settings.password.empty()) {
            Reply reply = Command({"AUTH", settings.password});
            if (!reply || reply->type == REDIS_REPLY_ERROR) {
                // The server's answer, never the password.
                why = reply ? "the server refused the password" : context_->errstr;
                return false;
            }
        }
        return true;
    }

    // Sends one command and waits for its reply; null when the connection failed.
    Reply Command(std::initializer_list<std::string_view> args) {
        Append(args);
        return Next();
    }
    // Queues one command of a pipeline; its reply is read with Next, in order.
    void Append(std::initializer_list<std::string_view> args) {
        std::vector<const char*> argv;
        std::vector<std::size_t> lengths;
        for (std::string_view arg : args) {
            argv.push_back(arg.data());
            lengths.push_back(arg.size());
        }
        redisAppendCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data());
    }
    Reply Next() {
        void* reply = nullptr;
        if (redisGetReply(context_, &reply) != REDIS_OK) return nullptr;
        return Reply(static_cast<redisReply*>(reply));
    }
    redisContext* context() { return context_; }
    std::string Error() const { return context_ ? context_->errstr : "no connection"; }

private:
    redisContext* context_ = nullptr;
};

}  // namespace tavorin::server::redis
