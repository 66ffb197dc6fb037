/*
 * Puts a whole client on services living in the test's own process, so that a sign-in plays out by
 * stepping a clock by hand. The constructor applies the wallet schema and starts the client
 * online. A test then calls SignIn(), which logs in and moves time through RunUntil() until the
 * recorded scenes include MenuScene and a balance is loaded.
 */
#pragma once
// A client signed in as a guest over the in-process services (SQLite files in a temporary
// folder) on a manual clock, with the wallet queue inline and the screens asked for recorded.

#include "accounts/PlayerSession.h"
#include "app/Client.h"
#include "app/InProcessServices.h"
#include "online/PlayFabManager.h"
#include "online/TableChoice.h"
#include "platform/DurableText.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/SceneLoader.h"
#include "platform/WorkQueue.h"
#include "platform/sim/ManualClock.h"
#include "platform/sql/SqliteConnection.h"
#include "services/WalletStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tavorin::testing {

struct TempFolder {
    TempFolder() {
        // The random suffix keeps test processes running side by side out of each other's database
        // files.
        path = std::filesystem::temp_directory_path() /
               ("tavorin-menu-" + std::to_string(SystemRandom().Range(0, 1 << 30)));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        // With an error_code a failed removal is reported here instead of thrown, and a destructor
        // must not throw.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

class SignedInClient : public ::testing::Test {
protected:
    SignedInClient()
        : services(clock, (folder.path / "players.sqlite").string()),
          walletDatabase([path = (folder.path / "wallet.sqlite").string()] { return sql::OpenSqlite(path); }, keys),
          client(ClientPorts{clock, preferences, log, random, systemRandom, &walletOutbox}, DeploymentSettings{}) {
        walletDatabase.ApplySchema();
        // Done in the body because queue and scenes are declared after client and do not exist yet
        // while client is being initialized.
        client.StartOnline(OnlineServices{*backend, *room, scenes, queue, walletDatabase, nullptr, {}});
    }

    // Signs the guest in, up to the session manager asking for the menu with a balance loaded.
    void SignIn() {
        client.playFabManager().Login();
        ASSERT_TRUE(RunUntil([this] { return Asked("MenuScene") && session().myPlayerData.GetCoins(); }));
    }

    // Tests the condition before each 0.05 s step, so one that already holds costs no time, and
    // once more at the end, so one met by the last step still counts. The condition is called
    // repeatedly and should have no side effects that matter.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds = 60) {
        const double end = clock.Now() + maxSeconds;
        while (!done() && clock.Now() < end) clock.Advance(0.05);
        return done();
    }
    // Looks through the whole history of requests, not just the latest one.
    bool Asked(const std::string& scene) const {
        const auto& loaded = scenes.Loaded();
        return std::find(loaded.begin(), loaded.end(), scene) != loaded.end();
    }
    PlayerSession& session() { return client.playerSession(); }
    TableChoice& table() { return client.tableChoice(); }
    PlayFabManager& manager() { return client.playFabManager(); }

    // Declared first and so destroyed last: the databases in it are closed before the folder is
    // removed.
    TempFolder folder;
    ManualClock clock{1.0 / 20.0};
    MemoryPreferences preferences;
    MemoryLog log;
    SeededRandom random{11};
    SystemRandom systemRandom;
    SystemRandom keys;
    InProcessServices services;
    std::unique_ptr<PlayerBackend> backend = services.NewBackend();
    std::unique_ptr<RoomClient> room = services.NewRoomClient();
    wallet::WalletStore walletDatabase;
    MemoryDurableText walletOutbox;  // the data folder's stored outbox
    Client client;
    InlineWorkQueue queue;
    RecordingSceneLoader scenes;
};

}  // namespace tavorin::testing
