// libFuzzer target: the AddFriend decoder over arbitrary contents.
#include "harness/EventFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tavorin::RunDecoder(tavorin::FuzzedDecoder::AddFriend, tavorin::ContentFromBytes(data, size));
    return 0;
}
