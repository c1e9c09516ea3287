/*
 * Computes SHA-512 for whole messages and for streams. Data passes through sha512_blocks in
 * 128-byte blocks, which picks one of two compression kernels at run time; sha512_finish then pads
 * the remainder and writes the state out as the digest. Both kernels keep the message schedule as
 * a rolling window of sixteen words and rename the working variables from round to round instead
 * of moving them. The order of calls is sha512_init, any number of whole blocks, then
 * sha512_finish once, since finishing changes the state.
 */
#include <bit>
#include <cstring>

#include "Engine/Core/crypto.h"
#include "Engine/Core/sha512_stream.h"

namespace eng::crypto {
namespace detail {
namespace {

// One constant per round, in round order. The scalar kernel reads them singly, the paired one two
// at a time from an even index.
constexpr uint64_t kRound[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL,
};

constexpr uint64_t kInitial[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

// Built from single bytes, so neither the host's byte order nor the pointer's alignment matters.
inline uint64_t load_be64(const uint8_t* p) {
    return uint64_t(p[0]) << 56 | uint64_t(p[1]) << 48 | uint64_t(p[2]) << 40 |
           uint64_t(p[3]) << 32 | uint64_t(p[4]) << 24 | uint64_t(p[5]) << 16 |
           uint64_t(p[6]) << 8 | uint64_t(p[7]);
}

inline void store_be64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (56 - 8 * i));
}

// Nested rotations give the same three-way XOR with fewer register copies.
inline uint64_t big_sigma0(uint64_t x) {
    // The rotations add up from the inside: 5 + 6 + 28 = 39, 6 + 28 = 34, and 28 for the last x.
    return std::rotr(std::rotr(std::rotr(x, 5) ^ x, 6) ^ x, 28);  // rotr 28 ^ 34 ^ 39
}
inline uint64_t big_sigma1(uint64_t x) {
    // Likewise 23 + 4 + 14 = 41, 4 + 14 = 18, and 14.
    return std::rotr(std::rotr(std::rotr(x, 23) ^ x, 4) ^ x, 14);  // rotr 14 ^ 18 ^ 41
}
// The last term is a shift, not a rotation: its low bits are dropped.
inline uint64_t small_sigma0(uint64_t x) { return std::rotr(x, 1) ^ std::rotr(x, 8) ^ (x >> 7); }
inline uint64_t small_sigma1(uint64_t x) { return std::rotr(x, 19) ^ std::rotr(x, 61) ^ (x >> 6); }
// Where a bit of e is 1 the result is g ^ f ^ g = f, where it is 0 it is g.
inline uint64_t choose(uint64_t e, uint64_t f, uint64_t g) { return g ^ (e & (f ^ g)); }

// The rounds are written out so that the eight working variables stay in registers. Maj(a,b,c)
// is ((a ^ b) & (b ^ c)) ^ b, and this round's a ^ b is the next round's b ^ c.
#define SHA512_ROUND(a, b, c, d, e, f, g, h, k, w)                            \
    do {                                                                     \
        const uint64_t t1 = h + big_sigma1(e) + choose(e, f, g) + (k) + (w); \
        const uint64_t ab = a ^ b;                                           \
        d += t1;                                                             \
        h = t1 + big_sigma0(a) + ((ab & bc) ^ b);                            \
        bc = ab;                                                             \
    } while (0)

// w is a ring: before the update w[j] holds the word sixteen back, and j + 14, j + 9 and j + 1 are
// the words two, seven and fifteen back. Word 16, for example, goes into w[0] from words 14, 9, 1
// and 0. It assigns as it is evaluated, so a round must expand its w argument just once, and j
// must run upwards from 0 to 15.
#define SHA512_NEXT(j)                                                                \
    (w[j] += small_sigma1(w[((j) + 14) & 15]) + w[((j) + 9) & 15] +                  \
             small_sigma0(w[((j) + 1) & 15]))

// Each round passes the names shifted by one place, because the new a is written into the old h.
// After eight rounds every name is back in its own place, so the macro can be repeated as it is.
#define SHA512_EIGHT(base, j, W)                                                      \
    SHA512_ROUND(a, b, c, d, e, f, g, h, kRound[(base) + (j) + 0], W((j) + 0));        \
    SHA512_ROUND(h, a, b, c, d, e, f, g, kRound[(base) + (j) + 1], W((j) + 1));        \
    SHA512_ROUND(g, h, a, b, c, d, e, f, kRound[(base) + (j) + 2], W((j) + 2));        \
    SHA512_ROUND(f, g, h, a, b, c, d, e, kRound[(base) + (j) + 3], W((j) + 3));        \
    SHA512_ROUND(e, f, g, h, a, b, c, d, kRound[(base) + (j) + 4], W((j) + 4));        \
    SHA512_ROUND(d, e, f, g, h, a, b, c, kRound[(base) + (j) + 5], W((j) + 5));        \
    SHA512_ROUND(c, d, e, f, g, h, a, b, kRound[(base) + (j) + 6], W((j) + 6));        \
    SHA512_ROUND(b, c, d, e, f, g, h, a, kRound[(base) + (j) + 7], W((j) + 7))

// The first sixteen rounds use the message words as loaded; the later ones use SHA512_NEXT in the
// same slot.
#define SHA512_LOADED(j) w[j]

void compress_scalar(uint64_t state[8], const uint8_t* data, size_t blocks) {
    for (; blocks > 0; --blocks, data += 128) {
        uint64_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = load_be64(data + 8 * i);
        uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
        // Seeds the value that each round expects in bc; from then on the round leaves its own a ^
        // b there for the next.
        uint64_t bc = b ^ c;
        SHA512_EIGHT(0, 0, SHA512_LOADED);
        SHA512_EIGHT(0, 8, SHA512_LOADED);
        // Four passes of sixteen rounds, with base 16, 32, 48 and 64; each replaces all of w once.
        for (int base = 16; base < 80; base += 16) {
            SHA512_EIGHT(base, 0, SHA512_NEXT);
            SHA512_EIGHT(base, 8, SHA512_NEXT);
        }
        // The block's result is added to the state it started from, and the sum is the input to
        // the next block.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#undef SHA512_LOADED
#undef SHA512_EIGHT
#undef SHA512_NEXT
#undef SHA512_ROUND

#if defined(__x86_64__) && defined(__GNUC__)
// Tells sha512_blocks further down that compress_paired exists in this build.
#define SHA512_PAIRED 1

// Where the processor has AVX2 and BMI2 (asked at run time), the schedule goes two words at a
// time in the vector unit, worked out beside the rounds, and the rounds use the non-destructive
// rotate, so the plain three-rotation sigmas cost no register copies and make a shorter chain.
typedef uint64_t Pair __attribute__((vector_size(16)));

// memcpy lets the source have any alignment and avoids reading an array of words through a vector
// type.
inline Pair load_pair(const uint64_t* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store_pair(uint64_t* p, Pair v) { std::memcpy(p, &v, sizeof v); }
// n must be 1 to 63: with 0 the left shift would be by the full 64 bits, which is undefined.
inline Pair rotr_pair(Pair x, int n) { return (x >> n) | (x << (64 - n)); }
inline Pair sigma0_pair(Pair x) { return rotr_pair(x, 1) ^ rotr_pair(x, 8) ^ (x >> 7); }
inline Pair sigma1_pair(Pair x) { return rotr_pair(x, 19) ^ rotr_pair(x, 61) ^ (x >> 6); }
// The odd-aligned pair: the high word of `lo`, the low word of `hi`.
inline Pair straddle(Pair lo, Pair hi) { return __builtin_shufflevector(lo, hi, 1, 2); }

// Two big-endian words.
inline Pair load_be_pair(const uint8_t* p) {
    typedef uint8_t Bytes __attribute__((vector_size(16)));
    Bytes v;
    std::memcpy(&v, p, sizeof v);
    // Reverses the bytes inside each half but keeps the halves in order, so the first message word
    // lands in element 0.
    v = __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    Pair out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

inline uint64_t plain_sigma0(uint64_t x) { return std::rotr(x, 28) ^ std::rotr(x, 34) ^ std::rotr(x, 39); }
inline uint64_t plain_sigma1(uint64_t x) { return std::rotr(x, 14) ^ std::rotr(x, 18) ^ std::rotr(x, 41); }

// The schedule's last sixteen words are eight pairs kept in registers: x[i] holds words 2i and
// 2i + 1 of the sixteen. Replaces pair i by the pair sixteen words on (the pairs before it are
// already replaced) and writes it plus its round constants (from k) to wk.
[[gnu::always_inline]] inline void next_pair(Pair x[8], int i, const uint64_t* k, uint64_t wk[16]) {
    // For i = 0 this makes words 16 and 17: x[7] gives words 14 and 15, the first straddle 9 and
    // 10, the second 1 and 2, and x[0] itself 0 and 1. Two words can be made at once because the
    // nearest word each needs is two back, so word 17 does not wait for word 16.
    x[i] += sigma1_pair(x[(i + 7) & 7]) + straddle(x[(i + 4) & 7], x[(i + 5) & 7]) +
            sigma0_pair(straddle(x[i], x[(i + 1) & 7]));
    // With the constant already added, a round has one value to add instead of two.
    store_pair(wk + 2 * i, x[i] + load_pair(k + 2 * i));
}

#define SHA512_PAIRED_ROUND(a, b, c, d, e, f, g, h, kw)                  \
    do {                                                                \
        const uint64_t t1 = h + (kw) + choose(e, f, g) + plain_sigma1(e); \
        const uint64_t ab = a ^ b;                                      \
        d += t1;                                                        \
        h = t1 + ((ab & bc) ^ b) + plain_sigma0(a);                     \
        bc = ab;                                                        \
    } while (0)

// Two rounds, then the pair of schedule words sixteen on takes the place of the two just used.
#define SHA512_TWO(i, a, b, c, d, e, f, g, h)                   \
    SHA512_PAIRED_ROUND(a, b, c, d, e, f, g, h, wk[2 * (i)]);     \
    SHA512_PAIRED_ROUND(h, a, b, c, d, e, f, g, wk[2 * (i) + 1]); \
    if (more) next_pair(x, i, k, wk)

// The target attribute applies to this function alone, so the rest of the file stays within the
// build's baseline. It must be reached only through the processor test in sha512_blocks.
__attribute__((target("arch=x86-64-v3"))) void compress_paired(uint64_t state[8], const uint8_t* data,
                                                                size_t blocks) {
    for (; blocks > 0; --blocks, data += 128) {
        Pair x[8];
        uint64_t wk[16];
#pragma GCC unroll 8
        // Loads the sixteen message words and prepares wk for rounds 0 to 15.
        for (int i = 0; i < 8; ++i) {
            x[i] = load_be_pair(data + 16 * i);
            store_pair(wk + 2 * i, x[i] + load_pair(kRound + 2 * i));
        }
        uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
        uint64_t bc = b ^ c;
        // Five passes of sixteen rounds. Each consumes wk and refills it for the following pass,
        // so j is the number of the first round being prepared, not of the one being run.
        for (int j = 16; j <= 80; j += 16) {
            // In the last pass j is 80 and nothing follows. k then points just past kRound, which
            // is allowed as long as it isn't read, and more = false keeps next_pair from doing so.
            const bool more = j < 80;
            const uint64_t* k = kRound + j;
            SHA512_TWO(0, a, b, c, d, e, f, g, h);
            SHA512_TWO(1, g, h, a, b, c, d, e, f);
            SHA512_TWO(2, e, f, g, h, a, b, c, d);
            SHA512_TWO(3, c, d, e, f, g, h, a, b);
            SHA512_TWO(4, a, b, c, d, e, f, g, h);
            SHA512_TWO(5, g, h, a, b, c, d, e, f);
            SHA512_TWO(6, e, f, g, h, a, b, c, d);
            SHA512_TWO(7, c, d, e, f, g, h, a, b);
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#undef SHA512_TWO
#undef SHA512_PAIRED_ROUND
#endif

}  // namespace

// The size comes from kInitial because state is a pointer here and its sizeof would be that of a
// pointer.
void sha512_init(uint64_t state[8]) { std::memcpy(state, kInitial, sizeof kInitial); }

void sha512_blocks(uint64_t state[8], const uint8_t* data, size_t blocks) {
#ifdef SHA512_PAIRED
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) {
        compress_paired(state, data, blocks);
        return;
    }
#endif
    compress_scalar(state, data, blocks);
}

// Takes the scalar kernel even on a processor that could run the paired one.
void sha512_blocks_portable(uint64_t state[8], const uint8_t* data, size_t blocks) {
    compress_scalar(state, data, blocks);
}

// tail_bytes must be below 128, and total_bytes counts the whole message, including blocks already
// compressed. The padding is compressed into state, so a stream can't be continued after this.
Digest512 sha512_finish(uint64_t state[8], const uint8_t* tail, size_t tail_bytes,
                        uint64_t total_bytes) {
    // 0x80, zeros, then the length in bits as a 128-bit big-endian number: one block when the
    // tail leaves 16 bytes for the length after the 0x80, else two.
    uint8_t last[256] = {};
    if (tail_bytes > 0) std::memcpy(last, tail, tail_bytes);
    last[tail_bytes] = 0x80;
    // 111 tail bytes + 1 + 16 = 128 still fit one block; 112 would need 129, so the length moves
    // to a second block.
    const size_t last_blocks = tail_bytes < 112 ? 1 : 2;
    uint8_t* length = last + 128 * last_blocks - 16;
    // Bits are bytes times 8: the low word takes total_bytes << 3, and the three bits that this
    // pushes out become the high word.
    store_be64(length, total_bytes >> 61);
    store_be64(length + 8, total_bytes << 3);
    sha512_blocks(state, last, last_blocks);

    Digest512 digest;
    for (int i = 0; i < 8; ++i) store_be64(digest.data() + 8 * i, state[i]);
    return digest;
}

// Between calls buffered_ stays below 128, as sha512_finish requires. With 100 bytes buffered, an
// update of 300 first takes 28 to fill and compress the buffer, then compresses 256 straight from
// the input and keeps the last 16.
void Sha512Stream::update(std::span<const uint8_t> data) {
    const uint8_t* p = data.data();
    size_t n = data.size();
    total_ += n;
    if (buffered_ > 0) {
        const size_t take = n < 128 - buffered_ ? n : 128 - buffered_;
        // An empty span may have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (take > 0) std::memcpy(buffer_ + buffered_, p, take);
        buffered_ += take;
        p += take;
        n -= take;
        // Still short of a block, so the input is used up and waits in the buffer.
        if (buffered_ < 128) return;
        sha512_blocks(state_, buffer_, 1);
        buffered_ = 0;
    }
    sha512_blocks(state_, p, n / 128);
    p += n / 128 * 128;
    n %= 128;
    if (n > 0) std::memcpy(buffer_, p, n);
    buffered_ = n;
}

}  // namespace detail

// Whole blocks are compressed in place and only the tail is copied for padding: 300 bytes make two
// blocks and a tail of 44.
Digest512 sha512(std::span<const uint8_t> data) {
    uint64_t state[8];
    detail::sha512_init(state);
    const size_t whole = data.size() / 128;
    detail::sha512_blocks(state, data.data(), whole);
    return detail::sha512_finish(state, data.data() + whole * 128, data.size() % 128,
                                 data.size());
}

}  // namespace eng::crypto
