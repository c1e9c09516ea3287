/*
 * Turns motion files of the force archives into animations with one shared time line, and marks
 * the bones from a spine down. A load lowers the name, parses the file and hands its parts to
 * build_motion, which matches them to bones by name and samples each one at the union of all key
 * times. Motions loaded by plain name also have their times divided by a rate from a table kept
 * with the folder, filled under a mutex by the first such load. Set motions skip that table.
 */
#include "Game/Data/Models/motions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "Engine/Core/strings.h"

namespace kv {
namespace {

using kv1::data::Kind;

// Motion files are authored at twice our units.
constexpr float motion_scale = 0.5f;

// Read once per folder, by whichever caller comes first; the loader threads wait for it.
struct RateTable {
    std::mutex mutex;
    bool read = false;
    MotionRates rates;
};

constexpr const char* rate_files[] = {"motion/total_motion.kvm", "motion/kv_game_motion.kvm",
                                      "motion/kv_lobby_motion.kvm"};

float divisor_of(const kv1::data::ClientFolder& folder, const std::string& name) {
    // The shared pointer is taken before the lock, so on return the mutex is released before this
    // hold on the table ends.
    const std::shared_ptr<RateTable> table = folder.derived<RateTable>();
    std::lock_guard lock(table->mutex);
    if (!table->read) {
        // Set before the reading, so the files are gone through once per table even when they
        // yield no rates.
        table->read = true;
        // insert keeps an existing key: an earlier file's rate wins.
        for (const char* key : rate_files) table->rates.merge(read_motion_rates(folder, Kind::force, key));
    }
    auto it = table->rates.find(name);
    const float rate = it == table->rates.end() ? 1.0f : it->second;
    // The result becomes a divisor, so rates of 0.01 or less, negative ones and NaN, for which the
    // comparison is false, all give 1.
    return rate > 0.01f ? rate : 1.0f;
}

// Linear interpolation between the two keys around t, held at the first and last key outside their
// range. With times 0, 10, 20 and x of 0, 2, 6, t = 15 gives hi = 2, lo = 1, f = 0.5 and x = 4.
eng::Vec3 sample_position(const ModelFile::MotionPart& part, float t) {
    const size_t n = std::min(part.position_times.size(), part.positions.size());
    if (n == 0) return part.position;
    if (n == 1 || t <= part.position_times[0]) return part.positions[0];
    if (t >= part.position_times[n - 1]) return part.positions[n - 1];
    size_t hi = 1;
    while (hi < n && part.position_times[hi] < t) ++hi;
    const size_t lo = hi - 1;
    const float span = part.position_times[hi] - part.position_times[lo];
    // Two keys at almost the same time would divide by nearly zero; the earlier key is taken
    // instead.
    const float f = span > 1e-8f ? (t - part.position_times[lo]) / span : 0.0f;
    const eng::Vec3& a = part.positions[lo];
    const eng::Vec3& b = part.positions[hi];
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

bool has_motion(const std::optional<ModelFile>& file) { return file && !file->motion_parts.empty(); }

}  // namespace

ModelAnimation build_motion(const ModelFile& file, std::span<const Bone> bones, std::string_view name,
                            float divisor) {
    // Key times of parts that match no bone are collected too, so the length does not depend on
    // the skeleton.
    std::vector<float> raw;
    for (const ModelFile::MotionPart& part : file.motion_parts) {
        raw.insert(raw.end(), part.position_times.begin(), part.position_times.end());
        raw.insert(raw.end(), part.rotation_times.begin(), part.rotation_times.end());
    }
    std::sort(raw.begin(), raw.end());  // the reader refuses non-finite values
    raw.erase(std::unique(raw.begin(), raw.end()), raw.end());
    // Parts without keys still need one time, both for times.back() below and to give each track a
    // key.
    if (raw.empty()) raw.push_back(0.0f);

    ModelAnimation out;
    out.name = std::string(name);
    out.times.reserve(raw.size());
    for (float t : raw) out.times.push_back(t / divisor);
    out.length = out.times.back();

    std::vector<Quat> rotations;
    for (const ModelFile::MotionPart& part : file.motion_parts) {
        auto bone = std::find_if(bones.begin(), bones.end(), [&](const Bone& b) { return b.name == part.name; });
        if (bone == bones.end()) continue;
        rotations.clear();
        for (const ModelFile::Quat& q : part.rotations) rotations.push_back({q.x, q.y, q.z, q.w});
        const size_t rotation_keys = std::min(part.rotation_times.size(), rotations.size());

        // A key is seven floats, position x, y, z then rotation x, y, z, w, so key k starts at 7 *
        // k.
        BoneTrack track;
        track.bone = uint32_t(bone - bones.begin());
        track.keys.reserve(raw.size() * 7);
        for (float t : raw) {  // sampled at the file's times, not the divided ones
            const eng::Vec3 p = to_model_position(sample_position(part, t), motion_scale);
            Quat r;
            if (rotation_keys == 0) {
                r = {part.rotation.x, part.rotation.y, part.rotation.z, part.rotation.w};
            } else {
                r = sample_rotation(std::span(part.rotation_times).first(rotation_keys),
                                    std::span(rotations).first(rotation_keys), t);
            }
            const Quat q = to_model_rotation({r.x, r.y, r.z, r.w});
            track.keys.insert(track.keys.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        bool still = true;
        // Compares with the first key rather than the previous one, so a slow drift adds up and is
        // noticed: index 9 is checked against 9 % 7 = 2, the z of key 0.
        for (size_t i = 7; i < track.keys.size() && still; ++i) {
            still = std::fabs(track.keys[i] - track.keys[i % 7]) <= 1e-5f;
        }
        if (still) track.keys.resize(7);
        out.tracks.push_back(std::move(track));
    }
    prepare_posing(out);
    return out;
}

std::optional<ModelAnimation> load_motion(const kv1::data::ClientFolder& folder, std::span<const Bone> bones,
                                          std::string_view name) {
    const std::string lowered = eng::to_lower(name);
    // Read the table before the file, so that every call reads it first whatever the file holds.
    const float divisor = divisor_of(folder, lowered);
    std::optional<ModelFile> file = load_model_file(folder, Kind::force, "motion/" + lowered + ".lma");
    if (!has_motion(file)) return std::nullopt;
    return build_motion(*file, bones, lowered, divisor);
}

std::optional<ModelAnimation> load_set_motion(const kv1::data::ClientFolder& folder, std::span<const Bone> bones,
                                              std::string_view set, std::string_view clip) {
    const std::string lowered_set = eng::to_lower(set);
    const std::string lowered_clip = eng::to_lower(clip);
    const std::string key = "motion/" + lowered_set + "/" + lowered_set + "_" + lowered_clip;
    // The .lma is also tried when the .fxm is there but yields no motion parts.
    for (const char* extension : {".fxm", ".lma"}) {
        std::optional<ModelFile> file = load_model_file(folder, Kind::force, key + extension);
        if (has_motion(file)) return build_motion(*file, bones, lowered_clip, 1.0f);
    }
    return std::nullopt;
}

std::vector<bool> upper_body_mask(std::span<const Bone> bones) {
    std::vector<bool> mask;
    upper_body_mask(bones, mask);
    return mask;
}

void upper_body_mask(std::span<const Bone> bones, std::vector<bool>& mask) {
    // Posing rebuilds the mask every frame, so the name is searched in place rather than lowered
    // into a new string.
    auto names_spine = [](std::string_view name) {
        constexpr std::string_view spine = "spine";
        for (size_t at = 0; at + spine.size() <= name.size(); ++at) {
            // Setting bit 0x20 turns 'S' into 's', so the full comparison runs only where a match
            // can start.
            if ((name[at] | 0x20) == 's' && eng::iequals(name.substr(at, spine.size()), spine)) return true;
        }
        return false;
    };
    mask.assign(bones.size(), false);
    for (size_t i = 0; i < bones.size(); ++i) {
        const int32_t parent = bones[i].parent;
        // Parents come first; a parent index that does not do so is ignored rather than trusted.
        const bool under_spine = parent >= 0 && size_t(parent) < i && mask[size_t(parent)];
        mask[i] = under_spine || names_spine(bones[i].name);
    }
}

MotionRates motion_rates(const kv1::data::ClientFolder& folder) {
    const std::shared_ptr<RateTable> table = folder.derived<RateTable>();
    std::lock_guard lock(table->mutex);
    // The copy is made under the lock, so a load filling the table on another thread cannot change
    // it midway. Nothing is read from the archives here.
    return table->rates;
}

}  // namespace kv
