// The match's effects: the art they draw with, the starters (impacts, blood, steps and bursts),
// the frame's step that moves and expires them, their drawing, and the tour's statistics line.
// Every random number comes from effects_random, so a run's effects repeat with its inputs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/Data/Archives/keys.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/sprays.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/effects.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

constexpr float kTwoPi = 6.2831853f;

// One picture to load: the kind selects where the client's data is searched, and the name is the
// path within it.
struct ArtName {
    kv1::data::Kind kind;
    std::string name;
};

// The pictures of effect_art, slot by slot.
const std::vector<ArtName>& effect_art_names() {
    using kv1::data::Kind;
    // Built once, on first use. The order of the pushes is the slot number, so it has to agree
    // with the effect_slot constants: the marks take 0 to 2, the blood 3 to 8, and the thirteen
    // explosion frames 16 to 28. A picture added in the middle shifts every slot after it.
    static const std::vector<ArtName> names = [] {
        std::vector<ArtName> n;
        for (int i = 1; i <= 3; ++i) n.push_back({Kind::weapon, eng::format("mark/bulletmark%02d.tga", i)});
        for (int i = 1; i <= 6; ++i) n.push_back({Kind::weapon, eng::format("mark/blood%d.tga", i)});
        n.push_back({Kind::weapon, "mark/dust1.tga"});
        n.push_back({Kind::effect, "dust/blood.tga"});
        n.push_back({Kind::effect, "dust/bloodcake1.tga"});
        n.push_back({Kind::effect, "bulletcrashsmoke/bulletcrashsmoke1.tga"});
        n.push_back({Kind::effect, "dust/dust1.tga"});
        n.push_back({Kind::effect, "particle/explosion01.tga"});
        n.push_back({Kind::effect, "objectsmoke/object_boom1.tga"});
        for (int i = 1; i <= 13; ++i) n.push_back({Kind::effect, eng::format("explosion/boom%d.tga", i)});
        n.push_back({Kind::effect, "smokegrenade/smokegrenade.tga"});
        n.push_back({Kind::effect, "shadow/shadow.bmp"});
        // dust1 is loaded for a second slot on purpose: the step dusts must be three neighbours,
        // since step_effect picks one by adding 0, 1 or 2 to the first.
        for (int i = 1; i <= 3; ++i) n.push_back({Kind::effect, eng::format("dust/dust%d.tga", i)});
        n.push_back({Kind::effect, "particle/particle_grass.tga"});
        n.push_back({Kind::effect, "particle/particle_snow.tga"});
        n.push_back({Kind::effect, "bulletcrashsmoke/water_splash.tga"});
        n.push_back({Kind::effect, "particle/particle_water.tga"});
        return n;
    }();
    return names;
}

// Art may be absent, as a null entry or as one without a texture. The callers skip the puff, mark
// or sprite in both cases.
bool loaded(const TextureLoader::Entry* e) { return e && e->texture; }

// Red is in the lowest byte and alpha in the highest. The parts are not masked, so each must be at
// most 255 or it spills into its neighbour.
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
constexpr uint32_t with_alpha(uint32_t colour, uint32_t a) { return (colour & 0x00FFFFFFu) | a << 24; }
// Clamped before the conversion, because turning a negative or too large float into an unsigned
// integer is undefined.
uint32_t white(float alpha) { return with_alpha(0xFFFFFFFFu, uint32_t(std::clamp(alpha, 0.0f, 255.0f))); }

float r(std::mt19937& g) { return unit_random(g); }

// New puffs are appended, so the front holds the oldest and is what gets cut. Callers add a whole
// batch first and trim once, which lets the list pass the cap for a moment.
void keep_newest(std::vector<Puff>& puffs) {
    if (puffs.size() > kMaxPuffs) puffs.erase(puffs.begin(), puffs.end() - kMaxPuffs);
}

void add_mark_to(std::deque<Mark>& marks, const Mark& mark) {
    marks.push_back(mark);
    while (marks.size() > kMaxMarks) marks.pop_front();
}

// A fraction below 1 means that something was met before the end of the ray. A ray that begins
// inside solid matter counts as a hit too.
bool ray_hit(const eng::Bvh& tree, const eng::Vec3& from, const eng::Vec3& to, eng::Bvh::Hit& hit) {
    tree.ray_cast(hit, from, to);
    return hit.fraction < 1 || hit.start_solid;
}

// What a step on one material throws up.
struct StepLook {
    uint8_t material;
    uint8_t count, count_big;
    int32_t picture;  // a slot, or -1 for a random one of the three step dusts
    bool heading;     // drawn with a random heading and speed
    // Along a heading a puff gets a speed of s plus up to s_spread, and upwards u plus up to
    // u_spread. life is in seconds, start and end are its sizes, and lift is how far above the
    // step it begins.
    float s, s_spread, u, u_spread, life, start, end, lift;
    uint32_t colour;
};

// A material may have several rows and each of them is played: an ordinary step on 3 gives one
// splash and four drops, a big one gives one and six. A material with no row throws up nothing.
constexpr StepLook kStepLooks[] = {
    {0, 2, 4, -1, true, 15, 20, 12, 18, 0.75f, 10, 44, 6, rgba(168, 148, 118, 165)},
    {2, 3, 5, int32_t(effect_slot::grass), true, 20, 25, 35, 35, 0.45f, 7, 11, 8, rgba(225, 235, 205, 235)},
    {3, 1, 1, int32_t(effect_slot::water_splash), false, 0, 0, 45, 0, 0.4f, 16, 54, 2, rgba(220, 232, 242, 210)},
    {3, 4, 6, int32_t(effect_slot::water_drops), true, 40, 50, 90, 70, 0.35f, 4, 7, 6, rgba(230, 240, 250, 230)},
    {6, 2, 4, int32_t(effect_slot::snow), true, 15, 25, 18, 22, 0.7f, 8, 32, 6, rgba(242, 246, 252, 140)},
    {7, 2, 4, -1, true, 10, 15, 4, 8, 0.4f, 8, 26, 3, rgba(88, 72, 54, 190)},
    {12, 2, 4, -1, true, 20, 25, 15, 20, 0.85f, 12, 52, 6, rgba(214, 192, 148, 175)},
};

}  // namespace

uint32_t smoke_seed(double start) {
    // Through 64 bits: the App clock passes 2^31 ms after 24.8 days.
    const double ms = start * 1000.0;
    // Written as a negated comparison so that NaN is refused too. The bound lies just under 2^63,
    // about 9.22e18, which keeps the conversion to a signed 64-bit integer defined.
    if (!(std::fabs(ms) < 9.0e18)) return 0;
    // The low 32 bits are kept, so a start of 2.5 s gives 2500, and very late starts wrap round
    // instead of overflowing.
    return uint32_t(uint64_t(int64_t(ms)));
}

void GameWorld::load_effect_art() {
    const auto& names = effect_art_names();
    // Bounded by both the list and the array, so a difference in their lengths cannot write past
    // effect_art.
    for (size_t i = 0; i < names.size() && i < effect_art.size(); ++i) {
        const ArtName& art = names[i];
        effect_art[i] = i == effect_slot::blob_shadow
                            ? renderer.textures.load_masked(art.kind, art.name)
                            : renderer.textures.load(art.kind, app->client_folder.find(art.kind, art.name), art.name);
    }
    build_case_meshes();
    // Loads the sprays of the soldiers already in the roster, once per number however many of them
    // share it. A number with no spray row is passed over.
    for (const auto& [id, s] : soldiers) {
        const SprayInfo* spray = spray_by_number(s.spray);
        if (spray && !spray_art.contains(spray->number))
            spray_art[spray->number] = renderer.textures.load_keyed(kv1::data::Kind::effect, spray->picture);
    }
}

void GameWorld::bullet_impact(const eng::Vec3& point, const eng::Vec3& normal, uint8_t, const eng::Vec3&) {
    if (!eng::finite(point) || !eng::finite(normal)) return;
    const double now = clock();
    // Drawn before the settings are looked at, so one number is used even with marks and dust both
    // off.
    const TextureLoader::Entry* picture = effect_art[effect_slot::bullet_marks + effects_random() % 3];
    if (app->settings.bullet_marks) {
        // The braces fix the order of the two draws, size first and then rotation, and both happen
        // before the check for loaded art. A missing picture therefore does not shift the random
        // numbers of later effects.
        Mark mark{point, normal, picture, 7 + r(effects_random) * 3, r(effects_random) * 6.28f, rgba(34, 31, 28, 235)};
        if (loaded(picture)) add_mark_to(marks, mark);
    }
    if (app->settings.impact_dust) {
        Puff dust;
        // Two units off the surface, so the sprite does not start inside the wall that it comes
        // from.
        dust.position = point + normal * 2.0f;
        dust.velocity = normal * 30.0f + eng::Vec3{0, 12, 0};
        dust.picture = effect_art[effect_slot::impact_dust];
        dust.birth = now;
        dust.life = 0.45f;
        dust.start_size = 6;
        dust.end_size = 26;
        dust.rotation = r(effects_random) * 6.28f;
        dust.colour = rgba(200, 192, 180, 220);
        // The smoke starts as a copy and keeps the dust's position, birth and rotation. It then
        // rises more, lasts 1.1 s against 0.45 s and grows larger, so it remains after the dust
        // has gone.
        Puff smoke = dust;
        smoke.picture = effect_art[effect_slot::impact_smoke];
        smoke.velocity = normal * 18.0f + eng::Vec3{0, 20, 0};
        smoke.life = 1.1f;
        smoke.start_size = 10;
        smoke.end_size = 48;
        smoke.spin = r(effects_random) * 1.2f - 0.6f;
        smoke.colour = rgba(170, 165, 158, 150);
        if (loaded(dust.picture)) puffs.push_back(dust);
        if (loaded(smoke.picture)) puffs.push_back(smoke);
        keep_newest(puffs);
    }
}

void GameWorld::spawn_blood(const eng::Vec3& point, const eng::Vec3& direction, bool big) {
    if (!app->settings.blood || !eng::finite(point) || !eng::finite(direction)) return;
    const double now = clock();
    // A direction shorter than about 0.001 cannot be normalised without dividing by nearly zero,
    // so a fixed one stands in.
    const eng::Vec3 d = eng::dot(direction, direction) > 1e-6f ? eng::normalize(direction) : eng::Vec3{0, 0, 1};
    if (big) {
        Puff puff;
        puff.position = point;
        puff.velocity = d * 60.0f;
        puff.picture = effect_art[effect_slot::blood_puff];
        puff.birth = now;
        puff.life = 0.35f;
        puff.start_size = 18;
        puff.end_size = 62;
        puff.rotation = r(effects_random) * 6.28f;
        puff.colour = rgba(255, 255, 255, 240);
        Puff clot = puff;
        clot.picture = effect_art[effect_slot::blood_clot];
        // The clot flies twice as fast as the puff and 40 lower in y, so the two separate.
        clot.velocity = {d.x * 120, d.y * 120 - 40, d.z * 120};
        clot.life = 0.5f;
        clot.start_size = 10;
        clot.end_size = 40;
        clot.rotation = r(effects_random) * 6.28f;
        if (loaded(puff.picture)) puffs.push_back(puff);
        if (loaded(clot.picture)) puffs.push_back(clot);
        keep_newest(puffs);
    }
    // The puffs above need no map, but a mark needs a surface to lie on.
    if (!collision) return;
    const TextureLoader::Entry* picture = effect_art[effect_slot::blood_marks + effects_random() % 6];
    eng::Bvh::Hit hit;
    float size = 0;
    // First the surface behind the hit, up to 170 along the shot. If that is open, the next ray
    // starts 40 further on and looks up to 260 straight down, so the blood lands on the floor a
    // little behind the target. If that misses too, there is no mark.
    if (ray_hit(*collision, point, point + d * 170.0f, hit)) {
        size = 50 + r(effects_random) * 30;
    } else {
        const eng::Vec3 from = point + d * 40.0f;
        if (!ray_hit(*collision, from, from - eng::Vec3{0, 260, 0}, hit)) return;
        size = 40 + r(effects_random) * 25;
    }
    Mark mark{hit.position, hit.normal, picture, size, r(effects_random) * 6.28f, rgba(255, 255, 255, 230)};
    if (loaded(picture)) add_mark_to(marks, mark);
}

void GameWorld::step_effect(const eng::Vec3& position, uint8_t material, bool big) {
    if (!app->settings.step_effects || !eng::finite(position)) return;
    const eng::Vec3 off = position - camera.eye;
    // Compared as squares: 16000000 is 4000 squared, so steps further than 4000 from the camera
    // are skipped. The negated form also refuses a distance that is NaN.
    if (!(eng::dot(off, off) <= 16000000.0f)) return;
    const double now = clock();
    const float factor = big ? 1.7f : 1.0f;
    // Counted for the statistics line even when the material has no row or its art is missing, but
    // not when the step was too far off or the setting is off.
    if (material < footsteps_seen.size()) footsteps_seen[material] += 1;
    for (const StepLook& look : kStepLooks) {
        if (look.material != material) continue;
        const int n = big ? look.count_big : look.count;
        for (int i = 0; i < n; ++i) {
            const size_t slot =
                look.picture < 0 ? effect_slot::step_dust + effects_random() % 3 : size_t(look.picture);
            Puff puff;
            float h = 0, s = 0;
            // Without a heading both values stay 0 and the puff goes straight up, as the water
            // splash does. No random numbers are drawn for it here.
            if (look.heading) {
                h = r(effects_random) * kTwoPi;
                s = (look.s + r(effects_random) * look.s_spread) * factor;
            }
            const float u = look.u + (look.u_spread > 0 ? r(effects_random) * look.u_spread : 0.0f);
            const float jx = r(effects_random) * 14 - 7;
            const float jz = r(effects_random) * 14 - 7;
            puff.position = position + eng::Vec3{jx, look.lift, jz};
            // A big step scales speed and size by 1.7 but not the lift or the life. On material 0
            // the sideways speed of 15 to 35 becomes 25.5 to 59.5.
            puff.velocity = {s * std::cos(h), u * factor, s * std::sin(h)};
            puff.picture = effect_art[slot];
            puff.birth = now;
            puff.life = look.life;
            puff.start_size = look.start * factor;
            puff.end_size = look.end * factor;
            puff.rotation = r(effects_random) * 6.28f;
            puff.spin = r(effects_random) * 1.6f - 0.8f;
            puff.colour = look.colour;
            if (loaded(puff.picture)) puffs.push_back(puff);
        }
    }
    keep_newest(puffs);
}

void GameWorld::grenade_burst(const eng::Vec3& position, int weapon) {
    if (!eng::finite(position)) return;
    const double now = clock();
    const WeaponDef* w = weapon_by_number(weapon);
    // A weapon number without a row bursts as a frag grenade, so the burst is still seen.
    const uint8_t kind = w ? w->grenade : uint8_t(GrenadeFrag);
    // Kinds 3 and 4 both make smoke here, with no burst of their own.
    if (kind == GrenadeSmoke || kind == GrenadeGas) {
        // The end comes before the start in this type. Returning here also means that smoke never
        // shakes the camera or leaves a scorch.
        smokes.push_back(SmokeCloud{position, now + kSmokeLife, now});
        if (smokes.size() > kMaxSmokes) smokes.erase(smokes.begin(), smokes.end() - kMaxSmokes);
        return;
    }
    const bool explosion = kind != GrenadeFlash;
    blasts.push_back(Blast{position, now, uint8_t(explosion ? 1 : 0)});
    if (blasts.size() > kMaxBlasts) blasts.erase(blasts.begin(), blasts.end() - kMaxBlasts);

    // The shake reaches 2.5 times the blast's own radius. With a blast radius of 400 it reaches
    // 1000, so a camera at 250 gets 0.75 from an explosion and 0.3 from a flash.
    const float radius = w && w->blast_radius > 0 ? w->blast_radius * 2.5f : 1200.0f;
    const float distance = eng::length(camera.eye - position);
    if (distance < radius) {
        const float s = (1 - distance / radius) * (explosion ? 1.0f : 0.4f);
        // The larger value wins, so a distant burst cannot calm the shake of a near one, and
        // several together do not add up.
        shake = std::max(shake, s);
        if (!replaying) app->rumble(s, 0.35f);
    }
    if (!explosion) return;

    for (int i = 0; i < 10; ++i) {
        // Ten puffs 36 degrees apart, each turned by up to 0.2 radians either way, make a ring
        // that is even but not regular.
        const float a = float(i) / 10 * kTwoPi + r(effects_random) * 0.4f - 0.2f;
        const float e = 0.15f + r(effects_random) * 0.35f;
        const float v = 180 + r(effects_random) * 140;
        Puff puff;
        puff.position = position + eng::Vec3{0, 25, 0};
        puff.velocity = {v * std::cos(a), v * e, v * std::sin(a)};
        puff.picture = effect_art[effect_slot::impact_smoke];
        // Up to 0.08 s in the future, so the ring does not appear all at once. update_effects and
        // draw_effects leave a puff alone until its birth.
        puff.birth = now + r(effects_random) * 0.08;
        puff.life = 2.2f + r(effects_random);
        puff.start_size = 70;
        puff.end_size = 240 + r(effects_random) * 80;
        puff.rotation = r(effects_random) * 6.28f;
        puff.spin = r(effects_random) * 0.8f - 0.4f;
        puff.colour = rgba(120, 112, 100, 200);
        if (loaded(puff.picture)) puffs.push_back(puff);
    }
    keep_newest(puffs);

    const TextureLoader::Entry* scorch = effect_art[effect_slot::scorch];
    if (!collision || !loaded(scorch)) return;
    eng::Bvh::Hit hit;
    // The ray begins 30 above the burst, so a grenade lying on the floor, or slightly in it, still
    // finds the surface. One that bursts more than 120 above the ground leaves no scorch.
    if (!ray_hit(*collision, position + eng::Vec3{0, 30, 0}, position - eng::Vec3{0, 120, 0}, hit)) return;
    add_mark_to(marks, Mark{hit.position, hit.normal, scorch, 200 + r(effects_random) * 60, r(effects_random) * 6.28f, rgba(18, 16, 14, 200)});
}

void GameWorld::update_effects(float dt, double now) {
    step_cases(dt, now);
    // Held at zero because a frame longer than about 0.45 s would make it negative and send the
    // puffs backwards. At 0.05 s it is 0.89.
    const float drag = std::max(0.0f, 1 - 2.2f * dt);
    for (Puff& p : puffs) {
        if (p.birth > now) continue;
        p.position += p.velocity * dt;
        p.velocity *= drag;
        p.rotation += p.spin * dt;
    }
    // For a puff not yet born the difference is negative, so it survives until its time comes.
    std::erase_if(puffs, [now](const Puff& p) { return now - p.birth > p.life; });
    keep_newest(puffs);
    std::erase_if(blasts, [now](const Blast& b) { return now - b.time > kBlastLife; });
    // Falls by 1.6 a second, so a full shake of 1 is gone after 0.625 s.
    shake = std::max(0.0f, shake - 1.6f * dt);
}

void GameWorld::draw_effects(double now) {
    draw_cases(now);
    for (const Mark& m : marks) renderer.add_mark(m.picture, m.point, m.normal, m.size, m.colour, m.rotation, nullptr);
    draw_sprays(now);

    for (const Puff& p : puffs) {
        if (p.birth > now || !loaded(p.picture)) continue;
        // A life of zero counts as finished, which avoids the division.
        const float t = p.life > 0 ? std::clamp(float(now - p.birth) / p.life, 0.0f, 1.0f) : 1.0f;
        // Growth is quick at first and slows down: half way through its life a puff has made three
        // quarters of its growth. The alpha does the opposite and is still at three quarters then,
        // falling fastest at the end.
        const float size = p.start_size + (p.end_size - p.start_size) * (1 - (1 - t) * (1 - t));
        const uint32_t alpha = uint32_t(float(p.colour >> 24) * std::clamp(1 - t * t, 0.0f, 1.0f));
        renderer.add_sprite(p.picture, p.position, size, with_alpha(p.colour, alpha), p.rotation, nullptr, p.alpha != 0,
                            1);
    }

    const TextureLoader::Entry* flash = effect_art[effect_slot::burst_flash];
    const TextureLoader::Entry* fireball = effect_art[effect_slot::fireball];
    for (const Blast& b : blasts) {
        const double age = now - b.time;
        if (age < 0) continue;
        const float a = float(age);
        // A flash grenade has just the one sprite, which grows from 312 to 468 and fades within
        // 0.3 s.
        if (!b.explosion) {
            if (a < 0.3f && loaded(flash))
                renderer.add_sprite(flash, b.position + eng::Vec3{0, 20, 0}, (a + 0.6f) * 520,
                                    white(255 * std::clamp(1 - a / 0.3f, 0.0f, 1.0f)), 0, nullptr, false, 1);
            continue;
        }
        if (a < 0.2f && loaded(flash))
            renderer.add_sprite(flash, b.position + eng::Vec3{0, 40, 0}, (a * 2 + 0.7f) * 420,
                                white(255 * std::clamp(1 - a / 0.2f, 0.0f, 1.0f)), 0, nullptr, false, 1);
        if (a < 0.75f && loaded(fireball)) {
            const float f = a / 0.75f;
            renderer.add_sprite(fireball, b.position + eng::Vec3{0, f * 80 + 60, 0}, 170 + 200 * f,
                                white(255 * (1 - f * f)), 0.3f, nullptr, true, 1);
        }
        // Thirteen frames over 1.3 s, a tenth of a second each, so an age of 0.65 shows frame 6.
        // Past the end k becomes the frame count, and the test below then draws nothing; it also
        // catches a division that rounds up to 13.
        const int k = age < 1.3 ? int(13 * age / 1.3) : int(effect_slot::explosion_frame_count);
        if (k < int(effect_slot::explosion_frame_count)) {
            const TextureLoader::Entry* frame = effect_art[effect_slot::explosion_frames + size_t(k)];
            if (loaded(frame)) {
                // The sprite grows from 200 to about 304 and is raised by 0.85 of its size, so it
                // grows upwards more than into the ground. It fades over its last half second.
                const float size = 200 + 80 * a;
                renderer.add_sprite(frame, b.position + eng::Vec3{0, size * 0.85f, 0}, size,
                                    white(255 * std::min(1.0f, (1.3f - a) * 2)), 0, nullptr, true, 2);
            }
        }
    }

    const TextureLoader::Entry* cloud = effect_art[effect_slot::smoke_cloud];
    if (!loaded(cloud)) return;
    for (const SmokeCloud& s : smokes) {
        // Both run over 3 seconds and in units of that time: a cloud swells during its first 3 and
        // thins out during its last 3. Its size starts from a growth of 0.15, not zero, so it
        // shows at once.
        const double grow = (now - s.start) / 3, fade = (s.end - now) / 3;
        const float g = grow > 1 ? 1.0f : float(std::max(grow, 0.15));
        // The cloud's own generator keeps its shape from frame to frame.
        std::mt19937 shape(smoke_seed(s.start));
        // 229 is nine tenths of 255. With 1.5 s left the fade is 0.5 and the alpha 114; after the
        // end it is held at 0, so a negative value is never converted.
        const uint32_t alpha = fade > 1 ? 229u : uint32_t(std::max(fade, 0.0) * 0.9 * 255);
        const uint32_t colour = rgba(205, 205, 200, alpha);
        const float size = (g * 0.5f + 0.5f) * 300;
        for (int i = 0; i < 18; ++i) {
            // Three numbers per sprite, always in this order and always for 18 sprites, so each
            // one gets the same angle, distance and height in every frame. Growth merely scales
            // the last two, and the cloud spreads without changing shape.
            const float a = unit_random(shape) * kTwoPi;
            const float distance = unit_random(shape) * 260 * g;
            const float height = (30 + unit_random(shape) * 190) * g;
            const eng::Vec3 at = s.position + eng::Vec3{distance * std::cos(a), height, distance * std::sin(a)};
            // Soft over half its size where floors and walls pass through it.
            renderer.add_sprite(cloud, at, size, colour, a + float(now - s.start) * 0.05f, nullptr, true, 1, size * 0.5f);
        }
    }
}

std::string GameWorld::effects_report() const {
    size_t bullet = 0, blood = 0;
    for (const Mark& m : marks) {
        // Marks are told apart by their picture, and each comparison adds 0 or 1. Scorch marks
        // match neither group and are not reported.
        for (size_t i = 0; i < 3; ++i) bullet += m.picture == effect_art[effect_slot::bullet_marks + i];
        for (size_t i = 0; i < 6; ++i) blood += m.picture == effect_art[effect_slot::blood_marks + i];
    }
    std::string steps;
    for (size_t i = 0; i < footsteps_seen.size(); ++i) {
        if (!footsteps_seen[i]) continue;
        steps += eng::format("%s%s %d", steps.empty() ? "" : ", ", kv1::data::material_name(int(i)),
                             int(footsteps_seen[i]));
    }
    if (steps.empty()) steps = "none";
    return eng::format("%zu cases, %zu bullet marks, %zu blood marks, %zu puffs, %zu blasts, %zu grenades in the air, "
                       "%zu smokes; footsteps seen: %s",
                       cases.size(), bullet, blood, puffs.size(), blasts.size(), grenades.size(), smokes.size(),
                       steps.c_str());
}

bool GameWorld::put_blood_ahead() {
    if (!collision) return false;
    // Along the soldier's own view: the tour turns him in the same frame, before the camera follows.
    const eng::Vec3 forward = view_direction(radians(yaw), radians(pitch));
    const eng::Vec3 eye = eye_position(move_params, move_state);
    eng::Bvh::Hit hit;
    // Looks up to 3000 ahead. With nothing there the answer is false and no blood is made.
    if (!ray_hit(*collision, eye, eye + forward * 3000.0f, hit)) return false;
    // Stops 90 short of the surface, within the 170 that spawn_blood searches, so the mark can
    // reach it. A wall at 1500 gives 1410; one at 120 would give 30, and the minimum of 60
    // applies.
    const eng::Vec3 p = eye + forward * std::max(hit.fraction * 3000 - 90, 60.0f);
    spawn_blood(p, forward, true);
    // True says that a surface was found. spawn_blood may still draw nothing, for example with
    // blood turned off in the settings.
    return true;
}

}  // namespace lkv
