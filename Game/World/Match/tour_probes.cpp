// What the scripted tour measures and stages in a match: the weapon readied before a burst, the
// text reports on the local soldier it logs beside its pictures, the glows it looks at and the
// grenades it throws.
#include <algorithm>
#include <cmath>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Maps/map.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

// Truncated toward zero; what is not a number reads 0.
int probe_whole(double v) { return std::isfinite(v) ? int(std::clamp(v, -1e9, 1e9)) : 0; }

}  // namespace

// Timers are cleared even when the held slot is empty; in that case no magazine changes. The
// reserve is left as it is.
void GameWorld::ready_weapon() {
    if (const WeaponDef* weapon = weapon_in_slot(slot)) magazine[slot] = weapon->magazine;
    fire_wait = busy_left = reload_left = 0;
}

// Yields an empty string while the local soldier has no entry in the table. Speed and leg angle
// lose their fraction toward zero, so 45.9 reads 45 and -30.6 reads -30.
std::string GameWorld::body_report() const {
    auto it = soldiers.find(local_id);
    if (it == soldiers.end()) return {};
    const Soldier& s = it->second;
    // Horizontal speed only: a velocity of (300, 50, 400) gives 500, and a pure fall gives 0.
    const double speed = std::sqrt(double(s.velocity.x) * s.velocity.x + double(s.velocity.z) * s.velocity.z);
    return eng::format("%s + %s at %d cm/s, legs %d degrees off the aim", s.leg_clip.c_str(), s.upper_clip.c_str(),
                       probe_whole(speed), probe_whole(s.leg_yaw));
}

std::string GameWorld::view_report() const {
    return eng::format("%s at %d cs", fp_clip.c_str(), probe_whole(double(fp_time) * 100));
}

std::string GameWorld::recoil_report() const {
    return eng::format("view kicked %.2f up, %.2f sideways; cone %.2f degrees", double(kick_pitch), double(kick_yaw),
                       double(current_spread(1.0f)));
}

// Only the weapon's definition is read, so a scoped weapon counts in whichever slot it sits. -1
// means none of the six has a scope.
int GameWorld::first_scoped_slot() const {
    for (uint32_t s = 0; s < 6; ++s) {
        const WeaponDef* weapon = weapon_in_slot(s);
        if (weapon && weapon->scope.has()) return int(s);
    }
    return -1;
}

// False means there is no such glow, and the view stays untouched. True does not promise a turn,
// see the distance check.
bool GameWorld::face_glow(int k) {
    if (!map || k < 0 || size_t(k) >= map->glow_points.size()) return false;
    const eng::Vec3 d = map->glow_points[size_t(k)] - eye_position(move_params, move_state);
    // A glow within a thousandth of a unit of the eye gives no usable direction, so view and
    // motion stay as they are.
    if (!eng::finite(d) || d.x * d.x + d.y * d.y + d.z * d.z < 1e-6f) return true;
    // Yaw 0 looks along +z and 90 along +x; pitch is positive upward. A glow offset by (0, 100,
    // -100) gives yaw 180 and pitch 45.
    yaw = float(degrees(std::atan2(double(d.x), double(d.z))));
    pitch = float(degrees(std::atan2(double(d.y), std::sqrt(double(d.x) * d.x + double(d.z) * d.z))));
    clear_local_motion();
    return true;
}

// Puts the first throwable with a round in magazine or reserve into the hand, in the holding
// state. Unlike throw_test_grenade, it adds no grenade to the world.
bool GameWorld::test_throw() {
    for (uint32_t i = 0; i < 6; ++i) {
        const WeaponDef* weapon = weapon_in_slot(i);
        if (!weapon || weapon->weapon_class != ClassThrowing || (magazine[i] < 1 && reserve[i] < 1)) continue;
        if (i != slot) select_slot(i);
        // Cleared after the slot change, so that no wait begun by the switch can hold up the
        // throw.
        fire_wait = busy_left = reload_left = 0;
        scripted_input.fire = 0;
        throw_time = -1;
        holding_grenade = 1;
        fp_clip = "hold";
        fp_time = 0;
        fp_speed = 1;
        fp_loop = 0;
        return true;
    }
    return false;
}

// Adds a grenade directly, without checking or spending ammunition. Slots 3 to 5 are searched
// before the catalog, and the first match wins.
bool GameWorld::throw_test_grenade(uint8_t grenade_kind) {
    const WeaponDef* chosen = nullptr;
    for (uint32_t i = 3; i < 6 && !chosen; ++i) {
        const WeaponDef* weapon = weapon_in_slot(i);
        if (weapon && weapon->weapon_class == ClassThrowing && weapon->grenade == grenade_kind) chosen = weapon;
    }
    // Without one in the loadout, the catalog's throwable of the kind whose model is loaded.
    for (const WeaponDef& w : weapons()) {
        if (chosen) break;
        if (w.weapon_class == ClassThrowing && w.grenade == grenade_kind && carried_model(w.number)) chosen = &w;
    }
    if (!chosen || grenade_kind == GrenadeNone) return false;
    const eng::Vec3 forward = view_direction(radians(yaw), radians(pitch));
    const eng::Vec3 eye = eye_position(move_params, move_state);
    eng::Vec3 start = eye + forward * 55.0f;
    if (collision) {
        eng::Bvh::Hit hit;
        collision->ray_cast(hit, eye, start);
        // A hit pulls the start 8 short of the surface, but never nearer than 5 to the eye:
        // fraction 0.5 gives 27.5 - 8 = 19.5, while 0.1 would give -2.5 and becomes 5.
        if (hit.fraction < 1) start = eye + forward * std::max(hit.fraction * 55.0f - 8.0f, 5.0f);
    }
    Grenade g;
    g.position = start;
    // The lift is added in world space whatever the pitch: a level throw leaves at about 728, one
    // straight down at 500.
    g.velocity = forward * 700.0f + eng::Vec3{0, 200, 0};
    g.fuse = chosen->fuse;
    g.weapon = chosen->wire_number();
    grenades.push_back(g);
    eng::log::print(eng::log::info, "autotest: threw a %s (%s)", chosen->title.c_str(), chosen->code.c_str());
    return true;
}

}  // namespace lkv
