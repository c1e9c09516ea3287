// Spent cases, grenades in flight and sprays: how cases fly and settle, how the three are drawn,
// and the local player's spray.
#include <algorithm>
#include <cmath>

#include "Engine/Core/log.h"
#include "Game/Client/App/app.h"
#include "Game/Proto/match_to_server.h"
#include "Game/Proto/wire.h"
#include "Game/Rules/sprays.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/notice.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

constexpr double kCaseLife = 6;
constexpr float kGravity = 980;
constexpr float kSprayReach = 180;

// An effects number in [0, 1): the top 24 bits of the next draw.
float effect_r(std::mt19937& g) { return float(g() >> 8) * (1.0f / 16777216.0f); }

// A quaternion holds the sine and cosine of half the angle, hence a * 0.5 for a turn by a.
kv::Mat4 turn_x(float a) { return kv::Mat4::trs({}, {std::sin(a * 0.5f), 0, 0, std::cos(a * 0.5f)}, {1, 1, 1}); }
kv::Mat4 turn_y(float a) { return kv::Mat4::trs({}, {0, std::sin(a * 0.5f), 0, std::cos(a * 0.5f)}, {1, 1, 1}); }

constexpr float kOpaque[4] = {1, 1, 1, 1};

}  // namespace

// Slot 0 is the rifle case and slot 1 the shotgun shell, as in SpentCase::kind. Calling it again
// fills only the slots still empty, so it can run once more after a model arrives.
void GameWorld::build_case_meshes() {
    if (!renderer_ready) return;
    const std::shared_ptr<kv::Model>* models[2] = {&cartridge, &cartridge_sg};
    for (size_t kind = 0; kind < 2; ++kind) {
        if (*models[kind] && !case_meshes[kind]) case_meshes[kind] = renderer.build_mesh(**models[kind]);
        // Cases of one kind and fade drawn one after another go in a draw: only a model of one
        // piece draws the same with its copies together.
        if (*models[kind] && (*models[kind])->pieces.size() == 1 && !case_copies[kind])
            case_copies[kind] = renderer.build_mesh(**models[kind], kMaxBones);
    }
}

void GameWorld::spawn_case(const eng::Vec3& point, const eng::Vec3& right, const eng::Vec3& up,
                           const eng::Vec3& forward, const eng::Vec3& velocity, int weapon) {
    const WeaponDef* def = weapon_by_number(weapon);
    if (!def || !app->settings.spent_cases) return;
    // Melee and thrown weapons leave no case, nor does a weapon whose magazine is 0.
    if (def->weapon_class == ClassMelee || def->weapon_class == ClassThrowing || def->magazine == 0) return;
    const uint8_t kind = def->weapon_class == ClassShotgun ? 1 : 0;
    if (!case_meshes[kind]) return;

    SpentCase c;
    c.position = point;
    // Each random number is drawn in its own statement because the order matters: the same
    // generator state must give the same case, and C++ does not fix the order of draws inside one
    // expression.
    const float side = 150 + effect_r(effects_random) * 80;
    const float lift = 140 + effect_r(effects_random) * 80;
    const float back = 10 + effect_r(effects_random) * 40;
    c.velocity = right * side + up * lift - forward * back + velocity;
    // Turns the case's Z axis to the shooter's right: a right of (1, 0, 0) gives a quarter turn.
    c.yaw = std::atan2(right.x, right.z);
    c.tilt = effect_r(effects_random) * 0.6f - 0.3f;
    const float spin = 14 + effect_r(effects_random) * 12;
    c.tilt_speed = (effects_random() & 1) ? spin : -spin;
    c.yaw_speed = effect_r(effects_random) * 16 - 8;
    c.birth = clock();
    c.kind = kind;
    // A shooter reported somewhere absurd throws nothing that would poison the step.
    if (!eng::finite(c.position) || !eng::finite(c.velocity)) return;
    cases.push_back(c);
    // Cases are added one at a time, so dropping the front one is enough to keep the cap.
    if (cases.size() > kMaxCases) cases.erase(cases.begin());
}

void GameWorld::step_cases(float dt, double now) {
    // A broken time step moves nothing, but the ageing below still runs.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    for (SpentCase& c : cases) {
        if (c.resting) continue;
        eng::Vec3 next = c.position + c.velocity * dt;
        c.velocity.y -= kGravity * dt;
        c.tilt += c.tilt_speed * dt;
        c.yaw += c.yaw_speed * dt;
        if (collision) {
            eng::Bvh::Hit hit;
            // The ray covers the whole step from old place to new, so a fast case cannot pass
            // through a thin floor between frames.
            collision->ray_cast(hit, c.position, next);
            if (hit.fraction < 1) {
                const eng::Vec3& n = hit.normal;
                // Lifted 0.6 cm off the surface so that the next step's ray starts clear of it.
                next = hit.position + n * 0.6f;
                // Mirrors the velocity about the surface and keeps 35 percent. Falling at 300 cm/s
                // on a level floor, it leaves at 105 cm/s upward.
                c.velocity = (c.velocity - n * (2 * eng::dot(c.velocity, n))) * 0.35f;
                c.tilt_speed *= 0.5f;
                c.yaw_speed = effect_r(effects_random) * 12 - 6 + c.yaw_speed * 0.5f;
                // Rest needs ground within about 53 degrees of level and a speed below 60 after
                // the bounce, so an impact below about 171 cm/s. On anything steeper the case goes
                // on bouncing until its life ends.
                if (n.y > 0.6f && eng::length(c.velocity) < 60) {
                    c.resting = 1;
                    c.tilt = 0;
                }
            }
        }
        c.position = next;
    }
    // Cases that flew out of every number are dropped with the old ones.
    std::erase_if(cases, [now](const SpentCase& c) {
        return now - c.birth > kCaseLife || !eng::finite(c.position) || !eng::finite(c.velocity);
    });

    for (Grenade& g : grenades) {
        // A speed too large for a float spins at the cap; a broken one not at all.
        const float speed = eng::length(g.velocity);
        // A grenade at 1000 cm/s gains 12 radians a second; at 2000 the 24 is cut to 14.
        if (!std::isnan(speed)) g.spin += std::min(speed * 0.012f, 14.0f) * dt;
    }
}

void GameWorld::draw_cases(double now) {
    // A run of cases waiting for their draw: its kind and fade, and their places.
    int run_kind = -1;
    float run_alpha = 0;
    // Draws the waiting run in one call: the world matrix is the identity and each case's place
    // goes in as a bone. It then empties the run, so a flush with nothing waiting draws nothing.
    auto flush = [&] {
        if (run_kind >= 0 && !case_places.empty()) {
            const float tint[4] = {1, 1, 1, run_alpha};
            renderer.draw_model(*case_copies[size_t(run_kind)], kv::Mat4{}, case_places, tint, 0, 0);
        }
        case_places.clear();
        run_kind = -1;
    };
    for (const SpentCase& c : cases) {
        const size_t kind = c.kind & 1;
        const ModelMeshHandle& mesh = case_meshes[kind];
        if (!mesh) continue;
        // Opaque until five seconds old, then fading: at 5.5 s it is 0.5, and from 6 s on 0. The
        // clamp gives all younger cases exactly 1, which lets them share a run.
        const float alpha = std::clamp(float(c.birth - now + kCaseLife), 0.0f, 1.0f);
        // Applied from right to left: scaled to 0.2, tilted about X, turned about Y, then moved to
        // its place.
        const kv::Mat4 world = kv::Mat4::trs(c.position, {}, {1, 1, 1}) * turn_y(c.yaw) * turn_x(c.tilt) *
                               kv::Mat4::trs({}, {}, {0.2f, 0.2f, 0.2f});
        if (!case_copies[kind]) {
            // The waiting run goes first, so the draws keep the order of the list.
            flush();
            const float tint[4] = {1, 1, 1, alpha};
            renderer.draw_model(*mesh, world, {}, tint, 0, 0);
            continue;
        }
        if (run_kind != int(kind) || run_alpha != alpha) flush();
        run_kind = int(kind);
        run_alpha = alpha;
        case_places.push_back(world);
    }
    // No later case ends the last run, so it is drawn here.
    flush();
}

void GameWorld::draw_grenades(double) {
    for (const Grenade& g : grenades) {
        const CarriedEntry* entry = carried_model(g.weapon);
        if (!entry) continue;
        // From right to left: the model's centre goes to the origin, so it tumbles about its
        // middle; then the spin about X and 0.6 of it about Y; then scale and place.
        const kv::Mat4 world = kv::Mat4::trs(g.position, {}, {entry->scale, entry->scale, entry->scale}) *
                               turn_y(0.6f * g.spin) * turn_x(g.spin) *
                               kv::Mat4::trs(eng::Vec3{} - entry->centre, {}, {1, 1, 1});
        renderer.draw_model(*entry->mesh, world, {}, kOpaque, 0, 0);
    }
}

void GameWorld::draw_sprays(double) {
    static constexpr float kMirrored[4] = {1, 0, 0, 1};
    for (const WallSpray& s : sprays) {
        auto it = spray_art.find(s.number);
        // A spray whose picture is not loaded stays in the list and is passed over.
        if (it == spray_art.end()) continue;
        renderer.add_mark(it->second, s.point, s.normal, 90, 0xEBFFFFFFu, 0, kMirrored);
    }
}

// True only when a spray was asked for or put up. The dead are refused before the notice, so they
// are not told about the shop.
bool GameWorld::use_spray() {
    auto me = soldiers.find(local_id);
    if (me == soldiers.end()) return false;
    const SprayInfo* row = spray_by_number(me->second.spray);
    if (!alive) return false;
    if (!row) {
        if (!playback)
            ui::notify(ui::Toast::info, "You carry no spray: the Item Shop sells them (Inventory, Spray item, to carry one).");
        return false;
    }
    if (sprayed || !collision) return false;
    eng::Bvh::Hit hit;
    collision->ray_cast(hit, camera.eye, camera.eye + camera.forward() * kSprayReach);
    if (!(hit.fraction < 1)) return false;
    // Marked only once a wall is found within reach, so a try at empty air does not use up the
    // life's one spray.
    sprayed = 1;
    if (!playback) {
        send_spray(hit.position, hit.normal);
        return true;
    }
    // A recording is shown: nothing goes to a server, so the spray goes on the wall at once.
    std::erase_if(sprays, [&](const WallSpray& s) { return s.soldier == local_id; });
    sprays.push_back(WallSpray{hit.position, hit.normal, row->number, local_id, clock()});
    while (sprays.size() > kMaxSprays) sprays.erase(sprays.begin());
    // Pictures are kept by spray number and loaded at first use; without a renderer the spray is
    // listed but has no picture.
    if (renderer_ready && !spray_art.contains(row->number))
        spray_art[row->number] = renderer.textures.load_keyed(kv1::data::Kind::effect, row->picture);
    return true;
}

// The message carries only the place and the wall's normal, neither the soldier nor the spray's
// number.
void GameWorld::send_spray(const eng::Vec3& point, const eng::Vec3& normal) {
    proto::Spray message;
    message.point = point;
    message.normal = normal;
    send(proto::encode(message), true);
}

}  // namespace lkv
