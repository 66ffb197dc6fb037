// Two chat client processes on two tavorin-services processes that share presence through the
// test command's Redis server (TAVORIN_TEST_REDIS) and one data folder: B sees A come online,
// gets A's invitation with A as its sender, and sees A go offline once A's process is gone.
#include "tests/e2e/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <cstdlib>

namespace tavorin::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kServicesProgram = TAVORIN_SERVICES_PROGRAM;
constexpr const char* kChatClientProgram = TAVORIN_CHATCLIENT_PROGRAM;
// These are upper bounds: WaitFor returns as soon as its line is there.
constexpr double kStartSeconds = 20;
constexpr double kStepSeconds = 10;

class ChatProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        const char* redis = std::getenv("TAVORIN_TEST_REDIS");
        // The skip returns with folder_ still empty, which TearDown, run even so, tests before it
        // removes anything.
        if (redis == nullptr || *redis == '\0') GTEST_SKIP() << "TAVORIN_TEST_REDIS is not set";
        char pattern[] = "/tmp/tavorin_chat_e2e_XXXXXX";
        folder_ = mkdtemp(pattern);
        fs::create_directories(folder_ + "/data");
        for (int i = 0; i < 2; ++i) {
            const std::string home = folder_ + "/node" + std::to_string(i);
            fs::create_directories(home);
            // Port 0 lets the system pick free ports, so the two nodes do not collide. The data
            // folder and Redis are shared; the home folder is each node's own.
            nodes_[i] = std::make_unique<ChildProcess>(ChildProcess::Spec{
                kServicesProgram,
                {"--port", "0", "--http-port", "0", "--data", folder_ + "/data", "--allow-payment-stand-in", "--redis", redis},
                {{"XDG_CONFIG_HOME", home}, {"XDG_DATA_HOME", home}},
                home + "/stderr"});
            const auto listening = nodes_[i]->WaitFor("tavorin-services", In(kStartSeconds));
            ASSERT_TRUE(listening) << nodes_[i]->Report();
            const auto at = listening->find("ws=");
            ASSERT_NE(at, std::string::npos) << *listening;
            // Takes what stands between `ws=` and the next space: in `ws=host:5001 http=x`, `at`
            // is 0 and the space is at 12, so 12 - 0 - 3 = 9 characters, `host:5001`. With no
            // space after it the count is huge and substr stops at the end of the line.
            addresses_[i] = listening->substr(at + 3, listening->find(' ', at) - at - 3);
        }
        ASSERT_NE(addresses_[0], addresses_[1]);
    }
    void TearDown() override {
        // The clients go first, then the nodes, and the folder last, because the programs have
        // their homes and stderr files in it.
        clients_.clear();
        for (auto& node : nodes_) node.reset();
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }

    // A chat client signed in on node `node`; its player id in `id`.
    ChildProcess& SignedIn(int node, const std::string& device, std::string& id) {
        const std::string home = folder_ + "/" + device;
        fs::create_directories(home);
        // Each process sits behind a unique_ptr, so the reference returned here stays valid when
        // the vector grows for the next client.
        clients_.push_back(std::make_unique<ChildProcess>(ChildProcess::Spec{
            kChatClientProgram, {"--services", addresses_[node], "--device", device},
            {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_DATA_HOME", home}, {"XDG_CONFIG_HOME", home}}, home + "/stderr"}));
        ChildProcess& client = *clients_.back();
        const auto signedIn = client.WaitFor("signed-in", In(kStartSeconds));
        EXPECT_TRUE(signedIn) << client.Report();
        // A failed sign-in leaves the id empty and still returns; the test stops at its HasFailure
        // check.
        id = signedIn.value_or("");
        return client;
    }

    std::string folder_;
    std::unique_ptr<ChildProcess> nodes_[2];
    std::string addresses_[2];
    std::vector<std::unique_ptr<ChildProcess>> clients_;
};

TEST_F(ChatProcesses, BSeesAOnlineGetsItsInvitationAndSeesItGo) {
    std::string a;
    std::string b;
    ChildProcess& clientA = SignedIn(0, "device-a", a);
    ChildProcess& clientB = SignedIn(1, "device-b", b);
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(a, b);

    clientB.Write("connect\n");
    ASSERT_TRUE(clientB.WaitFor("connected", In(kStepSeconds))) << clientB.Report();
    // B watches before A connects, so it must first be told 0, and the later 2 is a change that
    // came over from the other node.
    clientB.Write("watch " + a + "\n");
    ASSERT_TRUE(clientB.WaitFor("status " + a + " 0", In(kStepSeconds))) << clientB.Report();

    clientA.Write("connect\n");
    ASSERT_TRUE(clientA.WaitFor("connected", In(kStepSeconds))) << clientA.Report();
    ASSERT_TRUE(clientB.WaitFor("status " + a + " 2", In(kStepSeconds))) << clientB.Report();

    clientA.Write("send " + b + " INVITE_TO_PLAY_PRIVATE;Ana;50;R77\n");
    const auto invitation = clientB.WaitFor("private", In(kStepSeconds));
    ASSERT_TRUE(invitation) << clientB.Report();
    EXPECT_EQ(*invitation, a + " INVITE_TO_PLAY_PRIVATE;Ana;50;R77");

    // A's process stops: its connection to node 0 ends, and node 1 tells B.
    clientA.Signal(SIGKILL);
    // Reaps A. The earlier `status` line with 0 was used up by the first wait for it, so the next
    // wait needs a new line from B.
    EXPECT_TRUE(clientA.Wait(In(kStepSeconds)));
    ASSERT_TRUE(clientB.WaitFor("status " + a + " 0", In(kStepSeconds))) << clientB.Report();
}

}  // namespace
}  // namespace tavorin::e2e
