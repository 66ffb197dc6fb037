#pragma once
// The one-way forms in which the services keep secrets.
//
// Secrets a person chooses or that are short (passwords, one-time codes) and the secret half
// of a device credential are kept as Argon2id hashes (libsodium's crypto_pwhash_str, salt and
// cost inside the text), so a copy of the database gives nobody a way in without guessing each
// one at the full cost. Random tokens of 32 bytes (registration tickets, reset tokens) cannot
// be guessed, so they are kept as a plain SHA-256 digest, which can be looked up directly.
//
// Argon2id here is deliberately moderate (kHashOpsLimit passes over kHashMemoryBytes): it runs
// on the store's worker on every sign-in. Hashing must never run on an I/O or main thread.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavorin::secret_hash {

inline constexpr unsigned long long kHashOpsLimit = 2;
inline constexpr std::size_t kHashMemoryBytes = 19u * 1024u * 1024u;

// The Argon2id text of `secret`; throws std::runtime_error when the hash cannot be made (out of
// memory).
std::string Hash(std::string_view secret);
// Whether `secret` is the one `hash` was made from; false for a malformed hash.
bool Verify(const std::string& hash, std::string_view secret);
// A hash of nothing anyone knows: what an account without a password of its own keeps.
std::string HashOfRandomSecret();
// Lower-case hexadecimal SHA-256 of `token` (64 characters).
std::string Digest(std::string_view token);
// `bytes` bytes from the operating system's generator, as lower-case hexadecimal.
std::string RandomHex(std::size_t bytes);
// A whole number from `low` to `high`, both included, uniform, from the operating system's
// generator.
int RandomNumber(int low, int high);

}  // namespace tavorin::secret_hash
