/*
 * Finds body folders purely from archive keys and sorts the files of each into skeleton, parts and
 * objects. list_character_models groups keys by folder and stem, and make_entry then classifies
 * each folder's stems. The skeleton has to be found first, since its name can change the prefix
 * that decides what counts as a part.
 */
#include "Game/Data/Models/body_list.h"

#include <map>
#include <string_view>

#include "Engine/Core/strings.h"
#include "Game/Data/Archives/keys.h"

namespace kv {

std::string model_file_stem(std::string_view key) {
    size_t slash = key.rfind('/');
    std::string name = eng::to_lower(slash == std::string_view::npos ? key : key.substr(slash + 1));
    if (size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    return name;
}

namespace {

constexpr std::string_view body_prefix = "kv_c_";
constexpr std::string_view object_prefix = "kv_o_";

CharacterModelEntry make_entry(const std::string& folder, const std::map<std::string, std::string>& files) {
    CharacterModelEntry e;
    e.folder = folder;
    // Pack bodies keep the full key, so they cannot share a name with a base body.
    e.name = folder.starts_with("x/") ? folder : folder.substr(body_prefix.size());
    const size_t slash = folder.rfind('/');
    e.piece_prefix = (slash == std::string::npos ? folder : folder.substr(slash + 1)) + "_";
    for (const auto& [stem, key] : files) {
        if (stem.size() >= 5 && stem.ends_with("_bone")) {
            // Only "bone" is cut and the underscore stays: "kv_c_b_lod_bone" gives "kv_c_b_lod_".
            // The first such stem in byte order wins.
            e.piece_prefix = stem.substr(0, stem.size() - 4);
            e.bone_file = key;
            break;
        }
    }
    for (const auto& [stem, key] : files) {
        if (!e.bone_file.empty() && key == e.bone_file) continue;
        if (stem.starts_with(object_prefix)) {
            // "kv_o_<body>_<object>": the object's name follows the first "_" after the prefix.
            size_t cut = stem.find('_', object_prefix.size());
            // "kv_o_helmet" has no second underscore and is dropped, as are stems ending in
            // "_point".
            if (stem.size() > object_prefix.size() && cut != std::string::npos && !stem.ends_with("_point"))
                e.objects.emplace_back(stem.substr(cut + 1), key);
            continue;
        }
        // With the prefix "kv_c_b_lod_", a file "kv_c_b_body" is not a part.
        if (!stem.starts_with(e.piece_prefix)) continue;
        std::string part = stem.substr(e.piece_prefix.size());
        if (part == "collisionmesh") continue;
        e.parts.emplace_back(key, std::move(part));
    }
    return e;
}

}  // namespace

std::vector<CharacterModelEntry> list_character_models(const kv1::data::ClientFolder& folder) {
    // folder key -> stem -> entry key; ".lma" is listed after ".fxa" so it replaces a same stem.
    std::map<std::string, std::map<std::string, std::string>> folders;
    for (const char* extension : {".fxa", ".lma"}) {
        for (const char* prefix : {"kv_c_", "x/"}) {
            for (const auto& [key, handle] : folder.list(kv1::data::Kind::force, prefix, extension)) {
                const std::string pack = key.starts_with("x/") ? kv1::data::pack_prefix(key) : std::string();
                std::string_view rest = std::string_view(key).substr(pack.size());
                if (rest.size() < 5 || !rest.starts_with(body_prefix)) continue;
                const size_t slash = rest.find('/');
                // Exactly one slash is allowed, so loose files and files in subfolders are passed
                // over.
                if (slash == std::string_view::npos || rest.find('/', slash + 1) != std::string_view::npos) continue;
                std::string folder_key = key.substr(0, pack.size() + slash);
                folders[std::move(folder_key)][model_file_stem(rest.substr(slash + 1))] = key;
            }
        }
    }
    std::vector<CharacterModelEntry> out;
    for (const auto& [folder_key, files] : folders) {
        CharacterModelEntry e = make_entry(folder_key, files);
        // A folder holding only a skeleton or objects is not listed.
        if (!e.parts.empty()) out.push_back(std::move(e));
    }
    return out;
}

}  // namespace kv
