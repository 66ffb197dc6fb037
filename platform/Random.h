#pragma once
// Randomness for the game. Dice, bot lists and made-up bot statistics come from a Random
// that tests and the simulator seed; codes, identifiers and tokens always come from the
// operating system's generator (SystemRandom), whatever the game's Random is.

#include <cstdint>
#include <random>
#include <string>

namespace tavorin {

class Random {
public:
    virtual ~Random() = default;
    virtual std::uint64_t NextU64() = 0;

    // A whole number from `low` to `high`, both included (low <= high).
    int Range(int low, int high);
    // A number in [0, 1).
    double Unit();
};

// Reproducible from its seed.
class SeededRandom final : public Random {
public:
    explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
    std::uint64_t NextU64() override { return engine_(); }

private:
    std::mt19937_64 engine_;
};

// The operating system's generator.
class SystemRandom final : public Random {
public:
    std::uint64_t NextU64() override;
};

// A version-4 UUID in its 36-character hyphenated lower-case hexadecimal form.
std::string MakeUuidV4(Random& random);
// `length` decimal digits, each drawn uniformly, leading zeros allowed (room codes).
std::string MakeDigits(Random& random, int length);
// `bytes` random bytes as lower-case hexadecimal (tokens).
std::string MakeHexToken(Random& random, int bytes);

}  // namespace tavorin
