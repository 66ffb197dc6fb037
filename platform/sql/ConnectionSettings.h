#pragma once
// The wallet connection setting: "KEY=value;" pairs. Keys are read without regard to
// letter case; a value may hold any character but ";". SERVER, PORT, DATABASE, UID and
// PASSWORD are the connection itself; the TLS keys are passed on to the driver. Any other
// key is refused, so a misspelt key is an error and not a silently ignored setting.

#include <optional>
#include <string>
#include <string_view>

namespace tavorin::sql {

struct ConnectionSettings {
    std::string server = "127.0.0.1";
    unsigned port = 3306;
    std::string database;
    std::string user;
    std::string password;
    // TLS: "SslMode" (None, Required, VerifyCA, VerifyFull), "SslCa", "SslCert", "SslKey".
    std::string sslMode;
    std::string sslCa;
    std::string sslCert;
    std::string sslKey;

    // The settings without the password, for messages and logs.
    std::string Describe() const;
};

// Parses `text`; on failure returns nothing and sets `error` to a message that names the
// offending key but never the password.
std::optional<ConnectionSettings> ParseConnectionSettings(std::string_view text, std::string& error);

}  // namespace tavorin::sql
