#pragma once
// One in-process room hub and player store (SQLite in a temporary folder) on one manual
// clock, and tables of complete clients over them.

#include "FakeReferee.h"
#include "harness/BurstRoomClient.h"
#include "harness/MultiClientTable.h"
#include "platform/local/LocalPlayerBackend.h"
#include "platform/local/LocalRoomClient.h"
#include "platform/sim/ManualClock.h"
#include "platform/sql/SqliteConnection.h"
#include "services/PlayerStore.h"
#include "services/RoomHub.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavorin {
inline void PrintTo(MatchOutcome outcome, std::ostream* out) { *out << OutcomeName(outcome); }
}  // namespace tavorin

namespace tavorin::testing {

class Services {
public:
    Services() {
        static int counter = 0;
        folder_ = std::filesystem::temp_directory_path() /
                  ("tavorin-match-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(folder_);
        db_ = sql::OpenSqlite((folder_ / "players.db").string());
        store_ = std::make_unique<PlayerStore>(*db_);
        hub_ = std::make_unique<RoomHub>(clock, [this](const std::string& player, const std::string& token) {
            return store_->CheckToken(player, token);
        });
    }
    ~Services() {
        table.reset();
        hub_.reset();
        store_.reset();
        db_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // `holdSeconds[h]`, when given and above 0, makes the room client of human h one that
    // receives in bursts (BurstRoomClient): what arrives within that time comes at once.
    MultiClientTable& Table(TableOptions options, std::vector<double> holdSeconds = {}) {
        ClientPortsFactory factory{
            [this, holds = std::move(holdSeconds), made = std::size_t{0}]() mutable {
                const double hold = made < holds.size() ? holds[made] : 0.0;
                ++made;
                if (hold > 0) return std::unique_ptr<RoomClient>(std::make_unique<BurstRoomClient>(*hub_, clock, hold));
                return std::unique_ptr<RoomClient>(std::make_unique<LocalRoomClient>(*hub_, clock));
            },
            [this] { return std::unique_ptr<PlayerBackend>(std::make_unique<LocalPlayerBackend>(*store_, clock)); }};
        table = std::make_unique<MultiClientTable>(clock, std::move(factory), std::move(options));
        return *table;
    }

    // A table whose room the services referee, as far as the clients meet it: the referee
    // draws the dice and reads the digests (FakeReferee.h), and every client plays the match
    // as a refereed one once MarkRefereed() has run, after Gather().
    MultiClientTable& RefereedTable(TableOptions options) {
        ClientPortsFactory factory{
            [this] {
                return std::unique_ptr<RoomClient>(
                    std::make_unique<RefereedRoomClient>(std::make_unique<LocalRoomClient>(*hub_, clock), referee));
            },
            [this] { return std::unique_ptr<PlayerBackend>(std::make_unique<LocalPlayerBackend>(*store_, clock)); }};
        table = std::make_unique<MultiClientTable>(clock, std::move(factory), std::move(options));
        return *table;
    }
    // After Gather(): every client's table choice marks the room as refereed.
    void MarkRefereed() {
        for (int h = 0; h < table->HumanCount(); ++h) table->human(h).tableChoice.refereed = true;
    }
    RefereedRoomClient& RoomOf(int h) { return static_cast<RefereedRoomClient&>(*table->human(h).room); }

    RoomHub& hub() { return *hub_; }

    ManualClock clock{1.0 / 20.0};
    FakeReferee referee{clock};
    std::unique_ptr<MultiClientTable> table;

private:
    std::filesystem::path folder_;
    std::unique_ptr<sql::SqlConnection> db_;
    std::unique_ptr<PlayerStore> store_;
    std::unique_ptr<RoomHub> hub_;
};

}  // namespace tavorin::testing
