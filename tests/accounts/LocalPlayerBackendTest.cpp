#include "platform/local/LocalPlayerBackend.h"

#include "platform/sim/ManualClock.h"
#include "platform/sql/SqliteConnection.h"
#include "services/PlayerStore.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

class LocalPlayerBackendTest : public ::testing::Test {
protected:
    std::unique_ptr<sql::SqlConnection> connection = sql::OpenSqlite(":memory:");
    PlayerStore store{*connection};
    ManualClock clock;
    LocalPlayerBackend backend{store, clock};
    std::vector<std::string> answers;

    PlayerBackend::ErrorCallback Failure(std::string name) {
        return [this, name](const std::string& message) { answers.push_back(name + " failed: " + message); };
    }
};

TEST_F(LocalPlayerBackendTest, AnswersArriveOnALaterStepInCallOrder) {
    LoginResult login;
    std::string token;
    UserDataRecords data;
    backend.LoginWithCustomID(
        "device", true,
        [&](const LoginResult& result) {
            login = result;
            answers.push_back("login");
        },
        Failure("login"));
    backend.UpdateUserTitleDisplayName("Shown", [&] { answers.push_back("name"); }, Failure("name"));
    backend.UpdateUserData({{"PlayerName", "Kiran"}}, UserDataPermission::Public, [&] { answers.push_back("write"); },
                           Failure("write"));
    backend.GetUserData(
        "",
        [&](const UserDataRecords& result) {
            data = result;
            answers.push_back("read");
        },
        Failure("read"));
    backend.GetPhotonAuthenticationToken(
        "app",
        [&](const std::string& result) {
            token = result;
            answers.push_back("token");
        },
        Failure("token"));
    EXPECT_TRUE(answers.empty()) << "answered inside the call";

    clock.RunUntilIdle(1.0);
    EXPECT_EQ(answers, (std::vector<std::string>{"login", "name", "write", "read", "token"}));
    EXPECT_TRUE(login.NewlyCreated);
    ASSERT_EQ(data.count("PlayerName"), 1u);
    EXPECT_EQ(data.at("PlayerName").Value, "Kiran");
    EXPECT_EQ(store.DisplayNameOf(login.PlayFabId), "Shown");
    EXPECT_TRUE(store.CheckToken(login.PlayFabId, token));
}

TEST_F(LocalPlayerBackendTest, RefusalsReachTheFailureCallbackWithTheirMessage) {
    backend.GetUserData("", [&](const UserDataRecords&) { answers.push_back("read"); }, Failure("read"));
    backend.LoginWithCustomID("unknown", false, [&](const LoginResult&) { answers.push_back("login"); },
                              Failure("login"));
    backend.LoginWithCustomID("device", true, [&](const LoginResult&) { answers.push_back("login"); },
                              Failure("login"));
    backend.GetUserData("0123456789ABCDEF", [&](const UserDataRecords&) { answers.push_back("read"); },
                        Failure("read"));
    backend.UpdateUserData({{"", "x"}}, UserDataPermission::Public, [&] { answers.push_back("write"); },
                           Failure("write"));
    clock.RunUntilIdle(1.0);
    EXPECT_EQ(answers, (std::vector<std::string>{"read failed: Not signed in", "login failed: User not found", "login",
                                                 "read failed: User not found",
                                                 "write failed: Invalid user data key"}));
}

TEST_F(LocalPlayerBackendTest, AnswersStillQueuedWhenTheBackendGoesAreDropped) {
    auto shortLived = std::make_unique<LocalPlayerBackend>(store, clock);
    shortLived->LoginWithCustomID("device", true, [&](const LoginResult&) { answers.push_back("login"); },
                                  Failure("login"));
    shortLived.reset();
    clock.RunUntilIdle(1.0);
    EXPECT_TRUE(answers.empty());
}

}  // namespace
}  // namespace tavorin
