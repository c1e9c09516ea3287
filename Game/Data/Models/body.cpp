/*
 * Turns one body entry into a drawable Model. load_character_files reads the skeleton and part
 * files into a CharacterParts and sorts them by slot and variant; build_character then chooses one
 * file per slot, adds requested objects and collects the pieces. The order matters: nodes of every
 * file go into the skeleton builder before build_skeleton runs, and pieces are added only after
 * it. The slots and overrides point into the file map of the same CharacterParts, so that record
 * must outlive them.
 */
#include "Game/Data/Models/body.h"

#include "Engine/Core/error.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Models/model_meshes.h"

namespace kv {

namespace {

// The skeleton and the pieces must get the same factor, or the geometry would no longer fit its
// bones.
constexpr float body_scale = 0.5f;

// The slot of a part file: the name of the node carrying its first mesh, without the prefix.
std::optional<std::string> slot_of(const ModelFile& file, std::string_view prefix) {
    // The node index comes from the file, so it is checked before use; callers skip a file that
    // yields no slot.
    if (file.meshes.empty() || file.meshes.front().node >= file.nodes.size()) return std::nullopt;
    return slot_name(file.nodes[file.meshes.front().node].name, prefix);
}

// With slot "head", part "head" gives the empty variant, which marks the plain file, and "head_02"
// gives "02". A part that does not begin with its slot uses its whole name as the variant.
std::string variant_of(const std::string& part, const std::string& slot) {
    if (part == slot) return {};
    if (part.starts_with(slot)) {
        size_t at = slot.size();
        while (at < part.size() && part[at] == '_') ++at;
        return part.substr(at);
    }
    return part;
}

}  // namespace

std::string slot_name(std::string_view name, std::string_view prefix) {
    std::string lower = eng::to_lower(name);
    if (lower.size() >= prefix.size() && std::string_view(lower).starts_with(prefix)) lower.erase(0, prefix.size());
    return lower;
}

void add_body_points(const SkeletonBuilder& skeleton, Model& model) {
    for (const char* name : {"Bip01 Head", "Bip01 R Hand", "Bip01 L Hand", "Bip01 Spine2"}) {
        int32_t bone = skeleton.bone_of(name);
        // A negative index means the skeleton lacks the bone, and the point is left out.
        if (bone >= 0) model.points.push_back({name, bone, Mat4{}});
    }
}

bool load_character_files(const kv1::data::ClientFolder& folder, const CharacterModelEntry& entry,
                          CharacterParts& parts, std::string* error) {
    using kv1::data::Kind;
    if (!entry.bone_file.empty()) {
        // An unreadable skeleton file is no failure: the nodes of the part files may still be
        // enough.
        if (auto bones = load_model_file(folder, Kind::force, entry.bone_file)) parts.skeleton.add_nodes(*bones);
    }
    for (const auto& [key, part] : entry.parts) {
        auto file = load_model_file(folder, Kind::force, key);
        if (!file) continue;
        // The nodes are taken before the next line moves the file away.
        parts.skeleton.add_nodes(*file);
        parts.files.insert_or_assign(key, std::move(*file));
    }
    if (parts.files.empty()) {
        eng::assign_error(error, (entry.name + ": no readable pieces").c_str());
        return false;
    }
    for (const auto& [key, part] : entry.parts) {
        auto it = parts.files.find(key);
        if (it == parts.files.end()) continue;
        auto slot = slot_of(it->second, entry.piece_prefix);
        if (!slot) continue;
        std::string variant = variant_of(part, *slot);
        // The pointer stays valid because map elements do not move. If two files share slot and
        // variant, the later one in the entry's order wins.
        parts.slots[*slot][std::move(variant)] = &it->second;
    }
    return !parts.slots.empty();
}

std::optional<Model> build_character(const kv1::data::ClientFolder& folder, const CharacterModelEntry& entry,
                                     std::string_view variant, const std::vector<std::string>& wanted,
                                     std::string* error) {
    // Lookups of a pack's body must see that pack's files.
    kv1::data::PackScope scope(entry.folder);
    CharacterParts parts;
    if (!load_character_files(folder, entry, parts, error)) return std::nullopt;

    std::map<std::string, const ModelFile*> overrides;
    std::vector<ModelFile> extras;
    for (const std::string& name : wanted) {
        bool matched = false;
        for (const auto& [key, file] : parts.files) {
            if (model_file_stem(key) != name) continue;
            auto slot = slot_of(file, entry.piece_prefix);
            if (!slot) continue;
            // When two wanted files dress the same slot, the later name wins.
            overrides[*slot] = &file;
            matched = true;
            break;
        }
        if (matched) continue;
        for (const auto& [object, key] : entry.objects) {
            if (model_file_stem(key) != name) continue;
            if (auto file = load_model_file(folder, kv1::data::Kind::force, key)) {
                // Part files were all read earlier, so an object's nodes come after theirs.
                parts.skeleton.add_nodes(*file);
                extras.push_back(std::move(*file));
            }
            // The search ends at the first matching object even if its file could not be read; the
            // wanted name is then silently ignored.
            break;
        }
    }

    std::string skeleton_error;
    if (!build_skeleton(parts.skeleton, body_scale, &skeleton_error)) {
        eng::assign_error(error, (entry.name + ": " + skeleton_error).c_str());
        return std::nullopt;
    }
    Model model;
    model.bones = parts.skeleton.bones;
    TextureSet textures(folder, kv1::data::Kind::force, "");
    // Variant keys derive from lower-cased file stems, so the request must be lower-cased to
    // match.
    const std::string v = eng::to_lower(variant);
    for (const auto& [slot, variants] : parts.slots) {
        const ModelFile* pick = nullptr;
        if (auto it = overrides.find(slot); it != overrides.end()) pick = it->second;
        else if (auto vt = variants.find(v); vt != variants.end()) pick = vt->second;
        else if (auto et = variants.find(std::string()); et != variants.end()) pick = et->second;
        // A slot with neither the variant nor a plain file stays bare: with only "arm_01" and
        // "arm_02", an empty variant draws no arm.
        if (pick) add_model_pieces(*pick, parts.skeleton, body_scale, entry.folder, textures, nullptr, model);
    }
    for (const ModelFile& extra : extras)
        add_model_pieces(extra, parts.skeleton, body_scale, entry.folder, textures, nullptr, model);
    if (model.pieces.empty()) {
        eng::assign_error(error, (entry.name + ": no geometry").c_str());
        return std::nullopt;
    }
    add_body_points(parts.skeleton, model);
    model.prepare_posing();
    return model;
}

std::optional<Model> build_character(const kv1::data::ClientFolder& folder, const CharacterModelEntry& entry,
                                     std::string_view variant, std::string* error) {
    // With no wanted names, slots are chosen by variant alone and no object is added.
    return build_character(folder, entry, variant, {}, error);
}

}  // namespace kv
