/*
 * Turns a stream of 64-bit numbers into ranges, fractions, digits and identifiers. The helpers
 * draw only through NextU64, so a seeded source gives the same results when the calls come in the
 * same order.
 */
#include "platform/Random.h"

#include <stdexcept>
#include <sys/random.h>

namespace tavorin {

int Random::Range(int low, int high) {
    // A one-value or reversed range returns without drawing, so it does not advance a seeded
    // sequence.
    if (high <= low) return low;
    // Subtracting in 64 bits keeps the full int range, a span of 2^32, from overflowing.
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
    // Rejection sampling keeps every value equally likely.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    // For 0 to 9 the span is 10 and the limit ends in 610, so the six draws ending in 610 to 615
    // are retried.
    std::uint64_t draw;
    do {
        draw = NextU64();
    } while (draw >= limit);
    return static_cast<int>(low + static_cast<std::int64_t>(draw % span));
}

// The top 53 bits fit a double exactly, so the largest result is 1 - 2^-53 and never rounds up to
// 1.
double Random::Unit() { return static_cast<double>(NextU64() >> 11) * 0x1.0p-53; }

std::uint64_t SystemRandom::NextU64() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        // The call may fill only part of the buffer, so the loop asks for the rest.
        const ssize_t n = getrandom(bytes + got, sizeof value - got, 0);
        if (n < 0) throw std::runtime_error("the operating system's random generator failed");
        got += static_cast<std::size_t>(n);
    }
    return value;
}

namespace {
constexpr char kHex[] = "0123456789abcdef";
}

std::string MakeUuidV4(Random& random) {
    unsigned char bytes[16];
    for (int i = 0; i < 16; i += 8) {
        const std::uint64_t v = random.NextU64();
        for (int j = 0; j < 8; ++j) bytes[i + j] = static_cast<unsigned char>(v >> (8 * j));
    }
    // The high four bits are overwritten: 0xAB becomes 0x4B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0F];
    }
    return out;
}

std::string MakeDigits(Random& random, int length) {
    std::string out;
    for (int i = 0; i < length; ++i) out += static_cast<char>('0' + random.Range(0, 9));
    return out;
}

std::string MakeHexToken(Random& random, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        const int b = random.Range(0, 255);
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

}  // namespace tavorin
