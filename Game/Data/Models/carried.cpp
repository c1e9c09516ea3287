/*
 * Builds the weapon a soldier holds from two model files, one with the weapon's geometry and one
 * with named places. The place node chosen from the second file becomes the hand offset, while the
 * first file's nodes become bones and its meshes become pieces hung on them. Node names must lose
 * their suffix before the skeleton is built, and the skeleton must exist before pieces and points
 * are attached. A failing step fills the error text and returns empty, so no partial model gets
 * out.
 */
#include "Game/Data/Models/carried.h"

#include "Engine/Core/error.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Models/model_meshes.h"
#include "Game/Data/Models/skeleton.h"

namespace kv {

namespace {

constexpr float carried_scale = 0.5f;
constexpr std::string_view point_suffix = "_point";

bool ends_with_point(const std::string& lower) { return lower.ends_with(point_suffix); }

// Weapon nodes are written "Flame_Point"; the bone is looked up as "flame".
void drop_point_suffix(std::string& name) {
    if (ends_with_point(eng::to_lower(name))) name.resize(name.size() - point_suffix.size());
}

// `n` must already be lower-case, since only the node names are lowered here. The result points
// into `points.nodes` and is valid only as long as that file is.
const ModelFile::Node* hand_place(const ModelFile& points, const std::string& n) {
    const std::string exact = n + std::string(point_suffix);
    const ModelFile::Node* named = nullptr;
    const ModelFile::Node* in_hand = nullptr;
    for (const ModelFile::Node& node : points.nodes) {
        std::string lower = eng::to_lower(node.name);
        // There is no early exit, so the last node with the exact name wins, while the hand
        // fallback keeps the first. With "M4_Point" under the right hand followed by "ak74_point",
        // "ak74" gets the second node and "m16" falls back to the first.
        if (lower == exact) named = &node;
        else if (!in_hand && ends_with_point(lower) && eng::to_lower(node.parent) == "bip01 r hand") in_hand = &node;
    }
    return named ? named : in_hand;
}

}  // namespace

std::optional<ModelFile> load_lma_or_fxa(const kv1::data::ClientFolder& folder, std::string_view key) {
    std::string lower = eng::to_lower(key);
    if (auto file = load_model_file(folder, kv1::data::Kind::force, lower + ".lma")) return file;
    return load_model_file(folder, kv1::data::Kind::force, lower + ".fxa");
}

std::optional<CarriedModel> build_carried_model(const kv1::data::ClientFolder& folder, std::string_view name,
                                                std::string* error) {
    const std::string n = eng::to_lower(name);
    auto weapon = load_lma_or_fxa(folder, "weapon/" + n);
    auto points = load_lma_or_fxa(folder, "point/" + n + std::string(point_suffix));
    // The model is checked first, so a weapon lacking both files reports "no model".
    if (!weapon) {
        eng::assign_error(error, (n + ": no model").c_str());
        return std::nullopt;
    }
    if (!points) {
        eng::assign_error(error, (n + ": no point file").c_str());
        return std::nullopt;
    }
    return build_carried_from_files(folder, n, std::move(*weapon), *points, error);
}

std::optional<CarriedModel> build_carried_from_files(const kv1::data::ClientFolder& folder, const std::string& n,
                                                     ModelFile weapon, const ModelFile& points, std::string* error) {
    const ModelFile::Node* place = hand_place(points, n);
    if (!place) {
        eng::assign_error(error, (n + ": the point file names no place in the hand").c_str());
        return std::nullopt;
    }
    CarriedModel out;
    // The same transform the skeleton gives a node, so the hand offset and the weapon's own bones
    // agree on axes, scale included.
    out.hand_offset = Mat4::trs(to_model_position(place->position, carried_scale), to_model_rotation(place->rotation),
                                to_model_scale(place->scale));

    // Parents are renamed along with names; otherwise a child of "Flame_Point" would no longer
    // find its parent, now called "Flame".
    for (ModelFile::Node& node : weapon.nodes) {
        drop_point_suffix(node.name);
        drop_point_suffix(node.parent);
    }
    SkeletonBuilder builder;
    builder.add_nodes(weapon);
    std::string skeleton_error;
    if (!build_skeleton(builder, carried_scale, &skeleton_error)) {
        eng::assign_error(error, (n + ": " + skeleton_error).c_str());
        return std::nullopt;
    }
    // Copied rather than moved, because the builder is still needed for the pieces and the bone
    // lookups below.
    out.model.bones = builder.bones;
    TextureSet textures(folder, kv1::data::Kind::force, "");
    add_model_pieces(weapon, builder, carried_scale, "weapon", textures, nullptr, out.model);
    if (out.model.pieces.empty()) {
        eng::assign_error(error, (n + ": no geometry").c_str());
        return std::nullopt;
    }
    // A weapon without one of these bones just lacks that point.
    for (const char* point : {"flame", "cartridge"}) {
        int32_t bone = builder.bone_of(point);
        if (bone >= 0) out.model.points.push_back({point, bone, Mat4{}});
    }
    return out;
}

}  // namespace kv
