/*
 * Turns secrets into one-way text with libsodium and draws random values from the same library.
 * Each public function makes sure the library has started, directly or through the functions it
 * calls. Raw bytes, whether a digest or random data, leave as text through Hex.
 */
#include "services/SecretHash.h"

#include <sodium.h>

#include <array>
#include <vector>

namespace tavorin::secret_hash {
namespace {

void InitialiseOnce() {
    // sodium_init() is safe to call again, but once is all it takes: a static's initialiser
    // runs exactly once, whichever thread gets here first.
    static const int initialised = sodium_init();
    // The static keeps a failed result too, so after one failed start every later call throws as
    // well.
    if (initialised < 0) throw std::runtime_error("the cryptography library cannot start");
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
    // sodium_bin2hex also writes a terminating zero, so 32 bytes need 65 characters; pop_back then
    // leaves 64.
    std::string text(size * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes, size);
    text.pop_back();
    return text;
}

}  // namespace

std::string Hash(std::string_view secret) {
    InitialiseOnce();
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str_alg(out.data(), secret.data(), secret.size(), kHashOpsLimit, kHashMemoryBytes,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("a secret could not be hashed");
    }
    // Built from the pointer, the string ends at the first zero and leaves out the buffer's
    // padding.
    return std::string(out.data());
}

bool Verify(const std::string& hash, std::string_view secret) {
    InitialiseOnce();
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), secret.data(), secret.size()) == 0;
}

std::string HashOfRandomSecret() { return Hash(RandomHex(32)); }

std::string Digest(std::string_view token) {
    InitialiseOnce();
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(token.data()), token.size());
    return Hex(digest.data(), digest.size());
}

std::string RandomHex(std::size_t bytes) {
    InitialiseOnce();
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    return Hex(buffer.data(), buffer.size());
}

int RandomNumber(int low, int high) {
    InitialiseOnce();
    // Both ends count: 1 to 6 gives a span of 6 and a draw of 0 to 5. The caller must keep low at
    // or below high.
    const auto span = static_cast<std::uint32_t>(high - low + 1);
    return low + static_cast<int>(randombytes_uniform(span));
}

}  // namespace tavorin::secret_hash
