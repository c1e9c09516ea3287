/*
 * Builds one prop as a model with a skeleton and pieces but no motions. The nodes of up to two
 * files are merged into one builder, which build_skeleton turns into bones before the geometry is
 * attached to them. A missing model, a rejected skeleton or an absence of pieces ends the build
 * with an empty result.
 */
#include "Game/Data/Models/props.h"

#include "Engine/Core/error.h"
#include "Game/Data/Models/carried.h"
#include "Game/Data/Models/model_meshes.h"
#include "Game/Data/Models/skeleton.h"

namespace kv {

std::optional<Model> build_prop_model(const kv1::data::ClientFolder& folder, std::string_view name,
                                      std::string_view bones_name, std::string* error) {
    constexpr float prop_scale = 0.5f;
    const std::string n(name);
    auto file = load_lma_or_fxa(folder, name);
    if (!file) {
        eng::assign_error(error, (n + ": no model").c_str());
        return std::nullopt;
    }
    SkeletonBuilder builder;
    // A missing bones file leaves the model with its own nodes.
    if (!bones_name.empty())
        if (auto bones = load_lma_or_fxa(folder, bones_name)) builder.add_nodes(*bones);
    // Added second, so a node that both files name keeps the placement from the bones file.
    builder.add_nodes(*file);
    std::string skeleton_error;
    if (!build_skeleton(builder, prop_scale, &skeleton_error)) {
        eng::assign_error(error, (n + ": " + skeleton_error).c_str());
        return std::nullopt;
    }
    Model model;
    // Copied, not moved, because the builder itself goes on to add_model_pieces.
    model.bones = builder.bones;
    TextureSet textures(folder, kv1::data::Kind::force, "");
    add_model_pieces(*file, builder, prop_scale, "weapon", textures, nullptr, model);
    if (model.pieces.empty()) {
        eng::assign_error(error, (n + ": no geometry").c_str());
        return std::nullopt;
    }
    return model;
}

}  // namespace kv
