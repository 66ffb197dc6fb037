// Arbitrary bytes as the wallet connection setting. It may be refused, always with a message;
// one that is accepted holds a usable port and a known TLS mode.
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
    if (tavorin::sql::SslModeName(settings->sslMode).empty()) std::abort();
    return 0;
}
