#include "platform/sql/ConnectionSettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tavorin::sql {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string ConnectionSettings::Describe() const {
    return "server " + server + ":" + std::to_string(port) + ", database " + database + ", user " + user;
}

std::optional<ConnectionSettings> ParseConnectionSettings(std::string_view text, std::string& error) {
    ConnectionSettings settings;
    bool sawServer = false;
    bool sawDatabase = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = TrimSpaces(text.substr(start, end - start));
        start = end + 1;
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            error = "the wallet connection setting has a part without '=': " +
                    std::string(pair.substr(0, std::min<std::size_t>(pair.size(), 20)));
            return std::nullopt;
        }
        const std::string key = Lower(TrimSpaces(pair.substr(0, equals)));
        const std::string value(TrimSpaces(pair.substr(equals + 1)));
        if (key == "server") {
            settings.server = value;
            sawServer = true;
        } else if (key == "port") {
            unsigned port = 0;
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (ec != std::errc() || ptr != value.data() + value.size() || port == 0 || port > 65535) {
                error = "the wallet connection setting's PORT is not a port number: " + value;
                return std::nullopt;
            }
            settings.port = port;
        } else if (key == "database") {
            settings.database = value;
            sawDatabase = true;
        } else if (key == "uid") {
            settings.user = value;
        } else if (key == "password") {
            settings.password = value;
        } else if (key == "sslmode") {
            settings.sslMode = value;
        } else if (key == "sslca") {
            settings.sslCa = value;
        } else if (key == "sslcert") {
            settings.sslCert = value;
        } else if (key == "sslkey") {
            settings.sslKey = value;
        } else {
            error = "the wallet connection setting has an unknown key: " + std::string(TrimSpaces(pair.substr(0, equals)));
            return std::nullopt;
        }
    }
    if (!sawServer || !sawDatabase) {
        error = "the wallet connection setting needs at least SERVER and DATABASE";
        return std::nullopt;
    }
    return settings;
}

}  // namespace tavorin::sql
