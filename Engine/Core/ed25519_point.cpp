#include "Engine/Core/ed25519_point.h"

#include <cstddef>

#include "Engine/Core/ed25519_field.h"

// Extended twisted Edwards coordinates (Hisil, Wong, Carter, Dawson 2008) with a = -1:
//   P2 (X:Y:Z), P3 (X:Y:Z:T) with T = XY/Z, "completed" points ((X:Z), (Y:T)) between steps,
//   affine precomputed points (y+x, y-x, 2dxy) and cached points (Y+X, Y-X, Z, 2dT).
// The comments beside the formulas track the limb bounds of ed25519_field.h.

namespace eng::crypto::detail {
namespace {

struct P2 {
    Fe X, Y, Z;
};
using P3 = GePoint;
struct Completed {
    Fe X, Y, Z, T;
};
struct Precomp {
    Fe ypx, ymx, xy2d;
};
struct Cached {
    Fe ypx, ymx, Z, t2d;
};

P2 identity_p2() { return P2{fe_zero(), fe_one(), fe_one()}; }
P3 identity_p3() { return P3{fe_zero(), fe_one(), fe_one(), fe_zero()}; }

P2 to_p2(const Completed& c) { return P2{fe_mul(c.X, c.T), fe_mul(c.Y, c.Z), fe_mul(c.Z, c.T)}; }
P2 to_p2(const P3& p) { return P2{p.X, p.Y, p.Z}; }

P3 to_p3(const Completed& c) {
    return P3{fe_mul(c.X, c.T), fe_mul(c.Y, c.Z), fe_mul(c.Z, c.T), fe_mul(c.X, c.Y)};
}

// Y+X below 2^53 and Y-X below 2^54: both only ever feed multiplications.
Cached to_cached(const P3& p) {
    return Cached{fe_add(p.Y, p.X), fe_sub(p.Y, p.X), p.Z, fe_mul(p.T, kFeD2)};
}

// 2p. Inputs tight; every output limb stays below 2^54.
Completed dbl(const P2& p) {
    const Fe xx = fe_sq(p.X);
    const Fe yy = fe_sq(p.Y);
    const Fe zz = fe_sq(p.Z);
    const Fe sum_sq = fe_sq(fe_add(p.X, p.Y));
    Completed r;
    r.Y = fe_add(yy, xx);
    r.Z = fe_sub(yy, xx);
    r.X = fe_sub(sum_sq, r.Y);
    r.T = fe_sub(fe_add(fe_add(zz, zz), xx), yy);  // 2Z^2 - (Y^2 - X^2)
    return r;
}

Completed dbl(const P3& p) { return dbl(to_p2(p)); }

// The shared tail of the additions: b = (Y1+X1)(Y2+X2), a = (Y1-X1)(Y2-X2), c = 2d T1 T2,
// d = 2 Z1 Z2. a, b, c are tight and d below 2^53, so every output limb stays below 2^54.
Completed add_tail(const Fe& b, const Fe& a, const Fe& c, const Fe& d, bool subtract) {
    Completed r;
    r.X = fe_sub(b, a);
    r.Y = fe_add(b, a);
    r.Z = subtract ? fe_sub(d, c) : fe_add(d, c);
    r.T = subtract ? fe_add(d, c) : fe_sub(d, c);
    return r;
}

Completed add(const P3& p, const Cached& q) {
    const Fe zz = fe_mul(p.Z, q.Z);
    return add_tail(fe_mul(fe_add(p.Y, p.X), q.ypx), fe_mul(fe_sub(p.Y, p.X), q.ymx),
                    fe_mul(p.T, q.t2d), fe_add(zz, zz), false);
}

Completed sub(const P3& p, const Cached& q) {
    const Fe zz = fe_mul(p.Z, q.Z);
    return add_tail(fe_mul(fe_add(p.Y, p.X), q.ymx), fe_mul(fe_sub(p.Y, p.X), q.ypx),
                    fe_mul(p.T, q.t2d), fe_add(zz, zz), true);
}

Completed madd(const P3& p, const Precomp& q) {
    return add_tail(fe_mul(fe_add(p.Y, p.X), q.ypx), fe_mul(fe_sub(p.Y, p.X), q.ymx),
                    fe_mul(p.T, q.xy2d), fe_add(p.Z, p.Z), false);
}

Completed msub(const P3& p, const Precomp& q) {
    return add_tail(fe_mul(fe_add(p.Y, p.X), q.ymx), fe_mul(fe_sub(p.Y, p.X), q.ypx),
                    fe_mul(p.T, q.xy2d), fe_add(p.Z, p.Z), true);
}

void encode(uint8_t out[32], const Fe& X, const Fe& Y, const Fe& Z) {
    const Fe zi = fe_invert(Z);
    const Fe x = fe_mul(X, zi);
    const Fe y = fe_mul(Y, zi);
    fe_tobytes(out, y);
    out[31] ^= uint8_t(fe_is_negative(x) << 7);
}

}  // namespace

bool ge_decode(P3& p, const uint8_t s[32]) {
    const Fe y = fe_frombytes(s);
    const Fe yy = fe_sq(y);
    const Fe u = fe_carry(fe_sub(yy, fe_one()));             // y^2 - 1
    const Fe v = fe_carry(fe_add(fe_mul(yy, kFeD), fe_one()));  // d y^2 + 1
    // x = u v^3 (u v^7)^((p-5)/8) is a square root of u/v, or of -u/v (then times sqrt(-1)).
    const Fe v3 = fe_mul(fe_sq(v), v);
    const Fe uv7 = fe_mul(fe_mul(fe_sq(v3), v), u);
    Fe x = fe_mul(fe_mul(u, v3), fe_pow_p58(uv7));
    const Fe vxx = fe_mul(fe_sq(x), v);
    if (!fe_is_zero(fe_sub(vxx, u))) {
        if (!fe_is_zero(fe_add(vxx, u))) return false;
        x = fe_mul(x, kFeSqrtM1);
    }
    if (fe_is_negative(x) != (s[31] >> 7)) x = fe_neg(x);
    p = P3{x, y, fe_one(), fe_mul(x, y)};
    return true;
}

namespace {

// Affine forms of n points with one inversion (Montgomery's trick): the inverse of the product
// of all Z, unwound one factor at a time.
template <size_t n>
void to_precomp(Precomp (&out)[n], const P3 (&points)[n]) {
    Fe prefix[n];
    prefix[0] = points[0].Z;
    for (size_t i = 1; i < n; ++i) prefix[i] = fe_mul(prefix[i - 1], points[i].Z);
    Fe inverse = fe_invert(prefix[n - 1]);
    for (size_t i = n; i-- > 0;) {
        const Fe zi = i > 0 ? fe_mul(inverse, prefix[i - 1]) : inverse;
        inverse = fe_mul(inverse, points[i].Z);
        const Fe x = fe_mul(points[i].X, zi);
        const Fe y = fe_mul(points[i].Y, zi);
        out[i] = Precomp{fe_carry(fe_add(y, x)), fe_carry(fe_sub(y, x)),
                         fe_mul(fe_mul(x, y), kFeD2)};
    }
}

// Multiples of the base point, made on first use from its definition (y = 4/5, x even).
struct BaseTables {
    Precomp rows[32][8];  // rows[i][j] = (j + 1) * 256^i * B, for signing
    Precomp odd[64];      // odd[j] = (2j + 1) * B, for verifying

    BaseTables() {
        uint8_t encoded[32];
        fe_tobytes(encoded, fe_mul(fe_from_u64(4), fe_invert(fe_from_u64(5))));
        P3 base;
        ge_decode(base, encoded);

        P3 row = base;
        for (auto& entries : rows) {
            const Cached step = to_cached(row);
            P3 multiples[8];
            multiples[0] = row;
            for (int j = 1; j < 8; ++j) multiples[j] = to_p3(add(multiples[j - 1], step));
            to_precomp(entries, multiples);
            for (int i = 0; i < 8; ++i) row = to_p3(dbl(row));
        }

        const Cached twice = to_cached(to_p3(dbl(base)));
        P3 multiples[64];
        multiples[0] = base;
        for (int j = 1; j < 64; ++j) multiples[j] = to_p3(add(multiples[j - 1], twice));
        to_precomp(odd, multiples);
    }
};

const BaseTables& base_tables() {
    static const BaseTables tables;
    return tables;
}

// acc |= e where mask is all ones; nothing where it is zero.
inline void fe_or_masked(Fe& acc, const Fe& e, uint64_t mask) {
    acc.v[0] |= e.v[0] & mask;
    acc.v[1] |= e.v[1] & mask;
    acc.v[2] |= e.v[2] & mask;
    acc.v[3] |= e.v[3] & mask;
    acc.v[4] |= e.v[4] & mask;
}

// entries[|digit| - 1], negated for a negative digit, identity for 0: every entry is read and
// no branch or index depends on the digit.
Precomp select(const Precomp (&entries)[8], int8_t digit) {
    const uint64_t negative = uint64_t(uint8_t(digit) >> 7);
    const uint64_t magnitude = (uint64_t(int64_t(digit)) ^ (0 - negative)) + negative;  // 0..8
    Precomp t{fe_zero(), fe_zero(), fe_zero()};
    // Identity (1, 1, 0) when the magnitude is 0.
    const uint64_t zero = (magnitude - 1) >> 63;
    t.ypx.v[0] = zero;
    t.ymx.v[0] = zero;
    for (uint64_t j = 0; j < 8; ++j) {
        const uint64_t mask = 0 - (((magnitude ^ (j + 1)) - 1) >> 63);
        fe_or_masked(t.ypx, entries[j].ypx, mask);
        fe_or_masked(t.ymx, entries[j].ymx, mask);
        fe_or_masked(t.xy2d, entries[j].xy2d, mask);
    }
    // Negation swaps y+x with y-x and negates 2dxy.
    const uint64_t swap = 0 - negative;
    for (int i = 0; i < 5; ++i) {
        const uint64_t d = (t.ypx.v[i] ^ t.ymx.v[i]) & swap;
        t.ypx.v[i] ^= d;
        t.ymx.v[i] ^= d;
    }
    fe_cmov(t.xy2d, fe_neg(t.xy2d), negative);
    return t;
}

// Width-w non-adjacent form of a scalar below 2^253: odd digits below 2^(w-1) in magnitude,
// each followed by at least w-1 zeros.
void to_naf(int8_t naf[256], const uint8_t s[32], int w) {
    uint64_t x[5] = {};
    for (int i = 0; i < 32; ++i) x[i / 8] |= uint64_t(s[i]) << (8 * (i % 8));
    for (int i = 0; i < 256; ++i) naf[i] = 0;
    const int64_t window = int64_t(1) << w;
    int pos = 0;
    while (pos < 256) {
        if ((x[0] | x[1] | x[2] | x[3] | x[4]) == 0) break;
        int shift = 1;
        if (x[0] & 1) {
            int64_t digit = int64_t(x[0] & uint64_t(window - 1));
            if (digit >= window / 2) digit -= window;
            naf[pos] = int8_t(digit);
            // x -= digit, leaving x divisible by 2^w.
            if (digit > 0) {
                uint64_t borrow = uint64_t(digit);
                for (int i = 0; i < 5 && borrow; ++i) {
                    const uint64_t before = x[i];
                    x[i] -= borrow;
                    borrow = x[i] > before ? 1 : 0;
                }
            } else {
                uint64_t carry = uint64_t(-digit);
                for (int i = 0; i < 5 && carry; ++i) {
                    x[i] += carry;
                    carry = x[i] < carry ? 1 : 0;
                }
            }
            shift = w;
        }
        for (int i = 0; i < 4; ++i) x[i] = (x[i] >> shift) | (x[i + 1] << (64 - shift));
        x[4] >>= shift;
        pos += shift;
    }
}

}  // namespace

void ge_base_multiply(uint8_t out[32], const uint8_t a[32]) {
    const BaseTables& tables = base_tables();
    // Signed radix-16 digits in -8..8: a = sum e[i] 16^i.
    int8_t e[64];
    for (int i = 0; i < 32; ++i) {
        e[2 * i] = int8_t(a[i] & 15);
        e[2 * i + 1] = int8_t(a[i] >> 4);
    }
    int8_t carry = 0;
    for (int i = 0; i < 63; ++i) {
        e[i] = int8_t(e[i] + carry);
        carry = int8_t((e[i] + 8) >> 4);
        e[i] = int8_t(e[i] - carry * 16);
    }
    e[63] = int8_t(e[63] + carry);

    // The odd digits first, times 16, then the even ones: 16^(2m) = 256^m picks row m.
    P3 h = identity_p3();
    for (int i = 1; i < 64; i += 2) h = to_p3(madd(h, select(tables.rows[i / 2], e[i])));
    P2 q = to_p2(dbl(h));
    q = to_p2(dbl(q));
    q = to_p2(dbl(q));
    h = to_p3(dbl(q));
    for (int i = 0; i < 64; i += 2) h = to_p3(madd(h, select(tables.rows[i / 2], e[i])));
    encode(out, h.X, h.Y, h.Z);
}

void ge_verify_point(uint8_t out[32], const P3& point, const uint8_t k[32], const uint8_t s[32]) {
    // -A, so that the sum below is [s]B + [k](-A).
    const P3 a{fe_neg(point.X), point.Y, point.Z, fe_neg(point.T)};

    // Odd multiples A, 3A, ..., 15A.
    Cached a_odd[8];
    a_odd[0] = to_cached(a);
    const P3 a2 = to_p3(dbl(a));
    for (int i = 1; i < 8; ++i) a_odd[i] = to_cached(to_p3(add(a2, a_odd[i - 1])));

    int8_t k_naf[256], s_naf[256];
    to_naf(k_naf, k, 5);
    to_naf(s_naf, s, 8);
    const Precomp* b_odd = base_tables().odd;

    int top = 255;
    while (top >= 0 && k_naf[top] == 0 && s_naf[top] == 0) --top;
    P2 r = identity_p2();
    for (int i = top; i >= 0; --i) {
        Completed t = dbl(r);
        if (k_naf[i] > 0) t = add(to_p3(t), a_odd[k_naf[i] / 2]);
        else if (k_naf[i] < 0) t = sub(to_p3(t), a_odd[-k_naf[i] / 2]);
        if (s_naf[i] > 0) t = madd(to_p3(t), b_odd[s_naf[i] / 2]);
        else if (s_naf[i] < 0) t = msub(to_p3(t), b_odd[-s_naf[i] / 2]);
        r = to_p2(t);
    }
    encode(out, r.X, r.Y, r.Z);
}

}  // namespace eng::crypto::detail
