// The operator's commands against a wallet whose answers can get lost.
#include "app/AdminTool.h"
#include "platform/Random.h"
#include "platform/sql/SqliteConnection.h"
#include "services/WalletStore.h"
#include "tests/support/LostAnswerConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

// What a command wrote on one stream.
class Captured {
public:
    // The commands write through C stream handles, so the capture needs a real one. A file from
    // tmpfile has no name to clean up and is deleted when the destructor closes it.
    Captured() : file_(std::tmpfile()) {}
    ~Captured() { std::fclose(file_); }
    std::FILE* file() const { return file_; }
    // One stream is written and then read, and C requires a flush or a reposition between the two.
    // Starting from the beginning also makes a second call return the whole text again.
    std::string Text() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        // The character is held in an int so that a byte of value 255 is not mistaken for EOF.
        for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
        return text;
    }

private:
    std::FILE* file_;
};

class AdminToolTest : public ::testing::Test {
protected:
    AdminToolTest()
        : path_((std::filesystem::temp_directory_path() / ("tavorin-admin-" + std::to_string(keys.Range(0, 1 << 30)) +
                                                            ".sqlite"))
                    .string()),
          database(sql::testing::LostAnswerConnection::Factory([this] { return sql::OpenSqlite(path_); }, loss), keys) {
        database.ApplySchema();
    }
    ~AdminToolTest() override { std::filesystem::remove(path_); }

    struct Run {
        int code;
        std::string out;
        std::string err;
    };
    // Each run gets a fresh pair of captures but the same store, so a later run meets the rows an
    // earlier one left.
    Run Admin(const std::vector<std::string>& args) {
        Captured out, err;
        const int code = RunAdminCommand(args, database, keys, AdminOutput{out.file(), err.file()});
        return {code, out.Text(), err.Text()};
    }
    // Opens its own plain connection to the file, so the count is true even while the store's
    // connection is losing answers.
    std::int64_t PaymentRows() {
        return sql::OpenSqlite(path_)->Execute("SELECT COUNT(*) AS n FROM tblpayment", {}).At(0).Int("n");
    }

    // Members are built in this order: the path needs the keys, and the store needs the keys, the
    // loss and the path. Moving the store up would hand it unbuilt members.
    SystemRandom keys;
    sql::testing::AnswerLoss loss;
    std::string path_;
    wallet::WalletStore database;
};

TEST_F(AdminToolTest, APaymentWhoseOutcomeIsUnknownSaysSoAndARunWithItsKeyRecordsItOnce) {
    loss = {"INSERT INTO tblpayment", 1, true};
    const Run lost = Admin({"payment", "A1B2C3", "250"});
    EXPECT_EQ(lost.code, 1);
    ASSERT_TRUE(lost.out.starts_with("payment key ")) << lost.out;
    // "payment key " is 12 characters long, so the key starts at offset 12. With the line break at
    // offset 20, for example, its length is 20 - 12 = 8.
    const std::string key = lost.out.substr(12, lost.out.find('\n') - 12);
    EXPECT_NE(lost.err.find("the outcome is unknown"), std::string::npos) << lost.err;
    EXPECT_NE(lost.err.find("tavorin-admin payment A1B2C3 250 --key " + key), std::string::npos) << lost.err;
    // Exit code 1 does not mean that no row exists, which is why the message has to offer the key
    // for a repeat.
    EXPECT_EQ(PaymentRows(), 1) << "the insert had reached the database";

    // With the server answering again, the same key leads to the row of the first run instead of a
    // second one.
    loss.serverGone = false;
    const Run again = Admin({"payment", "A1B2C3", "250", "--key", key});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.out.find("recorded before"), std::string::npos) << again.out;
    EXPECT_EQ(PaymentRows(), 1);
}

TEST_F(AdminToolTest, APaymentWhoseAnswerIsLostButCanBeCheckedIsReportedRecorded) {
    // Only the last value differs from the test above: the answer is lost but the server stays, so
    // the tool can look the payment up and exit with 0.
    loss = {"INSERT INTO tblpayment", 1, false};
    const Run run = Admin({"payment", "A1B2C3", "250", "--key", "op-2026-12-23-1"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("recorded payment row"), std::string::npos) << run.out;
    EXPECT_EQ(PaymentRows(), 1);
}

TEST_F(AdminToolTest, AKeyGivenForAnotherPaymentIsRefused) {
    ASSERT_EQ(Admin({"payment", "A1B2C3", "250", "--key", "k1"}).code, 0);
    // Same key, other amount: passing this off as a repeat would let the operator believe that 300
    // had been recorded.
    const Run other = Admin({"payment", "A1B2C3", "300", "--key", "k1"});
    EXPECT_EQ(other.code, 1);
    EXPECT_NE(other.err.find("nothing recorded"), std::string::npos) << other.err;
    EXPECT_EQ(PaymentRows(), 1);
}

TEST_F(AdminToolTest, APaymentOutsideItsLimitsIsRefusedAndRecordsNothing) {
    // 10000001 is one above the limit, the next value is the largest signed 64-bit number, and the
    // one after it does not fit 64 bits. "1e3" and "12abc" start with digits, so a parser that
    // stops at the first other character would take them for 1 and 12.
    for (const char* coins : {"0", "-5", "10000001", "9223372036854775807", "99999999999999999999", "1e3", "12abc", ""}) {
        const Run run = Admin({"payment", "A1B2C3", coins});
        EXPECT_EQ(run.code, 2) << coins;
        EXPECT_NE(run.err.find("from 1 to 10000000"), std::string::npos) << coins << ": " << run.err;
    }
    EXPECT_EQ(PaymentRows(), 0);
}

TEST_F(AdminToolTest, PlayerTextIsShownEscapedSoItCanNeitherForgeARowNorSteerTheTerminal) {
    const std::string forged = "Asha\nrow 1: mobile 9999999999 player X (\"X\") Rs. 99999.00";
    // The escape sequence in the id clears a terminal's screen, and the byte 7 in the e-mail rings
    // its bell.
    const wallet::WalletIdentity player{"P\x1b[2J1", forged, "a@b\x07", "9876543210"};
    database.BindWallet(player, 100);
    database.CashoutRequest(player, 20, 1700);
    for (const std::vector<std::string>& command : {std::vector<std::string>{"pending"},
                                                    std::vector<std::string>{"player", player.playFabId}}) {
        const Run run = Admin(command);
        ASSERT_EQ(run.code, 0) << command[0];
        // The single line break is the row's own. The one inside the name would make it two.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << command[0];
        EXPECT_EQ(run.out.find('\x07'), std::string::npos) << command[0];
        EXPECT_NE(run.out.find("Asha\\nrow 1: mobile 9999999999 player X (\\\"X\\\")"), std::string::npos) << run.out;
    }
}

}  // namespace
}  // namespace tavorin
