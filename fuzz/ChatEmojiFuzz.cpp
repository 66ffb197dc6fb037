// libFuzzer target: the ChatEmoji decoder over arbitrary contents.
#include "harness/EventFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tavorin::RunDecoder(tavorin::FuzzedDecoder::ChatEmoji, tavorin::ContentFromBytes(data, size));
    return 0;
}
