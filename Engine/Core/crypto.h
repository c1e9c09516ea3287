#pragma once
// Hashes, random bytes and Ed25519 signatures (RFC 8032, pure variant).
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace eng::crypto {

using Digest256 = std::array<uint8_t, 32>;
using Digest512 = std::array<uint8_t, 64>;
using Ed25519Key = std::array<uint8_t, 32>;
using Ed25519Signature = std::array<uint8_t, 64>;

// A zero digest if the system's hash fails.
Digest256 sha256(std::span<const uint8_t> data);
Digest256 sha256(std::string_view text);
Digest512 sha512(std::span<const uint8_t> data);

// SHA-256 of bytes that arrive in pieces: the same digest as sha256 over all of them at once.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(std::span<const uint8_t> data);
    // The digest of everything given so far; a zero digest if the system's hash failed. Call once.
    Digest256 finish();

private:
    void* state_ = nullptr;
};

// From the system's generator. Seeds come from here, so a generator that cannot answer ends the
// process rather than leave the span predictable.
void random_bytes(std::span<uint8_t> out);
// Time depends only on the lengths, never on where the spans differ.
bool equal_const_time(std::span<const uint8_t> a, std::span<const uint8_t> b);

// The public key of a 32-byte seed.
Ed25519Key ed25519_key_pair(std::span<const uint8_t, 32> seed);
// The public key is derived from the seed; the argument is kept for callers but not trusted.
// Constant time in the seed.
Ed25519Signature ed25519_sign(std::span<const uint8_t> message, std::span<const uint8_t, 32> seed,
                              std::span<const uint8_t, 32> public_key);
// Strict on S (below the group order), plain on the rest: R is compared as bytes and no
// cofactor is applied.
bool ed25519_verify(std::span<const uint8_t> message, std::span<const uint8_t, 64> signature,
                    std::span<const uint8_t, 32> public_key);

}  // namespace eng::crypto
