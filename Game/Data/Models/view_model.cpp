/*
 * Turns the files listed for one weapon into a single posable Model. build_weapon_view_model tries
 * the entries of a given name one after another. For each, build_view_model reads the files and
 * hands them to build_view_model_from_files, which merges all nodes into one skeleton before it
 * adds geometry, named points and clips. The order matters, because mesh skins, points and clip
 * tracks all refer to bones by their index in the finished skeleton. A missing piece, clip or
 * sound set is tolerated, while no readable piece, a refused skeleton or no geometry ends the
 * build with a reason.
 */
#include "Game/Data/Models/view_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "Engine/Core/error.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Archives/keys.h"
#include "Game/Data/Models/model_file.h"
#include "Game/Data/Models/model_meshes.h"
#include "Game/Data/Models/skeleton.h"

namespace kv {
namespace {

using kv1::data::Kind;

// Where the sound-set file keeps the muzzle: three floats from this offset.
constexpr size_t muzzle_offset = 281;
// The three floats end here, at 281 + 12 = 293 bytes, the smallest file that can be read.
constexpr size_t muzzle_file_size = muzzle_offset + 12;
// Compared with the values as the file has them, before scaling, so the limit does not depend on
// the scale in use.
constexpr float muzzle_limit = 2000.0f;

// Both pointers are borrowed: the file belongs to the caller's ViewModelFiles and the label is a
// string literal. The label goes along with the piece's geometry and also tells which piece is the
// gun when the grip is looked for.
struct PieceFile {
    const ModelFile* file;
    const char* label;
};

// Putting the value together byte by byte works on any host byte order and at odd addresses such
// as offset 281. The caller must make sure that four bytes are there.
float le_float(const uint8_t* p) {
    const uint32_t raw = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &raw, 4);
    return f;
}

// From `from` on, the keys before it lying before t (sorted times only; 1 scans them all).
eng::Vec3 sample_position(const ModelFile::MotionPart& part, float t, size_t from = 1) {
    // The two lists may differ in length, so only complete pairs of time and position count as
    // keys. With none, the part's rest position holds for the whole clip.
    const size_t n = std::min(part.position_times.size(), part.positions.size());
    if (n == 0) return part.position;
    if (n == 1 || t <= part.position_times[0]) return part.positions[0];
    // Times outside the keys hold the first or last position. These checks also leave t strictly
    // below the last key time, which makes the search below stop at an index inside the list.
    if (t >= part.position_times[n - 1]) return part.positions[n - 1];
    // At least 1, because the lower key is hi - 1 and an index of 0 would wrap around.
    size_t hi = std::max<size_t>(from, 1);
    while (hi < n && part.position_times[hi] < t) ++hi;
    const size_t lo = hi - 1;
    const float span = part.position_times[hi] - part.position_times[lo];
    // Two keys at practically the same time would divide by about zero, so the earlier one is
    // taken. Otherwise, with keys at 0, 10 and 20 and t = 15, the pair is 10 and 20 and f is 0.5.
    const float f = span > 1e-8f ? (t - part.position_times[lo]) / span : 0.0f;
    const eng::Vec3& a = part.positions[lo];
    const eng::Vec3& b = part.positions[hi];
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

// The keys are sampled at ascending times; with sorted key times each search starts where the
// last one ended, which gives the same key pair as a search from the start.
struct KeyCursor {
    std::span<const float> times;
    bool sorted;
    size_t before = 0;  // the last index whose time lies before the sample time

    // Whether the times are sorted is checked once here, so each later step costs only the
    // distance moved. The span is borrowed and must outlive the cursor.
    explicit KeyCursor(std::span<const float> key_times)
        : times(key_times), sorted(std::is_sorted(key_times.begin(), key_times.end())) {}
    // The index never moves back, so sample times must not decrease between calls. With keys at 0,
    // 10 and 20, advance(15) gives 1, and advance(20) still gives 1 because 20 does not lie before
    // itself. Unsorted times give 0, which makes the caller search from the start.
    size_t advance(float t) {
        if (!sorted) return 0;
        while (before + 1 < times.size() && times[before + 1] < t) ++before;
        return before;
    }
};

// Keys at the file's own times (the union over all parts), times divided by the clip's rate.
ModelAnimation build_clip(const ModelFile& file, const SkeletonBuilder& builder, const std::string& name,
                          float divisor, float s) {
    // Parts mostly share one list of times: a list equal to one already taken adds nothing to the
    // union, and leaving it out keeps the sort short.
    std::vector<float> raw;
    // These point at the lists inside the file, which stays unchanged during the call, and are
    // compared by content, not by address.
    std::vector<const std::vector<float>*> taken;
    auto take = [&](const std::vector<float>& times) {
        for (const std::vector<float>* seen : taken)
            if (*seen == times) return;
        taken.push_back(&times);
        raw.insert(raw.end(), times.begin(), times.end());
    };
    for (const ModelFile::MotionPart& part : file.motion_parts) {
        take(part.position_times);
        take(part.rotation_times);
    }
    std::sort(raw.begin(), raw.end());  // the reader refuses non-finite times
    raw.erase(std::unique(raw.begin(), raw.end()), raw.end());
    // A clip without key times still gets one key at 0, so that back() below is valid and each
    // part can hold its rest pose.
    if (raw.empty()) raw.push_back(0.0f);

    ModelAnimation out;
    out.name = name;
    out.times.reserve(raw.size());
    // Sampling goes on in the file's times and only the stored ones are divided: a key at 60 with
    // a rate of 30 lands at 2. The length is the last key's time, even when the first key is later
    // than 0.
    for (float t : raw) out.times.push_back(t / divisor);
    out.length = out.times.back();

    std::vector<Quat> rotations;
    for (const ModelFile::MotionPart& part : file.motion_parts) {
        const int32_t bone = builder.bone_of(part.name);
        // A part without a name finds no bone and gets no track.
        if (bone < 0) continue;
        rotations.clear();
        for (const ModelFile::Quat& q : part.rotations) rotations.push_back({q.x, q.y, q.z, q.w});
        const size_t rotation_keys = std::min(part.rotation_times.size(), rotations.size());

        BoneTrack track;
        track.bone = uint32_t(bone);
        // Seven floats a key: the position x, y, z and then the rotation x, y, z, w.
        track.keys.reserve(raw.size() * 7);
        const size_t position_keys = std::min(part.position_times.size(), part.positions.size());
        KeyCursor position_cursor(std::span(part.position_times).first(position_keys));
        const std::span<const float> rotation_times = std::span(part.rotation_times).first(rotation_keys);
        KeyCursor rotation_cursor(rotation_times);
        for (float t : raw) {
            // The cursor gives the last key before t, so one more is the first candidate for the
            // upper key. Unsorted tracks get 0 + 1, the full scan.
            const eng::Vec3 p = to_model_position(sample_position(part, t, position_cursor.advance(t) + 1), s);
            // Without rotation keys the part's rest rotation is used at every time.
            Quat r{part.rotation.x, part.rotation.y, part.rotation.z, part.rotation.w};
            if (rotation_keys > 0) {
                // A span starting at a key before t finds the same pair as the whole track.
                const size_t from = rotation_cursor.advance(t);
                // Both spans are cut at the same index, so times and rotations stay paired.
                r = sample_rotation(rotation_times.subspan(from), std::span(rotations).first(rotation_keys).subspan(from),
                                    t);
            }
            const Quat q = to_model_rotation({r.x, r.y, r.z, r.w});
            track.keys.insert(track.keys.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        // Each float is compared with the same component of the first key, not of the one before,
        // so a slow drift adds up and is noticed. A track that stays within the tolerance shrinks
        // to one key: 61 keys, or 427 floats, become 7. A track therefore holds either one key or
        // one for each of the clip's times.
        bool still = true;
        for (size_t i = 7; i < track.keys.size() && still; ++i)
            still = std::fabs(track.keys[i] - track.keys[i % 7]) <= 1e-5f;
        if (still) track.keys.resize(7);
        out.tracks.push_back(std::move(track));
    }
    return out;
}

// Knife files carry a muzzle that makes no sense for a blade; one sitting above and behind the
// hand in the first frame of "idle" is dropped.
void drop_knife_muzzle(Model& model, const WeaponModelEntry& entry) {
    if (!model.muzzle) return;
    if (weapon_kind_of(kv1::data::entry_file_name(entry.folder)) != "knife") return;
    const uint32_t hand = model.bone_index("KV_B_hand_right_17");
    // Without the hand bone or the camera point the muzzle is kept. The points must already be in
    // the model when this runs.
    if (hand == no_bone || !model.find_point("Camera01")) return;
    // Filled with the bind pose first, which is also what gets tested when the weapon has no
    // "idle" clip.
    std::vector<Mat4> locals(model.bones.size());
    for (size_t i = 0; i < model.bones.size(); ++i) locals[i] = model.bones[i].local;
    if (const ModelAnimation* idle = model.find_animation("idle")) model.sample_pose(*idle, 0, false, locals);
    std::vector<Mat4> world;
    model.world_pose(locals, world);
    const eng::Vec3 h = world[hand].translation();
    const eng::Vec3 m = *model.muzzle;
    // The muzzle goes when it is more than 1 behind the hand and higher above it than it is
    // behind. At 2 behind, a height of 3 drops it and a height of 1.5 keeps it.
    const float behind = h.z - m.z;
    if (behind > 1.0f && m.y - h.y > behind) model.muzzle.reset();
}

}  // namespace

std::optional<eng::Vec3> parse_sound_set_muzzle(std::span<const uint8_t> bytes, float scale) {
    if (bytes.size() < muzzle_file_size) return std::nullopt;
    const float a = le_float(bytes.data() + muzzle_offset);
    const float b = le_float(bytes.data() + muzzle_offset + 4);
    const float c = le_float(bytes.data() + muzzle_offset + 8);
    // A single bad value rejects all three, since a partly valid place would be of no use. The
    // finite test comes along because a NaN would pass the limit comparison.
    for (float v : {a, b, c})
        if (!std::isfinite(v) || std::fabs(v) > muzzle_limit) return std::nullopt;
    if (a == 0 && b == 0 && c == 0) return std::nullopt;
    // The first and third values change places, and the first and second change sign: (0, -2, 300)
    // at scale 0.5 becomes (150, 1, 0).
    return eng::Vec3{c * scale, -b * scale, -a * scale};
}

std::optional<Model> build_view_model(const kv1::data::ClientFolder& folder, const WeaponModelEntry& entry,
                                      float scale, std::string* error) {
    const float s = scale > 0 ? scale : weapon_model_scale(folder);
    // A pack's weapon reads its own pack's files.
    kv1::data::PackScope pack_scope(entry.folder);
    ViewModelFiles files;
    // The two arrays run in parallel, so slot i of one must belong to the same piece as slot i of
    // the other. An empty key leaves its slot empty without a read.
    std::optional<ModelFile>* const piece_files[] = {&files.b, &files.hands, &files.gun};
    const std::string* const piece_keys[] = {&entry.b_file, &entry.hands_file, &entry.gun_file};
    for (size_t i = 0; i < 3; ++i) {
        if (!piece_keys[i]->empty()) *piece_files[i] = load_model_file(folder, Kind::weapon, *piece_keys[i]);
    }
    const MotionRates rates =
        entry.motion_set_file.empty() ? MotionRates{} : read_motion_rates(folder, Kind::weapon, entry.motion_set_file);
    for (const auto& [clip, key] : entry.clips) {
        std::optional<ModelFile> file = load_model_file(folder, Kind::weapon, key);
        // A clip that cannot be read is left out and the weapon is built without it.
        if (!file) continue;
        float rate = 1.0f;
        // Rates are keyed by the lower-case file stem, so folder, extension and case are taken off
        // the clip's key before the search. A clip the motion set does not list keeps the rate of
        // 1.
        auto it = rates.find(kv1::data::entry_stem(eng::to_lower(key)));
        if (it != rates.end()) rate = it->second;
        files.clips.push_back({clip, std::move(*file), rate});
    }
    if (!entry.sound_file.empty()) {
        // A missing sound set leaves no bytes, which is too short for a muzzle, so the model
        // simply has none.
        if (auto bytes = folder.read(Kind::weapon, entry.sound_file)) files.sound_set = std::move(*bytes);
    }
    return build_view_model_from_files(folder, entry, files, s, error);
}

std::optional<Model> build_view_model_from_files(const kv1::data::ClientFolder& folder, const WeaponModelEntry& entry,
                                                 const ViewModelFiles& files, float scale, std::string* error) {
    const float s = scale;
    // Opened here as well because this function can be called directly, and the texture lookups
    // below need the entry's pack.
    kv1::data::PackScope pack_scope(entry.folder);
    auto fail = [&](const std::string& reason) {
        eng::assign_error(error, (entry.name + reason).c_str());
        return std::nullopt;
    };

    SkeletonBuilder builder;
    std::vector<PieceFile> pieces;
    // The order decides who owns a shared node: the builder keeps the first node of a name, so the
    // b file comes before the hands and the gun.
    const std::pair<const std::optional<ModelFile>*, const char*> piece_files[] = {
        {&files.b, ""}, {&files.hands, "hands:"}, {&files.gun, "gun:"}};
    for (const auto& [file, label] : piece_files) {
        if (!*file) continue;
        builder.add_nodes(**file);
        pieces.push_back({&**file, label});
    }
    if (pieces.empty()) return fail(": no readable pieces");

    // Clip parts the pieces lack become root nodes. A part is known by its name, or by an alias
    // that exactly one node has.
    std::map<std::string, int> alias_count;
    // Counted over the merged nodes of all pieces, where a name present in several files counts
    // once.
    for (const SkeletonBuilder::Node& node : builder.nodes) {
        std::string alias = bone_alias(node.name);
        if (!alias.empty()) ++alias_count[alias];
    }
    for (const ViewModelFiles::Clip& clip : files.clips) {
        for (const ModelFile::MotionPart& part : clip.file.motion_parts) {
            if (part.name.empty()) continue;
            if (builder.node_index.count(eng::to_lower(part.name))) continue;
            std::string alias = bone_alias(part.name);
            // A part whose alias exactly one node has will drive that node. With
            // KV_B_hand_right_17 in the skeleton, the part kv_b_hand_right_02 needs no node of its
            // own. When two nodes share the alias the target is unclear, so the part gets a root
            // under its own name.
            if (!alias.empty()) {
                auto it = alias_count.find(alias);
                if (it != alias_count.end() && it->second == 1) continue;
            }
            // The new node is counted at once, so a later clip's part with the same alias and
            // another number reuses it instead of adding one more root. Nothing is counted if the
            // builder did not take the node.
            if (builder.add_node({part.name, "", part.position, part.rotation, part.scale}) && !alias.empty())
                ++alias_count[alias];
        }
    }

    std::string skeleton_error;
    // Also refuses more nodes than a vertex's bone byte can name.
    if (!build_skeleton(builder, s, &skeleton_error)) return fail(": " + skeleton_error);

    Model model;
    model.bones = builder.bones;
    TextureSet textures(folder, Kind::weapon, "bhw/kv_a_texture/");
    for (const PieceFile& piece : pieces)
        add_model_pieces(*piece.file, builder, s, entry.folder, textures, piece.label, model);
    if (model.pieces.empty()) return fail(": no geometry");

    // A place is named after the bone it follows, and one whose bone is absent is left out, so
    // users of the model must expect points to be missing.
    for (const char* place : {"flame", "cartridge", "Camera01"}) {
        const int32_t bone = builder.bone_of(place);
        if (bone >= 0) model.points.push_back({place, bone, Mat4{}});
    }
    model.muzzle = parse_sound_set_muzzle(files.sound_set, s);

    // The grip is the gun's first root that is not a trail.
    for (const PieceFile& piece : pieces) {
        if (std::string_view(piece.label) != "gun:") continue;
        for (const ModelFile::Node& node : piece.file->nodes) {
            // Trails are recognized by "trail" anywhere in the name, in any case. The break below
            // ends the search at the first root that passes, so later roots are not considered.
            if (!node.parent.empty() || eng::to_lower(node.name).find("trail") != std::string::npos) continue;
            const int32_t bone = builder.bone_of(node.name);
            if (bone >= 0) model.points.push_back({"grip", bone, Mat4{}});
            break;
        }
    }

    for (const ViewModelFiles::Clip& clip : files.clips) {
        // Written as a greater-than test so that NaN falls back to 1 too, and no time is divided
        // by nearly zero.
        const float divisor = clip.rate > 0.01f ? clip.rate : 1.0f;
        ModelAnimation animation = build_clip(clip.file, builder, clip.name, divisor, s);
        // A clip without a single track would move nothing and is not listed in the model.
        if (!animation.tracks.empty()) model.animations.push_back(std::move(animation));
    }

    // Comes after the points and the animations because the rule looks for the camera point and
    // poses the first frame of "idle".
    drop_knife_muzzle(model, entry);
    model.prepare_posing();
    return model;
}

std::optional<Model> build_weapon_view_model(const kv1::data::ClientFolder& folder,
                                             std::span<const WeaponModelEntry> entries, std::string_view model,
                                             std::string* error) {
    const std::string wanted = eng::to_lower(model);
    // The reason reported when no entry has the name; each failed build replaces it.
    std::string last = std::string(model) + ": no weapon folder of that name";
    for (const WeaponModelEntry& entry : entries) {
        if (eng::to_lower(entry.name) != wanted) continue;
        std::string reason;
        // The scale of 0 asks for the folder's own weapon scale.
        if (auto built = build_view_model(folder, entry, 0, &reason)) return built;
        eng::log::print(eng::log::warn, "KV: %s", reason.c_str());
        // Moved after the log line has used it, since the string is empty or unspecified
        // afterwards.
        last = std::move(reason);
    }
    // Reached when no entry built, so the caller's error stays untouched if a later entry succeeds
    // after an earlier one failed.
    eng::assign_error(error, last.c_str());
    return std::nullopt;
}

}  // namespace kv
