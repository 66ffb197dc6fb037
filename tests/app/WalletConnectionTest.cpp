/*
 * Checks which wallet a program opens, given its settings and the --local-wallet choice. Settings
 * are loaded together with their origins and passed to one of two choosers, the operator's strict
 * one or the client's, which falls back on a local SQLite wallet. Each returns a factory that
 * opens the connection when it is called, or an empty factory and an error text. The error names
 * the place of the setting but must not repeat a password.
 */
#include "app/WalletConnection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tavorin {
namespace {

// A data folder of the test's own, so that the local wallet is never the machine's.
class WalletChoice : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavorin-wallet-choice-XXXXXX";
        data_ = mkdtemp(pattern);
        // The path of the local wallet follows this variable, so it has to be set before a test
        // asks for that path.
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(data_);
    }

    // A command line loaded from a settings file holding `text`.
    static CommandLine Loaded(const std::string& text, const std::string& path) {
        // The unnamed stream is closed at the end of the statement, so the loader below reads the
        // complete text. Callers put the path inside the data folder, which is removed after the
        // test.
        std::ofstream(path) << text;
        CommandLine command;
        command.settingsPath = path;
        EXPECT_EQ(LoadDeploymentSettings(path, true, command.settings, &command.origins), "");
        return command;
    }

    std::string data_;
};

TEST_F(WalletChoice, TheOperatorToolRunsOnlyOnAWalletTheOperatorNamed) {
    CommandLine unnamed;
    unnamed.settingsPath = data_ + "/settings.conf";
    std::string error;
    EXPECT_FALSE(OperatorWalletConnections(unnamed, false, error));
    EXPECT_NE(error.find("no wallet named"), std::string::npos) << error;
    EXPECT_NE(error.find(unnamed.settingsPath), std::string::npos) << error;
    EXPECT_NE(error.find("--local-wallet"), std::string::npos) << error;
    // The refusal must leave nothing behind: an empty wallet created here could later be mistaken
    // for a real one.
    EXPECT_FALSE(std::filesystem::exists(LocalWalletPath()));

    error.clear();
    const WalletConnectionFactory local = OperatorWalletConnections(unnamed, true, error);
    ASSERT_TRUE(local) << error;
    // Calling the factory opens the connection, and after that the wallet file exists.
    EXPECT_EQ(local()->Driver(), "sqlite");
    EXPECT_TRUE(std::filesystem::exists(LocalWalletPath()));

    const CommandLine server = Loaded("connString = SERVER=db;DATABASE=w;PASSWORD=hunter2\n", data_ + "/server.conf");
    error.clear();
    // The factory is not called, so the test needs no database server.
    EXPECT_TRUE(OperatorWalletConnections(server, false, error)) << error;
    // The settings name a server and the flag names the local wallet. The tool refuses to choose,
    // since either choice could put payments into the wrong wallet.
    EXPECT_FALSE(OperatorWalletConnections(server, true, error));
    EXPECT_NE(error.find("name two wallets"), std::string::npos) << error;
    EXPECT_NE(error.find(data_ + "/server.conf:1"), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
}

TEST_F(WalletChoice, AnEmptyConnStringInTheFileIsNoNameForTheOperatorButTheClientsLocalWallet) {
    const CommandLine empty = Loaded("# local play\nconnString =\n", data_ + "/empty.conf");
    std::string error;
    EXPECT_FALSE(OperatorWalletConnections(empty, false, error));
    EXPECT_NE(error.find(data_ + "/empty.conf:2"), std::string::npos) << error;
    error.clear();
    const WalletConnectionFactory client = WalletConnections(empty, error);
    ASSERT_TRUE(client) << error;
    EXPECT_EQ(client()->Driver(), "sqlite");
}

TEST_F(WalletChoice, ABadConnStringNamesWhereItWasSetAndNoneOfItsValue) {
    const std::string path = data_ + "/bad.conf";
    // The semicolon inside the password splits it, so part 4 is "ter2=1" and its key is a piece of
    // the password. That is why the message gives the part's position and the key before it, not
    // the unknown key itself.
    const CommandLine file = Loaded("webAddress = x\nconnString = SERVER=a;DATABASE=b;PASSWORD=hun;ter2=1\n", path);
    // Set only after the first command line was loaded, so that one keeps the file's value, while
    // the second load of the same file gets this one.
    setenv("TAVORIN_connString", "SERVER=a;DATABASE=b;SslMode=Requierd", 1);
    CommandLine environment;
    const std::string loaded = LoadDeploymentSettings(path, true, environment.settings, &environment.origins);
    unsetenv("TAVORIN_connString");
    ASSERT_EQ(loaded, "");
    struct Case {
        const CommandLine& command;
        std::string expected;
    };
    const Case cases[] = {
        {file, path + ":2: connString: the wallet connection setting's part 4 (after PASSWORD) has an unknown key"},
        {environment, "the environment variable TAVORIN_connString: connString: the wallet connection setting's "
                      "SslMode is none of None, Required, VerifyCA and VerifyFull"},
    };
    for (const auto& c : cases) {
        // Both choosers have to report a bad value in the same words.
        for (const bool operatorTool : {false, true}) {
            std::string error;
            const WalletConnectionFactory connect =
                operatorTool ? OperatorWalletConnections(c.command, false, error) : WalletConnections(c.command, error);
            EXPECT_FALSE(connect);
            // Position 0 means that the message begins with the origin, not merely that it
            // contains it.
            EXPECT_EQ(error.find(c.expected), 0u) << error;
            for (const char* piece : {"hun", "ter2", "Requierd"}) EXPECT_EQ(error.find(piece), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace tavorin
