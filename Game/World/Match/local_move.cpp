// The local soldier's movement pass: the frame's movement input, fixed 64-a-second steps through
// the mover the server checks with, the view drawn between the last two steps, the camera and
// listener, and the Input report to the server at most 30 times a second.
#include <algorithm>
#include <cmath>

#include "Game/Client/App/app.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/movement.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/local_actions.h"

namespace lkv {

namespace {

// Turns one frame into soldier movement, a camera and a network report. move_local samples keys,
// pad, touch and scripted input once, then spends the frame's time in equal steps that all use
// that same input. Each step leaves its start in prev_move_state and its end in move_state, and
// the drawing part blends the two by the time still in step_time. The order matters: camera,
// spectator view, report and soldier record all read what the steps have just written. The report
// carries the newest step, while the record gets the blended position.
constexpr float kStep = 1.0f / 64.0f;
// Caps the catch-up work of one frame at 8/64 = 0.125 s of movement.
constexpr int kMaxSteps = 8;
constexpr float kStepDecay = 0.8420844f;  // e^(-11/64): the stair offset's fade per step
constexpr double kInputInterval = 1.0 / 30.0;

// Keys and sticks are added together, so key 1 plus stick 0.5 has to come back to full deflection,
// 1.
float clamp_axis(float v) { return std::clamp(v, -1.0f, 1.0f); }

// The soldier's speed factor of his kit, weapon and force, or of his undead kind; the mode's
// Super Jump raises the jump of the parameters it leaves in `params`.
float speed_factor(const GameWorld& w, MoveParams& params) {
    // Without a record the soldier counts as force 0 with no worn parts.
    const GameWorld::Soldier* record = nullptr;
    if (auto it = w.soldiers.find(w.local_id); it != w.soldiers.end()) record = &it->second;
    const uint8_t force = record ? record->force : 0;
    const float worn = record ? worn_part_bonus(record->parts, force).speed : 0.0f;
    const WeaponDef* weapon = w.weapon_in_slot(w.slot);
    const ForceDef* force_def = force_by_number(force);
    // Only the worn-part bonus is held to 0.8..1.2: a sum of 3 gives 1.3, cut to 1.2. Weapon and
    // force multiply afterwards and may carry the product outside that range.
    float factor = std::clamp(1.0f + 0.1f * worn, 0.8f, 1.2f) * (weapon ? weapon->move_speed : 1.0f) *
                   (force_def ? force_def->speed : 1.0f);
    if (const ModeSoldier* m = w.mode_soldier(w.local_id)) {
        // An undead kind replaces the kit's factor entirely; the effects below still apply on top
        // of it.
        if (m->undead_kind != 0) factor = undead_kind(m->undead_kind).speed;
        if (m->effects & 0x1) factor *= 1.5f;
        // Changes the caller's per-frame copy, so the boost does not compound from one frame to
        // the next.
        if (m->effects & 0x2) params.jump_speed *= 1.45f;
    }
    return std::isfinite(factor) ? factor : 1.0f;
}

}  // namespace

// True if any source holds the action: touch first, then the bound key or mouse button, then the
// pad. An action outside the bindings is simply not held.
bool GameWorld::action_held(int action) const {
    if (action < 0 || action >= int(app->settings.bindings.size())) return false;
    if (touch.down(action)) return true;
    const uint32_t code = app->settings.bindings[size_t(action)];
    if (code >= 1 && code <= eng::kMouseButtonBase + 5 && app->window.input.held(code)) return true;
    const uint32_t mask = app->settings.pad_bindings[size_t(action)];
    const eng::Pads& pads = app->pads;
    // One button of the mask is enough to hold the action, but a single consumed bit in the mask
    // blocks the whole binding. That is how the A press that picks a radio line does not also
    // jump.
    return pads.connected && mask != 0 && (mask & pad_consumed) == 0 && (mask & pads.buttons) != 0;
}

float GameWorld::scope_zoom() const {
    const WeaponDef* weapon = weapon_in_slot(slot);
    if (!scoped || !weapon || !weapon->scope.has()) return 1.0f;
    const float zoom = weapon->scope.zoom;
    // Level 1 is half the weapon's zoom but at least 2: a zoom of 8 gives 4, a zoom of 3 gives 2.
    // Any other level gives the full zoom.
    return zoom_level == 1 ? std::max(zoom / 2.0f, 2.0f) : zoom;
}

// Puts the soldier at rest on the ground found for `point`. Without a collision map nothing
// changes, not even the view angles.
void GameWorld::place_local_soldier(const eng::Vec3& point, float view_yaw, float view_pitch) {
    if (!collision) return;
    move_state.position = ground_probe(static_cast<const BodySize&>(move_params), *collision, point);
    move_state.velocity = {};
    move_state.on_ground = true;
    move_state.on_ladder = false;
    // Both ends of the blend must be the new place, or the next drawn frame would slide in from
    // the old one.
    prev_move_state = move_state;
    step_smooth = prev_step_smooth = 0;
    yaw = view_yaw;
    pitch = view_pitch;
}


// With open_path false, or when dead, the player's controls are not read, but scripted input still
// applies and the rest of the pass still runs.
void GameWorld::move_local(float dt, bool open_path) {
    const double now = clock();
    const Settings& settings = app->settings;
    // A bad frame time counts as zero: no time is added, yet the camera and the report are still
    // handled.
    if (!std::isfinite(dt) || dt < 0) dt = 0;

    // 1-2. The movement input of the frame.
    MoveInput input;
    uint16_t flags = 0;
    bool walk = false;
    if (open_path && alive) {
        input.forward = float(action_held(InGo)) - float(action_held(InBack));
        input.side = float(action_held(InStrafeRight)) - float(action_held(InStrafeLeft));
        const eng::Pads& pads = app->pads;
        if (pads.connected) {
            const float x = settings.pad_swap_sticks ? pads.rx : pads.lx;
            const float y = settings.pad_swap_sticks ? pads.ry : pads.ly;
            const float length = std::sqrt(x * x + y * y);
            // Keeps NaN and a centred stick away from the division by length below.
            if (std::isfinite(length) && length >= 0.0001f) {
                const float dead = std::isfinite(settings.pad_dead_move) ? settings.pad_dead_move : 0.0f;
                // Rescales what lies beyond the dead zone so that speed starts from 0 at its edge:
                // dead 0.2 and length 0.6 give 0.4 / 0.8 = 0.5. Dividing by length afterwards
                // keeps the stick's direction.
                const float m = std::clamp((std::min(length, 1.0f) - dead) / std::max(1.0f - dead, 0.05f), 0.0f, 1.0f);
                input.forward = clamp_axis(input.forward + y * m / length);
                input.side = clamp_axis(input.side + x * m / length);
            }
        }
        if (touch.stick.active) {
            input.forward = clamp_axis(input.forward + touch.stick.forward);
            input.side = clamp_axis(input.side + touch.stick.side);
        }
        if (action_held(InJump)) flags |= ActJump;
        if (action_held(InKnee)) flags |= ActCrouch;
        if (action_held(InUse)) flags |= ActUse;
        if (action_pressed(InSpray)) use_spray();
        // With always_run set, holding the key walks; with it off, the soldier walks unless the
        // key is held.
        walk = action_held(InWalk) == settings.always_run;
        if (touch.stick.active) walk = touch.stick.walk;
    }
    // Scripted values come after the gate, so they work with the menu open, and they override the
    // axis instead of adding to it.
    if (scripted_input.forward) input.forward = 1;
    if (scripted_input.strafe != 0 && std::isfinite(scripted_input.strafe)) input.side = clamp_axis(scripted_input.strafe);
    if (scripted_input.jump) flags |= ActJump;
    if (scripted_input.crouch) flags |= ActCrouch;
    if (scripted_input.walk) walk = true;
    // The drive's view holds while set; letting it go hands the view back to the eyes once.
    if (scripted_input.third_person) third_person = 1;
    else if (scripted_input.third_person_was) third_person = 0;
    scripted_input.third_person_was = scripted_input.third_person;
    if (walk) flags |= ActWalk;
    walking = walk;
    action_flags = flags;
    // The steps use the plain aim angles; kick and shake are added later, to the camera only.
    input.yaw = yaw;
    input.pitch = pitch;
    input.actions = flags;

    // 3. Fixed steps.
    if (alive && collision) {
        // A copy, because speed_factor may raise the jump speed and move_params must keep its base
        // value.
        MoveParams params = move_params;
        const float factor = speed_factor(*this, params);
        step_time += dt;
        int steps = 0;
        while (step_time >= kStep && steps < kMaxSteps) {
            // Saved before every step, so after the loop the two states are exactly one step
            // apart.
            prev_move_state = move_state;
            prev_step_smooth = step_smooth;
            move_soldier(move_state, input, kStep, params, *collision, factor);
            const eng::Vec3 moved = move_state.position - prev_move_state.position;
            // Horizontal distance only; climbing and falling do not count.
            distance_walked += std::sqrt(moved.x * moved.x + moved.z * moved.z);
            float s = step_smooth;
            if (prev_move_state.on_ground && move_state.on_ground)
                s -= params.can_reach(prev_move_state.position, move_state.position);
            const float limit = 2.5f * params.step_height;
            // The rise that the slope does not explain was subtracted above, so the eye stays near
            // its old height and then catches up. The limit comes before the fade, which already
            // applies in the step that made the rise.
            s = std::clamp(s, -limit, limit) * kStepDecay;
            // A pure fade would never reach 0. An offset of 18 drops under 0.05 and snaps after 35
            // steps, a little over half a second.
            if (std::fabs(s) < 0.05f) s = 0;
            step_smooth = s;
            step_time -= kStep;
            step_count += 1;
            steps += 1;
        }
        // Drops the backlog so a slow frame cannot burden the next: 0.5 s runs 8 steps and
        // discards the other 0.375 s.
        if (steps == kMaxSteps) step_time = 0;

        FootstepReport report;
        sounds->footsteps(report, local_id, move_state.position, move_state.velocity, move_state.on_ground,
                          move_state.on_ladder, move_state.crouched || walk, true, now);
        if (report.step) {
            own_footstep_count += 1;
            step_effect(move_state.position, report.surface, report.landing);
        } else if (report.landing) {
            step_effect(move_state.position, report.surface, true);
        }
    } else {
        // With no steps to run, equal states and cleared offsets keep the drawn position still.
        prev_move_state = move_state;
        step_smooth = prev_step_smooth = 0;
        step_time = 0;
    }

    // 4. The view, drawn a of the way from the previous step to the last.
    const float a = std::clamp(step_time * 64.0f, 0.0f, 1.0f);
    // Time left over sets the blend: 1/128 s gives a = 0.5, and none gives a = 0, the step before
    // the last. Fields not blended below come from the newest state.
    MoveState drawn = move_state;
    drawn.position = prev_move_state.position + (move_state.position - prev_move_state.position) * a;
    drawn.crouch_blend = prev_move_state.crouch_blend + (move_state.crouch_blend - prev_move_state.crouch_blend) * a;
    drawn.third_blend = prev_move_state.third_blend + (move_state.third_blend - prev_move_state.third_blend) * a;

    float view_yaw = yaw + kick_yaw;
    float view_pitch = pitch + kick_pitch;
    if (shake > 0) {
        view_yaw += float(std::sin(61.0 * now)) * shake * 1.6f;
        view_pitch += float(std::sin(47.0 * now + 1.3)) * shake * 1.2f;
    }
    float fov = std::isfinite(settings.fov) ? std::clamp(settings.fov, 1.0f, 179.0f) : 80.0f;
    if (scoped) {
        const float half = float(std::tan(radians(fov * 0.5)));
        // Zoom divides the tangent of the half angle, not the angle: fov 80 at zoom 4 gives 2 *
        // atan(0.839 / 4), about 23.7 degrees.
        fov = float(degrees(2.0 * std::atan(half / std::max(scope_zoom(), 1.0f))));
    }
    eng::Vec3 eye = eye_position(move_params, drawn);
    // The stair offset is blended by the same a as the position; otherwise the two would not
    // cancel and the eye would jolt on stairs.
    eye.y += prev_step_smooth + a * (step_smooth - prev_step_smooth);
    if (!alive && now - death_time < 6.0) {
        const float elapsed = float(std::max(now - death_time, 0.0));
        // The sink is complete after 2/3 s, when a standing soldier's eye is 30 above his
        // position.
        eye.y -= std::min(1.5f * elapsed, 1.0f) * (move_params.stand_eye - 30.0f);
    }
    eng::Vec3 camera_point = eye;
    if (alive && third_person && !scoped) {
        // A scripted camera_yaw of 0 means no orbit, and camera_pitch is then ignored.
        const bool orbit = scripted_input.camera_yaw != 0 && std::isfinite(scripted_input.camera_yaw) &&
                           std::isfinite(scripted_input.camera_pitch);
        if (orbit) {
            // The orbit's yaw is relative to the soldier's, its pitch absolute.
            view_yaw = scripted_input.camera_yaw + yaw;
            view_pitch = scripted_input.camera_pitch;
        }
        const float d = orbit ? -230.0f : -180.0f;
        const float cy = radians(view_yaw), cp = radians(view_pitch);
        camera_point = eye + eng::Vec3{std::sin(cy) * std::cos(cp), std::sin(cp), std::cos(cy) * std::cos(cp)} * d +
                       eng::Vec3{0, 30, 0};
        if (collision) {
            eng::Bvh::Hit hit;
            collision->ray_cast(hit, eye, camera_point);
            // Stops 5 % of the whole distance before the hit, but never nearer than a tenth: a hit
            // at 0.5 of 180 puts the camera 81 back, one at 0.03 puts it 18 back.
            if (hit.fraction < 1) camera_point = eye + (camera_point - eye) * std::max(hit.fraction - 0.05f, 0.1f);
        }
    }
    camera.eye = camera_point;
    camera.yaw = view_yaw;
    camera.pitch = view_pitch;
    camera.fov = fov;
    const int32_t width = app->render_size[0], height = app->render_size[1];
    camera.setup(height > 0 ? float(width) / float(height) : 16.0f / 9.0f);
    // The listener sits at the camera, so in third person sounds are heard from behind the
    // soldier.
    app->sounds.set_listener(camera.eye, camera.yaw);

    // 5. After a death in a mode without respawn the view follows the others.
    if (!alive && !mode_info(room.mode).respawn && !match_over && now - death_time > 2.5) update_spectator();

    // 6. The state the server and the animation read.
    uint16_t state = 0;
    // These bits describe what the soldier is doing, apart from action_flags, which hold what was
    // asked for. The report carries both, as flags and actions.
    if (alive) state |= StAlive;
    if (move_state.crouched) state |= StCrouched;
    if (move_state.on_ground) state |= StOnGround;
    if (reload_left > 0) state |= StReloading;
    if (scoped) state |= StScoped;
    if (firing) state |= StFiring;
    if (walking) state |= StWalking;
    if (move_state.on_ladder) state |= StLadder;

    // 7. Input, at most 30 a second; a recording sends nothing.
    if (!playback && now - input_sent_time >= kInputInterval) {
        // Measured from when the last one went, not from a cadence: two reports are never
        // closer than the interval, whatever the frames do.
        input_sent_time = now;
        proto::Input msg;
        msg.counter = step_count;
        // The position of the newest step, matching the counter, not the blended one that is
        // drawn.
        msg.position = move_state.position;
        msg.velocity = move_state.velocity;
        msg.yaw = yaw;
        msg.pitch = pitch;
        msg.flags = state;
        msg.slot = uint8_t(slot);
        msg.actions = int16_t(action_flags);
        send(proto::encode(msg), false);
    }

    // 8. The local soldier's record.
    if (auto it = soldiers.find(local_id); it != soldiers.end()) {
        Soldier& s = it->second;
        // The drawn position, so the model lines up with the camera, which is built from the same
        // blend.
        s.position = drawn.position;
        s.velocity = move_state.velocity;
        s.yaw = yaw;
        s.pitch = pitch;
        // Despite the field's name, this stores the state bits, not the requested actions.
        s.action_flags = state;
        // Slots above 5 have no entry to read here, so they count as no weapon.
        s.held_weapon = slot <= 5 ? slot_weapons[slot] : kNoWeaponNumber;
        s.alive = alive;
        s.health = health;
        if (third_person || settings.shadows == 2) animate_soldiers(s, dt);
    }
}

}  // namespace lkv
