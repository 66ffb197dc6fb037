// Arbitrary bytes into the HTTP request parser of the in-process web services: it may ask for
// more or refuse, with one of its status codes; it must never crash or accept garbage sizes.
// When it asks for more after the whole head, the size it names is more than it has, and
// within the limits; given that many bytes (padded) it decides.
#include "services/server/HttpMessage.h"

#include <cstdint>
#include <cstdlib>
#include <string>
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
    if (outcome.kind == tavorin::server::ParseOutcome::Kind::Incomplete && outcome.wanted != 0) {
        if (outcome.wanted <= size) std::abort();
        if (outcome.wanted > limits.maxRequestLine + limits.maxHeaderBytes + limits.maxBody + 8) std::abort();
        std::string whole(bytes);
        whole.resize(outcome.wanted, 'x');
        if (tavorin::server::ParseRequest(whole, limits).kind != tavorin::server::ParseOutcome::Kind::Complete) std::abort();
    }
    return 0;
}
