// One frame of the match on the card: the order of every world pass and which of them run, plus
// the three small things drawn here: bullet tracers, the other soldiers' muzzle flashes and the
// local first-person weapon with its flash. Blob shadows under the soldiers live here too.
#include <algorithm>
#include <cmath>

#include "Game/Client/App/app.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

// sprite_art slots (ready.cpp loads them in this order).
constexpr size_t kLocalFlashes = 0;  // three pictures, picked by flash_variant
constexpr size_t kFlashStrip = 3;
constexpr size_t kOthersFlash = 4;
constexpr size_t kTracer = 5;
// effect_art slot of the blob shadow picture.
constexpr size_t kBlobArt = 30;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kTracerSpeed = 16000.0f;  // cm/s
constexpr float kTracerLead = 91.0f;      // cm covered on the first frame
constexpr float kTracerStreak = 260.0f;   // cm
constexpr double kDrawnRecently = 0.25;   // s: a soldier's muzzle point is current
constexpr double kStaleDead = 5.0;        // s without a snapshot: a dead body is gone

// A slot can be null, or hold an entry whose texture did not load; both count as missing.
bool loaded(const TextureLoader::Entry* entry) { return entry && entry->texture; }

// A flash's turn from the shot generator: (r >> 8) / 2^24 of a whole turn.
float flash_rotation(std::mt19937& shots) {
    const uint32_t r = uint32_t(shots());
    // Dropping eight bits leaves 24, which a float holds exactly, so the fraction cannot round up
    // to a whole turn.
    return float(r >> 8) * (1.0f / 16777216.0f) * 6.28f;
}

}  // namespace

// The soldier whose eyes the camera looks through, or 0 for none: the followed one in a replay,
// the spectated one after death, nobody while alive. body_in_colour_pass uses it to keep that body
// out of the picture.
uint32_t GameWorld::eyes_soldier() const {
    if (replaying) return watch_camera.mode == 0 ? watch_camera.followed : 0;
    if (alive) return 0;
    return watch_camera.live_mode == 0 ? spectated_id : 0;
}

bool GameWorld::body_in_colour_pass(uint32_t id) const {
    // Must come first: eyes_soldier returns 0 for nobody, and the last comparison would then hide
    // id 0.
    if (id == 0) return true;
    if (id == local_id && !(third_person && !scoped)) return false;
    return id != eyes_soldier();
}

// Draws one frame. Shadows come first because the colour passes use them, then sky, level, bodies
// and effects, then the queued lines and sprites, and the first-person weapon last, over
// everything.
void GameWorld::render(double now) {
    if (!ready || !renderer_ready) return;
    const Settings& settings = app->settings;
    FramePipe* pipe = app->frame_pipe_ok ? app->frame_pipe.get() : nullptr;
    const bool fidelity = pipe && pipe->frame.fidelity;
    // The two arms make this a temporary whose life the reference extends, so fid is a copy taken
    // here and does not follow later changes in the pipe.
    const FidelitySettings& fid = pipe ? pipe->frame.settings : FidelitySettings{};

    lighting.exposure = settings.brightness;
    renderer.set_anisotropy(settings.texture_filter);
    // With Fidelity's finishing and lights the frame pipe draws the sun or moon itself.
    renderer.world_moon = !(fidelity && pipe->finishing_ready && pipe->lights_ready && fid.sun);
    renderer.clouds = fidelity && pipe->finishing_ready && fid.clouds;
    renderer.water = pipe && pipe->surfaces_bound && fid.water;
    renderer.set_frame(camera, lighting, now);

    shadows_drawn = 0;
    // The shadow map is centred 8 m ahead of the eye, where the view needs it. Setting 2 asks for
    // it, 0 turns the blobs off as well, and other values leave the blobs alone.
    if (settings.shadows == 2 && renderer.begin_shadows(camera.eye + camera.forward() * 800.0f, 2600.0f)) {
        // body_in_colour_pass is not asked here, so a body left out of the picture still casts its
        // shadow.
        for (auto& [id, s] : soldiers)
            if (!s.hidden) draw_soldier(s, id, now, true);
        cast_weapon_shadows();
        renderer.end_shadows();
        shadows_drawn = 1;
    }

    // Needs both programs that write surfaces as well as the bound targets. It is cleared again
    // below, before lines and sprites are drawn.
    renderer.surface_targets = pipe && pipe->surfaces_bound && renderer.level_g_program && renderer.model_g_program;
    renderer.draw_sky(level, camera);
    renderer.draw_level(level, camera);
    draw_blob_shadows(now, shadows_drawn != 0);
    for (auto& [id, s] : soldiers)
        if (body_in_colour_pass(id)) draw_soldier(s, id, now, false);
    draw_ground_weapons();
    draw_cannons(now);
    // Posed here but drawn at the very end, so the result is carried down to draw_first_person.
    const bool posed = animate_view_model();
    draw_tracers(now);
    draw_muzzle_flashes(now);
    draw_grenades(now);
    draw_effects(now);
    draw_lamps(now);
    if (pipe) pipe->after_world(camera, frame_sun());
    // Smoke fades against what stands behind it instead of cutting it with a hard line.
    renderer.scene_depth = pipe && renderer.wants_scene_depth() ? pipe->scene_depth(camera) : nullptr;

    renderer.surface_targets = false;
    renderer.bind_state();
    renderer.draw_lines();
    renderer.flush_sprites(camera);
    // Cleared before draw_first_person, whose own sprite flush would otherwise fade the muzzle
    // flash against the world's depth.
    renderer.scene_depth = nullptr;
    draw_first_person(now, posed);
}

// Describes the light for the frame pipe. On a graded night the direction is the renderer's moon,
// otherwise lighting.sun_dir reversed: (0, -2, 0) gives a body at (0, 1, 0) and light falling
// along (0, -1, 0). A direction of almost no length becomes zero instead of being divided by.
FrameSun GameWorld::frame_sun() const {
    FrameSun sun;
    const bool night = room.night == 1;
    eng::Vec3 toward;
    if (night && renderer.grade_on && !renderer.day_grade) {
        toward = {renderer.frame.moon_dir[0], renderer.frame.moon_dir[1], renderer.frame.moon_dir[2]};
    } else {
        const float n = eng::length(lighting.sun_dir);
        toward = n < 1e-8f ? eng::Vec3{} : lighting.sun_dir * (-1.0f / n);
    }
    sun.light_dir = toward * -1.0f;
    sun.colour = {renderer.frame.sun_colour[0], renderer.frame.sun_colour[1], renderer.frame.sun_colour[2]};
    sun.body_dir = toward;
    sun.moon = night;
    return sun;
}

void GameWorld::draw_first_person(double now, bool posed) {
    // The slot is tested before it indexes slot_weapons just below.
    if (!posed || scoped || app->settings.hide_weapon || slot > 5) return;
    auto it = fp_models.find(slot_weapons[slot]);
    if (it == fp_models.end() || !it->second.mesh) return;
    const ViewWeapon& view = it->second;
    // Switches to the weapon's own field of view, so all that follows, the flash included, is
    // drawn with it. That is why the world's sprites must be flushed before this method runs.
    renderer.set_first_person(camera, app->settings.viewmodel_fov);
    const float tint[4] = {1, 1, 1, 1};
    renderer.draw_model(*view.mesh, view_model_matrix, view.skin, tint, 0.12f, 0.0f);
    if (now - last_shot_time < 0.05) {
        const eng::Vec3 p = fp_flame_pos + fp_flame_dir * 3.0f;
        const TextureLoader::Entry* flash = flash_variant < 3 ? sprite_art[kLocalFlashes + flash_variant] : nullptr;
        // The turn is drawn anew each frame, so the flash flickers during its 0.05 s.
        if (loaded(flash)) renderer.add_sprite(flash, p, 22.0f, kWhite, flash_rotation(shot_random), nullptr, false, 1.0f);
        if (loaded(sprite_art[kFlashStrip])) {
            // Takes the left half and the top sixth of the strip picture.
            const float uv[4] = {0, 0, 0.5f, 0.1666667f};
            renderer.add_line(sprite_art[kFlashStrip], p - fp_flame_dir * 2.0f, p + fp_flame_dir * 30.0f, 12.0f, kWhite, uv);
        }
    }
    renderer.flush_sprites(camera);
}

void GameWorld::draw_tracers(double now) {
    const TextureLoader::Entry* art = sprite_art[kTracer];
    // A tracer's start is corrected once, on its first drawn frame, and clearing local or shooter
    // marks that as done. After that it stays put, so the streak does not swing with the weapon.
    for (Tracer& t : tracers) {
        if (t.local) {
            auto it = soldiers.find(local_id);
            if (third_person && it != soldiers.end() && now - it->second.drawn_time < kDrawnRecently) {
                t.start = it->second.muzzle_point;
            } else if (fp_muzzle_valid) {
                t.start = fp_muzzle_world;
                if (!third_person) {
                    // How far the drawn tracer starts from the barrel on screen, the barrel where
                    // the view model's own projection shows it: 0 when on it.
                    const int32_t width = app->render_size[0], height = app->render_size[1];
                    const float aspect = height > 0 ? float(width) / float(height) : 16.0f / 9.0f;
                    const kv::Mat4 fp_view_proj =
                        chain(camera.view, first_person_projection(app->settings.viewmodel_fov, aspect));
                    float wa = 0, wb = 0;
                    const eng::Vec3 a = transform_point(t.start, camera.view_proj, &wa);
                    const eng::Vec3 b = transform_point(fp_flame_pos, fp_view_proj, &wb);
                    // A w this small means a point at or behind the camera, where the division has
                    // no meaning; the last gap is then kept.
                    if (wa > 0.001f && wb > 0.001f) {
                        // Screen space after the division spans 2, hence the half: a difference of
                        // 0.01 on a picture 1920 wide is 9.6 pixels.
                        const float dx = (a.x / wa - b.x / wb) * 0.5f * float(app->render_size[0]);
                        const float dy = (a.y / wa - b.y / wb) * 0.5f * float(app->render_size[1]);
                        tracer_gap_px = std::sqrt(dx * dx + dy * dy);
                    }
                }
            }
            // Cleared even when no muzzle was found; the tracer then keeps the start it came with.
            t.local = 0;
        } else if (t.shooter != 0) {
            auto it = soldiers.find(t.shooter);
            // A muzzle point counts only if that soldier was drawn in the last quarter second;
            // otherwise it may be far from where he now stands.
            if (it != soldiers.end() && now - it->second.drawn_time < kDrawnRecently) {
                t.start = it->second.muzzle_point;
                tracers_snapped += 1;
            } else {
                tracers_unsnapped += 1;
            }
            t.shooter = 0;
        }
        const eng::Vec3 d = t.end - t.start;
        const float length = eng::length(d);
        if (length < 1 || !loaded(art)) continue;
        // The head runs ahead and stops at the end point while the tail catches up. After 0.05 s
        // the head is at 891 cm and the tail at 631; once less than 1 cm is left, nothing is
        // drawn.
        const float head = std::min(float(now - t.time) * kTracerSpeed + kTracerLead, length);
        const float tail = std::max(head - kTracerStreak, 0.0f);
        if (head - tail <= 1) continue;
        const eng::Vec3 unit = d * (1.0f / length);
        renderer.add_line(art, t.start + unit * tail, t.start + unit * head, 4.0f, kWhite, nullptr);
    }
}

void GameWorld::draw_muzzle_flashes(double now) {
    const TextureLoader::Entry* art = sprite_art[kOthersFlash];
    if (!loaded(art)) return;
    for (const auto& [id, s] : soldiers) {
        if (!s.alive) continue;
        // In first person or scoped, draw_first_person is responsible for the local flash.
        if (id == local_id && !(third_person && !scoped)) continue;
        if (now - s.attack_time > 0.06 || now - s.drawn_time > kDrawnRecently) continue;
        const WeaponDef* weapon = weapon_by_number(s.held_weapon);
        if (!weapon || weapon->weapon_class == ClassMelee || weapon->weapon_class == ClassThrowing) continue;
        renderer.add_sprite(art, s.muzzle_point + s.muzzle_dir * 6.0f, 34.0f, kWhite, flash_rotation(shot_random), nullptr, false,
                            1.0f);
    }
}

void GameWorld::draw_blob_shadows(double now, bool shadow_map_drawn) {
    const TextureLoader::Entry* art = effect_art[kBlobArt];
    if (app->settings.shadows == 0 || !loaded(art) || !collision) return;
    for (const auto& [id, s] : soldiers) {
        if (s.hidden || !s.body) continue;
        // Long-dead bodies without fresh snapshots lose their blob; the local soldier is exempt.
        if (!s.alive && id != local_id && now - s.last_snapshot_time > kStaleDead) continue;
        const eng::Vec3 feet = s.position;
        eng::Bvh::Hit hit;
        // Starts 20 cm above the feet, so a floor level with them or slightly above is still hit,
        // and reaches 220 cm below.
        collision->ray_cast(hit, feet + eng::Vec3{0, 20, 0}, feet - eng::Vec3{0, 220, 0});
        if (!(hit.fraction < 1)) continue;
        // Fades with height above the ground: 1 when standing, 0.5 at 100 cm, gone at 200. At 0.5
        // a living soldier's blob is 0.775 * 72 = 55.8 across with alpha 79.
        const float fade = std::clamp(1.0f - (feet.y - hit.position.y) / 200.0f, 0.0f, 1.0f);
        if (fade <= 0.02f) continue;
        const float size = (fade * 0.45f + 0.55f) * (s.alive ? 72.0f : 120.0f);
        // Weaker when the shadow map already darkens the ground, so the two do not add up to a
        // black patch. Shifted into the top byte, it leaves the colour black.
        const uint32_t alpha = uint32_t(fade * (shadow_map_drawn ? 76.5f : 158.1f));
        renderer.add_mark(art, hit.position, hit.normal, size, alpha << 24, 0.0f, nullptr);
    }
}

}  // namespace lkv
