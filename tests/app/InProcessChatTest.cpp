// The in-process chat clients check the player store's realtime token: the one a backend took
// lets its player in, another player's does not.
#include "app/InProcessServices.h"

#include "platform/Random.h"
#include "platform/sim/ManualClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tavorin {
namespace {

namespace fs = std::filesystem;

// Keeps the callbacks as text in the order they came, so one comparison checks both what was told
// and that nothing else was.
class Told final : public ChatListener {
public:
    void OnChatConnected() override { seen.push_back("connected"); }
    void OnChatDisconnected(const std::string& reason) override { seen.push_back("disconnected " + reason); }
    std::vector<std::string> seen;
};

TEST(InProcessChat, TheStoresTokenLetsItsPlayerInAndNoOtherPlayer) {
    const fs::path folder =
        fs::temp_directory_path() / ("tavorin-chat-" + std::to_string(SystemRandom().Range(0, 1 << 30)));
    fs::create_directories(folder);
    {
        // The inner scope destroys the clients and the services before the folder with their
        // database file is removed.
        ManualClock clock;
        InProcessServices services(clock, (folder / "players.sqlite").string());
        std::unique_ptr<PlayerBackend> backend = services.NewBackend();
        LoginResult login;
        std::string token;
        backend->LoginWithCustomID("device", true, [&](const LoginResult& result) { login = result; },
                                   [](const std::string& message) { ADD_FAILURE() << message; });
        backend->GetPhotonAuthenticationToken("app", [&](const std::string& issued) { token = issued; },
                                              [](const std::string& message) { ADD_FAILURE() << message; });
        // The login and the token are filled in by callbacks, so neither may be read before the
        // clock has run.
        clock.RunUntilIdle(1.0);
        ASSERT_FALSE(token.empty());

        // The listeners are declared before the clients that refer to them, so they are destroyed
        // after them.
        Told right;
        Told wrong;
        std::unique_ptr<ChatClient> mine = services.NewChatClient(right);
        std::unique_ptr<ChatClient> theirs = services.NewChatClient(wrong);
        ASSERT_TRUE(mine->Connect("app", "1.0", {login.PlayFabId, token}));
        // Both calls to Connect succeed, even with the wrong player's id. Whether the token was
        // accepted is told to the listener, which is read after Service has run.
        ASSERT_TRUE(theirs->Connect("app", "1.0", {"someone-else", token}));
        mine->Service();
        theirs->Service();
        EXPECT_EQ(right.seen, std::vector<std::string>{"connected"});
        EXPECT_EQ(wrong.seen, std::vector<std::string>{"disconnected Authentication failed"});
        EXPECT_EQ(services.Presence().VisibleStatus(login.PlayFabId), chat_status::kOnline);
    }
    // The overload with an error code does not throw, so a failed cleanup cannot fail the test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace tavorin
