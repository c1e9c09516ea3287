#include "Engine/Core/ed25519_scalar.h"

#include "Engine/Core/ed25519_field.h"

// Barrett reduction in 64-bit limbs (radix b = 2^64, k = 4): for x < b^8 and mu = floor(b^8 / L),
// q = floor(floor(x / b^3) * mu / b^5) is at most two below floor(x / L), so x - q*L is below 3L
// and two conditional subtractions finish the job.

namespace eng::crypto::detail {
namespace {

constexpr uint64_t kL[4] = {0x5812631a5cf5d3edULL, 0x14def9dea2f79cd6ULL, 0, 0x1000000000000000ULL};

struct Mu {
    uint64_t v[5];
};

// floor(2^512 / L) by binary long division.
constexpr Mu compute_mu() {
    Mu q{};
    uint64_t r[5] = {};
    for (int bit = 512; bit >= 0; --bit) {
        for (int i = 4; i > 0; --i) r[i] = (r[i] << 1) | (r[i - 1] >> 63);
        r[0] = (r[0] << 1) | (bit == 512 ? 1 : 0);
        bool ge = r[4] != 0;
        if (!ge) {
            ge = true;
            for (int i = 3; i >= 0; --i) {
                if (r[i] != kL[i]) {
                    ge = r[i] > kL[i];
                    break;
                }
            }
        }
        if (ge) {
            uint64_t borrow = 0;
            for (int i = 0; i < 5; ++i) {
                const uint64_t li = i < 4 ? kL[i] : 0;
                const u128 d = u128(r[i]) - li - borrow;
                r[i] = uint64_t(d);
                borrow = uint64_t(d >> 64) & 1;
            }
            q.v[bit / 64] |= uint64_t(1) << (bit % 64);
        }
    }
    return q;
}

constexpr Mu kMu = compute_mu();

uint64_t load64(const uint8_t* p) {
    uint64_t w = 0;
    for (int j = 7; j >= 0; --j) w = (w << 8) | p[j];
    return w;
}

void store64(uint8_t* p, uint64_t w) {
    for (int j = 0; j < 8; ++j) p[j] = uint8_t(w >> (8 * j));
}

// out[0 .. na + nb) = a * b.
void mul_limbs(uint64_t* out, const uint64_t* a, int na, const uint64_t* b, int nb) {
    for (int i = 0; i < na + nb; ++i) out[i] = 0;
    for (int i = 0; i < na; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < nb; ++j) {
            const u128 t = u128(a[i]) * b[j] + out[i + j] + carry;
            out[i + j] = uint64_t(t);
            carry = uint64_t(t >> 64);
        }
        out[i + nb] = carry;
    }
}

// r = r - L when r >= L, without branching on r.
void subtract_l_if_above(uint64_t r[4]) {
    uint64_t t[4];
    uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
        const u128 d = u128(r[i]) - kL[i] - borrow;
        t[i] = uint64_t(d);
        borrow = uint64_t(d >> 64) & 1;
    }
    const uint64_t keep = 0 - borrow;  // all ones when r < L
    for (int i = 0; i < 4; ++i) r[i] = (r[i] & keep) | (t[i] & ~keep);
}

void barrett_reduce(uint8_t out[32], const uint64_t x[8]) {
    uint64_t q2[10];
    mul_limbs(q2, x + 3, 5, kMu.v, 5);
    const uint64_t* q3 = q2 + 5;

    uint64_t q3l[9];
    mul_limbs(q3l, q3, 5, kL, 4);

    uint64_t r[5];
    uint64_t borrow = 0;
    for (int i = 0; i < 5; ++i) {
        const u128 d = u128(x[i]) - q3l[i] - borrow;
        r[i] = uint64_t(d);
        borrow = uint64_t(d >> 64) & 1;
    }
    // r < 3L < 2^254, so r[4] is zero here.
    subtract_l_if_above(r);
    subtract_l_if_above(r);
    for (int i = 0; i < 4; ++i) store64(out + 8 * i, r[i]);
}

}  // namespace

void sc_reduce64(uint8_t out[32], const uint8_t in[64]) {
    uint64_t x[8];
    for (int i = 0; i < 8; ++i) x[i] = load64(in + 8 * i);
    barrett_reduce(out, x);
}

void sc_muladd(uint8_t out[32], const uint8_t a[32], const uint8_t b[32], const uint8_t c[32]) {
    uint64_t al[4], bl[4], x[8];
    for (int i = 0; i < 4; ++i) {
        al[i] = load64(a + 8 * i);
        bl[i] = load64(b + 8 * i);
    }
    mul_limbs(x, al, 4, bl, 4);
    // (2^256 - 1)^2 + 2^256 - 1 < 2^512: the sum never leaves eight limbs.
    uint64_t carry = 0;
    for (int i = 0; i < 8; ++i) {
        const u128 s = u128(x[i]) + (i < 4 ? load64(c + 8 * i) : 0) + carry;
        x[i] = uint64_t(s);
        carry = uint64_t(s >> 64);
    }
    barrett_reduce(out, x);
}

bool sc_is_canonical(const uint8_t s[32]) {
    for (int i = 3; i >= 0; --i) {
        const uint64_t w = load64(s + 8 * i);
        if (w != kL[i]) return w < kL[i];
    }
    return false;  // equal to L
}

}  // namespace eng::crypto::detail
