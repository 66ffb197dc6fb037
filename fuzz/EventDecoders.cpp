// libFuzzer target: every decoder of outside text; the first byte picks the decoder.
#include "harness/EventFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tavorin::FuzzAnyDecoder(data, size);
    return 0;
}
