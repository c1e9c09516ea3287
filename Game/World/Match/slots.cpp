// The local soldier's spawn, the map's spawn points and the six weapon slots: drawing a slot,
// throwing the held throwable and moving on to the next one.
#include <algorithm>
#include <cmath>

#include "Game/Client/App/app.h"
#include "Game/Data/Maps/map.h"
#include "Game/Rules/grenades.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

// Marks a slot with no weapon. weapon_in_slot and select_slot test for it before they look the
// number up.
constexpr uint16_t kEmpty = 0xFFFF;
constexpr double kDegree = 0.017453292;

// The spawn records a soldier of this team may use in this mode.
std::vector<const kv1::data::MapSpawn*> spawn_candidates(const kv1::data::Map* map, uint8_t mode, uint8_t team) {
    // The pointers lead into the map's own lists, so they hold only while the map lives and those
    // lists stay unchanged. Records keep the map's order, which makes an index choose the same one
    // each time.
    std::vector<const kv1::data::MapSpawn*> out;
    if (!map) return out;
    if (mode == 10) {
        for (const kv1::data::MapSpawn& s : team == 0 ? map->zombie_spawns : map->human_spawns) out.push_back(&s);
    }
    // Each step runs only if the one before found nothing, so mode 10 on a map without its own
    // lists falls back to the ordinary kinds.
    if (out.empty()) {
        const bool teams = mode_info(mode).team;
        // Kind 2 serves modes without teams. With teams, team 0 takes kind 0 and every other team
        // kind 1.
        const uint8_t kind = !teams ? 2 : team == 0 ? 0 : 1;
        for (const kv1::data::MapSpawn& s : map->spawns)
            if (s.kind == kind) out.push_back(&s);
    }
    if (out.empty()) {
        for (const kv1::data::MapSpawn& s : map->spawns) out.push_back(&s);
    }
    return out;
}

// Wraps an index past the end: 7 in a list of 5 gives record 2. The empty test must come first,
// since the remainder would divide by zero.
const kv1::data::MapSpawn* pick(const std::vector<const kv1::data::MapSpawn*>& list, uint8_t index) {
    if (list.empty()) return nullptr;
    return list[index < list.size() ? index : index % list.size()];
}

}  // namespace

eng::Vec3 GameWorld::spawn_point(uint8_t for_team, uint8_t index) const {
    if (const kv1::data::MapSpawn* s = pick(spawn_candidates(map.get(), room.mode, for_team), index))
        return {s->x, s->y, s->z};
    // Without a spawn record the middle of the map's bounds serves, unless the box is inverted on
    // some axis; then the origin is returned.
    if (map && map->bounds_min.x <= map->bounds_max.x && map->bounds_min.y <= map->bounds_max.y &&
        map->bounds_min.z <= map->bounds_max.z)
        return (map->bounds_min + map->bounds_max) * 0.5f;
    return {};
}

// Starts a new life. A position in the message wins over its spawn index; with neither a position
// nor a record, the soldier starts at the default position with yaw 0.
void GameWorld::spawn_local(const proto::Spawn& spawn) {
    eng::Vec3 position;
    float spawn_yaw = 0;
    if (spawn.has_position) {
        position = spawn.position;
        spawn_yaw = spawn.yaw;
    } else if (const kv1::data::MapSpawn* s = pick(spawn_candidates(map.get(), room.mode, spawn.team), spawn.spawn_index)) {
        position = {s->x, s->y, s->z};
        spawn_yaw = s->yaw;
    }
    move_state = MoveState{};
    // The probe must run before the position is stored, and the copy to prev_move_state after it,
    // so that both states begin at the same spot with nothing left of the last life's movement.
    if (collision) position = ground_probe(static_cast<const BodySize&>(move_params), *collision, position);
    move_state.position = position;
    prev_move_state = move_state;
    yaw = spawn_yaw;
    pitch = 0;
    alive = 1;
    sprayed = 0;
    health = spawn.health;
    damage_taken.clear();
    damage_given.clear();
    death_info.reset();
    spectated_id = 0;
    team = spawn.team;
    slot_weapons = last_slot_weapons = spawn.loadout.weapons;
    for (size_t i = 0; i < 6; ++i) {
        // An empty slot or an unknown number gets no rounds, so the throwable search passes it
        // over.
        const WeaponDef* def = slot_weapons[i] == kEmpty ? nullptr : weapon_by_number(slot_weapons[i]);
        magazine[i] = def ? def->magazine : 0;
        reserve[i] = def ? def->reserve : 0;
    }
    // Slot 5 is the fallback and isn't tested here: if it is empty too, select_slot returns
    // without drawing anything.
    uint32_t first = 5;
    for (uint32_t i = 0; i < 5; ++i) {
        if (slot_weapons[i] != kEmpty) {
            first = i;
            break;
        }
    }
    // Set before the call so that select_slot sees no change of slot and leaves last_slot and
    // slot_change_time as they were.
    slot = first;
    select_slot(first);
    shot_spread = move_spread = recoil_up = recoil_side = kick_pitch = kick_yaw = 0;
}

const WeaponDef* GameWorld::weapon_in_slot(uint32_t s) const {
    if (s > 5 || slot_weapons[s] == kEmpty) return nullptr;
    return weapon_by_number(slot_weapons[s]);
}

// Drawing the slot already held is allowed: it plays the draw again and ends a reload, but doesn't
// touch last_slot.
void GameWorld::select_slot(uint32_t s) {
    if (s > 5 || slot_weapons[s] == kEmpty) return;
    const double now = clock();
    if (s != slot) slot_change_time = now;
    holding_grenade = 0;
    // A throw still pending is finished from the old slot, as slot hasn't changed yet. throw_time
    // is cleared first because throw_grenade may call back here when the last round goes, and
    // would otherwise throw twice.
    if (throw_time >= 0) {
        throw_time = -1;
        throw_grenade();
    }
    if (s != slot) last_slot = slot;
    slot = s;
    const WeaponDef* def = weapon_by_number(slot_weapons[s]);
    fire_wait = def ? def->draw : 0.4f;
    if (app->session.has_item_effect(3, now)) fire_wait *= 0.5f;
    reload_left = 0;
    sounds->reload(local_id, -1, 0, std::nullopt);
    sounds->draw(local_id, slot_weapons[s], std::nullopt);
    scoped = 0;
    fp_clip = "draw";
    fp_time = 0;
    fp_speed = 1;
    fp_loop = 0;
    // The clip is sped up or slowed to end with the draw wait: length 1.2 over a wait of 0.6 plays
    // at 2. It uses the wait after any halving above.
    if (auto it = fp_models.find(slot_weapons[s]); it != fp_models.end() && it->second.model && fire_wait > 0.05f) {
        if (const kv::ModelAnimation* clip = it->second.model->find_animation("draw"))
            fp_speed = std::max(clip->length / fire_wait, 0.1f);
    }
    if (auto it = soldiers.find(local_id); it != soldiers.end()) it->second.switch_time = now;
}

// Spends a round of the held slot, adds the grenade to the local list and, outside playback, sends
// the same start and velocity to the server.
void GameWorld::throw_grenade() {
    if (slot > 5) return;
    const WeaponDef* def = weapon_by_number(slot_weapons[slot]);
    // The round may have gone since the grenade was taken up (a rearm): nothing is thrown.
    if (!def || (magazine[slot] < 1 && reserve[slot] < 1)) return;
    const double now = clock();
    if (magazine[slot] >= 1) magazine[slot] -= 1;
    else reserve[slot] -= 1;
    busy_left = 1.0f;
    sounds->fire(local_id, def->number, std::nullopt);
    if (def->grenade == GrenadeFrag) say_radio(3, 0);
    if (auto it = soldiers.find(local_id); it != soldiers.end()) it->second.attack_time = it->second.burst_time = now;

    const float cy = float(camera.yaw * kDegree), cp = float(camera.pitch * kDegree);
    // Yaw 0 with pitch 0 looks along +Z, yaw 90 along +X, and a positive pitch looks up.
    const eng::Vec3 forward{std::sin(cy) * std::cos(cp), std::sin(cp), std::cos(cy) * std::cos(cp)};
    eng::Vec3 start = camera.eye + forward * 55.0f;
    if (collision) {
        eng::Bvh::Hit hit;
        collision->ray_cast(hit, camera.eye, start);
        // Backs off 8 units from the surface hit, but stays at least 5 from the eye: a hit at
        // fraction 0.5 gives 19.5, one at 0.1 gives 5.
        if (hit.fraction < 1) start = camera.eye + forward * std::max(hit.fraction * 55.0f - 8.0f, 5.0f);
    }
    const eng::Vec3 velocity = throw_velocity(forward, move_state.velocity);
    grenades.push_back(Grenade{start, velocity, def->fuse, uint16_t(def->number), 1, -10, 0});
    if (!playback) {
        proto::Throw msg;
        msg.weapon = def->number;
        msg.position = start;
        msg.velocity = velocity;
        send(proto::encode(msg), true);
    }
    if (magazine[slot] < 1 && reserve[slot] < 1) {
        const uint32_t before = slot;
        // Starts the search at the slot after the held one: from 4 the order is 5, 3, 4.
        const uint32_t base = slot >= 3 && slot <= 5 ? slot - 2 : 0;
        bool found = false;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t c = 3 + (base + k) % 3;
            if (c == before) continue;
            if (slot_weapons[c] != kEmpty && (magazine[c] >= 1 || reserve[c] >= 1)) {
                select_slot(c);
                found = true;
                break;
            }
        }
        // With no other throwable left the first slot is drawn; if that is empty, select_slot does
        // nothing and the spent slot stays held.
        if (!found || slot == before) select_slot(0);
    }
}

// Goes round slots 3 to 5 in the same order as throw_grenade. The held slot comes last, so when it
// alone has rounds only slot_change_time is renewed and no draw is played.
void GameWorld::next_throwable() {
    const uint32_t base = slot >= 3 && slot <= 5 ? slot - 2 : 0;
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t c = 3 + (base + k) % 3;
        if (slot_weapons[c] == kEmpty || (magazine[c] < 1 && reserve[c] < 1)) continue;
        if (c != slot) select_slot(c);
        else slot_change_time = clock();
        return;
    }
}

// Asks touch, then the bound key, then the pad, and stops at the first press found.
bool GameWorld::action_pressed(int action) {
    if (action < 0 || action >= int(app->settings.bindings.size())) return false;
    if (touch.pressed(action)) return true;
    const uint32_t code = app->settings.bindings[size_t(action)];
    if (code >= 1 && code <= 260 && app->window.input.pressed(code)) return true;
    const uint32_t mask = app->settings.pad_bindings[size_t(action)];
    const eng::Pads& pads = app->pads;
    // Any button of the mask may start the press, but none may have been down the frame before or
    // be consumed already. With mask 3, going from button 1 alone to both is no new press.
    return pads.connected && mask != 0 && (mask & pad_consumed) == 0 && (mask & pads.previous_buttons) == 0 &&
           (mask & pads.buttons) != 0;
}

}  // namespace lkv
