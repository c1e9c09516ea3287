#pragma once
// Arithmetic modulo p = 2^255 - 19 in five 51-bit limbs, inline so that the point formulas compile
// into straight-line code. Every function is constant time.
//
// Limb bounds, which the point formulas rely on:
//   - fe_mul, fe_sq, fe_carry and fe_frombytes give "tight" limbs, below 2^51 + 2^18;
//   - fe_mul and fe_sq accept any limbs below 2^54;
//   - fe_add adds limb by limb without carrying;
//   - fe_sub adds 4p first, so its subtrahend's limbs must stay below 2^53 - 76.
#include <cstdint>

namespace eng::crypto::detail {

__extension__ typedef unsigned __int128 u128;

struct Fe {
    uint64_t v[5];
};

inline constexpr uint64_t kMask51 = (uint64_t(1) << 51) - 1;

constexpr Fe fe_zero() { return Fe{{0, 0, 0, 0, 0}}; }
constexpr Fe fe_one() { return Fe{{1, 0, 0, 0, 0}}; }
constexpr Fe fe_from_u64(uint64_t x) { return Fe{{x & kMask51, x >> 51, 0, 0, 0}}; }

constexpr Fe fe_add(const Fe& f, const Fe& g) {
    return Fe{{f.v[0] + g.v[0], f.v[1] + g.v[1], f.v[2] + g.v[2], f.v[3] + g.v[3], f.v[4] + g.v[4]}};
}

constexpr Fe fe_sub(const Fe& f, const Fe& g) {
    constexpr uint64_t four_p0 = 4 * ((uint64_t(1) << 51) - 19);
    constexpr uint64_t four_pi = 4 * ((uint64_t(1) << 51) - 1);
    return Fe{{f.v[0] + four_p0 - g.v[0], f.v[1] + four_pi - g.v[1], f.v[2] + four_pi - g.v[2],
               f.v[3] + four_pi - g.v[3], f.v[4] + four_pi - g.v[4]}};
}

// Brings limbs below 2^63 back to tight form.
constexpr Fe fe_carry(const Fe& f) {
    Fe h = f;
    h.v[1] += h.v[0] >> 51;
    h.v[0] &= kMask51;
    h.v[2] += h.v[1] >> 51;
    h.v[1] &= kMask51;
    h.v[3] += h.v[2] >> 51;
    h.v[2] &= kMask51;
    h.v[4] += h.v[3] >> 51;
    h.v[3] &= kMask51;
    h.v[0] += 19 * (h.v[4] >> 51);
    h.v[4] &= kMask51;
    h.v[1] += h.v[0] >> 51;
    h.v[0] &= kMask51;
    return h;
}

constexpr Fe fe_neg(const Fe& f) { return fe_carry(fe_sub(fe_zero(), f)); }

// Carries five 128-bit column sums into tight limbs. Two passes in which every limb carries at
// once, instead of one long chain: for inputs below 2^54 each column is below 2^114.3 (2^110.4
// for the last, which has no factor 19), so the first pass stays within 64 bits.
constexpr Fe fe_reduce_columns(u128 t0, u128 t1, u128 t2, u128 t3, u128 t4) {
    const uint64_t r0 = (uint64_t(t0) & kMask51) + 19 * uint64_t(t4 >> 51);
    const uint64_t r1 = (uint64_t(t1) & kMask51) + uint64_t(t0 >> 51);
    const uint64_t r2 = (uint64_t(t2) & kMask51) + uint64_t(t1 >> 51);
    const uint64_t r3 = (uint64_t(t3) & kMask51) + uint64_t(t2 >> 51);
    const uint64_t r4 = (uint64_t(t4) & kMask51) + uint64_t(t3 >> 51);
    return Fe{{(r0 & kMask51) + 19 * (r4 >> 51), (r1 & kMask51) + (r0 >> 51),
               (r2 & kMask51) + (r1 >> 51), (r3 & kMask51) + (r2 >> 51),
               (r4 & kMask51) + (r3 >> 51)}};
}

constexpr Fe fe_mul(const Fe& f, const Fe& g) {
    const uint64_t f0 = f.v[0], f1 = f.v[1], f2 = f.v[2], f3 = f.v[3], f4 = f.v[4];
    const uint64_t g0 = g.v[0], g1 = g.v[1], g2 = g.v[2], g3 = g.v[3], g4 = g.v[4];
    const uint64_t g1_19 = 19 * g1, g2_19 = 19 * g2, g3_19 = 19 * g3, g4_19 = 19 * g4;
    const u128 t0 = u128(f0) * g0 + u128(f1) * g4_19 + u128(f2) * g3_19 + u128(f3) * g2_19 +
                    u128(f4) * g1_19;
    const u128 t1 = u128(f0) * g1 + u128(f1) * g0 + u128(f2) * g4_19 + u128(f3) * g3_19 +
                    u128(f4) * g2_19;
    const u128 t2 = u128(f0) * g2 + u128(f1) * g1 + u128(f2) * g0 + u128(f3) * g4_19 +
                    u128(f4) * g3_19;
    const u128 t3 = u128(f0) * g3 + u128(f1) * g2 + u128(f2) * g1 + u128(f3) * g0 +
                    u128(f4) * g4_19;
    const u128 t4 = u128(f0) * g4 + u128(f1) * g3 + u128(f2) * g2 + u128(f3) * g1 +
                    u128(f4) * g0;
    return fe_reduce_columns(t0, t1, t2, t3, t4);
}

constexpr Fe fe_sq(const Fe& f) {
    const uint64_t f0 = f.v[0], f1 = f.v[1], f2 = f.v[2], f3 = f.v[3], f4 = f.v[4];
    const uint64_t f0_2 = 2 * f0, f1_2 = 2 * f1, f2_2 = 2 * f2, f3_2 = 2 * f3;
    const uint64_t f3_19 = 19 * f3, f4_19 = 19 * f4;
    const u128 t0 = u128(f0) * f0 + u128(f1_2) * f4_19 + u128(f2_2) * f3_19;
    const u128 t1 = u128(f0_2) * f1 + u128(f2_2) * f4_19 + u128(f3) * f3_19;
    const u128 t2 = u128(f0_2) * f2 + u128(f1) * f1 + u128(f3_2) * f4_19;
    const u128 t3 = u128(f0_2) * f3 + u128(f1_2) * f2 + u128(f4) * f4_19;
    const u128 t4 = u128(f0_2) * f4 + u128(f1_2) * f3 + u128(f2) * f2;
    return fe_reduce_columns(t0, t1, t2, t3, t4);
}

constexpr Fe fe_sq_n(Fe f, int n) {
    for (int i = 0; i < n; ++i) f = fe_sq(f);
    return f;
}

// z^(2^250 - 1) and z^11, shared by inversion and the square-root exponent.
struct FePowParts {
    Fe z11;
    Fe z_250_0;
};

constexpr FePowParts fe_pow_parts(const Fe& z) {
    const Fe z2 = fe_sq(z);
    const Fe z9 = fe_mul(fe_sq_n(z2, 2), z);
    const Fe z11 = fe_mul(z9, z2);
    const Fe z_5_0 = fe_mul(fe_sq(z11), z9);  // z^(2^5 - 1)
    const Fe z_10_0 = fe_mul(fe_sq_n(z_5_0, 5), z_5_0);
    const Fe z_20_0 = fe_mul(fe_sq_n(z_10_0, 10), z_10_0);
    const Fe z_40_0 = fe_mul(fe_sq_n(z_20_0, 20), z_20_0);
    const Fe z_50_0 = fe_mul(fe_sq_n(z_40_0, 10), z_10_0);
    const Fe z_100_0 = fe_mul(fe_sq_n(z_50_0, 50), z_50_0);
    const Fe z_200_0 = fe_mul(fe_sq_n(z_100_0, 100), z_100_0);
    const Fe z_250_0 = fe_mul(fe_sq_n(z_200_0, 50), z_50_0);
    return FePowParts{z11, z_250_0};
}

// z^(p - 2) = z^(2^255 - 21): the inverse, and 0 for 0.
constexpr Fe fe_invert(const Fe& z) {
    const FePowParts parts = fe_pow_parts(z);
    return fe_mul(fe_sq_n(parts.z_250_0, 5), parts.z11);
}

// z^((p - 5) / 8) = z^(2^252 - 3), the core of the square root.
constexpr Fe fe_pow_p58(const Fe& z) {
    const FePowParts parts = fe_pow_parts(z);
    return fe_mul(fe_sq_n(parts.z_250_0, 2), z);
}

// Low 255 bits of 32 little-endian bytes; bit 255 is ignored.
constexpr Fe fe_frombytes(const uint8_t* s) {
    uint64_t w[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        for (int j = 7; j >= 0; --j) w[i] = (w[i] << 8) | s[8 * i + j];
    return Fe{{w[0] & kMask51, ((w[0] >> 51) | (w[1] << 13)) & kMask51,
               ((w[1] >> 38) | (w[2] << 26)) & kMask51, ((w[2] >> 25) | (w[3] << 39)) & kMask51,
               (w[3] >> 12) & kMask51}};
}

// The canonical encoding (value below p), 32 little-endian bytes.
constexpr void fe_tobytes(uint8_t* s, const Fe& f) {
    Fe h = fe_carry(fe_carry(f));
    // q = 1 exactly when h >= p, i.e. when h + 19 reaches 2^255.
    uint64_t q = (h.v[0] + 19) >> 51;
    q = (h.v[1] + q) >> 51;
    q = (h.v[2] + q) >> 51;
    q = (h.v[3] + q) >> 51;
    q = (h.v[4] + q) >> 51;
    h.v[0] += 19 * q;
    h.v[1] += h.v[0] >> 51;
    h.v[0] &= kMask51;
    h.v[2] += h.v[1] >> 51;
    h.v[1] &= kMask51;
    h.v[3] += h.v[2] >> 51;
    h.v[2] &= kMask51;
    h.v[4] += h.v[3] >> 51;
    h.v[3] &= kMask51;
    h.v[4] &= kMask51;
    const uint64_t w[4] = {h.v[0] | (h.v[1] << 51), (h.v[1] >> 13) | (h.v[2] << 38),
                           (h.v[2] >> 26) | (h.v[3] << 25), (h.v[3] >> 39) | (h.v[4] << 12)};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) s[8 * i + j] = uint8_t(w[i] >> (8 * j));
}

constexpr bool fe_is_zero(const Fe& f) {
    uint8_t s[32] = {};
    fe_tobytes(s, f);
    uint8_t acc = 0;
    for (uint8_t b : s) acc |= b;
    return acc == 0;
}

// The low bit of the canonical value ("negative" in RFC 8032's sign convention).
constexpr int fe_is_negative(const Fe& f) {
    uint8_t s[32] = {};
    fe_tobytes(s, f);
    return s[0] & 1;
}

// f = g when flag is 1, unchanged when 0; no branch on flag.
constexpr void fe_cmov(Fe& f, const Fe& g, uint64_t flag) {
    const uint64_t mask = 0 - flag;
    for (int i = 0; i < 5; ++i) f.v[i] ^= (f.v[i] ^ g.v[i]) & mask;
}

constexpr Fe fe_from_small_ratio(int64_t num, int64_t den) {
    const Fe n = num < 0 ? fe_neg(fe_from_u64(uint64_t(-num))) : fe_from_u64(uint64_t(num));
    return fe_mul(n, fe_invert(fe_from_u64(uint64_t(den))));
}

// Curve constants, derived here rather than written out.
inline constexpr Fe kFeD = fe_from_small_ratio(-121665, 121666);
inline constexpr Fe kFeD2 = fe_carry(fe_add(kFeD, kFeD));
// 2^((p - 1) / 4), a square root of -1: 2 is a non-square, so 2^((p-1)/4) squares to -1.
inline constexpr Fe kFeSqrtM1 = fe_mul(fe_sq(fe_pow_p58(fe_from_u64(2))), fe_from_u64(2));

}  // namespace eng::crypto::detail
