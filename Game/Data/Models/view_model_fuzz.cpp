// fuzz_view_model: a first-person weapon from arbitrary bytes: its b, hands and gun files, its
// sound set (".kvc", which gives the muzzle), its motion set (".kvm") and two clips, through the
// skeleton, the pieces, the clips and the knife rule, and what a built view model promises.
// Input: a flag byte (bit 0: the folder is a knife's), then the b, hands, gun, ".kvc", ".kvm" and
// "idle" files, each after a little-endian u16 length (cut to what is there; 0 for a missing
// file), then the "shoot" clip to the end.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "Game/Data/Models/skeleton.h"
#include "Game/Data/Models/view_model.h"

namespace {

std::span<const uint8_t> take(const uint8_t*& data, size_t& size, bool last = false) {
    size_t n = size;
    if (!last) {
        if (size < 2) return {};
        n = size_t(data[0]) | size_t(data[1]) << 8;
        data += 2;
        size -= 2;
        if (n > size) n = size;
    }
    std::span<const uint8_t> out(data, n);
    data += n;
    size -= n;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool knife = data[0] & 1;
    ++data;
    --size;
    constexpr float scale = 0.25f;

    kv::ViewModelFiles files;
    for (std::optional<kv::ModelFile>* piece : {&files.b, &files.hands, &files.gun}) {
        const std::span<const uint8_t> bytes = take(data, size);
        if (!bytes.empty()) *piece = kv::read_model_file(bytes);
    }
    const std::span<const uint8_t> sound_set = take(data, size);
    files.sound_set.assign(sound_set.begin(), sound_set.end());
    const kv::MotionRates rates = kv::parse_motion_rates(take(data, size));
    for (const char* clip : {"idle", "shoot"}) {
        const std::span<const uint8_t> bytes = take(data, size, std::string_view(clip) == "shoot");
        auto file = kv::read_model_file(bytes);
        if (!file) continue;
        // The rate of the first motion named for this clip, as "kv_a_m_<weapon>_<clip>".
        float rate = 1.0f;
        const std::string tail = std::string("_") + clip;
        for (const auto& [key, value] : rates) {
            if (key.size() >= tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0) {
                rate = value;
                break;
            }
        }
        files.clips.push_back({clip, std::move(*file), rate});
    }

    if (auto muzzle = kv::parse_sound_set_muzzle(files.sound_set, scale)) {
        for (float v : {muzzle->x, muzzle->y, muzzle->z})
            if (!std::isfinite(v) || std::fabs(v) > 2000 * scale) __builtin_trap();
    }

    static const kv1::data::ClientFolder no_folder;  // textures are looked up and not found
    kv::WeaponModelEntry entry;
    entry.name = "fuzz";
    entry.folder = knife ? "bhw/kv_a_knife" : "bhw/kv_a_fuzz";
    std::string error;
    auto model = kv::build_view_model_from_files(no_folder, entry, files, scale, &error);
    if (!model) {
        if (error.rfind("fuzz: ", 0) != 0) __builtin_trap();
        return 0;
    }
    const kv::Model& m = *model;
    const size_t bones = m.bones.size();
    if (bones == 0 || bones > 256 || m.pieces.empty()) __builtin_trap();
    for (size_t i = 0; i < bones; ++i) {
        if (m.bones[i].parent >= int32_t(i)) __builtin_trap();  // parents first
    }
    for (const kv::ModelPiece& piece : m.pieces) {
        if (piece.texture < 0 || size_t(piece.texture) >= m.textures.size()) __builtin_trap();
        if (piece.indices.size() % 3) __builtin_trap();
        for (uint32_t i : piece.indices) {
            if (i >= piece.vertices.size()) __builtin_trap();
        }
        for (const kv::SkinVertex& v : piece.vertices) {
            for (int k = 0; k < 4; ++k) {
                if (v.weights[k] && v.bones[k] >= bones) __builtin_trap();
            }
        }
    }
    for (const kv::AttachPoint& p : m.points) {
        if (p.bone < 0 || size_t(p.bone) >= bones) __builtin_trap();
    }
    std::vector<kv::Mat4> locals, world, skin;
    for (const kv::ModelAnimation& a : m.animations) {
        if (a.times.empty() || a.tracks.empty()) __builtin_trap();
        for (size_t i = 1; i < a.times.size(); ++i) {
            if (!(a.times[i - 1] <= a.times[i])) __builtin_trap();
        }
        for (const kv::BoneTrack& t : a.tracks) {
            if (t.bone >= bones) __builtin_trap();
            if (t.keys.size() != 7 && t.keys.size() != a.times.size() * 7) __builtin_trap();
        }
        m.sample_pose(a, a.length * 0.5f, true, locals);
    }
    m.world_pose(locals, world);
    m.skin_matrices(world, skin);
    if (skin.size() != bones) __builtin_trap();
    return 0;
}
