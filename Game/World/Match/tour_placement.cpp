// Where the scripted tour puts the local soldier for its pictures: at a spawn facing the sun or
// away from it, toward open space, beside another soldier or near a spawn point; and the soldier
// it aims at. Every placement leaves the soldier at rest with a steady view.
#include <algorithm>
#include <cmath>

#include "Engine/Core/log.h"
#include "Game/Data/Maps/map.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/maths.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

// The lines logged once in a match, as bits of `tour_lines_logged`.
constexpr uint8_t kSunFacedLine = 1, kSunTravelLine = 2;

// Yaw 0 points along +z and yaw 90 along +x. The result has unit length and no height, so
// multiplying it by a distance moves a point level across the ground.
eng::Vec3 heading(float yaw_degrees) {
    const double y = radians(double(yaw_degrees));
    return {float(std::sin(y)), 0, float(std::cos(y))};
}

// Yaw and pitch in degrees of the direction d.
void angles_toward(const eng::Vec3& d, float& out_yaw, float& out_pitch) {
    // The inverse of heading(): d = (1, 0, 0) gives yaw 90. d need not be normalised, since atan2
    // uses only the ratio; straight up gives yaw 0 and pitch 90.
    out_yaw = float(degrees(double(std::atan2(d.x, d.z))));
    out_pitch = float(degrees(double(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)))));
}

// How far a ray goes before it meets the map: the whole length when nothing is hit.
float free_length(const eng::Bvh& tree, const eng::Vec3& from, const eng::Vec3& direction, float length) {
    // The hit's fraction is a share of the segment cast: 0.25 of a 4000 ray means 1000 free.
    eng::Bvh::Hit hit;
    tree.ray_cast(hit, from, from + direction * length);
    return hit.fraction < 1 ? hit.fraction * length : length;
}

}  // namespace

// The velocity is zeroed before the copy, so the previous state gets the zero as well and the two
// states are equal. Copying first would leave the old speed in prev_move_state.
void GameWorld::clear_local_motion() {
    move_state.velocity = {};
    prev_move_state = move_state;
    step_time = 0;
    step_smooth = prev_step_smooth = 0;
    recoil_up = recoil_side = 0;
    kick_pitch = kick_yaw = 0;
}

// Hands on the yaw and pitch of the moment, so callers wanting another view set it afterwards.
// Motion is cleared last so that the previous state is copied from the placed one.
void GameWorld::settle_local(const eng::Vec3& point) {
    place_local_soldier(point, yaw, pitch);
    clear_local_motion();
}

// The steps build on each other: spawn first, then the view, then the walk forward along the final
// yaw. With toward_sun the search replaces view_yaw and the level pitch; a wall_distance of 0 or
// less skips the walk.
void GameWorld::place_at_spawn(int spawn_index, float view_yaw, float wall_distance, bool toward_sun) {
    if (!collision) return;
    // A negative spawn is read as the first.
    settle_local(spawn_point(team, uint8_t(std::clamp(spawn_index, 0, 255))));
    yaw = view_yaw;
    pitch = 0;
    if (toward_sun) {
        // sun_dir is the way the light travels, so its opposite points at the sun. A zero
        // direction stays zero: each score is then 0 and the first candidate, yaw 0 and pitch -30,
        // is kept.
        eng::Vec3 sun = lighting.sun_dir * -1.0f;
        const float len = eng::length(sun);
        sun = len > 1e-8f ? sun * (1.0f / len) : eng::Vec3{};
        float best = -1e30f;
        // Tries a grid of 2 degree steps with the pitch held within 30 degrees of level. A sun 50
        // degrees up therefore ends with pitch 30, about 20 degrees off it.
        for (int y = 0; y < 360; y += 2) {
            for (int p = -30; p <= 30; p += 2) {
                const double cy = radians(double(y)), cp = radians(double(p));
                const eng::Vec3 view{float(std::cos(cp) * std::sin(cy)), float(std::sin(cp)),
                                     float(std::cos(cp) * std::cos(cy))};
                // Both vectors are of unit length, so the dot product is the cosine of the angle
                // between them and the largest score is the closest view.
                const float score = eng::dot(view, sun);
                if (score > best) {
                    best = score;
                    yaw = float(y);
                    pitch = float(p);
                }
            }
        }
        // The bit keeps the line to one per match. The clamp matters because rounding can push the
        // cosine just above 1, where acos gives NaN.
        if (!(tour_lines_logged & kSunFacedLine)) {
            tour_lines_logged |= kSunFacedLine;
            eng::log::print(eng::log::info, "autotest: facing the sun (yaw %.0f, pitch %.0f, %.0f degrees off it)",
                            double(yaw), double(pitch), degrees(std::acos(std::clamp(double(best), -1.0, 1.0))));
        }
    }
    if (wall_distance > 0) {
        const eng::Vec3 eye = eye_position(move_params, move_state);
        const eng::Vec3 ahead = heading(yaw);
        eng::Bvh::Hit hit;
        collision->ray_cast(hit, eye, eye + ahead * 6000.0f);
        // A wall at fraction 0.5 is 3000 away; with wall_distance 200 the soldier moves 2800
        // forward. One already closer than that stays put instead of backing off, and so does one
        // with no wall within 6000.
        if (hit.fraction < 1)
            settle_local(move_state.position + ahead * std::max(hit.fraction * 6000.0f - wall_distance, 0.0f));
    }
}

void GameWorld::face_away_from_sun() {
    if (!collision) return;
    const eng::Vec3 travel = lighting.sun_dir;
    // With the sun almost overhead the level part of its direction is too short to give a heading,
    // so the present yaw is kept.
    if (travel.x * travel.x + travel.z * travel.z > 1e-4f) yaw = float(degrees(double(std::atan2(travel.x, travel.z))));
    // Negative pitch looks down.
    pitch = -62;
    third_person = 1;
    clear_local_motion();
    if (!(tour_lines_logged & kSunTravelLine)) {
        tour_lines_logged |= kSunTravelLine;
        eng::log::print(eng::log::info, "autotest: the map's sun travels (%.2f, %.2f, %.2f); facing yaw %.0f, away from it",
                        double(travel.x), double(travel.y), double(travel.z), double(yaw));
    }
}

// Turns the soldier on the spot toward the longest free level ray of 24. Ties keep the earlier
// heading, so with nothing within 4000 the yaw is 0.
void GameWorld::face_open_view() {
    if (!collision) return;
    const eng::Vec3 eye = eye_position(move_params, move_state);
    float best = -1;
    for (int a = 0; a < 360; a += 15) {
        const float free = free_length(*collision, eye, heading(float(a)), 4000);
        if (free > best) {
            best = free;
            yaw = float(a);
        }
    }
    pitch = 0;
    clear_local_motion();
}

// Picks the closest living soldier other than the local one, whatever the team, stores the id in
// probe_target and turns the view there. When nobody qualifies probe_target is left 0 and the view
// is unchanged.
bool GameWorld::nearest_enemy() {
    if (!collision) return false;
    probe_target = 0;
    const eng::Vec3 eye = eye_position(move_params, move_state);
    const Soldier* nearest = nullptr;
    float nearest_distance = 0;
    for (const auto& [id, s] : soldiers) {
        if (id == local_id || !s.alive) continue;
        const float distance = eng::length(s.position - eye);
        if (!nearest || distance < nearest_distance) {
            nearest = &s;
            nearest_distance = distance;
        }
    }
    if (!nearest) return false;
    probe_target = nearest->id;
    // Aims 110 above the soldier's position, not at the position itself.
    angles_toward(nearest->position + eng::Vec3{0, 110, 0} - eye, yaw, pitch);
    return true;
}

// The angle is counted from the target's own yaw: 0 stands in front of it, 180 behind.
bool GameWorld::stand_near_enemy(float distance, float angle) {
    if (!collision || !alive || !nearest_enemy()) return false;
    const Soldier& target = soldiers.at(probe_target);
    const eng::Vec3 direction = heading(angle + target.yaw);
    const eng::Vec3 raised{0, 120, 0};
    eng::Vec3 point = target.position + direction * distance;
    eng::Bvh::Hit hit;
    collision->ray_cast(hit, target.position + raised, point + raised);
    // Stops short of what the ray met by a tenth of the distance: for 400 and a hit at 0.5 the
    // soldier stands 160 away.
    if (hit.fraction < 1) point = target.position + direction * (std::max(hit.fraction - 0.1f, 0.25f) * distance);
    settle_local(point);
    // The view must be worked out again from the new place; the search runs anew too, so
    // probe_target may become another soldier who is closer there.
    return nearest_enemy();
}

bool GameWorld::place_near_spawn(int index) {
    if (!collision || !map || index < 0 || size_t(index) >= map->spawns.size()) return false;
    const kv1::data::MapSpawn& spawn = map->spawns[size_t(index)];
    const eng::Vec3 at{spawn.x, spawn.y, spawn.z};
    // Starts below any possible length, so the first heading always sets the direction.
    float best = -1;
    eng::Vec3 direction;
    for (int i = 0; i < 16; ++i) {
        const eng::Vec3 d = heading(float(i) * 22.5f);
        const float free = free_length(*collision, at, d, 400);
        if (free > best) {
            best = free;
            direction = d;
        }
    }
    // With 400 free the soldier stands 360 from the spawn. Taking off the eye height puts the eye,
    // not the feet, level with the spawn point.
    settle_local(at + direction * std::max(best - 40.0f, 60.0f) - eng::Vec3{0, move_params.stand_eye, 0});
    angles_toward(at - eye_position(move_params, move_state), yaw, pitch);
    return true;
}

MatchWorldBase::PlayFigures GameWorld::play_figures() const {
    PlayFigures figures;
    figures.alive = alive != 0;
    figures.scores_up = scores_held != 0;
    figures.menu_open = menu_open != 0;
    figures.walked = distance_walked;
    figures.shots = shots_fired;
    figures.claims = claims_sent;
    return figures;
}

// The first clear spot wins, so callers list them in order of preference. Nothing is moved until
// one is found; an empty list or no clear spot returns false.
bool GameWorld::place_facing(const eng::Vec3& from, std::span<const eng::Vec3> spots, const eng::Vec3& target) {
    if (!collision) return false;
    const eng::Vec3 raised{0, 60, 0};
    for (const eng::Vec3& spot : spots) {
        eng::Bvh::Hit hit;
        collision->ray_cast(hit, from + raised, spot + raised);
        // A ray that starts inside solid geometry is refused even if it reports no hit on the way.
        if (hit.fraction < 1 || hit.start_solid) continue;
        settle_local(spot);
        angles_toward(target - eye_position(move_params, move_state), yaw, pitch);
        return true;
    }
    return false;
}

bool GameWorld::stand_at_objective(uint8_t type) {
    if (!collision) return false;
    for (const ModeEntry& e : mode_entries) {
        if (e.kind != type) continue;
        std::array<eng::Vec3, 24> spots;
        for (size_t i = 0; i < spots.size(); ++i) {
            // Three rings of eight headings, the widest first: spot 10 is 300 away at heading 90.
            // Closer rings serve only when the wider ones are blocked.
            const float distance = i < 8 ? 450.0f : i < 16 ? 300.0f : 180.0f;
            spots[i] = e.position + heading(float(i % 8) * 45.0f) * distance;
        }
        if (place_facing(e.position, spots, e.position)) return true;
    }
    return false;
}

bool GameWorld::stand_near_undead() {
    if (!collision) return false;
    const Soldier* nearest = nullptr;
    float best = 1e30f;
    for (const auto& [id, s] : soldiers) {
        if (id == local_id || !s.alive) continue;
        const ModeSoldier* m = mode_soldier(id);
        // Soldiers without a mode record or with another role are passed over.
        if (!m || (m->role != ModeRoleHostUndead && m->role != ModeRoleInfected)) continue;
        const float d = eng::length(s.position - move_state.position);
        if (d < best) {
            best = d;
            nearest = &s;
        }
    }
    if (!nearest) return false;
    std::array<eng::Vec3, 8> spots;
    // Spot 0 is straight in front of the soldier, the rest follow in 45 degree turns. Only the
    // nearest one is tried, so if its eight spots are blocked the result is false.
    for (size_t i = 0; i < spots.size(); ++i) spots[i] = nearest->position + heading(nearest->yaw + float(i) * 45.0f) * 320.0f;
    return place_facing(nearest->position, spots, nearest->position + eng::Vec3{0, 110, 0});
}

}  // namespace lkv
