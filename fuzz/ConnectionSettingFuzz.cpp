// Arbitrary bytes as the wallet connection setting. It may be refused, with a message; one
// that is accepted holds a usable port, and its description (what logs and messages show)
// never carries the password.
#include "platform/sql/ConnectionSettings.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto settings = tavorin::sql::ParseConnectionSettings(text, error);
    if (!settings) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (settings->port == 0 || settings->port > 65535) std::abort();
    // The description does not depend on the password at all.
    tavorin::sql::ConnectionSettings other = *settings;
    other.password = settings->password.empty() ? "x" : "";
    if (other.Describe() != settings->Describe()) std::abort();
    return 0;
}
