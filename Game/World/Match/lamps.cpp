// Lamps, coronas and the frame's lights: the muzzle flashes, blasts and map lamps that Fidelity's
// light pass shades into the world, and the glow sprite over each lamp the player can see.
#include "Game/World/Match/lamps.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/Data/Maps/map.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

// Gathers a frame's lights into the frame pipe's list and queues corona sprites with the renderer.
// draw_lamps takes muzzle flashes first, then blasts, then the map's lamps, and passes each light
// through add_frame_light, where light_priority decides who stays once the list is full. It only
// appends, so the list has to be emptied between frames. The counts it leaves behind are what
// lamps_report prints.
constexpr float kLampReach2 = 3000.0f * 3000.0f;  // lamps farther than 30 m are left out
constexpr float kLampBehind = -600.0f;            // nor those more than 6 m behind the eye's plane
constexpr double kMuzzleLight = 0.06;
// A soldier not drawn within this time has an outdated muzzle point, so his shot gives no light.
constexpr double kDrawnRecently = 0.25;

FramePipe::Light make_light(const eng::Vec3& position, float reach, const eng::Vec3& colour, float pool) {
    FramePipe::Light l;
    l.position = position;
    l.reach = reach;
    l.colour = colour;
    l.pool = pool;
    return l;
}

// Negative values and NaN fail the comparison and give 0. Fractions are cut off: 0.93 x 255 =
// 237.15 becomes 237.
uint32_t byte_of(float v) { return v > 0 ? uint32_t(std::min(v, 255.0f)) : 0; }

}  // namespace

float light_priority(const FramePipe::Light& light, const eng::Vec3& eye) {
    const eng::Vec3 v = light.position - eye;
    const float brightest = std::max({light.colour.x, light.colour.y, light.colour.z});
    const float r2 = light.reach * light.reach;
    // The floor keeps the ranking finite for a light at the eye: within about 22% of its reach it
    // stays at 20 times its brightness. A light of brightness 1 and reach 260 seen from 1000 cm
    // gets 67600 / 1000000 = 0.0676.
    return brightest * r2 / std::max(0.05f * r2, eng::dot(v, v));
}

// The list isn't sorted, so a full one is searched from end to end. Both comparisons are strict:
// among equals the earliest counts as weakest, and a newcomer that merely equals it is dropped.
void add_frame_light(std::vector<FramePipe::Light>& lights, const FramePipe::Light& light, const eng::Vec3& eye) {
    if (lights.size() < kFrameLightCap) {
        lights.push_back(light);
        return;
    }
    size_t weakest = 0;
    float least = light_priority(lights[0], eye);
    for (size_t i = 1; i < lights.size(); ++i) {
        const float p = light_priority(lights[i], eye);
        if (p < least) least = p, weakest = i;
    }
    if (light_priority(light, eye) > least) lights[weakest] = light;
}

eng::Vec3 lamp_colour(uint32_t colour) {
    const float b = float(colour & 0xFF), g = float((colour >> 8) & 0xFF), r = float((colour >> 16) & 0xFF);
    const float m = std::max({r, g, b});
    eng::Vec3 c{1, 1, 1};
    // 0x804020 has red 128, green 64 and blue 32, giving (1, 0.5, 0.25). Black would divide by
    // zero, so it keeps the white set above and turns warm below.
    if (m > 1) c = {r / m, g / m, b / m};
    if (std::min({c.x, c.y, c.z}) > 0.85f) c = {1.0f, 0.93f, 0.78f};
    return c;
}

void GameWorld::draw_lamps(double now) {
    FramePipe* pipe = app ? app->frame_pipe.get() : nullptr;
    if (!pipe || !pipe->frame.fidelity || !pipe->finishing_ready) return;
    const FidelitySettings& f = pipe->frame.settings;
    const bool lights = pipe->surfaces_bound && f.lights;
    if (!corona_art && pipe->corona) corona_art = pipe->corona;
    corona_entry.texture = corona_art;
    const bool coronas = f.coronas && corona_art;
    if (!lights && !coronas) return;
    // Reset only after the early returns, so a frame that makes neither lights nor coronas leaves
    // the former counts standing.
    lamps_near = lamps_in_sight = coronas_drawn = 0;

    const eng::Vec3 eye = camera.eye;
    const eng::Vec3 forward = camera.forward();
    // Seen unless the map stands between the eye and a point 20 cm short of it.
    auto hidden = [&](const eng::Vec3& p) {
        if (!collision) return false;
        const eng::Vec3 d = p - eye;
        const float len = eng::length(d);
        // Anything nearer than 40 cm counts as seen without a ray, which also keeps the division
        // by len below away from zero.
        if (!(len >= 40)) return false;
        eng::Bvh::Hit hit;
        collision->ray_cast(hit, eye, p - d * (20.0f / len));
        return hit.fraction < 1;
    };
    std::vector<FramePipe::Light>& list = pipe->lights;
    auto add = [&](const FramePipe::Light& l) { add_frame_light(list, l, eye); };

    if (lights) {
        const eng::Vec3 muzzle_colour{2.6f, 1.924f, 1.092f};
        for (const auto& [id, s] : soldiers) {
            if (!s.alive) continue;
            const WeaponDef* weapon = weapon_by_number(s.held_weapon);
            if (!weapon || weapon->weapon_class == ClassMelee || weapon->weapon_class == ClassThrowing) continue;
            // The local player in first person is lit from a point before the eye, timed by his
            // own last shot. Everyone else, and he in third person, needs a recently drawn muzzle.
            if (id == local_id && !third_person) {
                if (now - last_shot_time <= kMuzzleLight)
                    add(make_light(eye + forward * 70.0f + eng::Vec3{0, -8, 0}, 520, muzzle_colour, 1.0f));
            } else if (now - s.attack_time <= kMuzzleLight && now - s.drawn_time <= kDrawnRecently) {
                const eng::Vec3 p = s.muzzle_point + s.muzzle_dir * 8.0f;
                if (!hidden(p)) add(make_light(p, 520, muzzle_colour, 1.0f));
            }
        }
        for (const Blast& b : blasts) {
            const double life = b.explosion ? 0.6 : 0.3;
            const double age = now - b.time;
            // Also turns away a blast whose time lies ahead of now.
            if (!(age >= 0 && age < life)) continue;
            const eng::Vec3 p = b.position + eng::Vec3{0, 45, 0};
            if (hidden(p)) continue;
            const float k = float(1 - age / life);
            if (b.explosion) {
                // Fades with the power 1.5 of the life left: halfway through, 3.6 x 0.5 x 0.707 =
                // 1.27. A flash fades evenly.
                const float c = 3.6f * k * std::sqrt(k);
                add(make_light(p, 950, {c, 0.6f * c, 0.26f * c}, 1.0f));
            } else {
                add(make_light(p, 1500, {4 * k, 4 * k, 4 * k}, 1.0f));
            }
        }
    }

    // Muzzle flashes and blasts need no map, so they are queued before this return.
    if (!map) return;
    for (const kv1::data::LightShape& lamp : map->light_shapes) {
        const eng::Vec3 v = lamp.position - eye;
        // Written to turn away a lamp whose position is not a number, too.
        if (!(eng::dot(v, v) <= kLampReach2) || !(eng::dot(v, forward) >= kLampBehind)) continue;
        ++lamps_near;
        const bool beam = lamp.kind == 1;
        const eng::Vec3 p = beam ? lamp.position + lamp.direction * 14.0f : lamp.position;
        if (hidden(p)) continue;
        ++lamps_in_sight;
        const eng::Vec3 colour = lamp_colour(lamp.colour);
        const float size = lamp.length, minor = lamp.width;
        if (lights) {
            if (beam)
                add(make_light(lamp.position + lamp.direction * (size * 0.45f), std::clamp(size * 0.7f, 260.0f, 700.0f),
                               colour * 1.2f, 0.35f));
            else
                add(make_light(lamp.position, std::clamp(minor * 1.5f + size, 260.0f, 600.0f), colour, 0.3f));
        }
        // Beams can have a corona at any size, plain lamps only below 90. The lamp's light is
        // already queued by now.
        if (!coronas || (!beam && !(size < 90))) continue;
        const float dist = eng::length(v);
        // Negative, so that v, which runs from eye to lamp, is turned round to point at the eye.
        const float q = -1.0f / std::max(dist, 1.0f);
        const eng::Vec3 to_eye = v * q;
        // A beam facing the eye reaches full strength, one seen from the side 0.2, and one turned
        // well away none.
        const float strength = beam ? std::clamp(eng::dot(lamp.direction, to_eye) * 1.3f + 0.2f, 0.0f, 1.0f) : 0.7f;
        const float fade = std::clamp(1 - dist / 3000, 0.0f, 1.0f) * strength;
        // For a plain lamp this ends the corona at about 2914 cm, short of the 3000 at which its
        // light stops.
        if (!(fade > 0.02f)) continue;
        // Red goes in the low byte here, the reverse of the lamp's own colour.
        const uint32_t packed = byte_of(colour.x * 255) | byte_of(colour.y * 255) << 8 |
                                byte_of(colour.z * 255) << 16 | byte_of(fade * 235) << 24;
        renderer.add_sprite(&corona_entry, p + to_eye * 12.0f, (dist / 1500 + 1) * (beam ? 85.0f : 55.0f), packed, 0,
                            nullptr, false, 1);
        ++coronas_drawn;
    }
}

std::string GameWorld::lamps_report() const {
    std::lock_guard lock(load_mutex);  // the loader hands the map over under it
    if (!map) return "no level";
    int beams = 0;
    for (const kv1::data::LightShape& lamp : map->light_shapes) beams += lamp.kind == 1;
    return eng::format("%zu lamps (%d beams); last frame %d near, %d in sight, %d coronas, corona art %s",
                       map->light_shapes.size(), beams, int(lamps_near), int(lamps_in_sight), int(coronas_drawn),
                       corona_art ? "loaded" : "MISSING");
}

}  // namespace lkv
