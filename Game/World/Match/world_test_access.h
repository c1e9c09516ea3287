/*
 * Hands a test's calls straight to the same-named members of one GameWorld, so that a single pass
 * can be run and checked without a whole frame around it. A test wraps its world with test_access
 * and calls on the result; the effects land in the world itself, where the test then reads them.
 * One macro makes the forwarders whose argument types can be deduced, and written-out ones take
 * the arguments that cannot. The wrapper adds no checks and no order of its own, so the test must
 * first bring the world to the state the pass needs.
 */
#pragma once
// What tests call inside a match world: its private passes and services, each under its own
// name (`test_access(world).fire()`), and the loading's shared statics.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "Game/World/Match/game_world.h"

namespace lkv::testing {

// Its only state is the reference to the world, so two wrappers of one world see each other's
// changes. Reaching private members takes friendship granted to this very class: a helper or a
// derived class would not inherit it.
class WorldTestAccess {
public:
    // Does not own the world or prolong its life: a wrapper kept in a variable is unusable once
    // that world is destroyed.
    explicit WorldTestAccess(GameWorld& world) : w_(world) {}

// Arguments keep their value category through the forwarding, and decltype(auto) passes a returned
// reference on as a reference where plain auto would copy. As the call is made on the world, its
// default arguments still apply when a test leaves them out. Argument types are checked only when
// a test uses the forwarder, so a changed signature shows up at the calls, not here.
#define LKV_WORLD_TEST_CALL(name)                          \
    template <class... Args>                               \
    decltype(auto) name(Args&&... args) {                  \
        return w_.name(std::forward<Args>(args)...);       \
    }
    // Each name must match a member of GameWorld exactly, so renaming one there means renaming it
    // here and in the tests. The order of the list has no effect.
    LKV_WORLD_TEST_CALL(take_roster)
    LKV_WORLD_TEST_CALL(stop_loading)
    LKV_WORLD_TEST_CALL(load)
    LKV_WORLD_TEST_CALL(set_load_step)
    LKV_WORLD_TEST_CALL(load_progress)
    LKV_WORLD_TEST_CALL(build_floorplan)
    LKV_WORLD_TEST_CALL(finish_load)
    LKV_WORLD_TEST_CALL(load_effect_art)
    LKV_WORLD_TEST_CALL(build_case_meshes)
    LKV_WORLD_TEST_CALL(carried_model)
    LKV_WORLD_TEST_CALL(pump_messages)
    LKV_WORLD_TEST_CALL(apply_match_begin)
    LKV_WORLD_TEST_CALL(apply_snapshot)
    LKV_WORLD_TEST_CALL(apply_spawn)
    LKV_WORLD_TEST_CALL(apply_damage)
    LKV_WORLD_TEST_CALL(apply_kill)
    LKV_WORLD_TEST_CALL(apply_shot_fx)
    LKV_WORLD_TEST_CALL(apply_grenade_fx)
    LKV_WORLD_TEST_CALL(apply_round_start)
    LKV_WORLD_TEST_CALL(apply_round_end)
    LKV_WORLD_TEST_CALL(apply_score)
    LKV_WORLD_TEST_CALL(apply_score_entry)
    LKV_WORLD_TEST_CALL(apply_match_over)
    LKV_WORLD_TEST_CALL(apply_radio_fx)
    LKV_WORLD_TEST_CALL(apply_mode_state)
    LKV_WORLD_TEST_CALL(apply_mode_event)
    LKV_WORLD_TEST_CALL(apply_spray_fx)
    LKV_WORLD_TEST_CALL(apply_rearm)
    LKV_WORLD_TEST_CALL(apply_special_point)
    LKV_WORLD_TEST_CALL(apply_horror_item_used)
    LKV_WORLD_TEST_CALL(apply_cannon_fx)
    LKV_WORLD_TEST_CALL(find_or_add)
    LKV_WORLD_TEST_CALL(update_input)
    LKV_WORLD_TEST_CALL(update_weapons)
    LKV_WORLD_TEST_CALL(update_mode_keys)
    LKV_WORLD_TEST_CALL(cannon_keys)
    LKV_WORLD_TEST_CALL(horror_item_keys)
    LKV_WORLD_TEST_CALL(undead_keys)
    LKV_WORLD_TEST_CALL(camera_aim)
    LKV_WORLD_TEST_CALL(update_remote_soldiers)
    LKV_WORLD_TEST_CALL(update_effects)
    LKV_WORLD_TEST_CALL(update_spectator)
    LKV_WORLD_TEST_CALL(update_playback_camera)
    LKV_WORLD_TEST_CALL(action_pressed)
    LKV_WORLD_TEST_CALL(action_held)
    LKV_WORLD_TEST_CALL(input_blocked)
    LKV_WORLD_TEST_CALL(turn_with_keys)
    LKV_WORLD_TEST_CALL(move_local)
    LKV_WORLD_TEST_CALL(clear_local_motion)
    LKV_WORLD_TEST_CALL(spawn_local)
    LKV_WORLD_TEST_CALL(spawn_point)
    LKV_WORLD_TEST_CALL(select_slot)
    LKV_WORLD_TEST_CALL(start_reload)
    LKV_WORLD_TEST_CALL(refill)
    LKV_WORLD_TEST_CALL(throw_grenade)
    LKV_WORLD_TEST_CALL(next_throwable)
    LKV_WORLD_TEST_CALL(test_throw)
    LKV_WORLD_TEST_CALL(use_spray)
    LKV_WORLD_TEST_CALL(drop_weapon)
    LKV_WORLD_TEST_CALL(pick_up_weapon)
    LKV_WORLD_TEST_CALL(say_radio)
    LKV_WORLD_TEST_CALL(show_notice)
    LKV_WORLD_TEST_CALL(feed_line)
    LKV_WORLD_TEST_CALL(show_kill_effect)
    LKV_WORLD_TEST_CALL(kill_effect)
    LKV_WORLD_TEST_CALL(actor_text)
    LKV_WORLD_TEST_CALL(is_woman)
    LKV_WORLD_TEST_CALL(remote_report)
    LKV_WORLD_TEST_CALL(effects_report)
    LKV_WORLD_TEST_CALL(lamps_report)
    LKV_WORLD_TEST_CALL(step_cases)
    LKV_WORLD_TEST_CALL(put_blood_ahead)
    LKV_WORLD_TEST_CALL(animate_soldiers)
    LKV_WORLD_TEST_CALL(clip_if_present)
    LKV_WORLD_TEST_CALL(set_fp_clip)
    LKV_WORLD_TEST_CALL(animate_view_model)
    LKV_WORLD_TEST_CALL(spectate_camera)
    LKV_WORLD_TEST_CALL(follow_next)
    LKV_WORLD_TEST_CALL(place_at_spawn)
    LKV_WORLD_TEST_CALL(face_away_from_sun)
    LKV_WORLD_TEST_CALL(face_open_view)
    LKV_WORLD_TEST_CALL(face_water)
    LKV_WORLD_TEST_CALL(nearest_enemy)
    LKV_WORLD_TEST_CALL(stand_near_enemy)
    LKV_WORLD_TEST_CALL(place_near_spawn)
    LKV_WORLD_TEST_CALL(draw_soldier)
    LKV_WORLD_TEST_CALL(cast_weapon_shadows)
    LKV_WORLD_TEST_CALL(draw_blob_shadows)
    LKV_WORLD_TEST_CALL(body_in_colour_pass)
    LKV_WORLD_TEST_CALL(draw_ground_weapons)
    LKV_WORLD_TEST_CALL(draw_cannons)
    LKV_WORLD_TEST_CALL(draw_radar_icons)
    LKV_WORLD_TEST_CALL(draw_tracers)
    LKV_WORLD_TEST_CALL(draw_muzzle_flashes)
    LKV_WORLD_TEST_CALL(draw_grenades)
    LKV_WORLD_TEST_CALL(draw_effects)
    LKV_WORLD_TEST_CALL(draw_cases)
    LKV_WORLD_TEST_CALL(draw_sprays)
    LKV_WORLD_TEST_CALL(draw_lamps)
    LKV_WORLD_TEST_CALL(frame_sun)
    LKV_WORLD_TEST_CALL(draw_first_person)
    LKV_WORLD_TEST_CALL(draw_pick_up_hint)
    LKV_WORLD_TEST_CALL(send)
    LKV_WORLD_TEST_CALL(clock)
#undef LKV_WORLD_TEST_CALL

    // Those whose arguments tests write as braced lists.
    void place_local_soldier(const eng::Vec3& point, float view_yaw, float view_pitch) {
        // A braced list such as {0, 160, 0} has no type a template parameter could be deduced
        // from; the named Vec3 parameter gives it one.
        w_.place_local_soldier(point, view_yaw, view_pitch);
    }
    void settle_local(const eng::Vec3& point) { w_.settle_local(point); }
    // All five vectors have the same type, so swapping two of them still compiles; keep the order
    // the same in the signature and the call.
    void spawn_case(const eng::Vec3& point, const eng::Vec3& right, const eng::Vec3& up, const eng::Vec3& forward,
                    const eng::Vec3& velocity, int weapon) {
        w_.spawn_case(point, right, up, forward, velocity, weapon);
    }
    void spawn_blood(const eng::Vec3& point, const eng::Vec3& direction, bool big) { w_.spawn_blood(point, direction, big); }
    // The surface stands between the two vectors: normal third from last, direction last.
    void bullet_impact(const eng::Vec3& point, const eng::Vec3& normal, uint8_t surface, const eng::Vec3& direction) {
        w_.bullet_impact(point, normal, surface, direction);
    }
    void step_effect(const eng::Vec3& position, uint8_t surface, bool landing) { w_.step_effect(position, surface, landing); }
    void grenade_burst(const eng::Vec3& position, int weapon) { w_.grenade_burst(position, weapon); }
    void send_spray(const eng::Vec3& point, const eng::Vec3& normal) { w_.send_spray(point, normal); }
    // The const covers only the wrapper, not the world behind its reference.
    GameWorld::SoldierHit ray_hit_soldiers(const eng::Vec3& origin, const eng::Vec3& direction, float max_distance) const {
        return w_.ray_hit_soldiers(origin, direction, max_distance);
    }
    // The suffixes' array lives only until the end of the calling expression, while the returned
    // string owns its text and may be kept.
    std::string first_clip_of(std::string_view prefix, std::initializer_list<std::string_view> suffixes,
                              std::string_view look_key) const {
        return w_.first_clip_of(prefix, suffixes, look_key);
    }

    // Static, so the world is passed in: build_body(w, 250, {}) asks for force 250 with an empty
    // span of parts. The result can be null, as when the list of models is empty.
    static std::shared_ptr<kv::Model> build_body(GameWorld& world, uint8_t force, std::span<const uint16_t> parts) {
        return world.build_body(force, parts);
    }

private:
    // Being a reference, it cannot be pointed at another world later; wrap the other world
    // instead.
    GameWorld& w_;
};

// Returns a temporary that lasts to the end of the full expression, enough for
// test_access(w).select_slot(2). A pointer or reference obtained through it depends on the world's
// lifetime, not the wrapper's.
inline WorldTestAccess test_access(GameWorld& world) { return WorldTestAccess(world); }
// Tests that hold the world read-only still call its const services.
inline WorldTestAccess test_access(const GameWorld& world) { return WorldTestAccess(const_cast<GameWorld&>(world)); }

}  // namespace lkv::testing

namespace lkv {
using testing::test_access;
using testing::WorldTestAccess;
}  // namespace lkv
