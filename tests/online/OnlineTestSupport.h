#pragma once
// One in-process room hub and player store on a manual clock, with complete online clients.
// The player backend can hold back the profile replies of chosen players until released.

#include "harness/BurstRoomClient.h"
#include "harness/OnlineTable.h"
#include "menu/TemporaryMenu.h"
#include "online/GameConfigurationController.h"
#include "platform/local/LocalChatClient.h"
#include "platform/local/LocalPlayerBackend.h"
#include "platform/local/LocalRoomClient.h"
#include "platform/sim/ManualClock.h"
#include "platform/sql/SqliteConnection.h"
#include "services/PlayerStore.h"
#include "services/MatchReferee.h"
#include "services/RoomHub.h"
#include "platform/sim/SilentPlayerBackend.h"

#include <deque>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

namespace tavorin::testing {

// Forwards to the store's backend; GetUserData of a held player id answers only when released.
class HoldingBackend final : public GuestOnlyPlayerBackend {
public:
    struct Held {
        const PlayerBackend* asker;
        std::string id;
        std::function<void()> release;
    };
    HoldingBackend(PlayerStore& store, Scheduler& clock, std::set<std::string>& held, std::deque<Held>& releases,
                   std::vector<std::string>& asked)
        : inner_(store, clock), held_(held), releases_(releases), asked_(asked) {}
    void LoginWithCustomID(const std::string& id, bool create, LoginCallback ok, ErrorCallback err) override {
        inner_.LoginWithCustomID(id, create, std::move(ok), std::move(err));
    }
    void UpdateUserTitleDisplayName(const std::string& name, DoneCallback ok, ErrorCallback err) override {
        inner_.UpdateUserTitleDisplayName(name, std::move(ok), std::move(err));
    }
    void GetUserData(const std::string& id, UserDataCallback ok, ErrorCallback err) override {
        asked_.push_back(id);
        if (!held_.count(id)) return inner_.GetUserData(id, std::move(ok), std::move(err));
        std::weak_ptr<int> alive = alive_;
        releases_.push_back({this, id, [this, alive, id, ok = std::move(ok), err = std::move(err)] {
                                 if (alive.lock()) inner_.GetUserData(id, ok, err);
                             }});
    }
    void UpdateUserData(const UserDataEntries& e, UserDataPermission p, DoneCallback ok, ErrorCallback err) override {
        inner_.UpdateUserData(e, p, std::move(ok), std::move(err));
    }
    void GetPhotonAuthenticationToken(const std::string& app, TokenCallback ok, ErrorCallback err) override {
        inner_.GetPhotonAuthenticationToken(app, std::move(ok), std::move(err));
    }
    void GetFriendsList(FriendsCallback ok, ErrorCallback err) override {
        inner_.GetFriendsList(std::move(ok), std::move(err));
    }
    void AddFriend(const std::string& id, DoneCallback ok, ErrorCallback err) override {
        inner_.AddFriend(id, std::move(ok), std::move(err));
    }
    void RemoveFriend(const std::string& id, DoneCallback ok, ErrorCallback err) override {
        inner_.RemoveFriend(id, std::move(ok), std::move(err));
    }

private:
    LocalPlayerBackend inner_;
    std::set<std::string>& held_;
    std::deque<Held>& releases_;
    std::vector<std::string>& asked_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

struct Services {
    Services() : Services(7) {}
    // `seed` draws the clients' think times and the services' dice.
    explicit Services(std::uint64_t seed) : tableSeed(seed) { hub.SetReferee(&referee); }

    std::uint64_t tableSeed = 7;
    ManualClock clock{1.0 / 20.0};
    std::unique_ptr<sql::SqlConnection> db = sql::OpenSqlite(":memory:");
    PlayerStore store{*db};
    // The services' referee keeps every match's board and draws the dice, as on a real node.
    SeededRandom dice{tableSeed ^ 0xD1CEull};
    MatchReferee referee{dice, nullptr};
    RoomHub hub{clock, [this](const std::string& p, const std::string& t) { return store.CheckToken(p, t); }};
    // The presence service the clients added while `chat` is set reach.
    PresenceHub presence{[this](const std::string& p, const std::string& t) { return store.CheckToken(p, t); }};
    bool chat = false;
    std::set<std::string> held;
    std::deque<HoldingBackend::Held> releases;
    std::vector<std::string> asked;  // every player id whose data was asked for
    // The clients added from then on reach the hub through a BurstRoomClient without a hold,
    // whose connection a test can break.
    bool breakableRooms = false;
    // With a hold of 0 or more, the clients added from then on reach the hub through a
    // BurstRoomClient holding what it receives that long.
    double burstHold = -1;
    OnlineTable table{clock,
                      {[this] {
                           if (burstHold >= 0) {
                               return std::unique_ptr<RoomClient>(std::make_unique<BurstRoomClient>(hub, clock, burstHold));
                           }
                           if (breakableRooms) {
                               return std::unique_ptr<RoomClient>(std::make_unique<BurstRoomClient>(hub, clock, 0.0));
                           }
                           return std::unique_ptr<RoomClient>(std::make_unique<LocalRoomClient>(hub, clock));
                       },
                       [this] {
                           return std::unique_ptr<PlayerBackend>(
                               std::make_unique<HoldingBackend>(store, clock, held, releases, asked));
                       },
                       [this]() -> ChatClientFactory {
                           if (!chat) return {};
                           return [this](ChatListener& listener) {
                               return std::unique_ptr<ChatClient>(std::make_unique<LocalChatClient>(presence, listener));
                           };
                       }},
                      tableSeed};

    // A signed-in client with `coins` coins.
    OnlineClient& Player(int coins = 1000) {
        OnlineClient& c = table.AddClient();
        if (!table.SignIn(c)) throw std::runtime_error("sign-in did not finish");
        table.SetCoins(c, coins);
        return c;
    }
    void ReleaseOne() {
        auto held = std::move(releases.front());
        releases.pop_front();
        held.release();
    }
    // Releases the held request of client `asker` for player `id`; false when none is held.
    bool Release(const OnlineClient& asker, const std::string& id) {
        for (auto it = releases.begin(); it != releases.end(); ++it) {
            if (it->asker != asker.backend.get() || it->id != id) continue;
            auto release = std::move(it->release);
            releases.erase(it);
            release();
            return true;
        }
        return false;
    }
};

// The table screen of the menu client `c` shows now.
inline GameConfigurationController& Tables(OnlineClient& c) {
    if (c.app->Menu() == nullptr) throw std::logic_error("the menu is not shown");
    return c.app->Menu()->Tables();
}

inline int CountOf(const OnlineTable& table, int client, std::string_view prefix) {
    int n = 0;
    for (const TimelineEntry& e : table.Timeline()) {
        if (e.client == client && std::string_view(e.text).starts_with(prefix)) ++n;
    }
    return n;
}

}  // namespace tavorin::testing
