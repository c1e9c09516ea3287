#include "Game/Data/Models/model.h"

#include <climits>
#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__) && !defined(__AVX__) && !defined(_WIN32)
#include <immintrin.h>  // the eight-float products, built for AVX function by function
#endif

#include "Engine/Core/strings.h"
#include "Game/Data/Models/pose_kernels.h"

namespace kv {

namespace {

// Near-equal rotations take the normalised linear path, which also spares the trigonometry.
constexpr float slerp_threshold = 0.9995f;

#if defined(__GNUC__) || defined(__clang__)
#define KV_POSE_LANES 1
// Four bones at a time: every lane does the same IEEE operations in the same order as the one-bone
// code, so a lane's result is that code's result.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef uint32_t UInt4 __attribute__((vector_size(16)));
// The steps of posing four bones are written apart but must run as one: passed between calls,
// their vectors would go through memory.
#define KV_POSE_STEP inline __attribute__((always_inline))
#if defined(__x86_64__) && !defined(__AVX__)
// The same source compiled again with AVX encoding, taken where the processor has it: the
// three-operand forms spare the register copies that make up much of the SSE code, and without
// FMA every operation and its rounding stay as they are, so the results are the same bits.
#define KV_POSE_AVX __attribute__((target("avx")))
#endif
#endif

// The interpolation below is written once for one float and for four lanes.
inline float root(float v) { return std::sqrt(v); }
#if KV_POSE_LANES
inline Float4 root(Float4 v) {
#if defined(__SSE__)
    return _mm_sqrt_ps(v);
#else
    return Float4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}
#endif
template <class M, class T>
inline T pick(M m, T a, T b) {
    return m ? a : b;
}
// A constant of the lane type: four lanes load it whole instead of broadcasting it at each use.
inline float lanes_of(float v, float) { return v; }
#if KV_POSE_LANES
inline Float4 lanes_of(float v, Float4) { return Float4{v, v, v, v}; }
#endif

// acos on [0, 1], which is all the spherical path meets (the shorter arc makes the dot product
// non-negative): asin's odd polynomial on [0, 0.5], and acos(d) = 2 asin(sqrt((1 - d) / 2))
// above. Within two units in the last place of the library's acosf, at a fraction of its cost.
template <class T>
inline T arc_cos(T d) {
    auto c = [](float v) { return lanes_of(v, T{}); };
    const auto big = d > c(0.5f);
    const T z = pick(big, (c(1.0f) - d) * c(0.5f), d * d);
    const T x = pick(big, root(z), d);
    const T p = ((((c(4.2163199048e-2f) * z + c(2.4181311049e-2f)) * z + c(4.5470025998e-2f)) * z +
                  c(7.4953002686e-2f)) * z + c(1.6666752422e-1f)) * z * x + x;
    return pick(big, p + p, c(1.57079637f) - p);
}

// sin and cos on [0, pi/2] (an angle fθ with f in [0, 1] and θ at most pi/2): the polynomials hold
// on [0, pi/4], and above that the angle is folded to pi/2 - x, pi/2 taken in two parts so the
// fold loses nothing.
template <class T>
inline void sin_cos(T x, T& sine, T& cosine) {
    auto c = [](float v) { return lanes_of(v, T{}); };
    const auto high = x > c(0.785398163f);
    const T y = pick(high, (c(1.57079637f) - x) + c(-4.37113883e-8f), x);
    const T z = y * y;
    const T sy = ((c(-1.9515295891e-4f) * z + c(8.3321608736e-3f)) * z - c(1.6666654611e-1f)) * z * y + y;
    const T cy = ((c(2.443315711809948e-5f) * z - c(1.388731625493765e-3f)) * z + c(4.166664568298827e-2f)) * z * z -
                 c(0.5f) * z + c(1.0f);
    sine = pick(high, cy, sy);
    cosine = pick(high, sy, cy);
}

// The angle θ between two rotations whose dot product is d, and 1 / sin θ, sin θ being
// sqrt(1 - d²). They depend on the keys alone, so prepare_posing keeps them per key pair.
template <class T>
inline void arc_of(T d, T& theta, T& inv_s) {
    auto c = [](float v) { return lanes_of(v, T{}); };
    theta = arc_cos(d);
    inv_s = c(1.0f) / root(c(1.0f) - d * d);
}

// Weights of the two ends on the spherical path. sin((1 - f)θ) = sin θ cos fθ - cos θ sin fθ:
// one sine/cosine pair instead of three sines.
template <class T>
inline void slerp_weights(T d, T f, T theta, T inv_s, T& wa, T& wb) {
    T sin_f, cos_f;
    sin_cos(f * theta, sin_f, cos_f);
    wb = sin_f * inv_s;
    wa = cos_f - d * wb;
}

template <class T>
inline void slerp_weights(T d, T f, T& wa, T& wb) {
    T theta, inv_s;
    arc_of(d, theta, inv_s);
    slerp_weights(d, f, theta, inv_s, wa, wb);
}

// The dot product of two rotations along the shorter arc.
inline float arc_dot(const float* a, const float* b) {
    const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    return d < 0 ? -d : d;
}

// Kept inline and on plain floats: the posing loop calls it for every animated bone.
inline Quat normalized(float x, float y, float z, float w) {
    float len = std::sqrt(x * x + y * y + z * z + w * w);
    if (!(len > 1e-8f)) return {};
    float inv = 1 / len;
    return {x * inv, y * inv, z * inv, w * inv};
}

inline Quat interpolate(float ax, float ay, float az, float aw, float bx, float by, float bz, float bw, float f) {
    float d = ax * bx + ay * by + az * bz + aw * bw;
    if (d < 0) {  // the shorter arc
        bx = -bx;
        by = -by;
        bz = -bz;
        bw = -bw;
        d = -d;
    }
    float wa, wb;
    if (d > slerp_threshold) {
        wa = 1 - f;
        wb = f;
    } else {
        slerp_weights(d, f, wa, wb);
    }
    return normalized(ax * wa + bx * wb, ay * wa + by * wb, az * wa + bz * wb, aw * wa + bw * wb);
}

inline Quat interpolate(const Quat& a, const Quat& b, float f) {
    return interpolate(a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w, f);
}

[[maybe_unused]] float column_length(const Mat4& m, int c) {
    const float* p = m.m + c * 4;
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

inline void write_trs(Mat4& r, const eng::Vec3& p, const Quat& q, const eng::Vec3& s) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    r.m[0] = (1 - 2 * (y * y + z * z)) * s.x;
    r.m[1] = 2 * (x * y + z * w) * s.x;
    r.m[2] = 2 * (x * z - y * w) * s.x;
    r.m[3] = 0;
    r.m[4] = 2 * (x * y - z * w) * s.y;
    r.m[5] = (1 - 2 * (x * x + z * z)) * s.y;
    r.m[6] = 2 * (y * z + x * w) * s.y;
    r.m[7] = 0;
    r.m[8] = 2 * (x * z + y * w) * s.z;
    r.m[9] = 2 * (y * z - x * w) * s.z;
    r.m[10] = (1 - 2 * (x * x + y * y)) * s.z;
    r.m[11] = 0;
    r.m[12] = p.x;
    r.m[13] = p.y;
    r.m[14] = p.z;
    r.m[15] = 1;
}

// Each output column is a sum of a's columns weighted by one column of b, computed four floats at
// a time: two products per bone per frame make up most of the posing time.
#if KV_POSE_LANES
inline Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, 16);
    return v;
}

inline void store4(float* p, Float4 v) { std::memcpy(p, &v, 16); }

// Element i of v in all four lanes, from the register rather than a second load.
template <int i>
inline Float4 splat(Float4 v) {
#if defined(__SSE__)
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i));
#else
    return Float4{v[i], v[i], v[i], v[i]};
#endif
}

// One column of a * b, with a's columns a0..a3 and b's column bc.
inline Float4 product_column(Float4 a0, Float4 a1, Float4 a2, Float4 a3, Float4 bc) {
    return a0 * splat<0>(bc) + a1 * splat<1>(bc) + a2 * splat<2>(bc) + a3 * splat<3>(bc);
}

// The same column with b's column read from memory, each element loaded straight into all four
// lanes: with AVX encoding that is one instruction where the register form takes a copy and a
// shuffle.
KV_POSE_STEP Float4 product_column(Float4 a0, Float4 a1, Float4 a2, Float4 a3, const float* bc) {
    auto all = [](float v) { return Float4{v, v, v, v}; };
    return a0 * all(bc[0]) + a1 * all(bc[1]) + a2 * all(bc[2]) + a3 * all(bc[3]);
}

inline void multiply(const Mat4& a, const Mat4& b, Mat4& out) {
    const Float4 a0 = load4(a.m), a1 = load4(a.m + 4), a2 = load4(a.m + 8), a3 = load4(a.m + 12);
    const Float4 r0 = product_column(a0, a1, a2, a3, load4(b.m));
    const Float4 r1 = product_column(a0, a1, a2, a3, load4(b.m + 4));
    const Float4 r2 = product_column(a0, a1, a2, a3, load4(b.m + 8));
    const Float4 r3 = product_column(a0, a1, a2, a3, load4(b.m + 12));
    store4(out.m, r0);
    store4(out.m + 4, r1);
    store4(out.m + 8, r2);
    store4(out.m + 12, r3);
}
#else
inline void multiply(const Mat4& a, const Mat4& b, Mat4& out) {
    Mat4 r;
    for (int c = 0; c < 4; ++c) {
        const float* bc = b.m + c * 4;
        for (int i = 0; i < 4; ++i)
            r.m[c * 4 + i] = a.m[i] * bc[0] + a.m[4 + i] * bc[1] + a.m[8 + i] * bc[2] + a.m[12 + i] * bc[3];
    }
    out = r;
}
#endif

// The prepared form of an animation (ModelAnimation::posing): per group of four tracks, twelve
// words (the four bones, for each lane the key count a pair must stay below, and all ones where
// the lane moves) and, per key, nine vectors of four lanes (position x, y, z, rotation x, y, z,
// w, then the arc to the next key, θ and 1 / sin θ).
constexpr size_t group_words = 12;
constexpr size_t group_key_floats = 36;
// Model::spread_binds: sixteen elements of four lanes a bone.
constexpr size_t spread_bind_floats = 64;

// One animated bone: its two keys (7 floats each: position, then rotation), the fraction
// between them and, when prepared, the pair's arc (θ, 1 / sin θ).
struct Lane {
    const float* k0;
    const float* k1;
    float f;
    uint32_t bone;
    const float* arc;
};

#if KV_POSE_LANES
// Rows to columns: afterwards r0 holds the first elements of the four inputs, and so on.
inline void transpose(Float4& r0, Float4& r1, Float4& r2, Float4& r3) {
#if defined(__SSE__)
    __m128 a = r0, b = r1, c = r2, d = r3;
    _MM_TRANSPOSE4_PS(a, b, c, d);
    r0 = a;
    r1 = b;
    r2 = c;
    r3 = d;
#else
    const Float4 a = r0, b = r1, c = r2, d = r3;
    r0 = Float4{a[0], b[0], c[0], d[0]};
    r1 = Float4{a[1], b[1], c[1], d[1]};
    r2 = Float4{a[2], b[2], c[2], d[2]};
    r3 = Float4{a[3], b[3], c[3], d[3]};
#endif
}

// Bit i set where lane i of a comparison holds.
inline int lane_bits(Int4 v) {
#if defined(__SSE__)
    __m128 f;
    std::memcpy(&f, &v, 16);
    return _mm_movemask_ps(f);
#else
    return (v[0] & 1) | (v[1] & 2) | (v[2] & 4) | (v[3] & 8);
#endif
}

// Four bones' keys, one component a vector.
struct Keys4 {
    Float4 px, py, pz, x, y, z, w;
};

// Four bones from keys a to keys b by f, along the shorter arc; `arcs` (θ then 1 / sin θ of each
// pair) when prepared, else worked out here to the same bits. Returns the positions and the unit
// rotations.
KV_POSE_STEP Keys4 blend(const Keys4& a, Keys4 b, Float4 f, const Float4* arcs) {
    const Float4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    Keys4 r;
    r.px = a.px + f * (b.px - a.px);
    r.py = a.py + f * (b.py - a.py);
    r.pz = a.pz + f * (b.pz - a.pz);
    Float4 d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // The shorter arc: negating is flipping the sign bit, in the lanes where d < 0.
    const Int4 flip = (d < zero) & Int4{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    auto negate = [flip](Float4 v) {
        Int4 bits;
        std::memcpy(&bits, &v, 16);
        bits ^= flip;
        std::memcpy(&v, &bits, 16);
        return v;
    };
    b.x = negate(b.x);
    b.y = negate(b.y);
    b.z = negate(b.z);
    b.w = negate(b.w);
    d = negate(d);
    const Int4 linear = d > lanes_of(slerp_threshold, zero);
    Float4 wa = one - f, wb = f;
    if (!(linear[0] && linear[1] && linear[2] && linear[3])) {
        Float4 sa, sb;
        if (arcs)
            slerp_weights(d, f, arcs[0], arcs[1], sa, sb);
        else
            slerp_weights(d, f, sa, sb);
        wa = linear ? wa : sa;
        wb = linear ? wb : sb;
    }
    Float4 x = a.x * wa + b.x * wb, y = a.y * wa + b.y * wb, z = a.z * wa + b.z * wb, w = a.w * wa + b.w * wb;
    const Float4 len = root(x * x + y * y + z * z + w * w);
    const Int4 usable = len > lanes_of(1e-8f, zero);
    const Float4 inv = one / len;
    r.x = usable ? x * inv : zero;
    r.y = usable ? y * inv : zero;
    r.z = usable ? z * inv : zero;
    r.w = usable ? w * inv : one;
    return r;
}

// An animated bone keeps the scale of its rest pose: the lengths of its first three columns, of
// four bones at once.
KV_POSE_STEP void rest_scales_of(const uint32_t (&bone)[4], const std::vector<Bone>& bones, const float* rest_scales,
                                 Float4& sx, Float4& sy, Float4& sz) {
    if (rest_scales) {
        Float4 unused = load4(rest_scales + 4 * bone[3]);
        sx = load4(rest_scales + 4 * bone[0]);
        sy = load4(rest_scales + 4 * bone[1]);
        sz = load4(rest_scales + 4 * bone[2]);
        transpose(sx, sy, sz, unused);
        return;
    }
    const float* r0 = bones[bone[0]].local.m;
    const float* r1 = bones[bone[1]].local.m;
    const float* r2 = bones[bone[2]].local.m;
    const float* r3 = bones[bone[3]].local.m;
    auto column_lengths = [&](int c) {
        Float4 e0 = load4(r0 + 4 * c), e1 = load4(r1 + 4 * c), e2 = load4(r2 + 4 * c), e3 = load4(r3 + 4 * c);
        transpose(e0, e1, e2, e3);
        return root(e0 * e0 + e1 * e1 + e2 * e2);
    };
    sx = column_lengths(0);
    sy = column_lengths(1);
    sz = column_lengths(2);
}

// T(p) R(q) S(s) of four bones into locals[bone[i]], for the lanes whose bit is set in `write`.
// Lanes are written in order, so of two tracks on one bone the later wins, as one at a time.
KV_POSE_STEP void write_locals(const Keys4& k, Float4 sx, Float4 sy, Float4 sz, Mat4* locals,
                               const uint32_t (&bone)[4], int write) {
    const Float4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1}, two = {2, 2, 2, 2};
    const Float4 x = k.x, y = k.y, z = k.z, w = k.w;
    const Float4 m0 = (one - two * (y * y + z * z)) * sx;
    const Float4 m1 = two * (x * y + z * w) * sx;
    const Float4 m2 = two * (x * z - y * w) * sx;
    const Float4 m4 = two * (x * y - z * w) * sy;
    const Float4 m5 = (one - two * (x * x + z * z)) * sy;
    const Float4 m6 = two * (y * z + x * w) * sy;
    const Float4 m8 = two * (x * z + y * w) * sz;
    const Float4 m9 = two * (y * z - x * w) * sz;
    const Float4 m10 = (one - two * (x * x + y * y)) * sz;
    // Lane i's columns: (m0, m1, m2, 0), (m4, m5, m6, 0), (m8, m9, m10, 0), (p, 1).
    Float4 a0 = m0, a1 = m1, a2 = m2, a3 = zero;
    Float4 b0 = m4, b1 = m5, b2 = m6, b3 = zero;
    Float4 c0 = m8, c1 = m9, c2 = m10, c3 = zero;
    Float4 d0 = k.px, d1 = k.py, d2 = k.pz, d3 = one;
    transpose(a0, a1, a2, a3);
    transpose(b0, b1, b2, b3);
    transpose(c0, c1, c2, c3);
    transpose(d0, d1, d2, d3);
    auto put = [&](int lane, Float4 a, Float4 b, Float4 c, Float4 e) {
        if (!(write >> lane & 1)) return;
        float* o = locals[bone[lane]].m;
        store4(o, a);
        store4(o + 4, b);
        store4(o + 8, c);
        store4(o + 12, e);
    };
    put(0, a0, b0, c0, d0);
    put(1, a1, b1, c1, d1);
    put(2, a2, b2, c2, d2);
    put(3, a3, b3, c3, d3);
}

// Up to four bones at once from their tracks' own keys; lanes past `count` repeat lane 0 and are
// not written.
void pose_lanes(const Lane* lanes, int count, const std::vector<Bone>& bones, const float* rest_scales,
                std::vector<Mat4>& locals) {
    const Lane* l[4];
    for (int i = 0; i < 4; ++i) l[i] = &lanes[i < count ? i : 0];
    // A key is position x, y, z then rotation x, y, z, w: floats 0-3 and 3-6 are two loads.
    Keys4 a, b;
    Float4 unused;
    a.px = load4(l[0]->k0), a.py = load4(l[1]->k0), a.pz = load4(l[2]->k0), unused = load4(l[3]->k0);
    transpose(a.px, a.py, a.pz, unused);
    b.px = load4(l[0]->k1), b.py = load4(l[1]->k1), b.pz = load4(l[2]->k1), unused = load4(l[3]->k1);
    transpose(b.px, b.py, b.pz, unused);
    a.x = load4(l[0]->k0 + 3), a.y = load4(l[1]->k0 + 3), a.z = load4(l[2]->k0 + 3), a.w = load4(l[3]->k0 + 3);
    b.x = load4(l[0]->k1 + 3), b.y = load4(l[1]->k1 + 3), b.z = load4(l[2]->k1 + 3), b.w = load4(l[3]->k1 + 3);
    transpose(a.x, a.y, a.z, a.w);
    transpose(b.x, b.y, b.z, b.w);
    const Float4 f = {l[0]->f, l[1]->f, l[2]->f, l[3]->f};
    Float4 arcs[2];
    const bool prepared = l[0]->arc && l[1]->arc && l[2]->arc && l[3]->arc;
    if (prepared) {
        arcs[0] = Float4{l[0]->arc[0], l[1]->arc[0], l[2]->arc[0], l[3]->arc[0]};
        arcs[1] = Float4{l[0]->arc[1], l[1]->arc[1], l[2]->arc[1], l[3]->arc[1]};
    }
    const Keys4 k = blend(a, b, f, prepared ? arcs : nullptr);
    const uint32_t bone[4] = {l[0]->bone, l[1]->bone, l[2]->bone, l[3]->bone};
    Float4 sx, sy, sz;
    rest_scales_of(bone, bones, rest_scales, sx, sy, sz);
    write_locals(k, sx, sy, sz, locals.data(), bone, (1 << count) - 1);
}

// Samples every group at the key pair (lo, hi): each group's two keys are two runs of nine loads.
// A lane writes where its bone is in the skeleton, its keys reach the pair and the mask keeps it;
// an empty mask keeps every bone, as does a mask too short to reach it.
KV_POSE_STEP void pose_group_steps(const ModelAnimation& animation, size_t lo, size_t hi, float pair_f,
                                   const std::vector<Bone>& bones, const float* rest_scales, Mat4* locals,
                                   const std::vector<bool>* mask) {
    const ModelAnimation::Posing& posing = animation.posing;
    const uint32_t* words = posing.lanes.data();
    const float* keys = posing.keys.data();
    const size_t n = animation.times.size();
    const size_t groups = posing.lanes.size() / group_words;
    if (mask && mask->empty()) mask = nullptr;
    // No list of bones, keys or mask entries reaches 2^32: the lanes compare 32-bit words.
    const uint32_t mask_size = mask ? uint32_t(mask->size()) : 0;
    const Float4 pair = {pair_f, pair_f, pair_f, pair_f};
    const UInt4 in_skeleton = UInt4{1, 1, 1, 1} * uint32_t(bones.size());
    const UInt4 upper_key = UInt4{1, 1, 1, 1} * uint32_t(hi);
    for (size_t g = 0; g < groups; ++g, words += group_words) {
        UInt4 lane_bones, limits;
        std::memcpy(&lane_bones, words, 16);
        std::memcpy(&limits, words + 4, 16);
        int write = lane_bits((lane_bones < in_skeleton) & (upper_key < limits));
        if (!write) continue;
        if (mask) {
            // Bones past the mask are kept, the others as the mask says: it is read at an entry it
            // has, and its answer counts only where it reaches the bone.
            const UInt4 reach = UInt4{1, 1, 1, 1} * mask_size;
            int kept = ~lane_bits(lane_bones < reach) & 15;
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                const uint32_t b = words[i];
                kept |= int((*mask)[b < mask_size ? b : 0]) << i;
            }
            write &= kept;
            if (!write) continue;
        }
        // A lane not written still reads a bone that exists.
        uint32_t bone[4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) bone[i] = write >> i & 1 ? words[i] : 0;
        const float* ka = keys + (g * n + lo) * group_key_floats;
        const float* kb = keys + (g * n + hi) * group_key_floats;
        const Keys4 a{load4(ka), load4(ka + 4), load4(ka + 8), load4(ka + 12), load4(ka + 16), load4(ka + 20),
                      load4(ka + 24)};
        const Keys4 b{load4(kb), load4(kb + 4), load4(kb + 8), load4(kb + 12), load4(kb + 16), load4(kb + 20),
                      load4(kb + 24)};
        const Float4 arcs[2] = {load4(ka + 28), load4(ka + 32)};
        Int4 moving;
        std::memcpy(&moving, words + 8, 16);
        const Float4 f = moving ? pair : Float4{0, 0, 0, 0};
        const Keys4 k = blend(a, b, f, arcs);
        Float4 sx, sy, sz;
        rest_scales_of(bone, bones, rest_scales, sx, sy, sz);
        write_locals(k, sx, sy, sz, locals, bone, write);
    }
}

void pose_groups_sse(const ModelAnimation& animation, size_t lo, size_t hi, float pair_f,
                     const std::vector<Bone>& bones, const float* rest_scales, Mat4* locals,
                     const std::vector<bool>* mask) {
    pose_group_steps(animation, lo, hi, pair_f, bones, rest_scales, locals, mask);
}

#ifdef KV_POSE_AVX
KV_POSE_AVX void pose_groups_avx(const ModelAnimation& animation, size_t lo, size_t hi, float pair_f,
                                 const std::vector<Bone>& bones, const float* rest_scales, Mat4* locals,
                                 const std::vector<bool>* mask) {
    pose_group_steps(animation, lo, hi, pair_f, bones, rest_scales, locals, mask);
}
#endif

void pose_groups(const ModelAnimation& animation, size_t lo, size_t hi, float pair_f, const std::vector<Bone>& bones,
                 const float* rest_scales, Mat4* locals, const std::vector<bool>* mask,
                 [[maybe_unused]] bool portable) {
#ifdef KV_POSE_AVX
    if (!portable && __builtin_cpu_supports("avx"))
        return pose_groups_avx(animation, lo, hi, pair_f, bones, rest_scales, locals, mask);
#endif
    pose_groups_sse(animation, lo, hi, pair_f, bones, rest_scales, locals, mask);
}
#else
void pose_lanes(const Lane* lanes, int count, const std::vector<Bone>& bones, const float*,
                std::vector<Mat4>& locals) {
    for (int l = 0; l < count; ++l) {
        const float* k0 = lanes[l].k0;
        const float* k1 = lanes[l].k1;
        const float f = lanes[l].f;
        eng::Vec3 p{k0[0] + f * (k1[0] - k0[0]), k0[1] + f * (k1[1] - k0[1]), k0[2] + f * (k1[2] - k0[2])};
        Quat q = interpolate(k0[3], k0[4], k0[5], k0[6], k1[3], k1[4], k1[5], k1[6], f);
        // An animated bone keeps the scale of its rest pose.
        const Mat4& rest = bones[lanes[l].bone].local;
        eng::Vec3 s{column_length(rest, 0), column_length(rest, 1), column_length(rest, 2)};
        write_trs(locals[lanes[l].bone], p, q, s);
    }
}
#endif

}  // namespace

Quat normalize(const Quat& q) { return normalized(q.x, q.y, q.z, q.w); }

Mat4 Mat4::trs(const eng::Vec3& p, const Quat& q, const eng::Vec3& s) {
    Mat4 r;
    write_trs(r, p, q, s);
    return r;
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    multiply(a, b, r);
    return r;
}

// Adjugate over the determinant, in double so that bind-pose inverses stay close.
Mat4 Mat4::inverse() const {
    double a[16];
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    double inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (!(std::fabs(det) >= 1e-12)) return {};
    Mat4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = float(inv[i] / det);
    return r;
}

uint32_t Model::bone_index(std::string_view name) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (eng::equals(bones[i].name, name)) return uint32_t(i);
    return no_bone;
}

const AttachPoint* Model::find_point(std::string_view name) const {
    for (const AttachPoint& p : points)
        if (eng::equals(p.name, name)) return &p;
    return nullptr;
}

const ModelAnimation* Model::find_animation(std::string_view name) const {
    for (const ModelAnimation& a : animations)
        if (eng::equals(a.name, name)) return &a;
    return nullptr;
}

Bounds Model::bounds() const {
    Bounds b{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    for (const ModelPiece& p : pieces) {
        // The negated comparisons also refuse NaN.
        if (!(p.max.x >= p.min.x) || !(p.max.y >= p.min.y) || !(p.max.z >= p.min.z)) continue;
        b.min = {std::fmin(b.min.x, p.min.x), std::fmin(b.min.y, p.min.y), std::fmin(b.min.z, p.min.z)};
        b.max = {std::fmax(b.max.x, p.max.x), std::fmax(b.max.y, p.max.y), std::fmax(b.max.z, p.max.z)};
    }
    return b;
}

void Model::sample_pose(const ModelAnimation& animation, float time, bool loop, std::vector<Mat4>& locals,
                        const std::vector<bool>* mask) const {
    posing::sample_pose(*this, animation, time, loop, locals, mask, posing::Kernels::best);
}

void posing::sample_pose(const Model& model, const ModelAnimation& animation, float time, bool loop,
                         std::vector<Mat4>& locals, const std::vector<bool>* mask, [[maybe_unused]] Kernels kernels) {
    const std::vector<Bone>& bones = model.bones;
    const std::vector<float>& rest_scales = model.rest_scales;
    const size_t bone_count = bones.size();
    if (locals.size() != bone_count) {
        locals.resize(bone_count);
        for (size_t i = 0; i < bone_count; ++i) locals[i] = bones[i].local;
    }
    const std::vector<float>& times = animation.times;
    if (times.empty()) return;
    const size_t n = times.size();

    float t = time;
    if (loop && animation.length > 1e-4f) {
        t = std::fmod(t, animation.length);
        if (t < 0) t += animation.length;
    }
    if (t < times[0])
        t = times[0];
    else if (t > times[n - 1])
        t = times[n - 1];

    // One search of the shared key times serves every track: the pair starts before the first
    // time after t, or at the last key when none is. Times that ascend are halved, each step a
    // select rather than a branch that would miss half the time, to the key a scan from the
    // start finds; others are scanned.
    size_t lo = n - 1;
    if (animation.posing.times == n && animation.posing.ascending) {
        if (n > 1) {
            // base: the last of times[1..n) known not after t, or the first of them.
            const float* base = times.data() + 1;
            for (size_t count = n - 1; count > 1; count -= count / 2)
                base = t < base[count / 2] ? base : base + count / 2;
            lo = size_t(base - times.data()) - (t < *base ? 1 : 0);
        }
    } else {
        for (size_t i = 0; i + 1 < n; ++i) {
            if (t < times[i + 1]) {
                lo = i;
                break;
            }
        }
    }
    const size_t hi = lo + 1 < n ? lo + 1 : lo;
    const float span = times[hi] - times[lo];
    const float pair_f = span > 1e-6f ? (t - times[lo]) / span : 0.0f;

    const float* scales = rest_scales.size() == bone_count * 4 ? rest_scales.data() : nullptr;
#if KV_POSE_LANES
    const ModelAnimation::Posing& posing = animation.posing;
    if (bone_count > 0 && posing.tracks == animation.tracks.size() && posing.times == n &&
        posing.lanes.size() == (posing.tracks + 3) / 4 * group_words &&
        posing.keys.size() == posing.lanes.size() / group_words * n * group_key_floats) {
        pose_groups(animation, lo, hi, pair_f, bones, scales, locals.data(), mask, kernels == Kernels::portable);
        return;
    }
#endif
    // Read once: the size would be read again after every batch.
    const size_t mask_size = mask ? mask->size() : 0;
    Lane lanes[4];
    int count = 0;
    for (const BoneTrack& track : animation.tracks) {
        const uint32_t bone = track.bone;
        if (bone >= bone_count) continue;
        if (bone < mask_size && !(*mask)[bone]) continue;
        Lane& lane = lanes[count];
        // Two arc floats a key, as prepare_posing leaves them.
        const bool prepared = track.arcs.size() * 7 == track.keys.size() * 2;
        if (track.keys.size() == 7) {
            lane = {track.keys.data(), track.keys.data(), 0.0f, bone, prepared ? track.arcs.data() : nullptr};
        } else if (track.keys.size() >= (hi + 1) * 7) {
            lane = {track.keys.data() + lo * 7, track.keys.data() + hi * 7, pair_f, bone,
                    prepared ? track.arcs.data() + lo * 2 : nullptr};
        } else {
            continue;  // keys that do not match the times: nothing safe to read
        }
        if (++count == 4) {
            pose_lanes(lanes, count, bones, scales, locals);
            count = 0;
        }
    }
    if (count > 0) pose_lanes(lanes, count, bones, scales, locals);
}

void prepare_posing(ModelAnimation& animation) {
    for (BoneTrack& track : animation.tracks) {
        // Key k pairs with key k + 1, the last key with itself: the pair a sample at the last
        // time reads.
        const size_t keys = track.keys.size() / 7;
        track.arcs.resize(keys * 2);
        for (size_t k = 0; k < keys; ++k) {
            const float* a = track.keys.data() + k * 7 + 3;
            const float* b = k + 1 < keys ? a + 7 : a;
            arc_of(arc_dot(a, b), track.arcs[k * 2], track.arcs[k * 2 + 1]);
        }
    }

    // The grouped form: a lane with one key holds it at every key time and does not move; one
    // with fewer keys than times (a damaged track) is usable while the pair stays within them.
    ModelAnimation::Posing& posing = animation.posing;
    const size_t n = animation.times.size();
    const size_t groups = (animation.tracks.size() + 3) / 4;
    posing.tracks = animation.tracks.size();
    posing.times = n;
    posing.ascending = true;  // and no NaN among them
    for (size_t k = 0; k + 1 < n; ++k) posing.ascending &= animation.times[k] <= animation.times[k + 1];
    posing.lanes.assign(groups * group_words, 0);
    posing.keys.assign(groups * n * group_key_floats, 0.0f);
    for (size_t t = 0; t < animation.tracks.size(); ++t) {
        const BoneTrack& track = animation.tracks[t];
        const size_t g = t / 4, lane = t % 4;
        uint32_t* words = posing.lanes.data() + g * group_words;
        const size_t keys = track.keys.size() / 7;
        const bool still = track.keys.size() == 7;
        words[lane] = track.bone;
        words[4 + lane] = still ? UINT32_MAX : uint32_t(keys < n ? keys : n);
        words[8 + lane] = still ? 0 : UINT32_MAX;
        const size_t filled = still ? n : (keys < n ? keys : n);
        for (size_t k = 0; k < filled; ++k) {
            const float* a = track.keys.data() + (still ? 0 : k * 7);
            // The pair a sample at key k reads: k and k + 1, the last with itself.
            const float* b = still || k + 1 >= filled ? a : a + 7;
            float* block = posing.keys.data() + (g * n + k) * group_key_floats + lane;
            for (int c = 0; c < 7; ++c) block[c * 4] = a[c];
            arc_of(arc_dot(a + 3, b + 3), block[28], block[32]);
        }
    }
}

void Model::prepare_posing() {
    rest_scales.resize(bones.size() * 4);
    for (size_t i = 0; i < bones.size(); ++i) {
        for (int c = 0; c < 3; ++c) rest_scales[i * 4 + size_t(c)] = column_length(bones[i].local, c);
        rest_scales[i * 4 + 3] = 0;
    }
    // Per pair of columns, element k of each spread over its four lanes.
    spread_binds.resize(bones.size() * spread_bind_floats);
    for (size_t i = 0; i < bones.size(); ++i) {
        float* out = spread_binds.data() + i * spread_bind_floats;
        for (int pair = 0; pair < 2; ++pair)
            for (int k = 0; k < 4; ++k)
                for (int half = 0; half < 2; ++half)
                    for (int lane = 0; lane < 4; ++lane) *out++ = bones[i].inverse_bind.m[(pair * 2 + half) * 4 + k];
    }
    for (ModelAnimation& animation : animations) kv::prepare_posing(animation);
}

namespace {

// World matrices down the bone list and, with `skin`, each bone's skinning matrix as soon as its
// world matrix is made: those products do not wait on the chain of parents, so they fill its
// waits. The same operations in the same order as world_pose and skin_matrices one after the
// other.
#if KV_POSE_LANES
KV_POSE_STEP void compose_steps(const std::vector<Bone>& bones, std::span<const Mat4> locals, std::vector<Mat4>& world,
                                std::vector<Mat4>* skin) {
    const size_t bone_count = bones.size();
    world.resize(bone_count);
    if (skin) skin->resize(bone_count);
    // The last world matrix stays in registers: along a chain of bones it is the next one's
    // parent, and reading it back from memory would lengthen every link of the chain.
    Float4 a0{}, a1{}, a2{}, a3{};
    for (size_t i = 0; i < bone_count; ++i) {
        const float* local = i < locals.size() ? locals[i].m : bones[i].local.m;
        // Parents come first; a parent that does not (a broken model) is taken as no parent.
        const uint32_t parent = uint32_t(bones[i].parent);
        Float4 r0, r1, r2, r3;
        if (parent < i) {
            if (parent + 1 != i) {
                const float* m = world[parent].m;
                a0 = load4(m);
                a1 = load4(m + 4);
                a2 = load4(m + 8);
                a3 = load4(m + 12);
            }
            r0 = product_column(a0, a1, a2, a3, local);
            r1 = product_column(a0, a1, a2, a3, local + 4);
            r2 = product_column(a0, a1, a2, a3, local + 8);
            r3 = product_column(a0, a1, a2, a3, local + 12);
        } else {
            r0 = load4(local);
            r1 = load4(local + 4);
            r2 = load4(local + 8);
            r3 = load4(local + 12);
        }
        float* out = world[i].m;
        store4(out, r0);
        store4(out + 4, r1);
        store4(out + 8, r2);
        store4(out + 12, r3);
        a0 = r0;
        a1 = r1;
        a2 = r2;
        a3 = r3;
        if (skin) {
            const float* b = bones[i].inverse_bind.m;
            float* s = (*skin)[i].m;
            store4(s, product_column(r0, r1, r2, r3, b));
            store4(s + 4, product_column(r0, r1, r2, r3, b + 4));
            store4(s + 8, product_column(r0, r1, r2, r3, b + 8));
            store4(s + 12, product_column(r0, r1, r2, r3, b + 12));
        }
    }
}

void compose_sse(const std::vector<Bone>& bones, std::span<const Mat4> locals, std::vector<Mat4>& world,
                 std::vector<Mat4>* skin) {
    compose_steps(bones, locals, world, skin);
}

#if defined(KV_POSE_AVX) && defined(_WIN32)
KV_POSE_AVX void compose_avx(const std::vector<Bone>& bones, std::span<const Mat4> locals, std::vector<Mat4>& world,
                             std::vector<Mat4>* skin, const float*) {
    compose_steps(bones, locals, world, skin);
}
#elif defined(KV_POSE_AVX)
#define KV_POSE_AVX_STEP KV_POSE_AVX inline __attribute__((always_inline))
// Two columns of a product at once: (p0 p1 p2 p3) holds the left matrix's columns, each in both
// halves, and b0..b3 elements 0..3 of two columns of the right one, each spread over its half.
// The sums run in the order of the four-float products.
KV_POSE_AVX_STEP __m256 column_pair(__m256 p0, __m256 p1, __m256 p2, __m256 p3, __m256 b0, __m256 b1, __m256 b2,
                                    __m256 b3) {
    const __m256 s01 = _mm256_add_ps(_mm256_mul_ps(p0, b0), _mm256_mul_ps(p1, b1));
    const __m256 s012 = _mm256_add_ps(s01, _mm256_mul_ps(p2, b2));
    return _mm256_add_ps(s012, _mm256_mul_ps(p3, b3));
}

// The same with the right matrix's two columns as they lie in memory, spread here.
KV_POSE_AVX_STEP __m256 column_pair(__m256 p0, __m256 p1, __m256 p2, __m256 p3, __m256 b) {
    return column_pair(p0, p1, p2, p3, _mm256_permute_ps(b, 0x00), _mm256_permute_ps(b, 0x55),
                       _mm256_permute_ps(b, 0xAA), _mm256_permute_ps(b, 0xFF));
}

// The same with them spread beforehand (Model::spread_binds).
KV_POSE_AVX_STEP __m256 column_pair(__m256 p0, __m256 p1, __m256 p2, __m256 p3, const float* spread) {
    return column_pair(p0, p1, p2, p3, _mm256_loadu_ps(spread), _mm256_loadu_ps(spread + 8),
                       _mm256_loadu_ps(spread + 16), _mm256_loadu_ps(spread + 24));
}

// compose_steps eight floats at a time; the Windows ABI leaves 32-byte spills unaligned, so it
// keeps the four-float form.
KV_POSE_AVX void compose_avx(const std::vector<Bone>& bones, std::span<const Mat4> locals, std::vector<Mat4>& world,
                             std::vector<Mat4>* skin, const float* spread_binds) {
    const size_t bone_count = bones.size();
    world.resize(bone_count);
    if (skin) skin->resize(bone_count);
    // Through plain pointers: the stores below could otherwise be taken to move the lists.
    const Bone* bone = bones.data();
    Mat4* worlds = world.data();
    Mat4* skins = skin ? skin->data() : nullptr;
    __m256 p0 = _mm256_setzero_ps(), p1 = p0, p2 = p0, p3 = p0;
    for (size_t i = 0; i < bone_count; ++i) {
        const float* local = i < locals.size() ? locals[i].m : bone[i].local.m;
        // Parents come first; a parent that does not (a broken model) is taken as no parent.
        const uint32_t parent = uint32_t(bone[i].parent);
        const __m256 l01 = _mm256_loadu_ps(local), l23 = _mm256_loadu_ps(local + 8);
        __m256 r01 = l01, r23 = l23;
        if (parent < i) {
            if (parent + 1 != i) {
                const float* m = worlds[parent].m;
                p0 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(m));
                p1 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(m + 4));
                p2 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(m + 8));
                p3 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(m + 12));
            }
            r01 = column_pair(p0, p1, p2, p3, l01);
            r23 = column_pair(p0, p1, p2, p3, l23);
        }
        float* out = worlds[i].m;
        _mm256_storeu_ps(out, r01);
        _mm256_storeu_ps(out + 8, r23);
        p0 = _mm256_permute2f128_ps(r01, r01, 0x00);
        p1 = _mm256_permute2f128_ps(r01, r01, 0x11);
        p2 = _mm256_permute2f128_ps(r23, r23, 0x00);
        p3 = _mm256_permute2f128_ps(r23, r23, 0x11);
        if (!skins) continue;
        float* s = skins[i].m;
        if (spread_binds) {
            const float* b = spread_binds + i * spread_bind_floats;
            _mm256_storeu_ps(s, column_pair(p0, p1, p2, p3, b));
            _mm256_storeu_ps(s + 8, column_pair(p0, p1, p2, p3, b + 32));
        } else {
            const float* b = bone[i].inverse_bind.m;
            _mm256_storeu_ps(s, column_pair(p0, p1, p2, p3, _mm256_loadu_ps(b)));
            _mm256_storeu_ps(s + 8, column_pair(p0, p1, p2, p3, _mm256_loadu_ps(b + 8)));
        }
    }
}
#endif

void compose(const std::vector<Bone>& bones, std::span<const Mat4> locals, std::vector<Mat4>& world,
             std::vector<Mat4>* skin, [[maybe_unused]] const float* spread_binds, [[maybe_unused]] bool portable) {
#ifdef KV_POSE_AVX
    if (!portable && __builtin_cpu_supports("avx")) return compose_avx(bones, locals, world, skin, spread_binds);
#endif
    compose_sse(bones, locals, world, skin);
}
#else
void compose(const std::vector<Bone>& bones, std::span<const Mat4> locals, std::vector<Mat4>& world,
             std::vector<Mat4>* skin, const float*, bool) {
    const size_t bone_count = bones.size();
    world.resize(bone_count);
    if (skin) skin->resize(bone_count);
    for (size_t i = 0; i < bone_count; ++i) {
        const Mat4& local = i < locals.size() ? locals[i] : bones[i].local;
        // Parents come first; a parent that does not (a broken model) is taken as no parent.
        const uint32_t parent = uint32_t(bones[i].parent);
        if (parent < i)
            multiply(world[parent], local, world[i]);
        else
            world[i] = local;
        if (skin) multiply(world[i], bones[i].inverse_bind, (*skin)[i]);
    }
}
#endif

}  // namespace

void Model::world_pose(std::span<const Mat4> locals, std::vector<Mat4>& world) const {
    compose(bones, locals, world, nullptr, nullptr, false);
}

void Model::pose_and_skin(std::span<const Mat4> locals, std::vector<Mat4>& world, std::vector<Mat4>& skin) const {
    posing::pose_and_skin(*this, locals, world, skin, posing::Kernels::best);
}

void posing::pose_and_skin(const Model& model, std::span<const Mat4> locals, std::vector<Mat4>& world,
                           std::vector<Mat4>& skin, Kernels kernels) {
    const bool spread = model.spread_binds.size() == model.bones.size() * spread_bind_floats;
    compose(model.bones, locals, world, &skin, spread ? model.spread_binds.data() : nullptr,
            kernels == Kernels::portable);
}

void Model::skin_matrices(std::span<const Mat4> world, std::vector<Mat4>& skin) const {
    const size_t bone_count = bones.size();
    skin.resize(bone_count);
    const size_t n = world.size() < bone_count ? world.size() : bone_count;
    for (size_t i = 0; i < n; ++i) multiply(world[i], bones[i].inverse_bind, skin[i]);
}

Quat sample_rotation(std::span<const float> times, std::span<const Quat> rotations, float t) {
    if (rotations.empty()) return {};
    const size_t n = times.size() < rotations.size() ? times.size() : rotations.size();
    if (rotations.size() == 1 || n <= 1) return rotations[0];
    if (t <= times[0]) return rotations[0];
    if (t >= times[n - 1]) return rotations[n - 1];
    size_t hi = 1;
    while (hi < n && !(times[hi] >= t)) ++hi;
    if (hi == n) return rotations[n - 1];  // t is NaN
    const size_t lo = hi - 1;
    const float span = times[hi] - times[lo];
    const float f = span > 1e-8f ? (t - times[lo]) / span : 0.0f;
    return interpolate(rotations[lo], rotations[hi], f);
}

}  // namespace kv
