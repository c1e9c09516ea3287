/*
 * Checks that what a set names can be found in the client folder and used: pack guns build,
 * characters have a fitting skeleton, size and clips, and maps come with their script. The three
 * groups run in turn and the first failure ends the check, its message starting with the code or
 * id of the entry. check_character_model only finds and measures a model; the limits are applied
 * by check_characters. The set is only read.
 */
#include "Game/Packs/model_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "Engine/Core/error.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Maps/map_list.h"
#include "Game/Data/Models/body.h"
#include "Game/Data/Models/body_list.h"
#include "Game/Data/Models/motions.h"
#include "Game/Data/Models/view_model.h"
#include "Game/Data/Models/weapon_models.h"

namespace lkv::pack {

namespace {

// The refusal message spells out 128, so change both together.
constexpr uint32_t kMostBones = 128;
// In centimetres, with both ends allowed.
constexpr float kShortest = 150, kTallest = 200, kNarrowest = 30, kWidest = 220;

using eng::fail;

// A comparison with NaN is false, so a box with a NaN bound is left out, as is one turned inside
// out. Infinite bounds can pass here and are caught once the size is known.
bool well_formed(const kv::ModelPiece& piece) {
    return piece.min.x <= piece.max.x && piece.min.y <= piece.max.y && piece.min.z <= piece.max.z;
}

bool check_guns(const kv1::data::ClientFolder& folder, const Registry::Set& set, std::string* error) {
    std::optional<std::vector<kv::WeaponModelEntry>> listed;  // listed at the first pack gun only
    for (const WeaponDef& weapon : set.weapons) {
        // Only models under "x/" are looked up in the folder; other names, the empty one included,
        // are skipped.
        if (weapon.model.size() < 2 || !weapon.model.starts_with("x/")) continue;
        if (!listed) listed = kv::list_weapon_models(folder);
        const auto entry = std::find_if(listed->begin(), listed->end(),
                                        [&](const kv::WeaponModelEntry& e) { return e.name == weapon.model; });
        if (entry == listed->end())
            return fail(error, weapon.code + ": its folder holds no gun (kv_a_g_<name>.lma, its rig and hands)");
        std::string why;
        // The built model is thrown away; what counts is whether building it works.
        if (!kv::build_view_model(folder, *entry, 0, &why))
            return fail(error, weapon.code + ": its model cannot be read: " + why);
    }
    return true;
}

bool check_characters(const kv1::data::ClientFolder& folder, const Registry::Set& set, std::string* error) {
    for (const ForceDef& force : set.forces) {
        CharacterModelInfo info;
        std::string why;
        if (!check_character_model(folder, force.model, info, &why)) return fail(error, force.code + ": " + why);
        if (info.bones < 1 || info.bones > kMostBones)
            return fail(error, force.code + ": its skeleton has more than 128 bones, or none");
        // Written as "not inside" rather than "outside", so that a NaN would be refused too.
        if (!(info.height >= kShortest && info.height <= kTallest && info.width >= kNarrowest &&
              info.width <= kWidest)) {
            char text[160];
            std::snprintf(text, sizeof text,
                          ": %.0f cm tall and %.0f wide: much bigger or smaller than every soldier's hitboxes (PK-6)",
                          double(info.height), double(info.width));
            return fail(error, force.code + text);
        }
        // `clips` is filled from soldier_clips() with each name at most once, so equal sizes mean
        // that no clip is missing.
        if (info.clips.size() < soldier_clips().size())
            return fail(error, force.code + ": its skeleton cannot play every clip the animation code plays (§11.5)");
    }
    return true;
}

bool check_maps(const kv1::data::ClientFolder& folder, const Registry::Set& set, std::string* error) {
    if (set.maps.empty()) return true;
    const std::vector<kv1::data::MapEntry> listed = kv1::data::list_maps(folder);
    for (const MapDef& map : set.maps) {
        const auto entry = std::find_if(listed.begin(), listed.end(),
                                        [&](const kv1::data::MapEntry& e) { return e.id == map.id; });
        // The slash keeps a folder from matching a longer name: "x/pk/ground/kv_m_m" must not
        // accept files under "x/pk/ground/kv_m_mm/".
        if (entry == listed.end() || !entry->path.starts_with(map.folder + "/"))
            return fail(error, map.id + ": its map is not among its pack's files");
        if (!entry->has_script)
            return fail(error, map.id + ": it has no world script (kv_m_<name>.xml): nothing could be played on it");
    }
    return true;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. A name
// added here becomes a requirement for each force in a set.
const std::vector<std::string>& soldier_clips() {
    static const std::vector<std::string> clips = {"l_us",     "l_ud",     "l_ds",    "l_urf_01", "l_urb_01",
                                                   "l_uwf_01", "l_dwf_01", "l_uj_00", "l_uj_01"};
    return clips;
}

// Clears `out` first and fills it step by step, so after a failure it may hold the bone count
// without a size. Missing clips do not fail it: they are just absent from `out.clips`, for the
// caller to judge.
bool check_character_model(const kv1::data::ClientFolder& folder, std::string_view model, CharacterModelInfo& out,
                           std::string* error) {
    out = CharacterModelInfo{};
    const std::string name = eng::to_lower(model);
    const std::vector<kv::CharacterModelEntry> listed = kv::list_character_models(folder);
    const auto entry = std::find_if(listed.begin(), listed.end(),
                                    [&](const kv::CharacterModelEntry& e) { return e.name == name; });
    if (entry == listed.end())
        return fail(error, "no character's pieces are in " + name + " (a rig kv_c_<name>_bone and its pieces)");
    std::string why;
    std::optional<kv::Model> built = kv::build_character(folder, *entry, "", &why);
    if (!built) return fail(error, why.empty() ? "its model cannot be read" : why);
    out.bones = static_cast<uint32_t>(built->bones.size());

    bool shaped = false;
    eng::Vec3 lo{}, hi{};
    for (const kv::ModelPiece& piece : built->pieces) {
        if (!well_formed(piece)) continue;
        // The first usable piece sets the box. Starting from zero would draw the origin in: a
        // model from y 50 to 180 would measure 180 instead of 130.
        if (!shaped) {
            lo = piece.min, hi = piece.max, shaped = true;
            continue;
        }
        lo = {std::min(lo.x, piece.min.x), std::min(lo.y, piece.min.y), std::min(lo.z, piece.min.z)};
        hi = {std::max(hi.x, piece.max.x), std::max(hi.y, piece.max.y), std::max(hi.z, piece.max.z)};
    }
    if (!shaped) return fail(error, "its model has no shape");
    out.height = hi.y - lo.y;
    // The larger of the two horizontal extents, so 60 along x and 45 along z give 60, whichever
    // way the model faces.
    out.width = std::max(hi.x - lo.x, hi.z - lo.z);
    // Catches infinite bounds, and finite ones so far apart that the subtraction overflows.
    if (!std::isfinite(out.height) || !std::isfinite(out.width))
        return fail(error, "its model has no size that can be measured");

    for (const std::string& clip : soldier_clips()) {
        const std::optional<kv::ModelAnimation> motion = kv::load_motion(folder, built->bones, clip);
        if (motion && !motion->tracks.empty()) out.clips.push_back(clip);
    }
    return true;
}

bool check_models(const kv1::data::ClientFolder& folder, const Registry::Set& set, std::string* error) {
    return check_guns(folder, set, error) && check_characters(folder, set, error) && check_maps(folder, set, error);
}

}  // namespace lkv::pack
