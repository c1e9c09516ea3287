#include <cstring>

#include "Engine/Core/crypto.h"
#include "Engine/Core/ed25519_point.h"
#include "Engine/Core/ed25519_scalar.h"
#include "Engine/Core/sha512_stream.h"

namespace eng::crypto {
namespace {

struct ExpandedKey {
    uint8_t scalar[32];  // clamped
    uint8_t prefix[32];  // the nonce key
};

ExpandedKey expand(std::span<const uint8_t, 32> seed) {
    const Digest512 h = sha512(seed);
    ExpandedKey key;
    std::memcpy(key.scalar, h.data(), 32);
    std::memcpy(key.prefix, h.data() + 32, 32);
    key.scalar[0] &= 248;
    key.scalar[31] &= 127;
    key.scalar[31] |= 64;
    return key;
}

// SHA-512(R || A || M) mod L.
void challenge(uint8_t k[32], const uint8_t r[32], const uint8_t a[32],
               std::span<const uint8_t> message) {
    detail::Sha512Stream hash;
    hash.update(std::span(r, 32));
    hash.update(std::span(a, 32));
    hash.update(message);
    detail::sc_reduce64(k, hash.finish().data());
}

}  // namespace

Ed25519Key ed25519_key_pair(std::span<const uint8_t, 32> seed) {
    const ExpandedKey key = expand(seed);
    Ed25519Key public_key;
    detail::ge_base_multiply(public_key.data(), key.scalar);
    return public_key;
}

// The caller's public key is not used: a key that does not belong to the seed would give two
// signatures with one nonce and different challenges, from which anyone can solve for the
// secret scalar. The key that goes into the challenge is always the seed's own.
Ed25519Signature ed25519_sign(std::span<const uint8_t> message, std::span<const uint8_t, 32> seed,
                              std::span<const uint8_t, 32> /*public_key*/) {
    const ExpandedKey key = expand(seed);
    uint8_t public_key[32];
    detail::ge_base_multiply(public_key, key.scalar);

    detail::Sha512Stream nonce_hash;
    nonce_hash.update(key.prefix);
    nonce_hash.update(message);
    uint8_t r[32];
    detail::sc_reduce64(r, nonce_hash.finish().data());

    Ed25519Signature signature;
    detail::ge_base_multiply(signature.data(), r);
    uint8_t k[32];
    challenge(k, signature.data(), public_key, message);
    detail::sc_muladd(signature.data() + 32, k, key.scalar, r);
    return signature;
}

bool ed25519_verify(std::span<const uint8_t> message, std::span<const uint8_t, 64> signature,
                    std::span<const uint8_t, 32> public_key) {
    const uint8_t* r = signature.data();
    const uint8_t* s = signature.data() + 32;
    if (!detail::sc_is_canonical(s)) return false;
    detail::GePoint a;
    if (!detail::ge_decode(a, public_key.data())) return false;
    uint8_t k[32];
    challenge(k, r, public_key.data(), message);
    // R is compared as bytes, never decoded; no cofactor.
    uint8_t check[32];
    detail::ge_verify_point(check, a, k, s);
    return equal_const_time(std::span<const uint8_t>(check, 32), std::span<const uint8_t>(r, 32));
}

}  // namespace eng::crypto
