#pragma once
// Scalars modulo the group order L = 2^252 + 27742317777372353535851937790883648493, as 32
// little-endian bytes. Reductions are constant time: they handle secret nonces and keys.
#include <cstdint>

namespace eng::crypto::detail {

// out = in mod L for a 64-byte little-endian number (a SHA-512 digest).
void sc_reduce64(uint8_t out[32], const uint8_t in[64]);
// out = (a * b + c) mod L.
void sc_muladd(uint8_t out[32], const uint8_t a[32], const uint8_t b[32], const uint8_t c[32]);
// Whether s < L as a 256-bit little-endian number. Variable time: only for public values.
bool sc_is_canonical(const uint8_t s[32]);

}  // namespace eng::crypto::detail
