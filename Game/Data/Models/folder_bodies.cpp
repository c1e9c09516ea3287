/*
 * Assembles one model out of the usable part files of a body folder. The files are loaded first,
 * then the skeleton is built, since the pieces of each part are added against it; pieces without a
 * picture are dropped at the end. An unknown folder, a failed load or skeleton, or an empty result
 * gives nullopt.
 */
#include "Game/Data/Models/folder_bodies.h"

#include <algorithm>

#include "Engine/Core/error.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Models/body.h"
#include "Game/Data/Models/model_meshes.h"

namespace kv {

std::optional<Model> build_model_from_folder(const kv1::data::ClientFolder& folder, std::string_view name,
                                             std::string* error) {
    // Skeleton and pieces must take the same scale, or the geometry would not fit its bones.
    constexpr float scale = 0.5f;
    const std::string n(name);
    std::optional<CharacterModelEntry> entry;
    for (CharacterModelEntry& e : list_character_models(folder)) {
        if (e.name == name) {
            entry = std::move(e);
            break;
        }
    }
    if (!entry) {
        eng::assign_error(error, (n + ": no such folder").c_str());
        return std::nullopt;
    }
    // Runs before loading, so the dropped parts are not in the list handed to the loader. Case
    // does not matter: a key holding "NOT USE" goes too.
    std::erase_if(entry->parts, [](const auto& part) {
        return eng::to_lower(part.first).find("not use") != std::string::npos;
    });
    CharacterParts parts;
    if (!load_character_files(folder, *entry, parts, error)) return std::nullopt;
    std::string skeleton_error;
    if (!build_skeleton(parts.skeleton, scale, &skeleton_error)) {
        eng::assign_error(error, (n + ": " + skeleton_error).c_str());
        return std::nullopt;
    }
    Model model;
    // Copied, not moved: the skeleton is read again for the pieces and the body points.
    model.bones = parts.skeleton.bones;
    TextureSet textures(folder, kv1::data::Kind::force, "");
    for (const auto& [key, part] : entry->parts) {
        auto it = parts.files.find(key);
        if (it != parts.files.end())
            add_model_pieces(it->second, parts.skeleton, scale, entry->folder, textures, nullptr, model);
    }
    // Every variant shows at once, so a piece without its picture would stand out: leave it out.
    std::erase_if(model.pieces, [&](const ModelPiece& piece) {
        // The range checks come first, so a texture of -1, or of 3 among 3 textures, is dropped
        // before the list is indexed.
        return piece.texture < 0 || size_t(piece.texture) >= model.textures.size() ||
               model.textures[size_t(piece.texture)].key.empty();
    });
    // Also reached when the parts had geometry but none of it had a picture.
    if (model.pieces.empty()) {
        eng::assign_error(error, (n + ": no geometry").c_str());
        return std::nullopt;
    }
    add_body_points(parts.skeleton, model);
    // Comes last because it caches values computed from the bones, such as the column lengths of
    // their rest matrices; a bone changed afterwards would leave them stale.
    model.prepare_posing();
    return model;
}

}  // namespace kv
