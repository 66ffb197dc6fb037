// Arbitrary bytes into the HTTP request parser of the in-process web services: it may ask for
// more or refuse, with one of its status codes; it must never crash or accept garbage sizes.
#include "services/server/HttpMessage.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const tavorin::server::HttpLimits limits;
    const auto outcome = tavorin::server::ParseRequest(bytes, limits);
    if (outcome.status != 0) {
        switch (outcome.status) {
            case 400: case 413: case 414: case 431: case 501: case 505: break;
            default: std::abort();
        }
    }
    return 0;
}
