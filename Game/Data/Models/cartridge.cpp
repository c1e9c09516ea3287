/*
 * Turns a flat triangle list into a rigid model with one bone, one piece and one texture record.
 * Loading reads the file, hands its bytes to the parser and then fills in the texture record if
 * the picture exists. The parser proves that the whole file fits its corner count before it
 * allocates or reads corners, then works out normals in a second pass. The model holds copies of
 * the values, so the bytes may go away afterwards.
 */
#include "Game/Data/Models/cartridge.h"

#include <cmath>
#include <utility>

#include "Engine/Core/bytes.h"
#include "Engine/Core/error.h"

namespace kv {
namespace {

// The index list starts here and the corners follow it, at 259 + 2 x count: byte 265 for one
// triangle.
constexpr uint64_t corners_offset = 259;  // the count's u32 ends here
constexpr uint64_t count_offset = 255;
constexpr uint64_t corner_bytes = 20;     // x, y, z, u, v
constexpr uint64_t index_bytes = 2;       // the unread index list

using eng::fail;

// A NaN length also fails the comparison, so it gives the zero vector instead of spreading.
eng::Vec3 unit_or_zero(const eng::Vec3& v) {
    const float len = eng::length(v);
    return len > 1e-8f ? v * (1.0f / len) : eng::Vec3{};
}

// Caps (faces across the z axis) keep their face normal; side corners point away from the axis
// so the cylinder shades smoothly.
eng::Vec3 corner_normal(const eng::Vec3& face, const eng::Vec3& p) {
    eng::Vec3 candidate = face;
    // Above 0.7 the face is tilted less than about 45 degrees from the z axis and counts as a cap.
    // On a side face, a corner at (3, 4, 9) gets (0.6, 0.8, 0), whatever its z.
    if (!(std::fabs(face.z) > 0.7f)) {
        const float len = std::sqrt(p.x * p.x + p.y * p.y);
        candidate = len > 1e-8f ? eng::Vec3{p.x / len, p.y / len, 0} : eng::Vec3{};
    }
    // A side corner lying on the axis has no outward direction and takes the face normal, which is
    // itself zero for a triangle without area.
    return eng::dot(candidate, candidate) < 1e-6f ? face : candidate;
}

}  // namespace

std::optional<Model> parse_cartridge(std::span<const uint8_t> bytes, std::string_view key,
                                     std::string* error) {
    const std::string file = std::string(key) + ".fpd";
    eng::ByteReader r(bytes);
    // The size test must come first: it keeps the three byte reads, and the later read of the
    // count, inside the data.
    if (r.size < corners_offset || bytes[0] != '1' || bytes[1] != '.' || bytes[2] != '0') {
        fail(error, file + ": not a 1.0 file");
        return std::nullopt;
    }
    r.skip(count_offset);
    const uint32_t count = r.read<uint32_t>();
    // 64 bits: 22 x count of a crafted u32 wraps in 32 and would pass the check.
    const uint64_t needed = corners_offset + (index_bytes + corner_bytes) * uint64_t(count);
    // One triangle needs 259 + 22 x 3 = 325 bytes; extra bytes at the end are accepted. Passing
    // this check also bounds the two resizes below by the file's size.
    if (count == 0 || count % 3 != 0 || needed > r.size) {
        fail(error, file + ": " + std::to_string(count) + " indices do not fit");
        return std::nullopt;
    }
    r.skip(index_bytes * uint64_t(count));  // corners are taken in file order

    ModelPiece piece;
    piece.name = "cartridge";
    piece.texture = 0;
    piece.vertices.resize(count);
    piece.indices.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        SkinVertex& v = piece.vertices[i];
        v.position = r.vec3();
        v.uv[0] = r.read<float>();
        v.uv[1] = r.read<float>();
        v.bones = {0, 0, 0, 0};
        v.weights = {255, 0, 0, 0};
        piece.indices[i] = i;
        // fmin and fmax return the other argument when one is NaN, so a NaN coordinate leaves the
        // bounds as they were.
        piece.min = {std::fmin(piece.min.x, v.position.x), std::fmin(piece.min.y, v.position.y),
                     std::fmin(piece.min.z, v.position.z)};
        piece.max = {std::fmax(piece.max.x, v.position.x), std::fmax(piece.max.y, v.position.y),
                     std::fmax(piece.max.z, v.position.z)};
    }
    if (r.failed) {  // cannot happen after the size check; kept so a slip never builds half a model
        fail(error, file + ": " + std::to_string(count) + " indices do not fit");
        return std::nullopt;
    }
    // Each triangle owns its three corners, so writing a normal never disturbs a neighbour. The
    // corner order decides which way the face normal points.
    for (uint32_t k = 0; k + 2 < count; k += 3) {
        SkinVertex* corner = &piece.vertices[k];
        const eng::Vec3 face = unit_or_zero(eng::cross(corner[1].position - corner[0].position,
                                                       corner[2].position - corner[0].position));
        for (int c = 0; c < 3; ++c) corner[c].normal = corner_normal(face, corner[c].position);
    }

    Model model;
    Bone bone;
    bone.name = "cartridge";
    bone.parent = -1;
    model.bones.push_back(std::move(bone));
    ModelTexture texture;
    texture.kind = kv1::data::Kind::weapon;
    model.textures.push_back(std::move(texture));
    model.pieces.push_back(std::move(piece));
    return model;
}

std::optional<Model> load_cartridge(const kv1::data::ClientFolder& folder, std::string_view name,
                                    std::string* error) {
    const std::string key = "cartridge/" + std::string(name);
    const auto bytes = folder.read(kv1::data::Kind::weapon, key + ".fpd");
    if (!bytes) {
        fail(error, key + ".fpd is not in the weapon archives");
        return std::nullopt;
    }
    auto model = parse_cartridge(*bytes, key, error);
    if (!model) return std::nullopt;
    const std::string picture = key + ".jpg";
    if (const auto entry = folder.find(kv1::data::Kind::weapon, picture)) {
        // Index 0 is always there, because the parser adds one texture record to every model it
        // returns.
        model->textures[0].key = picture;
        model->textures[0].entry = *entry;
    }
    return model;
}

}  // namespace kv
