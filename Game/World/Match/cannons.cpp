// The pirates' cannons: a shot's ball put in flight with its blast and shake, the cannons and
// balls drawn, the prompt line, the keys that ask the server to man, leave and fire, and the
// tour's probe of the oldest ball. The server owns the cannons; nothing here predicts.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Engine/Platform/input.h"
#include "Game/Client/App/app.h"
#include "Game/Proto/match_to_server.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/hud_draw.h"
#include "Game/World/Match/local_actions.h"

namespace lkv {

namespace {

constexpr float kCannonReach = 170;  // cm from the feet, inclusive
constexpr float kWhite[4] = {1, 1, 1, 1};

bool is_cannon(const ModeEntry& e) { return e.kind == ModeEntry::kCannon; }
// A server's timer: anything but a number at or below 0 is still loading.
bool loading(float timer) { return !(timer <= 0); }

// A binding of 0 means no key is set for the action, and then the given word stands in its place.
std::string key_or(const App& app, int action, const char* otherwise) {
    const uint32_t code = app.settings.bindings[size_t(action)];
    return code ? eng::key_name(code) : std::string(otherwise);
}

// Row-vector matrices: a point is p x m, translation in the fourth row.
kv::Mat4 rows(const eng::Vec3& r0, const eng::Vec3& r1, const eng::Vec3& r2, const eng::Vec3& t) {
    kv::Mat4 m;
    // The numbers go in row by row, so t lands in elements 12 to 14, and the last column stays 0,
    // 0, 0, 1 as a plain move and turn needs.
    const float v[16] = {r0.x, r0.y, r0.z, 0, r1.x, r1.y, r1.z, 0, r2.x, r2.y, r2.z, 0, t.x, t.y, t.z, 1};
    std::copy(std::begin(v), std::end(v), m.m);
    return m;
}

}  // namespace

// The palette for a model nobody animates: each bone's own local transform is chained to the
// model's space and turned into skin matrices. It depends on the model alone, so draw_cannons
// makes it once beside the mesh and uses it every frame.
void pose_rest(const kv::Model& model, std::vector<kv::Mat4>& palette) {
    std::vector<kv::Mat4> locals(model.bones.size());
    for (size_t i = 0; i < model.bones.size(); ++i) locals[i] = model.bones[i].local;
    std::vector<kv::Mat4> world;
    model.world_pose(locals, world);
    model.skin_matrices(world, palette);
}

void GameWorld::apply_cannon_fx(const proto::CannonFx& fx, double now) {
    // A place or speed that is not finite would spoil every later arc_position, so such a shot
    // puts up no ball, though its shake still comes.
    if (finite(fx.muzzle) && finite(fx.velocity)) cannon_balls.push_back(CannonBall{fx.muzzle, fx.velocity, now});
    prune_cannon_balls(now);
    // The blast borrows the grenade's sound; a catalog without that weapon leaves the shot silent.
    if (const WeaponDef* m67 = weapon_by_model("m67")) sounds->explosion(m67->number, fx.muzzle);
    // Only the soldier who fired is shaken. The larger value wins, so a shake of 0.8 under way
    // stays 0.8 and one of 0.2 rises to 0.5.
    if (fx.soldier == local_id) shake = std::max(shake, 0.5f);
}

// Drops balls by age first, then by number. Shots are appended as they come, so the surplus is cut
// from the front, where the oldest are: three over the cap removes the first three.
void GameWorld::prune_cannon_balls(double now) {
    std::erase_if(cannon_balls, [now](const CannonBall& b) { return now - b.time > kCannonBallLife; });
    if (cannon_balls.size() > kMaxCannonBalls)
        cannon_balls.erase(cannon_balls.begin(), cannon_balls.begin() + std::ptrdiff_t(cannon_balls.size() - kMaxCannonBalls));
}

bool GameWorld::mans_cannon(uint32_t id) const {
    // An entry's value is the id of the soldier at the cannon and 0 when it is free, so an id of 0
    // would otherwise match every free cannon.
    if (room.mode != ModePirate || id == 0) return false;
    return std::any_of(mode_entries.begin(), mode_entries.end(),
                       [id](const ModeEntry& e) { return is_cannon(e) && e.value == id; });
}

bool GameWorld::manning_cannon() const { return mans_cannon(local_id); }

// An empty line means there is nothing to say, and draw_cannon_hud then draws none. The player's
// own cannon is looked for before the free ones, so a man at his cannon is not offered the one
// beside it.
GameWorld::HudLine GameWorld::cannon_prompt() const {
    if (room.mode != ModePirate || !alive || replaying) return {};
    const std::string use = key_or(*app, InUse, "Use");
    for (const ModeEntry& e : mode_entries) {
        if (!is_cannon(e) || local_id == 0 || e.value != local_id) continue;
        if (loading(e.seconds_left)) {
            // A timer that is not finite still counts as loading but is shown as 0.0, and a huge
            // one stops at 359999 so the line keeps a bounded width.
            const double shown = std::isfinite(e.seconds_left) ? std::min(double(e.seconds_left), 359999.0) : 0.0;
            return {eng::format("Loading...  %.1f s        ", shown) + use + ": leave the cannon", hud::colour(hud::Grey)};
        }
        return {key_or(*app, InShoot, "Fire") + ": fire        " + use + ": leave the cannon", hud::colour(hud::Sand)};
    }
    // The same reach test as in cannon_keys: the offer and the key must agree on which cannons are
    // near enough.
    for (const ModeEntry& e : mode_entries)
        if (is_cannon(e) && e.value == 0 && eng::length(e.position - move_state.position) <= kCannonReach)
            return {use + ": man the cannon", hud::colour(hud::Sand)};
    return {};
}

eng::Vec3 GameWorld::camera_aim() const { return view_direction(radians(camera.yaw), radians(camera.pitch)); }

// Turns key presses into requests and changes no cannon itself; the entries read here show the
// result once they are updated. Of several free cannons in reach the first in the list is taken,
// not the nearest.
void GameWorld::cannon_keys() {
    const ModeEntry* manned = nullptr;
    const ModeEntry* free = nullptr;
    for (const ModeEntry& e : mode_entries) {
        if (!is_cannon(e)) continue;
        // While local_id is 0 the first test must fail, or a free cannon would count as manned by
        // the player.
        if (local_id != 0 && e.value == local_id) manned = &e;
        else if (!free && e.value == 0 && eng::length(e.position - move_state.position) <= kCannonReach) free = &e;
    }
    // The index is the entry's own, not its place in the list. Only Fire carries a real aim; the
    // other two send zeros.
    auto request = [this](uint8_t action, uint8_t index, const eng::Vec3& aim) {
        proto::CannonUse use;
        use.action = action;
        use.cannon = index;
        use.aim = aim;
        send(proto::encode(use), true);
    };
    // A manned cannon hides the free ones, so Use leaves it and cannot take its neighbour in the
    // same press. Leaving is tested before firing and works while loading; a shot asked for during
    // loading is not sent.
    if (manned) {
        if (action_pressed(InUse)) request(proto::CannonUse::LetGo, manned->index, {});
        else if (action_pressed(InShoot) && !loading(manned->seconds_left))
            request(proto::CannonUse::Fire, manned->index, camera_aim());
    } else if (free && action_pressed(InUse)) {
        request(proto::CannonUse::Take, free->index, {});
    }
}

void GameWorld::draw_cannons(double now) {
    if (room.mode != ModePirate || !renderer_ready) return;
    // The model may be there before the mesh, so the mesh is built on the first frame that has
    // both model and renderer. Once it exists the block is passed over, palette and log line
    // included.
    if (cannon_model && !cannon_mesh) {
        cannon_mesh = renderer.build_mesh(*cannon_model);
        pose_rest(*cannon_model, cannon_palette);
        const kv::Bounds b = cannon_model->bounds();
        eng::log::print(eng::log::info, "Cannon model: %zu meshes, %zu bones, bounds (%.0f %.0f %.0f) - (%.0f %.0f %.0f)",
                        cannon_model->pieces.size(), cannon_model->bones.size(), double(b.min.x), double(b.min.y),
                        double(b.min.z), double(b.max.x), double(b.max.y), double(b.max.z));
    }
    if (cannon_ball_model && !cannon_ball_mesh) {
        cannon_ball_mesh = renderer.build_mesh(*cannon_ball_model);
        pose_rest(*cannon_ball_model, cannon_ball_palette);
        const kv::Bounds b = cannon_ball_model->bounds();
        eng::log::print(eng::log::info, "Cannon ball model: %zu meshes, bounds (%.1f %.1f %.1f) - (%.1f %.1f %.1f)",
                        cannon_ball_model->pieces.size(), double(b.min.x), double(b.min.y), double(b.min.z),
                        double(b.max.x), double(b.max.y), double(b.max.z));
    }
    if (cannon_mesh) {
        const std::span<const CannonPoint> points = pirate_ship_points(room.map);
        for (const ModeEntry& e : mode_entries) {
            // The index picks one of the map's fixed places, which gives both position and facing;
            // an index past the map's list is skipped rather than read out of bounds.
            if (!is_cannon(e) || e.index >= points.size()) continue;
            const CannonPoint& p = points[e.index];
            // Turns the model's +X axis onto the facing, level with the ground. Facing +X gives 90
            // - 90 = 0, no turn; facing +Z gives 0 - 90 = -90 degrees, and the first row below
            // becomes (0, 0, 1).
            const float a = radians(degrees(std::atan2(p.facing.x, p.facing.z)) - 90.0f);
            const float c = std::cos(a), s = std::sin(a);
            renderer.draw_model(*cannon_mesh, rows({c, 0, -s}, {0, 1, 0}, {s, 0, c}, p.position), cannon_palette, kWhite, 0, 0);
        }
    }
    if (cannon_ball_mesh && cannon_ball_model) {
        const kv::Bounds b = cannon_ball_model->bounds();
        const eng::Vec3 centre = (b.min + b.max) * 0.5f;
        for (const CannonBall& ball : cannon_balls) {
            const double age = now - ball.time;
            // Written as a negation so that an age that is not a number is skipped too.
            if (!(age <= kCannonBallLife)) continue;
            // The place is worked out afresh from the muzzle and the age, so the path does not
            // depend on the frame rate.
            const eng::Vec3 at = arc_position(ball.position, ball.velocity, float(age));
            const float spin = float(6 * age), c = std::cos(spin), s = std::sin(spin);
            // The model's middle goes to the origin first, then the ball turns about X at 6
            // radians a second, then it is scaled to 0.6 and put in place. Turned before centring,
            // it would wobble round the model's own origin.
            const kv::Mat4 to_centre = rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, centre * -1.0f);
            const kv::Mat4 turn = rows({1, 0, 0}, {0, c, s}, {0, -s, c}, {});
            const kv::Mat4 place = rows({0.6f, 0, 0}, {0, 0.6f, 0}, {0, 0, 0.6f}, at);
            renderer.draw_model(*cannon_ball_mesh, chain(chain(to_centre, turn), place), cannon_ball_palette, kWhite, 0, 0);
        }
    }
}

void GameWorld::draw_cannon_hud(double now) {
    if (room.mode != ModePirate) return;
    // Pruned before the ImGui check, so old balls go even when there is no context to draw in.
    prune_cannon_balls(now);
    if (!ImGui::GetCurrentContext()) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    // Until the ball has a mesh, each ball is painted as a flat disc at its place on the canvas.
    if (!cannon_ball_mesh) {
        for (const CannonBall& ball : cannon_balls) {
            const eng::Vec3 at = arc_position(ball.position, ball.velocity, float(now - ball.time));
            CanvasPoint p;
            if (!to_canvas(at, p)) continue;
            const float d = eng::length(at - camera.eye);
            // The disc shrinks with distance: 9000 / 900 cm gives 10, while at 9000 cm the 1 is
            // raised to 2. The floor of 60 cm keeps a ball at the eye from dividing by zero.
            const float r = std::clamp(9000.0f / std::max(d, 60.0f), 2.0f, 26.0f);
            hud::disc(list, p.x, p.y, r, 0xff141212u, 20);
            hud::disc(list, p.x - 0.3f * r, p.y - 0.3f * r, 0.3f * r, 0xc87e7878u, 12);
        }
    }
    const HudLine prompt = cannon_prompt();
    if (!prompt.text.empty())
        hud::text(list, ui::font_display(), 20, ui::canvas_width() * 0.5f, ui::canvas_height() * 0.68f, prompt.colour,
                  prompt.text);
}

std::string GameWorld::cannon_ball_report() const {
    if (cannon_balls.empty()) return "no ball";
    // New balls go to the back, so the front is the oldest. Its age is taken from clock() at the
    // call, not from a frame's time.
    const CannonBall& ball = cannon_balls.front();
    const double age = clock() - ball.time;
    const eng::Vec3 p = arc_position(ball.position, ball.velocity, float(age));
    CanvasPoint at;
    const bool shown = to_canvas(p, at);
    // Off screen the place is reported as (0, 0), whatever to_canvas left in it.
    if (!shown) at = {};
    return eng::format("%.2f s old at (%.0f %.0f %.0f), %.0f cm from the eye, %s (%.0f, %.0f) of the stage", age,
                       double(p.x), double(p.y), double(p.z), double(eng::length(p - camera.eye)),
                       shown ? "on screen at" : "off screen", double(at.x), double(at.y));
}

}  // namespace lkv
