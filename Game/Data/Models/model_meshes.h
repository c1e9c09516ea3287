#pragma once
// The drawable geometry of one model file: one piece per submesh, its vertices in our axes and
// scale with up to four bone influences each, and the texture record it draws with.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Models/model.h"
#include "Game/Data/Models/model_file.h"
#include "Game/Data/Models/skeleton.h"

namespace kv {

// Where one build looks for textures, and the records it has made so far, so that pieces of
// all files of a model share one record per folder and texture name.
struct TextureSet {
    const kv1::data::ClientFolder& folder;
    kv1::data::Kind kind;
    std::string prefix;                 // a further folder tried before the bare name
    std::map<std::string, int32_t> cache;  // lower-case "folder|name" -> index into textures

    TextureSet(const kv1::data::ClientFolder& folder, kv1::data::Kind kind, std::string prefix)
        : folder(folder), kind(kind), prefix(std::move(prefix)) {}
};

// Appends a piece per submesh with indices of every mesh on a bone, and a texture record per
// new texture, to `model`. The skeleton must already be built from the nodes of all the model's
// files, with the same scale. Collision meshes and "_point" nodes add nothing.
void add_model_pieces(const ModelFile& file, const SkeletonBuilder& builder, float scale,
                      std::string_view texture_folder, TextureSet& textures, const char* name_prefix,
                      Model& model);

}  // namespace kv
