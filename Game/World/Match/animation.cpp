// Soldier animation: two clips of the soldier's own look played on the two halves of his
// skeleton (the legs by stance and motion, the upper body by the weapon in hand and what he does
// with it), the legs turned toward the travel and the spine back to the aim, and one death clip
// per death. Every soldier is posed every frame, so once warm this allocates nothing: clip names
// are built in fixed buffers, and the lookup key and the two masks are reused scratch.
#include "Game/Rules/angles.h"
#include "Game/World/Match/animation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>

#include "Engine/Core/strings.h"
#include "Game/Data/Models/motions.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

// No motion of a soldier runs a clip faster; a wild snapshot speed must not run its clock away.
constexpr float kMaxRate = 100.0f;
// A clock without a clip to wrap it is held within this many seconds.
constexpr float kMaxClock = 3600.0f;

struct Scratch {
    std::vector<bool> upper, legs;
    std::string key;
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// A clip name in a fixed buffer.
class ClipName {
public:
    ClipName() = default;
    // The parts joined; empty when they do not fit (no clip has so long a name).
    ClipName(std::initializer_list<std::string_view> parts) {
        for (std::string_view part : parts) {
            if (part.size() > text_.size() - size_) {
                size_ = 0;
                return;
            }
            std::copy(part.begin(), part.end(), text_.begin() + std::ptrdiff_t(size_));
            size_ += part.size();
        }
    }
    std::string_view view() const { return {text_.data(), size_}; }
    bool empty() const { return size_ == 0; }

private:
    std::array<char, 48> text_{};
    size_t size_ = 0;
};

struct Clip {
    ClipName name;
    const kv::ModelAnimation* animation = nullptr;
    float rate = 1;
    bool loop = true;
    bool found() const { return !name.empty(); }
};

float length_of(const kv::ModelAnimation* clip) {
    return clip && std::isfinite(clip->length) && clip->length > 0 ? clip->length : 0.0f;
}

float bounded_rate(float rate) { return std::isfinite(rate) ? std::clamp(rate, -kMaxRate, kMaxRate) : 0.0f; }

// A clip's clock kept finite and within the clip: a looping clip wraps and one that plays once
// holds at its ends, which is where sampling shows them anyway.
float settle(double time, const kv::ModelAnimation* clip, bool loop) {
    if (!std::isfinite(time)) time = 0;
    const float length = length_of(clip);
    if (length <= 0) return float(std::clamp(time, double(-kMaxClock), double(kMaxClock)));
    if (!loop) return float(std::clamp(time, 0.0, double(length)));
    double t = std::fmod(time, double(length));
    if (t < 0) t += length;
    return std::min(float(t), length);
}

// The parts joined, when the look has that clip.
Clip present(const GameWorld& w, std::string_view look, std::initializer_list<std::string_view> parts) {
    Clip c;
    const ClipName name(parts);
    if (name.empty()) return c;
    if (const kv::ModelAnimation* animation = w.find_clip(name.view(), look)) {
        c.name = name;
        c.animation = animation;
    }
    return c;
}

Clip first_present(const GameWorld& w, std::string_view look, std::string_view prefix,
                   std::initializer_list<std::string_view> suffixes) {
    for (std::string_view suffix : suffixes) {
        Clip c = present(w, look, {prefix, suffix});
        if (c.found()) return c;
    }
    return {};
}

// The name whether or not the look has the clip: a missing clip leaves its half at rest.
Clip named(const GameWorld& w, std::string_view look, std::string_view name, float rate = 1, bool loop = true) {
    Clip c;
    c.name = ClipName{name};
    c.animation = w.find_clip(name, look);
    c.rate = rate;
    c.loop = loop;
    return c;
}

int32_t bone_of(const kv::Model& model, std::string_view name) {
    const uint32_t index = model.bone_index(name);
    return index == kv::no_bone || index > uint32_t(std::numeric_limits<int32_t>::max()) ? -1 : int32_t(index);
}

// The low 32 bits of the whole part of a clock value; 0 for one beyond 64 bits.
uint32_t low_bits(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) return 0;
    return uint32_t(uint64_t(int64_t(value)));
}

struct Legs {
    Clip clip;
    bool fixed = false;
    double time = 0;
};

Legs choose_legs(const GameWorld& w, const GameWorld::Soldier& s, double now, float speed, bool moving,
                 bool backward) {
    const std::string_view look = s.look_key;
    const uint16_t flags = s.action_flags;
    const bool crouched = flags & StCrouched;
    Legs legs;
    if (flags & StLadder) {
        const float vy = s.velocity.y;
        legs.clip = std::fabs(vy) > 20 ? named(w, look, "l_uwf_01", std::fabs(vy) / 115.0f * (vy < 0 ? -1.0f : 1.0f))
                                       : named(w, look, "l_us");
        return legs;
    }
    if (flags & StOnGround) {
        if (moving) {
            const float back = backward ? -1.0f : 1.0f;
            const bool slow = speed < 250, walking = flags & StWalking;
            if (crouched) legs.clip = named(w, look, "l_dwf_01", speed / 80.0f * back);
            else if (!slow && !walking && backward) legs.clip = named(w, look, "l_urb_01", speed / 285.0f);
            else if (slow || walking) legs.clip = named(w, look, "l_uwf_01", speed / 115.0f * back);
            else legs.clip = named(w, look, "l_urf_01", speed / 385.0f);
            return legs;
        }
        // Still: the crouch transition plays out first, backward when standing up.
        const kv::ModelAnimation* transition = w.find_clip("l_ud", look);
        const double e = now - s.crouch_time;
        if (transition && e < length_of(transition)) {
            legs.clip = named(w, look, "l_ud", 1, false);
            legs.fixed = true;
            legs.time = crouched ? e : length_of(transition) - e;
        } else {
            legs.clip = named(w, look, crouched ? "l_ds" : "l_us");
        }
        return legs;
    }
    const double e = now - s.jump_time;
    const kv::ModelAnimation* start = w.find_clip("l_uj_00", look);
    legs.fixed = true;
    if (start && e < length_of(start)) {
        legs.clip = named(w, look, "l_uj_00", 1, false);
        legs.time = e;
    } else {
        legs.clip = named(w, look, "l_uj_01", 1, false);
        legs.time = e - length_of(start);
    }
    return legs;
}

Clip choose_upper(const GameWorld& w, const GameWorld::Soldier& s, double now) {
    const std::string_view look = s.look_key;
    const WeaponDef* weapon = weapon_by_number(s.held_weapon);
    const bool melee = weapon && weapon->weapon_class == ClassMelee;
    const MeleeClips* names = melee ? melee_clips(*weapon) : nullptr;
    const ClipName prefix_name{"u_", grip_code(weapon), "_"};
    const std::string_view prefix = prefix_name.view();
    float d = 0.5f;
    if (weapon) d = std::isfinite(weapon->draw) ? std::max(weapon->draw, 0.2f) : 0.2f;

    Clip swing;
    if (melee) {
        if (names) swing = present(w, look, {prefix, "shoot_", names->swing});
        if (!swing.found()) swing = present(w, look, {prefix, s.attack_count % 2 ? "shoot00" : "shoot01"});
        if (!swing.found()) swing = first_present(w, look, prefix, {"shoot00", "shoot", "shoot01"});
        if (swing.found()) {
            swing.loop = false;
            const std::string_view name = swing.name.view();
            const float target = name.ends_with("shoot00") ? 1.0f : name.ends_with("shoot01") ? 0.59f : 0.0f;
            if (target > 0 && !look.starts_with("undead:"))
                swing.rate = std::max(length_of(swing.animation) / target, 1.0f);
        }
    }

    if (s.action_flags & StReloading) {
        Clip c = first_present(w, look, prefix, {"reload00", "reload"});
        if (c.found()) {
            c.loop = false;
            const float length = length_of(c.animation);
            c.rate = weapon && weapon->reload > 0.1f && length > 0 ? length / weapon->reload : 1.0f;
            return c;
        }
    }
    if (now - s.switch_time < d) {
        Clip c;
        if (names) c = present(w, look, {prefix, "take_", names->take});
        if (!c.found()) c = present(w, look, {prefix, "take"});
        if (c.found()) {
            c.loop = false;
            const float length = length_of(c.animation);
            c.rate = length > 0 ? length / d : 1.0f;
            return c;
        }
    }
    if (swing.found() && now - s.attack_time < length_of(swing.animation) / swing.rate) return swing;
    if (!melee) {
        if ((s.action_flags & StFiring) || now - s.attack_time < 0.2) {
            Clip c = first_present(w, look, prefix, {"shoot00", "shoot", "shoot01", "shoot_r"});
            if (c.found()) {
                c.loop = weapon && weapon->automatic;
                return c;
            }
        } else {
            Clip c = first_present(w, look, prefix, {"shoot00_stop", "shoot_stop", "shoot01_stop"});
            if (c.found() && now - s.attack_time < length_of(c.animation) + 0.2) {
                c.loop = false;
                return c;
            }
        }
    }
    if (names) {
        Clip c = present(w, look, {prefix, "wait_", names->take});
        if (c.found()) return c;
    }
    Clip c = present(w, look, {prefix, "wait"});
    if (c.found()) return c;
    return named(w, look, "u_04_wait");
}

// A name kept in the soldier's record: room for any clip's name at the first pass, so that a
// change of clip later copies into it without allocating.
void keep_name(std::string& kept, std::string_view name) {
    if (kept.capacity() < 48) kept.reserve(48);
    kept.assign(name);
}

struct SpineShare {
    const char* bone;
    float yaw, pitch;
};
constexpr SpineShare kSpine[] = {{"Bip01 Spine", 0.4f, 0.3f}, {"Bip01 Spine1", 0.3f, 0.3f}, {"Bip01 Spine2", 0.3f, 0.4f}};

// The model-space transforms of the bone and its ancestors from the current pose; the rest of
// `model_pose` is left as it was. A soldier's turned bones sit near the root, so this is a few
// products where the whole skeleton would be some fifty.
void model_pose_of_chain(const kv::Model& model, std::span<const kv::Mat4> pose, std::vector<kv::Mat4>& model_pose,
                         int32_t bone) {
    if (model_pose.size() != model.bones.size()) model_pose.resize(model.bones.size());
    std::array<int32_t, 32> chain;
    size_t depth = 0;
    for (int32_t at = bone; at >= 0; ++depth) {
        if (depth == chain.size()) {
            model.world_pose(pose, model_pose);
            return;
        }
        chain[depth] = at;
        const int32_t parent = model.bones[size_t(at)].parent;
        // Parents come first; a parent that does not is taken as none, as posing does.
        at = parent < at ? parent : -1;
    }
    for (size_t k = depth; k-- > 0;) {
        const size_t at = size_t(chain[k]);
        model_pose[at] = k + 1 < depth ? model_pose[size_t(chain[k + 1])] * pose[at] : pose[at];
    }
}

}  // namespace

const char* grip_code(const WeaponDef* weapon) {
    static constexpr const char* kByGrip[11] = {"02", "05", "06", "09", "10", "12", "04", "13", "01", "08", "11"};
    if (!weapon) return "05";
    if (weapon->weapon_class == ClassMelee) return "01";
    if (weapon->grip >= 1 && weapon->grip <= 11) return kByGrip[weapon->grip - 1];
    return "05";
}

const MeleeClips* melee_clips(const WeaponDef& weapon) {
    const std::string_view name = weapon.model.empty() ? std::string_view(weapon.code) : std::string_view(weapon.model);
    for (const MeleeClips& row : melee_clip_table())
        if (name == row.model) return &row;
    return nullptr;
}

void twist_bone(const kv::Model& model, std::vector<kv::Mat4>& pose, std::vector<kv::Mat4>& model_pose,
                int32_t bone, float yaw, float pitch) {
    if (bone < 0 || size_t(bone) >= model.bones.size() || size_t(bone) >= pose.size()) return;
    if (!std::isfinite(yaw) || !std::isfinite(pitch)) return;
    model_pose_of_chain(model, pose, model_pose, bone);
    const kv::Mat4& g = model_pose[size_t(bone)];
    const eng::Vec3 o = g.translation();
    const float cy = float(std::cos(radians(double(yaw)))), sy = float(std::sin(radians(double(yaw))));
    const float cp = float(std::cos(radians(double(pitch)))), sp = float(std::sin(radians(double(pitch))));
    // The yaw turns about the up axis, then the pitch about Z; points are column vectors here,
    // so the later turn stands on the left.
    kv::Mat4 ry, rz, to_origin, back;
    ry.m[0] = cy;
    ry.m[2] = -sy;
    ry.m[8] = sy;
    ry.m[10] = cy;
    rz.m[0] = cp;
    rz.m[1] = sp;
    rz.m[4] = -sp;
    rz.m[5] = cp;
    to_origin.m[12] = -o.x;
    to_origin.m[13] = -o.y;
    to_origin.m[14] = -o.z;
    back.m[12] = o.x;
    back.m[13] = o.y;
    back.m[14] = o.z;
    const kv::Mat4 turned = back * rz * ry * to_origin * g;
    const int32_t parent = model.bones[size_t(bone)].parent;
    // Parents come first; a parent that does not is taken as none, as posing does.
    pose[size_t(bone)] = parent >= 0 && parent < bone ? model_pose[size_t(parent)].inverse() * turned : turned;
}

const kv::ModelAnimation* GameWorld::find_clip(std::string_view clip, std::string_view look_key) const {
    std::string& key = scratch().key;
    key.assign(clip);
    key += '|';
    key.append(look_key);
    auto it = motions.find(key);
    return it == motions.end() ? nullptr : it->second.get();
}

std::string GameWorld::clip_if_present(std::string_view prefix, std::string_view suffix,
                                       std::string_view look_key) const {
    return std::string(present(*this, look_key, {prefix, suffix}).name.view());
}

std::string GameWorld::first_clip_of(std::string_view prefix, std::initializer_list<std::string_view> suffixes,
                                     std::string_view look_key) const {
    return std::string(first_present(*this, look_key, prefix, suffixes).name.view());
}

void GameWorld::animate_soldiers(Soldier& s, float dt) {
    if (!s.body) return;
    const kv::Model& model = *s.body;
    const double now = clock();
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    const uint16_t flags = s.action_flags;
    const uint8_t crouched = (flags & StCrouched) ? 1 : 0;

    // 1. What changed since the last pass.
    if (crouched != s.was_crouched) {
        s.was_crouched = crouched;
        s.crouch_time = now;
    }
    const uint8_t grounded = (flags & (StOnGround | StLadder)) ? 1 : 0;
    if (!grounded && s.was_grounded && s.velocity.y > 100) s.jump_time = now;
    s.was_grounded = grounded;
    if (s.held_weapon != s.last_held_weapon) {
        if (s.held_weapon != kNoWeaponNumber && s.last_held_weapon != kNoWeaponNumber) s.switch_time = now;
        s.last_held_weapon = s.held_weapon;
    }

    // 2. The rest pose.
    const size_t bone_count = model.bones.size();
    if (s.pose.size() != bone_count) s.pose.resize(bone_count);
    for (size_t i = 0; i < bone_count; ++i) s.pose[i] = model.bones[i].local;

    // 3. One death clip per death, picked from the soldier, his death count and the moment.
    if (!s.alive) {
        if (s.death_clip.empty()) {
            const uint32_t h = (s.id * 0x9E3779B1u) ^ (uint32_t(s.deaths) * 0x9E37u) ^ low_bits(now * 7.0);
            char name[16];
            if (crouched) std::snprintf(name, sizeof name, "a_dd_%02u", h % 3);
            else std::snprintf(name, sizeof name, "a_ud_%02u", h % 7);
            s.death_clip.assign(find_clip(name, s.look_key) ? name : "a_ud_00");
            s.death_clip_time = now;
        }
        if (const kv::ModelAnimation* clip = find_clip(s.death_clip, s.look_key))
            model.sample_pose(*clip, settle(now - s.death_clip_time, clip, false), false, s.pose);
        model.pose_and_skin(s.pose, s.model_pose, s.skin);
        return;
    }

    // 4-5. Alive: the legs turn toward the travel, at most 70 degrees off the aim.
    s.death_clip.clear();
    const float vx = s.velocity.x, vz = s.velocity.z;
    const float speed = float(std::sqrt(double(vx) * vx + double(vz) * vz));
    const bool moving = speed > 20;
    bool backward = false;
    float target = 0;
    if (!(flags & StLadder) && (flags & StOnGround) && moving) {
        float rel = wrap_degrees(float(degrees(double(std::atan2(vx, vz)))) - s.yaw);
        if (std::fabs(rel) > 100) {
            backward = true;
            rel = wrap_degrees(rel + 180);
        }
        target = std::isfinite(rel) ? std::clamp(rel, -70.0f, 70.0f) : 0.0f;
    }
    if (!std::isfinite(s.leg_yaw)) s.leg_yaw = 0;
    const float turn = 540.0f * dt;
    if (std::fabs(target - s.leg_yaw) <= turn) s.leg_yaw = target;
    else s.leg_yaw += target > s.leg_yaw ? turn : -turn;

    // 6. The legs.
    const Legs legs = choose_legs(*this, s, now, speed, moving, backward);
    const float leg_rate = bounded_rate(legs.clip.rate);
    if (legs.clip.name.view() != s.leg_clip) {
        keep_name(s.leg_clip, legs.clip.name.view());
        s.leg_time = leg_rate < 0 ? length_of(legs.clip.animation) : 0.0f;
    }
    s.leg_time = legs.fixed ? settle(std::max(legs.time, 0.0), legs.clip.animation, legs.clip.loop)
                            : settle(double(s.leg_time) + double(leg_rate) * dt, legs.clip.animation, legs.clip.loop);

    // 7. The upper body; a new burst replays a clip that plays once.
    const Clip upper = choose_upper(*this, s, now);
    const float upper_rate = bounded_rate(upper.rate);
    const std::string_view upper_name = upper.name.view();
    if (upper_name != s.upper_clip) {
        keep_name(s.upper_clip, upper_name);
        s.upper_time = 0;
    } else if (!upper.loop && upper_name.size() >= 5 && upper_name.find("shoot") != std::string_view::npos &&
               upper_name.find("stop") == std::string_view::npos && now <= s.burst_time) {
        s.upper_time = 0;
    }
    s.upper_time = settle(double(s.upper_time) + double(upper_rate) * dt, upper.animation, upper.loop);

    // 8. The two halves, the turns and the pose's matrices.
    Scratch& sc = scratch();
    kv::upper_body_mask(model.bones, sc.upper);
    sc.legs = sc.upper;
    sc.legs.flip();
    if (legs.clip.animation) model.sample_pose(*legs.clip.animation, s.leg_time, legs.clip.loop, s.pose, &sc.legs);
    if (upper.animation) model.sample_pose(*upper.animation, s.upper_time, upper.loop, s.pose, &sc.upper);

    if (std::fabs(s.leg_yaw) > 0.01f) twist_bone(model, s.pose, s.model_pose, bone_of(model, "Bip01"), s.leg_yaw, 0);
    const float p = std::isfinite(s.pitch) ? std::clamp(s.pitch, -60.0f, 60.0f) : 0.0f;
    if (std::fabs(s.leg_yaw) > 0.01f || std::fabs(p) > 0.01f) {
        for (const SpineShare& spine : kSpine)
            twist_bone(model, s.pose, s.model_pose, bone_of(model, spine.bone), -s.leg_yaw * spine.yaw, p * spine.pitch);
    }
    if (s.big_head) {
        const int32_t head = bone_of(model, "Bip01 Head");
        if (head >= 0 && size_t(head) < s.pose.size()) {
            // The three axes grow, the offset from the neck stays.
            float* m = s.pose[size_t(head)].m;
            for (int i = 0; i < 12; ++i) m[i] *= 1.8f;
        }
    }
    model.pose_and_skin(s.pose, s.model_pose, s.skin);
}

std::string GameWorld::remote_report() const {
    auto it = soldiers.find(probe_target);
    if (it == soldiers.end()) return "nobody";
    const Soldier& s = it->second;
    auto whole = [](double v) { return std::isfinite(v) ? int(std::clamp(v, -1e9, 1e9)) : 0; };
    const double speed = std::sqrt(double(s.velocity.x) * s.velocity.x + double(s.velocity.z) * s.velocity.z);
    const WeaponDef* weapon = weapon_by_number(s.held_weapon);
    const eng::Vec3 d = s.position - move_state.position;
    const double distance = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    return eng::format("%s plays %s + %s at %d cm/s, legs %d degrees off his aim, %s in hand%s, %zu snapshots "
                       "buffered, %.0f cm away",
                       s.name.c_str(), s.leg_clip.c_str(), s.upper_clip.c_str(), whole(speed), whole(s.leg_yaw),
                       weapon ? weapon->title.c_str() : "nothing", clock() - s.drawn_time < 0.25 ? " (drawn)" : " (NOT drawn)",
                       s.history.size(), distance);
}

}  // namespace lkv
