/*
 * Sorts the weapon archive's keys into one record per weapon folder, derives a weapon's kind from
 * its name and computes the factor that scales weapon models. Each key is split into folder, stem
 * and extension, and take_file enters it in the folder's record. A second pass then lends guns to
 * variants, and a third settles hands and pack names and drops folders without a gun; borrowing
 * looks weapons up by short name, so the order of the passes matters. The kind comes from a
 * keyword table alone. The scale is the one result kept between calls, in a mutex-guarded cache
 * held by the folder.
 */
#include "Game/Data/Models/weapon_models.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>

#include "Engine/Core/strings.h"
#include "Game/Data/Archives/keys.h"
#include "Game/Data/Models/model_file.h"
#include "Game/Data/Models/skeleton.h"

namespace kv {
namespace {

using kv1::data::Kind;

// A text shorter than head yields a shorter substr, which compares unequal, so no length check is
// needed.
bool starts_with(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

bool ends_with(std::string_view s, std::string_view tail) {
    // The length check must come first: with a shorter s the subtraction would wrap around and
    // substr would throw.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string without_kv_a(std::string_view s) {
    if (s.size() >= 5 && starts_with(s, "kv_a_")) s.remove_prefix(5);
    return std::string(s);
}

// One archive key's contribution to its folder's record.
void take_file(WeaponModelEntry& e, const std::string& key, const std::string& extension, const std::string& stem) {
    if (extension.size() != 4) return;
    if (extension == ".kvm") {
        // A later file overwrites an earlier one, as in the other plain assignments below; only
        // sound sets and clips have a rule that keeps the first.
        e.motion_set_file = key;
    } else if (extension == ".kvc") {
        if (ends_with(stem, "_opt")) return;
        // The sound set named after the folder's own weapon wins; otherwise the first in key order.
        if (stem == "kv_a_" + e.name || e.sound_file.empty()) {
            // Can run twice for one folder: in "knife" the set "blade" is taken first and a later
            // "knife" would replace it, while "edge" would not.
            e.sound_file = key;
            e.sound_name = stem.size() > 4 && starts_with(stem, "kv_a_") ? stem.substr(5) : stem;
        }
    } else if (extension == ".lma") {
        if (starts_with(stem, "kv_a_m_") || starts_with(stem, "kv_m_")) {
            // The array's order decides, and the break stops at the first match: a stem ending in
            // "wdraw" also ends in "draw" but must be filed under "wdraw" only.
            for (std::string_view clip : WeaponClipNames) {
                if (ends_with(stem, clip)) {
                    // try_emplace leaves an existing entry alone, so the first file listed for a
                    // clip stays.
                    e.clips.try_emplace(std::string(clip), key);
                    break;
                }
            }
        } else if (starts_with(stem, "kv_a_b_") || starts_with(stem, "kv_b_")) {
            e.b_file = key;
        } else if (starts_with(stem, "kv_a_o_")) {
            // other parts of the weapon: not drawn in first person
        } else if (stem == "kv_a_hand") {
            // Kept apart from hands_file so that the last pass can use it only when no
            // "kv_a_hand_" file turned up, whichever of the two is listed first.
            e.plain_hands_file = key;
        } else if (starts_with(stem, "kv_a_hand_")) {
            e.hands_file = key;
        } else if (starts_with(stem, "kv_a_g_") || starts_with(stem, "kv_a_a_") || stem == "kv_a_" + e.name) {
            e.gun_file = key;
        }
    }
}

// The underscore is no word character and therefore separates words: "kv_a_m9" contains the word
// "m9".
bool is_word_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool has_word(std::string_view text, std::string_view word) {
    // Going on one character after a rejected hit finds later ones: in "xm9 m9" the first "m9"
    // follows an "x" and fails, the second passes.
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool open = at == 0 || !is_word_character(text[at - 1]);
        const size_t end = at + word.size();
        const bool close = end == text.size() || !is_word_character(text[end]);
        if (open && close) return true;
    }
    return false;
}

struct KindKeyword {
    std::string_view keyword;
    const char* kind;
};

// The first entry that matches decides, so order matters: "m9" stands last, which makes
// "kv_a_m9_beretta" a pistol through "beretta" while "kv_a_m9" is a knife. Keywords must be lower
// case, because the name is lowered before the search.
constexpr KindKeyword kind_keywords[] = {
    {"flashbang", "grenade"}, {"smoke", "grenade"},      {"grenade", "grenade"},      {"bomb", "grenade"},
    {"m67", "grenade"},       {"rgd5", "grenade"},       {"m18", "grenade"},          {"vx", "grenade"},
    {"knife", "knife"},       {"machete", "knife"},      {"hatchet", "knife"},        {"shovel", "knife"},
    {"sword", "knife"},       {"scissors", "knife"},     {"claw", "knife"},           {"hand", "knife"},
    {"psg1", "sniper"},       {"dragunov", "sniper"},    {"awp", "sniper"},           {"tango51", "sniper"},
    {"m200", "sniper"},       {"dsr1", "sniper"},        {"wa2000", "sniper"},        {"frf2", "sniper"},
    {"kar98k", "sniper"},     {"m110", "sniper"},        {"sv_98", "sniper"},         {"musket", "sniper"},
    {"m14_ebr", "sniper"},    {"m249", "machinegun"},    {"m134", "machinegun"},      {"mg36", "machinegun"},
    {"cannon", "machinegun"}, {"spas12", "shotgun"},     {"m870", "shotgun"},         {"benellim", "shotgun"},
    {"blast", "shotgun"},     {"mp5", "smg"},            {"mp7", "smg"},              {"uzi", "smg"},
    {"p90", "smg"},           {"kriss", "smg"},          {"mac10", "smg"},            {"thompson", "smg"},
    {"ump45", "smg"},         {"k7", "smg"},             {"k1", "smg"},               {"beretta", "pistol"},
    {"deserteagle", "pistol"}, {"dederteagle", "pistol"}, {"colt45", "pistol"},       {"glock", "pistol"},
    {"luger", "pistol"},      {"mk23", "pistol"},        {"mr73", "pistol"},          {"m945c", "pistol"},
    {"desperado", "pistol"},  {"anaconda", "pistol"},    {"m9", "knife"},
};
// Adding or removing a keyword means changing this number too, or the build fails.
static_assert(std::size(kind_keywords) == 59);

// The reference rifle is 94.3 cm long.
constexpr float reference_length = 94.3f;
// Returned by each failing step of the measurement, so the factor is positive in every case.
constexpr float fallback_scale = 0.233f;

// Kept with the folder it was measured in.
struct ScaleCache {
    std::mutex mutex;
    // 0 means not measured yet; measure_reference returns only positive values, so a stored result
    // is never taken for it.
    float scale = 0;
};

// Places the reference gun's vertices with the skeleton built from its own nodes, takes the box
// around them and divides the known length by the longest side: 200 units give 94.3 / 200 =
// 0.4715.
float measure_reference(const kv1::data::ClientFolder& folder) {
    auto handle = folder.find_by_name(Kind::weapon, "kv_a_g_ak74.lma", "bhw/");
    if (!handle) return fallback_scale;
    auto bytes = folder.read(Kind::weapon, *handle);
    if (!bytes) return fallback_scale;
    std::optional<ModelFile> file = read_model_file(*bytes);
    if (!file || file->meshes.empty()) return fallback_scale;
    SkeletonBuilder builder;
    builder.add_nodes(*file);
    if (!build_skeleton(builder, 1.0f)) return fallback_scale;
    const std::vector<int32_t> bones = builder.node_bones(*file);
    // The box starts inside out, so the first ordinary vertex sets both corners and a model
    // without usable vertices can still be recognised below.
    eng::Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const ModelFile::Mesh& mesh : file->meshes) {
        // The range check has to precede the lookup, since a mesh may name a node outside the
        // list; a negative entry means no bone to place the mesh by.
        if (mesh.node >= bones.size() || bones[mesh.node] < 0) continue;
        const Mat4& m = builder.world[size_t(bones[mesh.node])];
        for (const ModelFile::Submesh& sub : mesh.submeshes) {
            for (const ModelFile::Vertex& v : sub.vertices) {
                // Swaps x and z and negates the file's z before the matrix is applied, whose
                // elements 12 to 14 hold the translation.
                const float x = -v.position.z, y = v.position.y, z = v.position.x;
                const eng::Vec3 p{m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12],
                                  m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13],
                                  m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14]};
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
        }
    }
    // Fails when no vertex was counted, because the corners are then still reversed.
    if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)) return fallback_scale;
    const float longest = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    // Written as a negation so that a NaN length is refused too. A side of 0.5 units would
    // otherwise give a factor of 188.6.
    if (!(longest >= 1.0f)) return fallback_scale;
    // A side too long for a float would give 0, which reads as "not measured yet" and would
    // shrink every weapon to a point.
    const float scale = reference_length / longest;
    return scale > 0 && std::isfinite(scale) ? scale : fallback_scale;
}

}  // namespace

std::vector<WeaponModelEntry> list_weapon_models(const kv1::data::ClientFolder& folder) {
    // Sorted by folder key, which fixes the order of the result. Its elements stay in place, so
    // by_name can hold pointers to them.
    std::map<std::string, WeaponModelEntry> by_folder;
    for (const char* root : {"bhw/", "x/"}) {
        for (const auto& listed : folder.list(Kind::weapon, root, "")) {
            const std::string& key = listed.first;
            const std::string pack = kv1::data::pack_prefix(key);
            const std::string base = pack + "bhw/";
            // Drops pack files outside the pack's weapon root, such as
            // "x/mypack/other/kv_a_g_y.lma".
            if (!starts_with(key, base)) continue;
            const size_t slash = key.rfind('/');
            if (slash == std::string::npos) continue;
            const std::string f = key.substr(0, slash);
            // Only files directly inside one weapon folder.
            if (f.size() > base.size() && f.find('/', base.size()) != std::string::npos) continue;

            const std::string file_name = eng::to_lower(std::string_view(key).substr(slash + 1));
            const size_t dot = file_name.rfind('.');
            const std::string extension = dot == std::string::npos ? std::string() : file_name.substr(dot);
            const std::string stem = dot == std::string::npos ? file_name : file_name.substr(0, dot);

            const size_t last = f.rfind('/');
            const std::string n = without_kv_a(last == std::string::npos ? std::string_view(f)
                                                                         : std::string_view(f).substr(last + 1));
            // The shared texture folder is no weapon.
            if (n.empty() || n == "texture") continue;
            WeaponModelEntry& e = by_folder[f];
            // Must be set before take_file runs, which compares stems with it.
            e.name = n;
            e.folder = f;
            take_file(e, key, extension, stem);
        }
    }

    // A folder without a gun that names another weapon's sound set is a variant of that weapon.
    std::map<std::string, WeaponModelEntry*> by_name;
    // Pack folders still carry their short names here, so a pack variant can find a base weapon.
    // The first folder of a name is kept, and "bhw/" sorts before "x/", so a base weapon wins over
    // a pack's.
    for (auto& [f, e] : by_folder) by_name.try_emplace(e.name, &e);
    for (auto& [f, e] : by_folder) {
        if (!e.gun_file.empty() || e.sound_name.empty() || e.sound_name == e.name) continue;
        auto it = by_name.find(e.sound_name);
        // The lender must have a gun by now; one that borrowed its own earlier in this loop also
        // qualifies.
        if (it == by_name.end() || it->second->gun_file.empty()) continue;
        const WeaponModelEntry& from = *it->second;
        // Gun, b file and clips replace whatever the folder had, whereas its own motion set is
        // kept and hands are not taken over.
        e.b_file = from.b_file;
        e.gun_file = from.gun_file;
        e.clips = from.clips;
        if (e.motion_set_file.empty()) e.motion_set_file = from.motion_set_file;
        e.borrowed_from = from.name;
    }

    std::vector<WeaponModelEntry> out;
    for (auto& [f, e] : by_folder) {
        if (e.hands_file.empty()) e.hands_file = e.plain_hands_file;
        // The whole key tells a pack's weapon from a base weapon of the same folder name. This has
        // to wait until borrowing, which needs the short names, is done.
        if (starts_with(f, "x/")) e.name = f;
        if (!e.gun_file.empty()) out.push_back(std::move(e));
    }
    return out;
}

std::string weapon_kind_of(std::string_view name) {
    const std::string lower = eng::to_lower(name);
    for (const KindKeyword& k : kind_keywords)
        if (has_word(lower, k.keyword)) return k.kind;
    return "rifle";
}

float weapon_model_scale(const kv1::data::ClientFolder& folder) {
    const std::shared_ptr<ScaleCache> cache = folder.derived<ScaleCache>();
    // Held during the measurement as well, so other callers for this folder wait and then find the
    // result instead of measuring again.
    std::lock_guard lock(cache->mutex);
    // Measured once, whatever the outcome; a later pack change does not measure again.
    if (cache->scale > 0) return cache->scale;
    cache->scale = measure_reference(folder);
    return cache->scale;
}

}  // namespace kv
