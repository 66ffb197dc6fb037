// Arbitrary bytes into the room frame decoder: it may refuse anything, with a reason; it must
// never crash, and a frame it accepts is the one frame of that message, so writing the
// message again gives back the same bytes.
#include "protocol/RoomCodec.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view frame(reinterpret_cast<const char*>(data), size);
    tavorin::RoomMessage message;
    const tavorin::Outcome read = tavorin::DecodeRoomMessage(frame, message);
    if (!read) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    std::string again;
    if (!tavorin::EncodeRoomMessage(message, again) || again != frame) std::abort();
    return 0;
}
