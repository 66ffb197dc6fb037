#pragma once
// The wallet connection setting: "KEY=value;" pairs. Keys are read without regard to letter
// case. A value runs to the next ";", spaces around it dropped, or is written in double or
// single quotes, a doubled quote standing for one, so that it may hold ";" or spaces:
// PASSWORD="a;b""c" is the password a;b"c. SERVER, PORT, DATABASE, UID and PASSWORD are the
// connection itself; SslMode, SslCa, SslCert and SslKey ask for TLS. Any other key, a key
// given twice, or a TLS value that is not one of the listed ones is refused, so that a typing
// mistake is an error and not a silently weaker connection.
//
// The messages name keys and the position of a part, never any part of a value: the
// setting holds the database password, and a badly split password ends up where a key or
// another value is expected.

#include <optional>
#include <string>
#include <string_view>

namespace tavorin::sql {

// What the connection asks of TLS. Every mode but None connects encrypted or not at all.
enum class SslMode {
    None,        // no TLS
    Required,    // encrypted; the certificate is checked only against an SslCa given
    VerifyCA,    // encrypted; the certificate chains to SslCa
    VerifyFull,  // encrypted; the certificate chains to SslCa and names SERVER
};

struct ConnectionSettings {
    std::string server = "127.0.0.1";
    unsigned port = 3306;
    std::string database;
    std::string user;
    std::string password;
    // SslMode when given; otherwise VerifyCA with SslCa, Required with a client certificate,
    // None without either.
    SslMode sslMode = SslMode::None;
    std::string sslCa;    // file of the certificate authority the server is checked against
    std::string sslCert;  // the client's own certificate and its key, given together
    std::string sslKey;
};

// Parses `text`; on failure returns nothing and sets `error` to a message naming the key or
// part at fault, never a value.
std::optional<ConnectionSettings> ParseConnectionSettings(std::string_view text, std::string& error);

// "None", "Required", "VerifyCA", "VerifyFull".
std::string_view SslModeName(SslMode mode);

}  // namespace tavorin::sql
