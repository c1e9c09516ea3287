#pragma once
// Points of the Ed25519 curve -x^2 + y^2 = 1 + d x^2 y^2, as far as signing and verifying need
// them. Encodings are RFC 8032's: y in 255 little-endian bits, the low bit of x on top.
#include <cstdint>

#include "Engine/Core/ed25519_field.h"

namespace eng::crypto::detail {

// Extended coordinates: x = X/Z, y = Y/Z, T = XY/Z.
struct GePoint {
    Fe X, Y, Z, T;
};

// out = encoding of [a]B for a scalar below 2^255. Constant time in a.
void ge_base_multiply(uint8_t out[32], const uint8_t a[32]);

// Decodes 32 bytes to a point: y from the low 255 bits, x from the top bit's sign; false when
// (y^2 - 1) / (d y^2 + 1) has no square root. Variable time: public keys only.
bool ge_decode(GePoint& p, const uint8_t s[32]);

// out = encoding of [s]B - [k]A. Variable time: every input is public.
void ge_verify_point(uint8_t out[32], const GePoint& a, const uint8_t k[32], const uint8_t s[32]);

}  // namespace eng::crypto::detail
