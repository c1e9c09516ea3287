#pragma once
// A built model (bones, skinned pieces, texture records, attachment points, animations) and the
// posing that runs every frame: sampling animations into local bone matrices, composing world
// matrices and producing skinning matrices. A built model is immutable and shared read-only, so
// any number of threads may pose it at once; each caller brings its own output lists, and the
// posing calls only resize those lists when the bone count changes.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/vec3.h"
#include "Game/Data/Archives/basics.h"

namespace kv {

// A rotation quaternion, w the scalar part.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr bool operator==(const Quat&) const = default;
};

// Unit length; a quaternion of length at most 1e-8 becomes the identity.
Quat normalize(const Quat& q);

// 4x4 float matrix, column-major: row r, column c is m[c * 4 + r]. Points are column vectors,
// so A * B applies B first. Default-constructed it is the identity.
struct alignas(16) Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // T(position) * R(rotation) * S(scale); the rotation must be of unit length.
    static Mat4 trs(const eng::Vec3& position, const Quat& rotation, const eng::Vec3& scale);

    // The general inverse; a matrix whose determinant is below 1e-12 in magnitude gives the
    // identity.
    Mat4 inverse() const;

    eng::Vec3 translation() const { return {m[12], m[13], m[14]}; }

    bool operator==(const Mat4&) const = default;
};

Mat4 operator*(const Mat4& a, const Mat4& b);

struct Bone {
    std::string name;        // as the file writes it
    int32_t parent = -1;     // always below the bone's own index; -1 for a root
    Mat4 local;              // rest transform relative to the parent
    Mat4 inverse_bind;       // inverse of the rest world matrix
};

struct SkinVertex {
    eng::Vec3 position;
    eng::Vec3 normal;
    float uv[2] = {0, 0};
    std::array<uint8_t, 4> bones{};
    std::array<uint8_t, 4> weights{};  // sum to 255
};
static_assert(sizeof(SkinVertex) == 40, "the renderer uploads vertices as they are");

// The texture a piece draws with; the renderer reads its bytes by kind and entry, and a record
// without an entry has no picture.
struct ModelTexture {
    std::string key;
    std::optional<kv1::data::EntryHandle> entry;
    kv1::data::Kind kind = kv1::data::Kind::area;
};

struct ModelPiece {
    std::string name;
    int32_t texture = 0;
    std::vector<SkinVertex> vertices;
    std::vector<uint32_t> indices;  // triangle list into this piece's vertices
    eng::Vec3 min{1e30f, 1e30f, 1e30f};  // min above max: no vertices
    eng::Vec3 max{-1e30f, -1e30f, -1e30f};
};

struct AttachPoint {
    std::string name;
    int32_t bone = 0;
    Mat4 offset;  // relative to the bone
};

struct BoneTrack {
    uint32_t bone = 0;  // tracks on bones the model lacks are skipped
    // 7 floats per key: position x, y, z, rotation x, y, z, w. Either one key (the bone holds
    // still) or one per entry of the animation's times.
    std::vector<float> keys;
    // Filled by prepare_posing: for each pair of neighbouring keys, the angle between their
    // rotations along the shorter arc and 1 / its sine, which the spherical path would otherwise
    // work out at every sample. Empty or out of step with `keys`: the sampler works them out, to
    // the same bits.
    std::vector<float> arcs{};
};

struct ModelAnimation {
    std::string name;
    std::vector<float> times;  // seconds, ascending
    float length = 0;          // seconds
    std::vector<BoneTrack> tracks;
    // Filled by prepare_posing: the tracks four at a time, each key of four bones laid out lane by
    // lane (positions, rotations and arcs), so that a sample loads a key pair whole instead of
    // gathering it track by track. Made for `tracks` tracks and `times` key times; out of step
    // with the animation, the sampler reads the tracks themselves, to the same bits. `ascending`
    // when no key time is below the one before: the sampler may then halve them.
    struct Posing {
        size_t tracks = 0, times = 0;
        bool ascending = false;
        std::vector<uint32_t> lanes;
        std::vector<float> keys;
    };
    Posing posing{};
};

struct Bounds {
    eng::Vec3 min, max;
};

constexpr uint32_t no_bone = 0xFFFFFFFF;

struct Model {
    std::vector<Bone> bones;
    std::vector<ModelPiece> pieces;
    std::vector<ModelTexture> textures;
    std::vector<AttachPoint> points;
    std::vector<ModelAnimation> animations;
    std::optional<eng::Vec3> muzzle;  // first-person weapons only

    // Lookups by exact name (case counts), first match in list order.
    uint32_t bone_index(std::string_view name) const;  // no_bone when none
    const AttachPoint* find_point(std::string_view name) const;
    const ModelAnimation* find_animation(std::string_view name) const;

    // Over the pieces that have vertices; min above max when none has.
    Bounds bounds() const;

    // Samples `animation` at `time` seconds into one local matrix per bone. When `locals` does
    // not hold one matrix per bone it is reset to the rest pose first; otherwise bones this call
    // does not write keep what they hold, so layers can be sampled into the same list. With a
    // mask (one bit per bone) only bones whose bit is set, or that lie beyond the mask, are
    // written.
    void sample_pose(const ModelAnimation& animation, float time, bool loop, std::vector<Mat4>& locals,
                     const std::vector<bool>* mask = nullptr) const;

    // One model-space matrix per bone; bones beyond `locals` take their rest local, so an
    // empty `locals` gives the bind pose.
    void world_pose(std::span<const Mat4> locals, std::vector<Mat4>& world) const;

    // One skinning matrix per bone from the output of world_pose.
    void skin_matrices(std::span<const Mat4> world, std::vector<Mat4>& skin) const;

    // world_pose then skin_matrices, in one walk down the bones (a crowd's frame): the same
    // matrices, bit for bit, in less time.
    void pose_and_skin(std::span<const Mat4> locals, std::vector<Mat4>& world, std::vector<Mat4>& skin) const;

    // Works out once what every pose would otherwise work out again: the rest scales and spread
    // binds below and each animation's arcs and grouped keys. Builders call it last; call it
    // again after changing bones or keys. A model without it poses the same, bit for bit, only
    // slower.
    void prepare_posing();
    // Filled by prepare_posing: four floats a bone, the lengths of the first three columns of its
    // rest local and a zero. Empty or out of step with `bones`: worked out at every sample.
    std::vector<float> rest_scales;
    // Filled by prepare_posing: each bone's inverse bind matrix with every element spread over four
    // lanes, as the eight-float skinning product reads it: 64 floats a bone. Empty or out of step
    // with `bones`: spread at every pose.
    std::vector<float> spread_binds;
};

// The arcs of every track of one animation (see BoneTrack::arcs).
void prepare_posing(ModelAnimation& animation);

// Samples one rotation track (key times and rotations of the same length, at least one) at t,
// along the shorter arc.
Quat sample_rotation(std::span<const float> times, std::span<const Quat> rotations, float t);

}  // namespace kv
