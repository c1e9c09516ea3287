// Draws a match in progress off-screen through the match world and writes it as a PNG.
//   match_probe --data FOLDER --out FILE.png [--size WxH] [--fidelity on|off] [--map ID]
//               [--slot N] [--third-person] [--gunner] [--smoke X,Y,Z] [--expect X,Y,R,G,B,TOLERANCE]...
//   match_probe --data FOLDER --recording FILE --at SECONDS [--seek] --out FILE.png ...
// Without a recording the world is set up from a MatchLoad of four soldiers and fed the server's
// messages on a made-up clock: spawns, snapshots, shots, a blast, a flash, smoke, a spray and a
// hit, and the local soldier fires once. With one, the recording plays to the given second,
// skipping all but its last second; --seek plays it there once, rewinds and plays it again.
// --slot holds that weapon slot in the last frames; --third-person draws the local soldier from
// behind; --gunner plays Pirate Mode on the ship with the local soldier manning its first cannon;
// --smoke sets where the smoke grenade goes off.
// Each --expect checks one pixel of the picture (0..255 per channel, within the tolerance).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Core/files.h"
#include "Engine/Core/image_codec.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Engine/Core/unattended.h"
#include "Engine/Render/device.h"
#include "Game/Client/App/app.h"
#include "Game/Data/Maps/map.h"
#include "Game/Proto/recording.h"
#include "Game/Proto/wire.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"

namespace {

using lkv::GameWorld;

struct Expect {
    int x = 0, y = 0, rgb[3] = {0, 0, 0}, tolerance = 0;
};

struct Options {
    std::filesystem::path data, out, recording;
    int32_t width = 640, height = 360;
    bool fidelity = false;
    std::string map = "arena";
    double at = 0;
    bool seek = false;
    int32_t slot = 0;
    bool third_person = false, gunner = false;
    eng::Vec3 smoke{-150, 10, 420};
    std::vector<Expect> expects;
};

int usage() {
    std::fprintf(stderr,
                 "usage: match_probe --data FOLDER --out FILE.png [--size WxH] [--fidelity on|off] [--map ID]\n"
                 "                   [--slot N] [--third-person] [--gunner] [--smoke X,Y,Z] [--expect X,Y,R,G,B,TOLERANCE]...\n"
                 "       match_probe --data FOLDER --recording FILE --at SECONDS [--seek] --out FILE.png ...\n");
    return 2;
}

bool parse_size(const std::string& text, int32_t& w, int32_t& h) {
    const auto parts = eng::split(text, 'x');
    return parts.size() == 2 && eng::parse_int(parts[0], w) && eng::parse_int(parts[1], h) && w >= 16 && h >= 16 &&
           w <= 8192 && h <= 8192;
}

bool parse_expect(const std::string& text, Expect& e) {
    const auto parts = eng::split(text, ',');
    if (parts.size() != 6) return false;
    int32_t v[6];
    for (size_t i = 0; i < 6; ++i)
        if (!eng::parse_int(parts[i], v[i]) || v[i] < 0) return false;
    e = {v[0], v[1], {v[2], v[3], v[4]}, v[5]};
    return true;
}

// The made-up clock and the world it drives.
struct Probe {
    lkv::App& app;
    GameWorld& world;
    double now = 100;

    // One whole frame into the back buffer, as the App draws the match screen.
    void draw() {
        const float clear[4] = {0, 0, 0, 1};
        app.device->begin_frame(clear);
        eng::TargetRef back{app.device->back_buffer(), 0};
        app.device->set_targets(std::span<const eng::TargetRef>(&back, 1), eng::TargetRef{});
        app.device->set_viewport({0, 0, float(app.device->width), float(app.device->height)});
        app.device->clear_colour(back, clear);
        const float match_clear[4] = {0.02f, 0.02f, 0.018f, 1};
        app.frame_pipe->begin(app.frame_settings(), match_clear);
        world.render(now);
        app.frame_pipe->finish();
    }

    void step(double seconds) {
        const int frames = std::max(1, int(std::ceil(seconds / 0.016)));
        const float dt = float(seconds / frames);
        for (int i = 0; i < frames; ++i) {
            now += dt;
            app.now = now;
            world.update(dt);
        }
    }
    template <class T>
    void feed(const T& message) {
        world.on_message(lkv::proto::encode(message));
    }
};

bool wait_ready(Probe& p, std::string& error) {
    for (int i = 0; i < 120000 && !p.world.load_done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (p.world.load_failed.load() || !p.world.load_done.load()) {
        error = "the match did not load: " + p.world.load_step_text();
        return false;
    }
    for (int i = 0; i < 20000 && !p.world.ready; ++i) p.step(0.016);
    if (!p.world.ready) error = "the world did not become ready: " + p.world.load_step_text();
    return p.world.ready != 0;
}

const lkv::WeaponDef* first_of(uint8_t weapon_class, uint8_t grenade = lkv::GrenadeNone) {
    for (const lkv::WeaponDef& w : lkv::weapons())
        if (w.weapon_class == weapon_class && (grenade == lkv::GrenadeNone || w.grenade == grenade)) return &w;
    return nullptr;
}

lkv::proto::SnapshotItem item(uint32_t id, eng::Vec3 position, float yaw, int16_t weapon) {
    lkv::proto::SnapshotItem s;
    s.id = id;
    s.position = position;
    s.yaw = yaw;
    s.flags = lkv::proto::SnapshotItem::kAlive | lkv::StOnGround;
    s.health = 100;
    s.weapon = weapon;
    return s;
}

// Four soldiers on the arena: the local one at the back looking along +z past three others
// toward the central block; shots, throwables, a spray and a hit in the last moments.
bool play_live(Probe& p, const Options& o, std::string& error) {
    namespace proto = lkv::proto;
    proto::MatchLoad load;
    load.settings.map = o.gunner ? "pirateship" : o.map;
    load.settings.mode = o.gunner ? lkv::ModePirate : 1;
    load.seed = 77;
    load.own_id = 1;
    const char* names[] = {"Ash", "Birch", "Cedar", "Dune"};
    for (uint32_t id = 1; id <= 4; ++id) {
        proto::MatchLoad::Player player;
        player.id = id;
        player.name = names[id - 1];
        player.team = uint8_t(id % 2 == 1 ? 0 : 1);
        player.loadout = lkv::default_loadout();
        load.players.push_back(player);
    }
    p.world.set_up_match(load, 0);
    if (!wait_ready(p, error)) return false;

    const lkv::WeaponDef* rifle = first_of(lkv::ClassRifle);
    const lkv::WeaponDef* frag = first_of(lkv::ClassThrowing, lkv::GrenadeFrag);
    const lkv::WeaponDef* flash = first_of(lkv::ClassThrowing, lkv::GrenadeFlash);
    const lkv::WeaponDef* smoke = first_of(lkv::ClassThrowing, lkv::GrenadeSmoke);
    const int16_t gun = rifle ? int16_t(rifle->number) : proto::kNoWeapon;
    eng::Vec3 spots[4] = {{0, 0, -1100}, {-260, 0, -520}, {140, 0, -460}, {380, 0, -640}};
    float yaws[4] = {0, 160, 200, 225};
    const std::span<const lkv::CannonPoint> cannons = lkv::pirate_ship_points("pirateship");
    if (o.gunner && !cannons.empty()) {
        // Behind the ship's first cannon, looking along its barrel; the others further along the deck.
        const lkv::CannonPoint& c = cannons.front();
        const eng::Vec3 back = eng::normalize(eng::Vec3{c.facing.x, 0, c.facing.z}) * -90.0f;
        for (uint32_t i = 0; i < 4; ++i) spots[i] = c.position + back + eng::Vec3{0, 0, float(i) * 160.0f};
        const float yaw = lkv::degrees(std::atan2(c.facing.x, c.facing.z));
        for (float& y : yaws) y = yaw;
    }
    for (uint32_t id = 1; id <= 4; ++id) {
        proto::Spawn spawn;
        spawn.id = id;
        spawn.team = uint8_t(id % 2 == 1 ? 0 : 1);
        spawn.loadout = lkv::default_loadout();
        spawn.has_position = true;
        spawn.position = spots[id - 1];
        spawn.yaw = yaws[id - 1];
        p.feed(spawn);
    }
    p.world.yaw = o.gunner ? yaws[0] : 4;
    p.world.pitch = -6;
    if (o.gunner) {
        for (uint8_t i = 0; i < cannons.size(); ++i) {
            lkv::ModeEntry e;
            e.kind = lkv::ModeEntry::kCannon;
            e.index = i;
            e.value = i == 0 ? 1 : 0;
            e.position = cannons[i].position;
            p.world.mode_entries.push_back(e);
        }
    }
    // Half a second of snapshots, twenty a second.
    for (int tick = 0; tick < 10; ++tick) {
        proto::Snapshot snap;
        snap.tick = uint32_t(tick);
        snap.seconds_left = 300;
        for (uint32_t id = 2; id <= 4; ++id) snap.items.push_back(item(id, spots[id - 1], yaws[id - 1], gun));
        p.feed(snap);
        p.step(0.05);
    }
    // Throwables went off around the block; a spray on its face; a hit on Dune.
    const std::pair<const lkv::WeaponDef*, eng::Vec3> bursts[] = {
        {frag, {420, 10, -200}}, {flash, {-420, 10, -150}}, {smoke, o.smoke}};
    for (const auto& [def, at] : bursts) {
        if (!def) continue;
        proto::GrenadeFx fx;
        fx.thrower = 2;
        fx.weapon = int16_t(def->number);
        fx.position = at;
        fx.went_off = true;
        p.feed(fx);
    }
    proto::SprayFx spray;
    spray.sprayer = 3;
    spray.spray = 1;
    spray.point = {0, 160, -201};
    spray.normal = {0, 0, -1};
    p.feed(spray);
    proto::Damage hit;
    hit.attacker = 1;
    hit.victim = 4;
    hit.damage = 25;
    hit.health = 75;
    hit.attacker_position = spots[0];
    p.feed(hit);
    p.step(0.2);
    // A frame first, so that the soldiers' muzzles and case points are where they were drawn.
    p.draw();
    p.app.device->present();
    // The others fire at the walls behind the local soldier, then he fires at the block.
    for (uint32_t id = 2; id <= 4; ++id) {
        proto::ShotFx shot;
        shot.shooter = id;
        shot.weapon = gun;
        shot.origin = spots[id - 1] + eng::Vec3{0, 150, 0};
        shot.end = {float(id) * 300 - 900, 120, -2000};
        p.feed(shot);
    }
    p.world.fire();
    p.step(0.02);
    if (o.slot != 0) {
        p.world.select_slot(uint32_t(o.slot));
        p.step(1.0);  // past the draw clip
    }
    if (o.third_person) {
        p.world.scripted_input.third_person = 1;
        p.step(0.1);
    }
    return true;
}

bool play_recording(Probe& p, const Options& o, std::string& error) {
    const std::optional<std::vector<uint8_t>> file = eng::fs::read_file(o.recording);
    if (!file) {
        error = "cannot read " + o.recording.string();
        return false;
    }
    lkv::RecordingHeader header;
    std::vector<lkv::TimedMessage> messages;
    bool ended = false;
    if (!lkv::read_recording(*file, header, messages, ended, &error)) return false;
    lkv::proto::MatchLoad load;
    if (!lkv::proto::decode(header.match_load, load)) {
        error = "the recording's match set-up does not read";
        return false;
    }
    p.world.start_playback(load);
    if (!p.world.replaying) {
        // The same set-up as a recording opened by the App.
        p.world.replaying = 1;
        p.world.set_up_match(load, 1);
    }
    if (!wait_ready(p, error)) return false;
    // A view over the middle of the map until the recording camera takes over.
    if (p.world.map) {
        const eng::Vec3 mid = (p.world.map->bounds_min + p.world.map->bounds_max) * 0.5f;
        p.world.camera.eye = mid + eng::Vec3{0, 900, -1400};
        p.world.camera.pitch = -30;
        p.world.camera.setup(float(o.width) / float(o.height));
    }
    const double start = p.now;
    auto play_to = [&](double seconds) {
        for (const lkv::TimedMessage& m : messages) {
            const double t = m.milliseconds / 1000.0;
            if (t > seconds) break;
            if (start + t > p.now) p.step(start + t - p.now);
            // The last second plays as watched; everything before it is skipped through.
            p.world.feed_recorded(m.bytes, uint8_t(t < seconds - 1.0 ? 1 : 0));
        }
        if (start + seconds > p.now) p.step(start + seconds - p.now);
    };
    play_to(o.at);
    if (o.seek) {
        p.world.reset_for_seek();
        p.now = start;
        play_to(o.at);
    }
    return true;
}

bool run(const Options& o, eng::Image& picture, std::string& error) {
    eng::set_unattended(true);
    lkv::App app(eng::DeviceKind::gles);
    app.windowless = true;
    eng::DeviceOptions device_options;
    device_options.vsync = 0;
    if (!app.device->init(nullptr, o.width, o.height, device_options)) {
        error = "the device did not start";
        return false;
    }
    app.client_folder.set_folder(o.data);
    app.sounds.link(&app.mixer, &app.client_folder);
    app.render_size[0] = o.width;
    app.render_size[1] = o.height;
    app.display_rect[0] = app.display_rect[1] = 0;
    app.display_rect[2] = float(o.width);
    app.display_rect[3] = float(o.height);
    app.settings.fidelity = o.fidelity;
    app.settings.shadows = 2;
    app.frame_pipe = std::make_unique<lkv::FramePipe>();
    app.frame_pipe_ok = app.frame_pipe->init(*app.device);
    if (!app.frame_pipe_ok) {
        error = "the frame pipe did not start";
        return false;
    }
    bool ok = false;
    {
        GameWorld world(app);
        Probe p{app, world};
        app.now = p.now;
        world.clock_source = [&p] { return p.now; };
        world.sender = [](std::vector<uint8_t>, bool) {};
        if (!(o.recording.empty() ? play_live(p, o, error) : play_recording(p, o, error))) return false;
        p.draw();
        ok = app.device->read_back(picture);
        app.device->present();
        std::printf("match_probe: %zu soldiers, %zu tracers, shadow map %s, %u tracers snapped\n",
                    world.soldiers.size(), world.tracers.size(), world.shadows_drawn ? "drawn" : "not drawn",
                    world.tracers_snapped);
    }
    if (!ok) error = "read-back failed";
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--data" && more) o.data = argv[++i];
        else if (a == "--out" && more) o.out = argv[++i];
        else if (a == "--recording" && more) o.recording = argv[++i];
        else if (a == "--map" && more) o.map = argv[++i];
        else if (a == "--seek") o.seek = true;
        else if (a == "--third-person") o.third_person = true;
        else if (a == "--gunner") o.gunner = true;
        else if (a == "--smoke" && more) {
            const auto v = eng::split(argv[++i], ',');
            float xyz[3] = {0, 0, 0};
            if (v.size() != 3) return usage();
            for (size_t k = 0; k < 3; ++k) {
                char* end = nullptr;
                xyz[k] = std::strtof(std::string(v[k]).c_str(), &end);
                if (!end || *end || !std::isfinite(xyz[k])) return usage();
            }
            o.smoke = {xyz[0], xyz[1], xyz[2]};
        }
        else if (a == "--slot" && more) {
            if (!eng::parse_int(argv[++i], o.slot) || o.slot < 0 || o.slot > 5) return usage();
        }
        else if (a == "--size" && more) {
            if (!parse_size(argv[++i], o.width, o.height)) return usage();
        } else if (a == "--fidelity" && more) {
            const std::string v = argv[++i];
            if (v != "on" && v != "off") return usage();
            o.fidelity = v == "on";
        } else if (a == "--at" && more) {
            char* end = nullptr;
            o.at = std::strtod(argv[++i], &end);
            if (!end || *end || !std::isfinite(o.at) || o.at < 0 || o.at > 86400) return usage();
        } else if (a == "--expect" && more) {
            Expect e;
            if (!parse_expect(argv[++i], e)) return usage();
            o.expects.push_back(e);
        } else {
            return usage();
        }
    }
    if (o.data.empty() || o.out.empty()) return usage();
    eng::Image picture;
    std::string error;
    if (!run(o, picture, error)) {
        std::fprintf(stderr, "match_probe: %s\n", error.c_str());
        return 1;
    }
    const std::vector<uint8_t> png = eng::image::encode_png(picture);
    if (png.empty() || !eng::fs::write_atomic(o.out, png)) {
        std::fprintf(stderr, "match_probe: the PNG was not written\n");
        return 1;
    }
    int failures = 0;
    for (const Expect& e : o.expects) {
        if (e.x >= picture.width || e.y >= picture.height) {
            std::fprintf(stderr, "match_probe: pixel %d,%d lies outside the picture\n", e.x, e.y);
            ++failures;
            continue;
        }
        const uint8_t* px = &picture.pixels[(size_t(e.y) * size_t(picture.width) + size_t(e.x)) * 4];
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(px[c]) - e.rgb[c]) > e.tolerance) {
                std::fprintf(stderr, "match_probe: pixel %d,%d is %d,%d,%d, not %d,%d,%d within %d\n", e.x, e.y,
                             px[0], px[1], px[2], e.rgb[0], e.rgb[1], e.rgb[2], e.tolerance);
                ++failures;
                break;
            }
        }
    }
    return failures ? 1 : 0;
}
