#include "Game/Data/Models/model.h"

#include <cmath>
#include <cstring>

#include "Engine/Core/strings.h"

namespace kv {

namespace {

// Near-equal rotations take the normalised linear path, which also spares the trigonometry.
constexpr float slerp_threshold = 0.9995f;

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
        // sin((1 - f)θ) = sin θ cos fθ - cos θ sin fθ, and sin θ = sqrt(1 - d²): one acos and
        // one sine/cosine pair instead of three sines.
        float theta = std::acos(d);
        float s = std::sqrt(1 - d * d);
        float sin_f = std::sin(f * theta);
        float cos_f = std::cos(f * theta);
        float inv_s = 1 / s;
        wb = sin_f * inv_s;
        wa = cos_f - d * wb;
    }
    return normalized(ax * wa + bx * wb, ay * wa + by * wb, az * wa + bz * wb, aw * wa + bw * wb);
}

inline Quat interpolate(const Quat& a, const Quat& b, float f) {
    return interpolate(a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w, f);
}

float column_length(const Mat4& m, int c) {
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
#if defined(__GNUC__) || defined(__clang__)
typedef float Float4 __attribute__((vector_size(16)));

inline void multiply(const Mat4& a, const Mat4& b, Mat4& out) {
    Float4 a0, a1, a2, a3;
    std::memcpy(&a0, a.m, 16);
    std::memcpy(&a1, a.m + 4, 16);
    std::memcpy(&a2, a.m + 8, 16);
    std::memcpy(&a3, a.m + 12, 16);
    for (int c = 0; c < 4; ++c) {
        const float* bc = b.m + c * 4;
        Float4 r = a0 * bc[0] + a1 * bc[1] + a2 * bc[2] + a3 * bc[3];
        std::memcpy(out.m + c * 4, &r, 16);
    }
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

    // One scan of the shared key times serves every track.
    size_t lo = n - 1;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (t < times[i + 1]) {
            lo = i;
            break;
        }
    }
    const size_t hi = lo + 1 < n ? lo + 1 : lo;
    const float span = times[hi] - times[lo];
    const float pair_f = span > 1e-6f ? (t - times[lo]) / span : 0.0f;

    for (const BoneTrack& track : animation.tracks) {
        const uint32_t bone = track.bone;
        if (bone >= bone_count) continue;
        if (mask && bone < mask->size() && !(*mask)[bone]) continue;
        const float* k0;
        const float* k1;
        float f;
        if (track.keys.size() == 7) {
            k0 = k1 = track.keys.data();
            f = 0;
        } else if (track.keys.size() >= (hi + 1) * 7) {
            k0 = track.keys.data() + lo * 7;
            k1 = track.keys.data() + hi * 7;
            f = pair_f;
        } else {
            continue;  // keys that do not match the times: nothing safe to read
        }
        eng::Vec3 p{k0[0] + f * (k1[0] - k0[0]), k0[1] + f * (k1[1] - k0[1]), k0[2] + f * (k1[2] - k0[2])};
        Quat q = interpolate(k0[3], k0[4], k0[5], k0[6], k1[3], k1[4], k1[5], k1[6], f);
        // An animated bone keeps the scale of its rest pose.
        const Mat4& rest = bones[bone].local;
        eng::Vec3 s{column_length(rest, 0), column_length(rest, 1), column_length(rest, 2)};
        write_trs(locals[bone], p, q, s);
    }
}

void Model::world_pose(std::span<const Mat4> locals, std::vector<Mat4>& world) const {
    const size_t bone_count = bones.size();
    world.resize(bone_count);
    for (size_t i = 0; i < bone_count; ++i) {
        const Mat4& local = i < locals.size() ? locals[i] : bones[i].local;
        // Parents come first; a parent that does not (a broken model) is taken as no parent.
        const uint32_t parent = uint32_t(bones[i].parent);
        if (parent < i)
            multiply(world[parent], local, world[i]);
        else
            world[i] = local;
    }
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
