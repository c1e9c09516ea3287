// Weapons lying on the ground, as the server's mode state lists them: the drop and pick-up
// requests, the weapons drawn where they lie, and the hint that offers the nearest one.
#include <algorithm>
#include <cmath>

#include "Engine/Platform/input.h"
#include "Game/Client/App/app.h"
#include "Game/Proto/match_to_server.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/local_actions.h"

namespace lkv {

namespace {

constexpr float kPickUpReach = 140;  // cm from the feet, as the server measures it

// Clamping comes before the narrowing because a bare cast wraps: 70000 would go out as 4464 and -1
// as 65535, while this sends 65535 and 0.
uint16_t wire_count(int32_t count) { return uint16_t(std::clamp<int32_t>(count, 0, 65535)); }

// The upper bound protects the later casts to uint16_t: a value of 65537 would wrap to 1 and show
// up as a different weapon.
bool is_ground_weapon(const ModeEntry& entry) {
    return entry.kind == ModeEntry::kDroppedWeapon && entry.value <= 0xFFFF;
}

}  // namespace

// The result points into mode_entries, so use it before that list changes. It is null when nothing
// lies within reach.
const ModeEntry* GameWorld::nearest_ground_weapon() const {
    const ModeEntry* nearest = nullptr;
    // Starting at the reach lets one comparison both enforce the limit and find the nearest.
    float best = kPickUpReach;
    for (const ModeEntry& entry : mode_entries) {
        if (!is_ground_weapon(entry)) continue;
        const float d = eng::length(entry.position - move_state.position);
        // A weapon at exactly 140 still counts, and of two at equal distance the later entry wins.
        if (d <= best) {
            nearest = &entry;
            best = d;
        }
    }
    return nearest;
}

// Only sends a request; the local slot and ammunition counts are left as they are.
void GameWorld::drop_weapon() {
    if (!alive || playback || replaying || local_is_down()) return;
    if (slot > 1 || slot_weapons[slot] == kNoWeaponNumber) return;
    proto::DropWeapon drop;
    drop.slot = uint8_t(slot);
    drop.magazine = wire_count(magazine[slot]);
    drop.reserve = wire_count(reserve[slot]);
    send(proto::encode(drop), true);
}

// The nearest weapon only decides whether to ask. The request doesn't name it, and carries the
// ammunition of both slots whichever one is in hand.
void GameWorld::pick_up_weapon() {
    if (!alive || playback || replaying || local_is_down()) return;
    if (!nearest_ground_weapon()) return;
    proto::PickUpWeapon pick;
    pick.magazine0 = wire_count(magazine[0]);
    pick.magazine1 = wire_count(magazine[1]);
    pick.reserve0 = wire_count(reserve[0]);
    pick.reserve1 = wire_count(reserve[1]);
    send(proto::encode(pick), true);
}

std::string GameWorld::pick_up_hint() const {
    if (!alive || local_is_down()) return {};
    const ModeEntry* entry = nearest_ground_weapon();
    // The cast loses nothing, since nearest_ground_weapon returns only entries that passed
    // is_ground_weapon.
    const WeaponDef* weapon = entry ? weapon_by_number(uint16_t(entry->value)) : nullptr;
    if (!weapon) return {};
    const uint32_t key = app->settings.bindings[InPickUp];
    if (key == 0) return "Bind a key to Pick up a weapon to take the " + weapon->title;
    return eng::key_name(key) + "   Pick up the " + weapon->title;
}

void GameWorld::draw_pick_up_hint() {
    // ImGui's draw lists belong to its context, so without one the next ImGui call would crash.
    if (!ImGui::GetCurrentContext()) return;
    const std::string text = pick_up_hint();
    if (text.empty()) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const float x = ui::canvas_width() / 2, y = ui::canvas_height() - 238;
    // The dark copy goes first, offset by 1.5, so the coloured text lands on top of its shadow.
    ui::draw_text(list, ui::font_semibold(), 17, x + 1.5f, y + 1.5f, IM_COL32(0, 0, 0, 200), text, 1);
    ui::draw_text(list, ui::font_semibold(), 17, x, y, IM_COL32(255, 222, 96, 255), text, 1);
}

void GameWorld::draw_ground_weapons() {
    const double now = clock();
    static constexpr float kPlain[4] = {1, 1, 1, 1};
    for (const ModeEntry& entry : mode_entries) {
        if (!is_ground_weapon(entry)) continue;
        // Blinks in its last 5 s before the server takes it away.
        if (entry.seconds_left < 5 && 4 * now - std::floor(4 * now) < 0.35) continue;
        const WeaponDef* def = weapon_by_number(uint16_t(entry.value));
        const CarriedEntry* built = def ? carried_model(def->number) : nullptr;
        if (!built || !built->model) continue;
        CarriedEntry& weapon = carried_cache[def->carried];  // the entry built, where its hand scale is kept
        const kv::Model& model = weapon.model->model;

        // Lying at the size a soldier's hand gives it.
        if (!(weapon.hand_scale > 0)) {
            for (const auto& [id, s] : soldiers) {
                if (!s.body) continue;
                const uint32_t hand = s.body->bone_index("Bip01 R Hand");
                if (hand == kv::no_bone || hand >= s.model_pose.size()) continue;
                const kv::Mat4 held = chain(weapon.model->hand_offset, s.model_pose[hand]);
                // The length of the matrix's first row is how much it stretches the X axis, taken
                // as the scale for all three.
                weapon.hand_scale = eng::length({held.m[0], held.m[1], held.m[2]});
                break;
            }
            // Infinity passes the first test, so it is checked apart; resetting to 0 makes a later
            // pass measure again.
            if (!(weapon.hand_scale > 0) || !std::isfinite(weapon.hand_scale)) {
                weapon.hand_scale = 0;
                continue;
            }
        }

        // Flat on the ground: its thinnest side turned upward.
        const kv::Bounds b = model.bounds();
        if (!(b.min.x <= b.max.x && b.min.y <= b.max.y && b.min.z <= b.max.z)) continue;
        const eng::Vec3 size = b.max - b.min;
        kv::Mat4 turn;
        float thin = size.y;
        // For a size of 4 x 20 x 80, X is thinnest, so it turns upward and thin becomes 4. When Y
        // is thinnest, turn stays as constructed.
        if (size.x <= size.y && size.x <= size.z) {
            turn.m[0] = 0, turn.m[1] = 1, turn.m[4] = -1, turn.m[5] = 0;  // X up, Y to -X
            thin = size.x;
        } else if (size.z <= size.y) {
            turn.m[5] = 0, turn.m[6] = 1, turn.m[9] = -1, turn.m[10] = 0;  // Y to +Z, Z up
            thin = size.z;
        }

        // Each lies at a yaw of its own that stays put from frame to frame.
        const double around = std::fmod(double(std::fabs(entry.position.x)) + std::fabs(entry.position.z), 4294967296.0);
        // Weapon 5 at x -300, z 120 gives 365 + 420 = 785, so a yaw of 65 degrees.
        const uint32_t yaw = (entry.value * 73u + uint32_t(around)) % 360u;
        const float h = weapon.hand_scale, c = std::cos(radians(float(yaw))), si = std::sin(radians(float(yaw)));
        kv::Mat4 scale_yaw;
        scale_yaw.m[0] = c * h, scale_yaw.m[2] = -si * h;
        scale_yaw.m[5] = h;
        scale_yaw.m[8] = si * h, scale_yaw.m[10] = c * h;
        scale_yaw.m[12] = entry.position.x;
        // Raises the centre by half the scaled thickness plus a small gap: thin 4 at scale 1.5
        // gives 3.5.
        scale_yaw.m[13] = entry.position.y + thin * 0.5f * h + 0.5f;
        scale_yaw.m[14] = entry.position.z;
        kv::Mat4 centred;
        centred.m[12] = -weapon.centre.x, centred.m[13] = -weapon.centre.y, centred.m[14] = -weapon.centre.z;
        // Centring must come first, so that the turn and yaw spin the weapon about its centre
        // instead of swinging it around the model's origin.
        const kv::Mat4 place = chain(chain(centred, turn), scale_yaw);
        renderer.draw_model(*weapon.mesh, place, {}, kPlain, 0, 0);
    }
}

}  // namespace lkv
