#include "tests/support/SqlTestSupport.h"

#include "platform/sql/ConnectionSettings.h"

#include <gtest/gtest.h>

#include <thread>

namespace tavorin::sql {
namespace {

using testing::AvailableDrivers;
using testing::ScratchDatabase;

class SqlDrivers : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!testing::DriverAvailable(GetParam())) GTEST_SKIP() << "no MariaDB server in this run (TAVORIN_TEST_MARIADB)";
        db = std::make_unique<ScratchDatabase>(GetParam());
        ExecuteScript(db->Main(),
                      "-- a small table like the wallet's\n"
                      "CREATE TABLE players (\n"
                      "  id VARCHAR(64) NOT NULL PRIMARY KEY,\n"
                      "  name VARCHAR(255),\n"
                      "  coins BIGINT NOT NULL DEFAULT 0,\n"
                      "  amount DECIMAL(12,2) NOT NULL DEFAULT 0\n"
                      ");\n");
    }
    std::unique_ptr<ScratchDatabase> db;
};

TEST_P(SqlDrivers, ParametersTravelVerbatimAndRowsAreReadByColumnName) {
    SqlConnection& c = db->Main();
    const std::string awkward = "O'Brien\"; DROP TABLE players; --";
    const Result insert = c.Execute("INSERT INTO players (id, name, coins) VALUES (?, ?, ?)",
                                    {std::string("P1"), awkward, std::int64_t{42}});
    EXPECT_EQ(insert.affectedRows, 1);
    c.Execute("INSERT INTO players (id, name) VALUES (?, ?)", {std::string("P2"), Value{}});

    const Result rows = c.Execute("SELECT coins, name, id FROM players ORDER BY id", {});
    ASSERT_EQ(rows.Size(), 2u);
    EXPECT_EQ(rows.At(0).Text("name"), awkward);
    EXPECT_EQ(rows.At(0).Int("coins"), 42);
    EXPECT_TRUE(rows.At(1).IsNull("name"));
    EXPECT_EQ(rows.At(1).IntOrNull("coins"), 0);
    EXPECT_THROW(rows.At(0).Get("Coinz"), SqlError);
    EXPECT_THROW(rows.At(1).Text("name"), SqlError);
}

TEST_P(SqlDrivers, DecimalsReadBackAsWholeHundredths) {
    // SQLite keeps a DECIMAL column as a binary floating-point number; rounding to whole
    // hundredths on the way out gives the same exact figure on both drivers.
    db->Main().Execute("INSERT INTO players (id, amount) VALUES (?, ?)", {std::string("P1"), std::string("12.45")});
    const Result rows = db->Main().Execute("SELECT CAST(ROUND(amount * 100) AS SIGNED INTEGER) AS cents FROM players", {});
    EXPECT_EQ(rows.At(0).Int("cents"), 1245);
}

TEST_P(SqlDrivers, AWrongParameterCountIsAnErrorAndNothingRuns) {
    EXPECT_THROW(db->Main().Execute("INSERT INTO players (id, coins) VALUES (?, ?)", {std::string("P1")}), SqlError);
    EXPECT_TRUE(db->Main().Execute("SELECT id FROM players", {}).Empty());
    EXPECT_THROW(db->Main().Execute("SELEC nonsense", {}), SqlError);
}

TEST_P(SqlDrivers, ATransactionLeftWithoutCommitIsRolledBack) {
    SqlConnection& c = db->Main();
    c.Execute("INSERT INTO players (id, coins) VALUES ('P1', 10)", {});
    try {
        Transaction transaction(c);
        c.Execute("UPDATE players SET coins = coins + 5 WHERE id = ?", {std::string("P1")});
        throw SqlError("the second statement failed");
    } catch (const SqlError&) {
    }
    EXPECT_EQ(c.Execute("SELECT coins FROM players", {}).At(0).Int("coins"), 10);
    {
        Transaction transaction(c);
        c.Execute("UPDATE players SET coins = coins + 5 WHERE id = ?", {std::string("P1")});
        transaction.Commit();
    }
    EXPECT_EQ(db->Connect()->Execute("SELECT coins FROM players", {}).At(0).Int("coins"), 15);
}

TEST_P(SqlDrivers, ConcurrentRelativeUpdatesAreAllCounted) {
    db->Main().Execute("INSERT INTO players (id, coins) VALUES ('P1', 0)", {});
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([this] {
            auto connection = db->Connect();
            for (int i = 0; i < 25; ++i) {
                Transaction transaction(*connection);
                connection->Execute("UPDATE players SET coins = coins + 1 WHERE id = ?", {std::string("P1")});
                transaction.Commit();
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(db->Main().Execute("SELECT coins FROM players", {}).At(0).Int("coins"), 100);
}

INSTANTIATE_TEST_SUITE_P(Drivers, SqlDrivers, ::testing::ValuesIn(AvailableDrivers()),
                         [](const auto& info) { return info.param; });

TEST(ConnectionSettings, ParsesTheKeyValuePairsWithoutRegardToCase) {
    std::string error;
    const auto settings =
        ParseConnectionSettings("SERVER=db.local;PORT=3307;DATABASE=wallet;UID=app;PASSWORD=p=w d!;sslmode=Required;", error);
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(settings->server, "db.local");
    EXPECT_EQ(settings->port, 3307u);
    EXPECT_EQ(settings->database, "wallet");
    EXPECT_EQ(settings->user, "app");
    EXPECT_EQ(settings->password, "p=w d!");
    EXPECT_EQ(settings->sslMode, "Required");
    EXPECT_EQ(settings->Describe().find("p=w"), std::string::npos);
}

TEST(ConnectionSettings, RefusesWhatItCannotUseWithoutShowingThePassword) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"SERVER=a;DATABASE=b;UID=c;PASSWORD=secret;Pooling=true;", "unknown key: Pooling"},
        {"SERVER=a;DATABASE=b;PORT=70000;PASSWORD=secret;", "PORT"},
        {"SERVER=a;DATABASE=b;PORT=33o6;PASSWORD=secret;", "PORT"},
        {"DATABASE=b;PASSWORD=secret;", "SERVER and DATABASE"},
        {"SERVER=a;DATABASE=b;garbage;PASSWORD=secret;", "without '='"},
        {"", "SERVER and DATABASE"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseConnectionSettings(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace tavorin::sql
