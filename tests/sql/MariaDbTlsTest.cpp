// The TLS modes against a MariaDB server that offers TLS: a server of this test's own, with a
// certificate authority, a server certificate and a second, unrelated authority made with
// openssl in the test's temporary folder. The certificate names a host other than the
// address the test connects to, which tells VerifyCA (chain only) from VerifyFull.
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/MariaDbConnection.h"
#include "tests/support/ShellCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tavorin::sql {
namespace {

std::string Run(const std::string& command) { return testing::RunShellCommand(command); }

class TlsServer {
public:
    TlsServer() {
        char pattern[] = "/tmp/tavorin-tls-XXXXXX";
        dir_ = mkdtemp(pattern);
        const std::string tls = dir_ + "/tls";
        std::filesystem::create_directories(tls);
        const std::string openssl = "cd " + tls + " && openssl ";
        const std::string quiet = " >/dev/null 2>&1";
        std::ofstream(tls + "/names") << "subjectAltName=DNS:wallet.tavorin.invalid\n";
        const bool made =
            std::system((openssl + "req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
                                   "-subj '/CN=Wallet test authority'" + quiet).c_str()) == 0 &&
            std::system((openssl + "req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
                                   "-subj '/CN=wallet.tavorin.invalid'" + quiet).c_str()) == 0 &&
            std::system((openssl + "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                                   "-out server.pem -days 2 -extfile names" + quiet).c_str()) == 0 &&
            std::system((openssl + "req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 "
                                   "-subj '/CN=Unrelated authority'" + quiet).c_str()) == 0;
        if (!made) return;
        setting_ = Run(std::string(TAVORIN_SOURCE_DIR) + "/scripts/mariadb-test-server.sh start " + dir_ + "/db " + tls);
    }
    ~TlsServer() {
        Run(std::string(TAVORIN_SOURCE_DIR) + "/scripts/mariadb-test-server.sh stop " + dir_ + "/db");
        std::filesystem::remove_all(dir_);
    }
    bool Started() const { return setting_.rfind("SERVER=", 0) == 0; }
    const std::string& Setting() const { return setting_; }
    std::string File(const std::string& name) const { return dir_ + "/tls/" + name; }

private:
    std::string dir_;
    std::string setting_;
};

// The cipher of the session as the server sees it; empty for a plain connection. Throws
// SqlError when the connection is refused.
std::string SessionCipher(const std::string& setting) {
    std::string error;
    const auto settings = ParseConnectionSettings(setting, error);
    if (!settings) throw SqlError(error);
    const Result rows = OpenMariaDb(*settings, 5)->Execute(
        "SELECT VARIABLE_VALUE AS cipher FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'Ssl_cipher'", {});
    return rows.At(0).Text("cipher");
}

TEST(MariaDbTls, EachModeConnectsEncryptedOrRefusesAsItSays) {
    if (!std::getenv("TAVORIN_TEST_MARIADB")) GTEST_SKIP() << "no MariaDB servers in this run (TAVORIN_TEST_MARIADB)";
    if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl to make test certificates";
    const TlsServer server;
    ASSERT_TRUE(server.Started()) << server.Setting();
    const std::string ca = server.File("ca.pem");
    const std::string other = server.File("other.pem");

    EXPECT_EQ(SessionCipher(server.Setting()), "");  // None: plain
    struct Case {
        std::string tls;
        bool connects;
    };
    const Case cases[] = {
        {"SslMode=Required;", true},
        {"SslCa=" + ca + ";", true},  // VerifyCA: the chain holds; the host name is not checked
        {"SslMode=VerifyCA;SslCa=" + ca + ";", true},
        {"SslCa=" + other + ";", false},
        {"SslMode=VerifyCA;SslCa=" + other + ";", false},
        {"SslMode=VerifyFull;SslCa=" + ca + ";", false},  // the certificate names another host
        {"SslMode=VerifyFull;SslCa=" + other + ";", false},
    };
    for (const auto& c : cases) {
        try {
            const std::string cipher = SessionCipher(server.Setting() + c.tls);
            EXPECT_TRUE(c.connects) << c.tls << " connected";
            EXPECT_NE(cipher, "") << c.tls << " connected in the clear";
        } catch (const SqlError& refused) {
            EXPECT_FALSE(c.connects) << c.tls << ": " << refused.what();
            EXPECT_NE(std::string(refused.what()).find("TLS"), std::string::npos) << c.tls << ": " << refused.what();
        }
    }
}

}  // namespace
}  // namespace tavorin::sql
