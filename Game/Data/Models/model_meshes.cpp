/*
 * Turns the meshes of one parsed model file into drawable pieces appended to a Model. For each
 * mesh whose node has a bone, vertices go from the file's axes to model space: rigid meshes
 * through their bone's world matrix, skinned ones with no further transform because their
 * influences bind them. Each submesh that has indices then takes a texture index from the cache in
 * the TextureSet, which is shared across calls. That cache holds indices into model.textures, so
 * one set must serve one model only, and the skeleton's world matrices must be built beforehand.
 */
#include "Game/Data/Models/model_meshes.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"

namespace kv {
namespace {

// The matrix is stored by columns, with the translation in elements 12 to 14.
eng::Vec3 transform_point(const Mat4& m, const eng::Vec3& p) {
    return {m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12],
            m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
            m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14]};
}

// Leaves the translation out, so a normal is turned and stretched but not moved; the caller
// restores its length.
eng::Vec3 transform_direction(const Mat4& m, const eng::Vec3& d) {
    return {m.m[0] * d.x + m.m[4] * d.y + m.m[8] * d.z, m.m[1] * d.x + m.m[5] * d.y + m.m[9] * d.z,
            m.m[2] * d.x + m.m[6] * d.y + m.m[10] * d.z};
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// NaN and negative values give 0 and anything above 255, infinity included, gives 255, so the cast
// to a byte cannot wrap.
uint8_t weight_byte(double v) {
    // Non-finite weights must not reach the rounding.
    if (!(v >= 0)) return 0;
    if (v > 255) return 255;
    return uint8_t(std::lround(v));
}

// Replaces the vertex's rigid binding with up to four bones, or leaves it untouched when no
// influence is usable. The caller must therefore set the rigid binding first.
void set_influences(const std::vector<ModelFile::Influence>& list, const std::vector<int32_t>& node_bone,
                    SkinVertex& v) {
    struct Kept {
        uint8_t bone;
        float weight;
    };
    Kept kept[8];
    size_t count = 0;
    for (const ModelFile::Influence& inf : list) {
        // Only the first eight usable influences are considered; skipped ones do not use up a
        // place.
        if (count == 8) break;
        if (inf.node >= node_bone.size()) continue;
        int32_t bone = node_bone[inf.node];
        // The negated comparison also drops a NaN weight. Bones above 255 do not fit the vertex's
        // byte.
        if (bone < 0 || bone > 255 || !(inf.weight > 0)) continue;
        kept[count++] = {uint8_t(bone), inf.weight};
    }
    if (count == 0) return;  // stays rigid
    // Stable, so equal weights keep the file's order and the choice of four is repeatable.
    std::stable_sort(kept, kept + count, [](const Kept& a, const Kept& b) { return a.weight > b.weight; });
    size_t k = std::min<size_t>(count, 4);
    float total = 0;
    // Shares are taken of the kept weights alone, so dropping a fifth influence still leaves a
    // full sum.
    for (size_t i = 0; i < k; ++i) total += kept[i].weight;
    if (!(total > 0)) total = 1.0f;
    v.bones = {0, 0, 0, 0};
    v.weights = {0, 0, 0, 0};
    // Rounding each share on its own can overshoot 255 by a byte (86 + 86 + 84 for three large
    // shares and a tiny fourth); only then is a byte cut to what is left, so the bytes always sum
    // to exactly 255 and the last takes the rest.
    int sum = 0;
    for (size_t i = 0; i + 1 < k; ++i) {
        v.bones[i] = kept[i].bone;
        v.weights[i] = uint8_t(std::min<int>(weight_byte(double(kept[i].weight / total) * 255.0), 255 - sum));
        sum += v.weights[i];
    }
    v.bones[k - 1] = kept[k - 1].bone;
    v.weights[k - 1] = uint8_t(255 - sum);
}

// Returns an index into model.textures even when nothing is found: the record then has no entry,
// and it is cached too, so a missing texture is searched for once.
int32_t texture_of(const ModelFile& file, uint32_t material, std::string_view texture_folder, TextureSet& set,
                   Model& model) {
    std::string name;
    // Only a material's first texture is used; a material out of range or without textures gives
    // the empty name.
    if (material < file.materials.size() && !file.materials[material].textures.empty())
        name = file.materials[material].textures.front();
    std::string cache_key = eng::to_lower(texture_folder) + "|" + eng::to_lower(name);
    if (auto it = set.cache.find(cache_key); it != set.cache.end()) return it->second;

    ModelTexture record;
    record.kind = set.kind;
    if (!name.empty()) {
        std::vector<std::string> candidates;
        if (!texture_folder.empty()) candidates.push_back(std::string(texture_folder) + "/" + name);
        // Joined without a separator, so the prefix must bring its own slash.
        if (!set.prefix.empty()) candidates.push_back(set.prefix + name);
        candidates.push_back(name);
        static const char* const extensions[] = {".dds", ".tga", ".jpg", ".png", ".bmp"};
        for (const std::string& candidate : candidates) {
            // All extensions are tried in one place before the next place, so a .bmp in the
            // texture folder wins over a bare .dds.
            for (const char* ext : extensions) {
                if (auto handle = set.folder.find(set.kind, candidate + ext)) {
                    record.entry = handle;
                    record.key = set.folder.entry_name(set.kind, *handle);
                    break;
                }
            }
            if (record.entry) break;
        }
    }
    int32_t index = int32_t(model.textures.size());
    model.textures.push_back(std::move(record));
    set.cache.emplace(std::move(cache_key), index);
    return index;
}

}  // namespace

void add_model_pieces(const ModelFile& file, const SkeletonBuilder& builder, float scale,
                      std::string_view texture_folder, TextureSet& textures, const char* name_prefix,
                      Model& model) {
    const std::vector<int32_t> node_bone = builder.node_bones(file);
    for (const ModelFile::Mesh& mesh : file.meshes) {
        if (mesh.node >= node_bone.size() || node_bone[mesh.node] < 0) continue;
        const int32_t bone = node_bone[mesh.node];
        const bool rigid_mesh = mesh.skin.empty();
        // Rigid vertices are relative to their node and need its bind pose; skinned ones keep the
        // identity.
        const Mat4 m = rigid_mesh && size_t(bone) < builder.world.size() ? builder.world[size_t(bone)] : Mat4{};
        const std::string& node_name = file.nodes[mesh.node].name;
        std::string lower = eng::to_lower(node_name);
        if (lower.find("collision") != std::string::npos || ends_with(lower, "_point")) continue;
        const uint8_t rigid_bone = uint8_t(std::min(bone, 255));

        for (const ModelFile::Submesh& sub : mesh.submeshes) {
            // Skipped before the texture lookup, so an empty submesh adds no texture record
            // either.
            if (sub.indices.empty()) continue;
            ModelPiece piece;
            piece.name = (name_prefix ? std::string(name_prefix) : std::string()) + node_name;
            piece.texture = texture_of(file, sub.material, texture_folder, textures, model);
            piece.vertices.reserve(sub.vertices.size());
            for (const ModelFile::Vertex& fv : sub.vertices) {
                SkinVertex v;
                v.position = transform_point(m, to_model_position(fv.position, scale));
                // The same axis change as for positions, file (x, y, z) to (-z, y, x), without the
                // scale.
                eng::Vec3 n = transform_direction(m, {-fv.normal.z, fv.normal.y, fv.normal.x});
                float len = eng::length(n);
                // A zero or NaN normal fails the test and becomes straight up instead of being
                // divided by its length.
                v.normal = len > 1e-6f ? n * (1.0f / len) : eng::Vec3{0, 1, 0};
                v.uv[0] = fv.uv.u;
                v.uv[1] = fv.uv.v;
                v.bones = {rigid_bone, 0, 0, 0};
                v.weights = {255, 0, 0, 0};
                // A vertex whose skin entry is out of range stays wholly on the mesh's own bone.
                if (!rigid_mesh && fv.skin_entry < mesh.skin.size()) set_influences(mesh.skin[fv.skin_entry], node_bone, v);
                piece.min = {std::min(piece.min.x, v.position.x), std::min(piece.min.y, v.position.y),
                             std::min(piece.min.z, v.position.z)};
                piece.max = {std::max(piece.max.x, v.position.x), std::max(piece.max.y, v.position.y),
                             std::max(piece.max.z, v.position.z)};
                piece.vertices.push_back(v);
            }
            // Vertices were copied one for one in order, so the submesh's indices still fit.
            piece.indices = sub.indices;
            model.pieces.push_back(std::move(piece));
        }
    }
}

}  // namespace kv
