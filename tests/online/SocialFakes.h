/*
 * Puts the timing of chat and friends answers in the test's hands: a request stores its callback
 * or report in a queue, and nothing is called back from inside the request itself. Chat reports
 * wait in a ChatScript and are delivered by the client's Service(); friends and record requests
 * wait in the backend until Flush() or Answer() runs them. The script lives outside the clients,
 * so its records span several connections, while its queue and connected flag start afresh with
 * each new client.
 */
#pragma once
// Scripted stand-ins for the social tests: a chat client whose reports the test queues and
// which records what the session sent, and a backend whose friends operations answer only when
// the test says so.

#include "platform/ChatClient.h"
#include "platform/sim/SilentPlayerBackend.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavorin::testing {

// Everything the chat clients of one session did, and the reports queued for the current one.
struct ChatScript {
    struct Sent {
        std::string to;
        std::string text;
    };
    bool refuseConnect = false;  // Connect() returns false
    // Stays in force until the test clears it, so each further attempt to connect is dropped as
    // well.
    bool dropAtOnce = false;     // the service reports a disconnect in the first Service()
    int created = 0;
    int serviced = 0;
    std::vector<ChatAuthentication> authentications;
    std::vector<std::vector<std::string>> subscribed;
    std::vector<int> ownStatuses;
    std::vector<std::vector<std::string>> registered;
    std::vector<Sent> sent;
    std::deque<std::function<void(ChatListener&)>> reports;
    // Turns true when the report queued by Accept is delivered, not when Connect returns true.
    // Until then private messages are refused.
    bool connected = false;

    // Defined below ScriptedChatClient, whose full definition it needs. The factory and its
    // clients keep pointing to this script, so it must outlive them and stay in place.
    ChatClientFactory Factory();
    // Queues the reports of a service that accepts the session.
    void Accept() {
        reports.push_back([this](ChatListener& l) {
            // The flag changes before the listener hears of it, so a listener that sends a message
            // straight from OnChatConnected succeeds.
            connected = true;
            l.OnChatConnected();
        });
    }
    void Drop() {
        reports.push_back([this](ChatListener& l) {
            connected = false;
            l.OnChatDisconnected("lost");
        });
    }
};

class ScriptedChatClient final : public ChatClient {
public:
    ScriptedChatClient(ChatScript& script, ChatListener& listener) : script_(script), listener_(listener) {}
    bool Connect(const std::string&, const std::string&, const ChatAuthentication& authentication) override {
        // A refused attempt returns before anything is recorded, so authentications counts just
        // the attempts that got through.
        if (script_.refuseConnect) return false;
        script_.authentications.push_back(authentication);
        if (script_.dropAtOnce) script_.Drop();
        return true;
    }
    void Service() override {
        ++script_.serviced;
        // Runs until the queue is empty, including reports added on the way: if the listener
        // subscribes while it handles the accepted connection, the subscription is confirmed in
        // this same call.
        while (!script_.reports.empty()) {
            // The report is taken off the queue before it runs, because it may add new ones.
            auto report = std::move(script_.reports.front());
            script_.reports.pop_front();
            report(listener_);
        }
    }
    bool Subscribe(const std::vector<std::string>& channels) override {
        script_.subscribed.push_back(channels);
        // The report keeps its own copy of the channel names, as it runs after this call has
        // returned. Every channel is confirmed, one true per name.
        script_.reports.push_back([channels](ChatListener& l) {
            l.OnChatSubscribed(channels, std::vector<bool>(channels.size(), true));
        });
        return true;
    }
    bool SetOnlineStatus(int status) override {
        script_.ownStatuses.push_back(status);
        return true;
    }
    bool AddFriends(const std::vector<std::string>& ids) override {
        script_.registered.push_back(ids);
        return true;
    }
    bool SendPrivateMessage(const std::string& to, const std::string& text) override {
        if (!script_.connected) return false;
        script_.sent.push_back({to, text});
        return true;
    }
    // Goes offline without a report to the listener, unlike Drop.
    void Disconnect() override { script_.connected = false; }
    bool IsConnected() const override { return script_.connected; }

private:
    ChatScript& script_;
    ChatListener& listener_;
};

inline ChatClientFactory ChatScript::Factory() {
    return [this](ChatListener& listener) {
        ++created;
        connected = false;
        // Reports meant for the previous client are thrown away, so a test has to call Accept or
        // Drop after the new client was made.
        reports.clear();
        return std::make_unique<ScriptedChatClient>(*this, listener);
    };
}

// Friends operations and friends' records answered when the test releases them.
class ScriptedFriendsBackend final : public GuestOnlyPlayerBackend {
public:
    // These four requests are ignored: neither callback is kept, so no answer ever comes.
    void LoginWithCustomID(const std::string&, bool, LoginCallback, ErrorCallback) override {}
    void UpdateUserTitleDisplayName(const std::string&, DoneCallback, ErrorCallback) override {}
    void UpdateUserData(const UserDataEntries&, UserDataPermission, DoneCallback, ErrorCallback) override {}
    void GetPhotonAuthenticationToken(const std::string&, TokenCallback, ErrorCallback) override {}

    void GetUserData(const std::string& id, UserDataCallback ok, ErrorCallback err) override {
        dataAsked.push_back(id);
        // The record is looked up and copied when it is asked for, so changing it before Flush
        // does not alter this answer.
        const auto it = records.find(id);
        if (it == records.end()) {
            pending.push_back([err, id] { err("no such player " + id); });
        } else {
            pending.push_back([ok, data = it->second] { ok(data); });
        }
    }
    void GetFriendsList(FriendsCallback ok, ErrorCallback err) override {
        // Whether the request fails is settled now, but the list itself is read when the answer is
        // given, so friends added before Flush are included.
        if (friendsError.empty()) {
            pending.push_back([this, ok] { ok(friends); });
        } else {
            pending.push_back([this, err] { err(friendsError); });
        }
    }
    // Records the request and leaves the friends list as it is; a test that expects the new friend
    // in the next list puts it there itself. Removals share the same answer queue, so Answer
    // serves both in the order they were made.
    void AddFriend(const std::string& id, DoneCallback ok, ErrorCallback err) override {
        added.push_back(id);
        answers.push_back({std::move(ok), std::move(err)});
    }
    void RemoveFriend(const std::string& id, DoneCallback ok, ErrorCallback err) override {
        removed.push_back(id);
        answers.push_back({std::move(ok), std::move(err)});
    }

    // Answers the list and record requests made so far (not the ones those answers make).
    void Flush() {
        // The count is fixed at the start. With two requests waiting, the first of which makes
        // another, two are answered and the new one is left for the next Flush. The empty check
        // covers an answer that calls Flush itself.
        for (std::size_t n = pending.size(); n > 0 && !pending.empty(); --n) {
            auto next = std::move(pending.front());
            pending.pop_front();
            next();
        }
    }
    // Answers the oldest add or remove: success, or the error `error`.
    void Answer(const std::string& error = "") {
        // At least one add or remove must be waiting. It leaves the queue before its callback
        // runs, so that callback may make the next request.
        auto answer = std::move(answers.front());
        answers.pop_front();
        if (error.empty()) {
            answer.first();
        } else {
            answer.second(error);
        }
    }

    static UserDataRecords Record(const std::string& name, const std::string& avatar = "3",
                                  const std::string& url = "") {
        UserDataRecords data;
        // An empty name or address leaves its entry out altogether, which gives a test a record
        // with a missing key; the avatar index is written even when empty.
        if (!name.empty()) data["PlayerName"].Value = name;
        data["AvatarIndex"].Value = avatar;
        data["LoggedType"].Value = "Guest";
        if (!url.empty()) data["PlayerAvatarUrl"].Value = url;
        return data;
    }

    std::vector<FriendInfo> friends;
    std::string friendsError;
    std::map<std::string, UserDataRecords> records;
    std::vector<std::string> dataAsked, added, removed;
    std::deque<std::function<void()>> pending;
    std::deque<std::pair<DoneCallback, ErrorCallback>> answers;
};

}  // namespace tavorin::testing
