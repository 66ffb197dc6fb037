// The in-process services on a real file with the player store on its worker thread: what a
// backend writes through the worker's connection, the hub reads through the main one.
#include "app/InProcessServices.h"

#include "platform/Random.h"
#include "platform/sim/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tavorin {
namespace {

namespace fs = std::filesystem;

// Declared first in the test, it is destroyed last, when the services no longer use the file
// inside it.
struct TempFolder {
    TempFolder() {
        path = fs::temp_directory_path() / ("tavorin-services-" + std::to_string(SystemRandom().Range(0, 1 << 30)));
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

class Connected : public RoomListener {
public:
    std::vector<std::string> seen;
    void OnConnectedToMaster() override { seen.push_back("connected"); }
    void OnDisconnected(DisconnectCause cause) override { seen.push_back(DisconnectCauseText(cause)); }
};

TEST(InProcessServices, ATokenIssuedOnTheWorkerLetsTheRoomClientIn) {
    TempFolder folder;
    ManualClock clock;
    InProcessServices services(clock, (folder.path / "players.sqlite").string(),
                               InProcessServices::StoreThread::Worker);
    std::unique_ptr<PlayerBackend> backend = services.NewBackend();
    std::unique_ptr<RoomClient> room = services.NewRoomClient();

    std::vector<std::string> steps;
    LoginResult login;
    std::string token;
    // A failure is recorded as a step too, so it counts towards ending the wait below, and the
    // comparison after it prints the message.
    const auto failed = [&steps](const std::string& message) { steps.push_back("failed: " + message); };
    backend->LoginWithCustomID("device", true, [&](const LoginResult& result) {
        login = result;
        steps.push_back("login");
    }, failed);
    // Asked for without waiting for the login's answer. The expected steps show that the answers
    // still come in the order of the requests.
    backend->GetPhotonAuthenticationToken("app", [&](const std::string& result) {
        token = result;
        steps.push_back("token");
    }, failed);
    // The worker runs in real time, which the manual clock knows nothing of. So the loop advances
    // the clock frame by frame to let answers in, yields to the worker between frames, and gives
    // up after ten real seconds instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (steps.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        clock.Advance(clock.FrameInterval());
        std::this_thread::yield();
    }
    // An assertion that stops the test, because without both answers the login and the token used
    // below would be empty.
    ASSERT_EQ(steps, (std::vector<std::string>{"login", "token"}));

    Connected listener;
    room->AddListener(listener);
    EXPECT_TRUE(room->Connect({login.PlayFabId, login.PlayFabId, token}, "1.4"));
    clock.RunUntilIdle(1.0);
    EXPECT_EQ(listener.seen, (std::vector<std::string>{"connected"}));
    // The token was issued through the worker's connection, and this check asks the store the
    // services expose.
    EXPECT_TRUE(services.Store().CheckToken(login.PlayFabId, token));
    // The listener was declared after the room client and is destroyed before it, so it has to be
    // taken off first.
    room->RemoveListener(listener);
}

}  // namespace
}  // namespace tavorin
