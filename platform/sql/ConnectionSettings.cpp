/*
 * Turns the setting text into a ConnectionSettings in one pass from left to right. Run calls
 * NextPart until the text is used up; each part finds its key, reads the value and applies it, and
 * Finish then checks the keys against one another and settles the TLS mode. The first failure ends
 * the pass: Fail stores the message and its false travels up to Run, which puts the common opening
 * before it.
 */
#include "platform/sql/ConnectionSettings.h"

#include <array>
#include <cctype>
#include <charconv>

namespace tavorin::sql {
namespace {

// The order must match kKeyNames: FindKey turns an index there into a Key, and Name and seen_ use
// the Key as an index. A new key also needs a place in kKeyList and a case in Apply.
enum class Key { Server, Port, Database, Uid, Password, SslMode, SslCa, SslCert, SslKey };

// Canonical spellings, used in messages: they come from here, never from the setting.
constexpr std::array<std::string_view, 9> kKeyNames{"SERVER", "PORT",  "DATABASE", "UID",   "PASSWORD",
                                                    "SslMode", "SslCa", "SslCert",  "SslKey"};

constexpr std::string_view kKeyList = "SERVER, PORT, DATABASE, UID, PASSWORD, SslMode, SslCa, SslCert, SslKey";

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Without the cast, a byte above 127 could reach tolower as a negative number, which is
        // undefined.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::optional<Key> FindKey(std::string_view name) {
    for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
        if (EqualsIgnoringCase(name, kKeyNames[i])) return static_cast<Key>(i);
    }
    return std::nullopt;
}

std::string_view Name(Key key) { return kKeyNames[static_cast<std::size_t>(key)]; }

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Compares with the names SslModeName gives, so reading and printing share one spelling; a new
// mode has to be added to this list to be accepted.
std::optional<SslMode> ParseSslMode(std::string_view text) {
    for (const SslMode mode : {SslMode::None, SslMode::Required, SslMode::VerifyCA, SslMode::VerifyFull}) {
        if (EqualsIgnoringCase(text, SslModeName(mode))) return mode;
    }
    return std::nullopt;
}

// Walks the setting part by part. Every message is built from part numbers and canonical key
// names only.
class Parser {
public:
    // Keeps a view, not a copy, so the text must outlive the parser. The state is not reset, so
    // one parser serves one Run.
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<ConnectionSettings> Run(std::string& error) {
        // pos_ can end one past the size, because a part steps over a ';' even where the text
        // ended instead; hence "<" and not "!=".
        while (pos_ < text_.size()) {
            ++part_;
            if (!NextPart()) {
                // Messages about a part follow a possessive ("setting's PORT is given twice"),
                // those of Finish a plain subject ("setting needs at least ..."), so a new message
                // must fit its place.
                error = "the wallet connection setting's " + error_;
                return std::nullopt;
            }
        }
        if (!Finish()) {
            error = "the wallet connection setting " + error_;
            return std::nullopt;
        }
        return settings_;
    }

private:
    // For "SERVER=db;oops" this gives "part 2 (after SERVER)". Blank parts are counted too.
    std::string Where() const {
        std::string where = "part " + std::to_string(part_);
        if (previous_) where += " (after " + std::string(Name(*previous_)) + ")";
        return where;
    }

    bool Fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    bool NextPart() {
        // Whichever of '=' and ';' comes first decides: a ';' or the end of the text means that
        // the part has no value. In "PASSWORD=a;b" the password ends at "a" and "b" fails here,
        // which is why the message mentions quotes.
        const std::size_t stop = text_.find_first_of("=;", pos_);
        if (stop == std::string_view::npos || text_[stop] == ';') {
            const std::size_t end = stop == std::string_view::npos ? text_.size() : stop;
            const bool blank = TrimSpaces(text_.substr(pos_, end - pos_)).empty();
            pos_ = end + 1;
            if (blank) return true;  // ";;" and a trailing ";" are harmless
            return Fail(Where() + " has no '='; a value holding ';' is written in quotes");
        }
        const std::string_view name = TrimSpaces(text_.substr(pos_, stop - pos_));
        pos_ = stop + 1;
        if (name.empty()) return Fail(Where() + " has no key before '='");
        const std::optional<Key> key = FindKey(name);
        if (!key) {
            return Fail(Where() + " has an unknown key; the keys are " + std::string(kKeyList) +
                        ", and a value holding ';' is written in quotes");
        }
        // Refused even when both values are equal, and before the second value is read.
        if (seen_[static_cast<std::size_t>(*key)]) return Fail(std::string(Name(*key)) + " is given twice");
        seen_[static_cast<std::size_t>(*key)] = true;
        previous_ = key;
        std::string value;
        if (!ReadValue(*key, value)) return false;
        return Apply(*key, std::move(value));
    }

    bool ReadValue(Key key, std::string& value) {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
        // Only a quote at the start of the value opens a quoted one; a later quote is an ordinary
        // character. At the end of the text the value is empty, and Apply decides whether the key
        // allows that.
        if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
            // find gives npos when no ';' follows, and min turns that into the end of the text.
            const std::size_t end = std::min(text_.find(';', pos_), text_.size());
            value = std::string(TrimSpaces(text_.substr(pos_, end - pos_)));
            pos_ = end + 1;
            return true;
        }
        const char quote = text_[pos_++];
        for (;;) {
            if (pos_ >= text_.size()) return Fail("quoted value of " + std::string(Name(key)) + " has no closing quote");
            const char c = text_[pos_++];
            // The other kind of quote is plain text here, so it needs no doubling: 'a"b' is read
            // as a"b.
            if (c != quote) {
                value += c;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == quote) {
                value += quote;
                ++pos_;
                continue;
            }
            break;
        }
        while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
        // Spaces may follow the closing quote; other text is refused instead of being dropped or
        // joined to the value.
        if (pos_ < text_.size() && text_[pos_] != ';') {
            return Fail("quoted value of " + std::string(Name(key)) + " is followed by more text before ';'");
        }
        ++pos_;
        return true;
    }

    bool Apply(Key key, std::string value) {
        const std::string name(Name(key));
        // A key left out keeps its default, but one that is written must have a value, except UID
        // and PASSWORD.
        if (value.empty() && key != Key::Uid && key != Key::Password) return Fail(name + " is empty");
        switch (key) {
            case Key::Server: settings_.server = std::move(value); break;
            case Key::Database: settings_.database = std::move(value); break;
            case Key::Uid: settings_.user = std::move(value); break;
            case Key::Password: settings_.password = std::move(value); break;
            case Key::SslCa: settings_.sslCa = std::move(value); break;
            case Key::SslCert: settings_.sslCert = std::move(value); break;
            case Key::SslKey: settings_.sslKey = std::move(value); break;
            case Key::Port: {
                unsigned port = 0;
                const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
                // from_chars stops at the first character that is no digit, so "3306x" converts
                // but is caught by the end check; a number too large for unsigned is caught by ec.
                if (ec != std::errc() || end != value.data() + value.size() || port == 0 || port > 65535) {
                    return Fail("PORT is not a port number from 1 to 65535");
                }
                settings_.port = port;
                break;
            }
            case Key::SslMode: {
                const std::optional<SslMode> mode = ParseSslMode(value);
                if (!mode) return Fail("SslMode is none of None, Required, VerifyCA and VerifyFull");
                // Kept apart from settings_ until Finish, so that a mode left out can be told from
                // None written out.
                mode_ = mode;
                break;
            }
        }
        return true;
    }

    bool Given(Key key) const { return seen_[static_cast<std::size_t>(key)]; }

    // The TLS keys must agree with one another: a setting that names a certificate but
    // would connect in the clear, or asks for a check it gives nothing to check against,
    // is a mistake.
    bool Finish() {
        // Apply has refused empty values for these two, so a key that was given also has a value.
        if (!Given(Key::Server) || !Given(Key::Database)) return Fail("needs at least SERVER and DATABASE");
        const bool clientCertificate = Given(Key::SslCert) || Given(Key::SslKey);
        if (Given(Key::SslCert) != Given(Key::SslKey)) return Fail("needs SslCert and SslKey together");
        if (!mode_) {
            // SslCa is looked at first: with both an authority and a client certificate the mode
            // becomes VerifyCA, not Required.
            mode_ = Given(Key::SslCa) ? SslMode::VerifyCA : clientCertificate ? SslMode::Required : SslMode::None;
        }
        if (*mode_ == SslMode::None && (Given(Key::SslCa) || clientCertificate)) {
            return Fail("has SslMode=None but names TLS certificates");
        }
        // A mode derived above passes, as VerifyCA is chosen only when SslCa is there; this stops
        // a mode that was written out.
        if ((*mode_ == SslMode::VerifyCA || *mode_ == SslMode::VerifyFull) && !Given(Key::SslCa)) {
            return Fail("needs SslCa, the authority the server's certificate is checked against, for SslMode=" +
                        std::string(SslModeName(*mode_)));
        }
        settings_.sslMode = *mode_;
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int part_ = 0;
    std::optional<Key> previous_;
    std::array<bool, kKeyNames.size()> seen_{};
    std::optional<SslMode> mode_;
    ConnectionSettings settings_;
    std::string error_;
};

}  // namespace

std::string_view SslModeName(SslMode mode) {
    switch (mode) {
        case SslMode::None: return "None";
        case SslMode::Required: return "Required";
        case SslMode::VerifyCA: return "VerifyCA";
        case SslMode::VerifyFull: return "VerifyFull";
    }
    // Reached only by a value outside the enumerators.
    return "None";
}

// On success `error` is left as it was, so callers test the result and not the message.
std::optional<ConnectionSettings> ParseConnectionSettings(std::string_view text, std::string& error) {
    return Parser(text).Run(error);
}

}  // namespace tavorin::sql
