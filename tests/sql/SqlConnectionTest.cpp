/*
 * Checks the SQL layer in three ways: statements and transactions run against each driver, the
 * connection-string parser tried alone, and refused TLS and sign-in attempts against a real
 * MariaDB server. Each driver test gets its own scratch database with an empty players table, used
 * through its main connection or further ones from Connect. The server tests start from the
 * setting in TAVORIN_TEST_MARIADB, change one thing and look at the refusal message. Without that
 * variable the tests that need MariaDB are skipped, while the SQLite and parser tests still run.
 */
#include "tests/support/SqlTestSupport.h"

#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/MariaDbConnection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace tavorin::sql {
namespace {

using testing::AvailableDrivers;
using testing::ScratchDatabase;

// The parameter is the driver name. gtest builds a new fixture for each test, so rows left by one
// test never reach the next.
class SqlDrivers : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // The skip returns from SetUp before a database is made, and gtest then leaves out the
        // test body, so no body meets a null db.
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
    // Holds both kinds of quote, a semicolon and a comment marker: pasted into the statement text
    // it would change the SQL, sent as a parameter it must come back unchanged.
    const std::string awkward = "O'Brien\"; DROP TABLE players; --";
    const Result insert = c.Execute("INSERT INTO players (id, name, coins) VALUES (?, ?, ?)",
                                    {std::string("P1"), awkward, std::int64_t{42}});
    EXPECT_EQ(insert.affectedRows, 1);
    // An empty Value is stored as NULL, and the unnamed coins column takes its default of 0.
    c.Execute("INSERT INTO players (id, name) VALUES (?, ?)", {std::string("P2"), Value{}});

    // The columns are asked for in another order than the table's, so reading by position would
    // mix them up. ORDER BY makes P1 row 0 and P2 row 1.
    const Result rows = c.Execute("SELECT coins, name, id FROM players ORDER BY id", {});
    ASSERT_EQ(rows.Size(), 2u);
    EXPECT_EQ(rows.At(0).Text("name"), awkward);
    EXPECT_EQ(rows.At(0).Int("coins"), 42);
    EXPECT_TRUE(rows.At(1).IsNull("name"));
    // This is the stored default, not a NULL: only name was NULL in P2.
    EXPECT_EQ(rows.At(1).IntOrNull("coins"), 0);
    EXPECT_THROW(rows.At(0).Get("Coinz"), SqlError);
    // Text refuses a NULL with an error, so a caller that expects one has to test IsNull first.
    EXPECT_THROW(rows.At(1).Text("name"), SqlError);
}

TEST_P(SqlDrivers, DecimalsReadBackAsWholeHundredths) {
    // SQLite keeps a DECIMAL column as a binary floating-point number; rounding to whole
    // hundredths on the way out gives the same exact figure on both drivers.
    db->Main().Execute("INSERT INTO players (id, amount) VALUES (?, ?)", {std::string("P1"), std::string("12.45")});
    // ROUND has to come before CAST, since SQLite's cast to an integer drops the fraction: a
    // product just below 1245 would read as 1244.
    const Result rows = db->Main().Execute("SELECT CAST(ROUND(amount * 100) AS SIGNED INTEGER) AS cents FROM players", {});
    EXPECT_EQ(rows.At(0).Int("cents"), 1245);
}

TEST_P(SqlDrivers, AWrongParameterCountIsAnErrorAndNothingRuns) {
    EXPECT_THROW(db->Main().Execute("INSERT INTO players (id, coins) VALUES (?, ?)", {std::string("P1")}), SqlError);
    // The empty table proves that the call with one value for two placeholders was stopped before
    // it could insert P1.
    EXPECT_TRUE(db->Main().Execute("SELECT id FROM players", {}).Empty());
    EXPECT_THROW(db->Main().Execute("SELEC nonsense", {}), SqlError);
}

TEST_P(SqlDrivers, ATransactionLeftWithoutCommitIsRolledBack) {
    SqlConnection& c = db->Main();
    // Runs outside any transaction and so is kept at once; the rollback below can undo only the
    // update.
    c.Execute("INSERT INTO players (id, coins) VALUES ('P1', 10)", {});
    try {
        Transaction transaction(c);
        c.Execute("UPDATE players SET coins = coins + 5 WHERE id = ?", {std::string("P1")});
        // Leaves the block while the transaction is still open, so its destructor runs before the
        // handler is entered. The 15 inside the transaction must then be 10 again.
        throw SqlError("the second statement failed");
    } catch (const SqlError&) {
    }
    EXPECT_EQ(c.Execute("SELECT coins FROM players", {}).At(0).Int("coins"), 10);
    {
        // Using the same connection again also shows that the rollback left it ready for a new
        // transaction.
        Transaction transaction(c);
        c.Execute("UPDATE players SET coins = coins + 5 WHERE id = ?", {std::string("P1")});
        transaction.Commit();
    }
    // Read through a second connection, which sees committed data only: 10 + 5 = 15.
    EXPECT_EQ(db->Connect()->Execute("SELECT coins FROM players", {}).At(0).Int("coins"), 15);
}

TEST_P(SqlDrivers, ConcurrentRelativeUpdatesAreAllCounted) {
    db->Main().Execute("INSERT INTO players (id, coins) VALUES ('P1', 0)", {});
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([this] {
            // Each thread opens its own connection, because a transaction belongs to a connection
            // and threads sharing one would mix their statements.
            auto connection = db->Connect();
            for (int i = 0; i < 25; ++i) {
                Transaction transaction(*connection);
                // The database does the addition within the update itself. Reading coins first and
                // writing back a sum would let two writers start from the same number and lose a
                // count.
                connection->Execute("UPDATE players SET coins = coins + 1 WHERE id = ?", {std::string("P1")});
                transaction.Commit();
            }
        });
    }
    // All writers must be done before the total is read: 4 threads times 25 updates is 100.
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(db->Main().Execute("SELECT coins FROM players", {}).At(0).Int("coins"), 100);
}

// The driver name becomes the end of the test name, where gtest allows only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Drivers, SqlDrivers, ::testing::ValuesIn(AvailableDrivers()),
                         [](const auto& info) { return info.param; });

TEST(ConnectionSettings, ParsesTheKeyValuePairsWithoutRegardToCase) {
    std::string error;
    // Only the first '=' of a pair splits key from value, so the password keeps its own '=' and
    // its space.
    const auto settings =
        ParseConnectionSettings("SERVER=db.local;PORT=3307;DATABASE=wallet;UID=app;PASSWORD=p=w d!;sslmode=Required;", error);
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(settings->server, "db.local");
    EXPECT_EQ(settings->port, 3307u);
    EXPECT_EQ(settings->database, "wallet");
    EXPECT_EQ(settings->user, "app");
    EXPECT_EQ(settings->password, "p=w d!");
    EXPECT_EQ(settings->sslMode, SslMode::Required);
}

TEST(ConnectionSettings, AQuotedValueMayHoldSemicolonsSpacesAndItsOwnQuote) {
    struct Case {
        const char* password;  // as written after PASSWORD=
        const char* expected;
    };
    // Inside quotes, the enclosing quote is written twice to mean one, so 'it''s;x' gives it's;x,
    // while the other kind stands for itself. Spaces within the quotes stay; one after the closing
    // quote is dropped.
    const Case cases[] = {
        {"\"a;b\"", "a;b"},
        {"'it''s;x'", "it's;x"},
        {"\" spaced \" ", " spaced "},
        {"\"say \"\"hi\"\"\"", "say \"hi\""},
        {"'a\"b;c'", "a\"b;c"},
        {"p\"q", "p\"q"},  // a quote inside an unquoted value is an ordinary character
        {"\"\"", ""},
    };
    for (const auto& c : cases) {
        // The password sits in the middle so that DATABASE and UID show whether the parser found
        // its true end.
        const std::string text = std::string("SERVER=db;PASSWORD=") + c.password + ";DATABASE=w;UID=u";
        std::string error;
        const auto settings = ParseConnectionSettings(text, error);
        ASSERT_TRUE(settings) << text << " -> " << error;
        EXPECT_EQ(settings->password, c.expected) << text;
        EXPECT_EQ(settings->database, "w") << text;
        EXPECT_EQ(settings->user, "u") << text;
    }
}

TEST(ConnectionSettings, TheTlsModeFollowsWhatTheSettingNames) {
    struct Case {
        const char* tls;
        SslMode expected;
    };
    // With no SslMode the files decide: a CA gives VerifyCA, a client certificate with its key
    // gives Required. A named mode wins, so Required stays Required even beside a CA.
    const Case cases[] = {
        {"", SslMode::None},
        {"SslMode=None;", SslMode::None},
        {"sslmode=REQUIRED;", SslMode::Required},
        {"SslCa=/etc/ca.pem;", SslMode::VerifyCA},
        {"SslCert=/c.pem;SslKey=/k.pem;", SslMode::Required},
        {"SslMode=Required;SslCa=/etc/ca.pem;", SslMode::Required},
        {"SslMode=verifyca;SslCa=/etc/ca.pem;", SslMode::VerifyCA},
        {"SslMode=VerifyFull;SslCa=/etc/ca.pem;SslCert=/c.pem;SslKey=/k.pem;", SslMode::VerifyFull},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("SERVER=db;DATABASE=w;") + c.tls;
        std::string error;
        const auto settings = ParseConnectionSettings(text, error);
        ASSERT_TRUE(settings) << text << " -> " << error;
        EXPECT_EQ(settings->sslMode, c.expected) << text;
    }
}

// A bad part is reported by its position, counted from 1, and the key before it, never by its own
// text. An unquoted PASSWORD=Se;CrEt=x shows why: the rest of the password looks like a key in
// part 4.
TEST(ConnectionSettings, RefusesWhatItCannotUseWithoutShowingAnyValue) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Every value below holds "SeCrEt" somewhere; no message may show any of it, not even a
    // piece split off at a ";".
    const Case cases[] = {
        {"SERVER=a;DATABASE=b;UID=c;PASSWORD=SeCrEt;Pooling=true;", "part 5 (after PASSWORD) has an unknown key"},
        {"SERVER=a;DATABASE=b;PASSWORD=Se;CrEt=x;", "part 4 (after PASSWORD) has an unknown key"},
        {"SERVER=a;DATABASE=b;PASSWORD=Se;CrEt;", "part 4 (after PASSWORD) has no '='"},
        {"SERVER=a;DATABASE=b;PORT=70000SeCrEt;PASSWORD=SeCrEt;", "PORT is not a port number"},
        {"SERVER=a;DATABASE=b;PORT=33o6;PASSWORD=SeCrEt;", "PORT is not a port number"},
        {"DATABASE=b;PASSWORD=SeCrEt;", "SERVER and DATABASE"},
        {"SERVER=a;DATABASE=b;SeCrEt;PASSWORD=SeCrEt;", "part 3 (after DATABASE) has no '='"},
        {"", "SERVER and DATABASE"},
        {"SERVER=a;DATABASE=b;PASSWORD=SeCrEt;SslMode=Requierd;", "SslMode is none of"},
        {"SERVER=a;DATABASE=b;PASSWORD=SeCrEt;SslMode=SeCrEt;", "SslMode is none of"},
        {"SERVER=a;DATABASE=b;PASSWORD=SeCrEt;SslMode=;", "SslMode is empty"},
        {"SERVER=a;DATABASE=b;PASSWORD=SeCrEt;SslMode=None;SslCa=/SeCrEt;", "SslMode=None but names TLS"},
        {"SERVER=a;DATABASE=b;PASSWORD=SeCrEt;SslMode=VerifyFull;", "needs SslCa"},
        {"SERVER=a;DATABASE=b;PASSWORD=SeCrEt;SslMode=VerifyCA;", "needs SslCa"},
        {"SERVER=a;DATABASE=b;PASSWORD=SeCrEt;SslCert=/SeCrEt;", "SslCert and SslKey together"},
        {"SERVER=a;DATABASE=b;PASSWORD=\"SeCrEt;", "quoted value of PASSWORD has no closing quote"},
        {"SERVER=a;DATABASE=b;PASSWORD=\"SeC\"rEt;", "quoted value of PASSWORD is followed by more text"},
        {"SERVER=a;DATABASE=b;PASSWORD=SeCrEt;password=SeCrEt2;", "PASSWORD is given twice"},
        {"SERVER=a;DATABASE=b;=SeCrEt;", "part 3 (after DATABASE) has no key"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseConnectionSettings(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
        // Unknown keys and misspelled values are on the list too, since either could be a piece of
        // a password.
        for (const char* piece : {"SeCrEt", "CrEt", "Se;", "70000", "33o6", "Pooling", "Requierd"}) {
            EXPECT_EQ(error.find(piece), std::string::npos) << c.text << " -> " << error;
        }
    }
}

// The throwaway server of the test command has no TLS: every mode that asks for TLS must be
// refused there rather than fall back to a plain connection.
class MariaDbServer : public ::testing::Test {
protected:
    // A skip or a failed ASSERT here keeps the test body from running, so each body can rely on
    // base_ and plain_ being filled.
    void SetUp() override {
        const char* base = std::getenv("TAVORIN_TEST_MARIADB");
        if (base == nullptr || *base == '\0') GTEST_SKIP() << "no MariaDB server in this run (TAVORIN_TEST_MARIADB)";
        base_ = base;
        std::string error;
        const auto settings = ParseConnectionSettings(base_, error);
        ASSERT_TRUE(settings) << error;
        plain_ = *settings;
    }

    // The message of a refused connection, empty when it connected.
    static std::string Refusal(const ConnectionSettings& settings) {
        try {
            // The query makes an empty answer mean that the server really replied.
            OpenMariaDb(settings, 5)->Execute("SELECT 1", {});
        } catch (const SqlError& refused) {
            return refused.what();
        }
        return {};
    }

    // The four values must be non-empty and must not occur in ordinary message wording, since find
    // reports an empty string as found at 0.
    void ExpectNoPartOfTheSettingIn(const std::string& message) const {
        for (const std::string& value : {plain_.password, plain_.user, plain_.server, plain_.database}) {
            EXPECT_EQ(message.find(value), std::string::npos) << message;
        }
    }

    std::string base_;
    ConnectionSettings plain_;
};

TEST_F(MariaDbServer, EveryTlsModeRefusesAServerWithoutTls) {
    // The unchanged setting must connect first; otherwise the refusals below could come from a
    // server that is down.
    EXPECT_EQ(Refusal(plain_), "");
    // The CA file is never read: the server offers no TLS to check against it.
    for (const char* tls : {"SslMode=Required;", "SslCa=/nonexistent/ca.pem;", "SslMode=VerifyCA;SslCa=/nonexistent/ca.pem;",
                            "SslMode=VerifyFull;SslCa=/nonexistent/ca.pem;",
                            "SslMode=Required;SslCert=/nonexistent/c.pem;SslKey=/nonexistent/k.pem;"}) {
        std::string error;
        // The TLS keys are appended as text, so the base setting has to end with ';' or the first
        // key would run into its last value.
        const auto settings = ParseConnectionSettings(base_ + tls, error);
        ASSERT_TRUE(settings) << tls << ": " << error;
        const std::string refusal = Refusal(*settings);
        EXPECT_NE(refusal.find("TLS"), std::string::npos) << tls << ": " << (refusal.empty() ? "connected" : refusal);
        ExpectNoPartOfTheSettingIn(refusal);
    }
}

TEST_F(MariaDbServer, ARefusedSignInNamesNeitherUserNorServerNorPassword) {
    ConnectionSettings wrong = plain_;
    // One more character makes the password wrong whatever the real one is.
    wrong.password += "x";
    const std::string refusal = Refusal(wrong);
    EXPECT_NE(refusal.find("refused the user or password"), std::string::npos) << refusal;
    ExpectNoPartOfTheSettingIn(refusal);
    ConnectionSettings noDatabase = plain_;
    noDatabase.database = "tavorin_no_such_db";
    const std::string missing = Refusal(noDatabase);
    EXPECT_NE(missing.find("no such database"), std::string::npos) << missing;
    // Needs its own check, because the helper looks only for the values in plain_.
    EXPECT_EQ(missing.find("tavorin_no_such_db"), std::string::npos) << missing;
}

}  // namespace
}  // namespace tavorin::sql
