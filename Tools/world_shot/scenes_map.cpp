// A map of a client folder as the match draws it, with a soldier's body standing at the spawn
// nearest the eye: --data FOLDER --map ID --eye X,Y,Z --yaw D --pitch D [--night] [--sun-shadows].
#include <cmath>
#include <memory>
#include <optional>

#include "Engine/Core/log.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Maps/map.h"
#include "Game/Data/Maps/map_loader.h"
#include "Game/Data/Models/body.h"
#include "Game/Data/Models/body_list.h"
#include "Game/Render/World/world_renderer.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/modes.h"
#include "Tools/fixtures/map_fixtures.h"
#include "shot.h"

namespace world_shot {

namespace {

struct State {
    kv1::data::ClientFolder folder;
    std::optional<kv1::data::Map> map;
    lkv::LevelMesh mesh;
    std::optional<kv::Model> body;
    lkv::ModelMeshHandle body_mesh;
    std::vector<kv::Mat4> skin;
    kv::Mat4 body_world;
    lkv::WorldLighting light;
} * state = nullptr;

bool prepare(Context& c, std::string* error) {
    const Options& o = c.options;
    if (o.data.empty() || o.map.empty() || !o.has_eye) {
        *error = "the map scene wants --data FOLDER --map ID --eye X,Y,Z";
        return false;
    }
    state = new State;
    if (!state->folder.set_folder(o.data)) {
        *error = "not a client folder: " + o.data.string();
        return false;
    }
    std::string why;
    state->map = kv1::data::load_map(state->folder, o.map, 7, &why);
    if (!state->map) {
        *error = "map " + o.map + ": " + why;
        return false;
    }
    const kv1::data::Map& map = *state->map;
    lkv::WorldRenderer& r = c.renderer;
    if (!r.init(c.device, &state->folder)) {
        *error = "the world renderer did not start";
        return false;
    }
    r.begin_upload(map, state->mesh);
    while (!r.upload_step(12)) {
    }
    const bool night_map = lkv::is_night_map(map.path);
    const int hour = o.night ? 1 : 0;
    r.set_time_of_day(hour, night_map, hour == 1 && !night_map ? map.mean_texture_level(state->folder) : 0);
    state->light.sun_dir = map.sun_direction;
    state->light.sun_colour = map.sun_colour;
    state->light.ambient = map.ambient_colour;

    // The body at the spawn nearest the eye, turned by its yaw - 90 (bodies face +X), in the bind
    // pose through the skinning path.
    const auto bodies = kv::list_character_models(state->folder);
    if (!bodies.empty() && !map.spawns.empty()) {
        state->body = kv::build_character(state->folder, bodies.front(), "", &why);
        if (!state->body) eng::log::print(eng::log::warn, "world_shot: no body: %s", why.c_str());
    }
    if (state->body) {
        const kv1::data::MapSpawn* best = nullptr;
        float best_d = 1e30f;
        for (const auto& s : map.spawns) {
            const float dx = s.x - o.eye.x, dz = s.z - o.eye.z, d = dx * dx + dz * dz;
            if (d < best_d) best_d = d, best = &s;
        }
        std::vector<kv::Mat4> pose;
        state->body->world_pose({}, pose);
        state->body->skin_matrices(pose, state->skin);
        const float a = lkv::radians((best->yaw - 90) * 0.5f);
        state->body_world = kv::Mat4::trs({best->x, best->y, best->z}, {0, std::sin(a), 0, std::cos(a)}, {1, 1, 1});
        state->body_mesh = r.build_mesh(*state->body);
    }
    c.camera.eye = o.eye;
    c.camera.yaw = o.yaw;
    c.camera.pitch = o.pitch;
    c.camera.fov = 80;
    c.camera.near = 5;
    c.camera.far = 100000;
    return true;
}

void draw(Context& c) {
    lkv::WorldRenderer& r = c.renderer;
    r.set_anisotropy(8);
    r.set_frame(c.camera, state->light, 1.0);
    const float tint[4] = {1, 1, 1, 1};
    if (c.options.sun_shadows && state->body_mesh) {
        if (r.begin_shadows(c.camera.eye + c.camera.forward() * 800, 2600)) {
            r.draw_model(*state->body_mesh, state->body_world, state->skin, tint, 0, 0);
            r.end_shadows();
        }
    }
    r.draw_sky(state->mesh, c.camera);
    r.draw_level(state->mesh, c.camera);
    if (state->body_mesh) r.draw_model(*state->body_mesh, state->body_world, state->skin, tint, 0, 0);
    r.bind_state();
    r.draw_lines();
    r.flush_sprites(c.camera);
}

float luma(const float c[3]) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

// Regions of the synthetic town (Tools/fixtures): its ground lit by its bake, the top sky face's
// colour, and a body's sun shadow on the sunlit ground.
void check(Context& c, std::vector<std::string>& report) {
    if (c.options.map != "town") return;
    const auto& facts = kv1::data::fixtures::standard_map_facts();
    float a[3], b[3];
    auto at = [&](eng::Vec3 p, float out[3]) { return c.mean_at(p, 1, out); };
    int seen = 0;
    // The ground, lit by its bake at twice the stored light: its picture (about 154, 164, 118)
    // times itself doubled, then the saturation of 1.05.
    if (at(c.camera.eye + eng::Vec3{-c.camera.forward().z, 0, c.camera.forward().x} * 150 +
               eng::Vec3{c.camera.forward().x, 0, c.camera.forward().z} * 400 - eng::Vec3{0, c.camera.eye.y, 0},
           a)) {
        ++seen;
        const float want[3] = {186, 212, 105};
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(a[i] - want[i]) > 16) {
                report.push_back("lightmap: the ground is not its picture lit by its bake");
                break;
            }
        }
    }
    // The top sky face, straight up.
    if (at(c.camera.eye + eng::Vec3{0, 5000, 0}, a)) {
        ++seen;
        const uint8_t* want = facts.town_sky[2];
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(a[i] - want[i]) > 14) {
                report.push_back("sky: the top face is not its colour");
                break;
            }
        }
    }
    // The body's shadow: with the sun's light travelling along d, a point half a body's height
    // up casts onto the ground at the spawn + the horizontal run.
    if (state->body && c.options.sun_shadows) {
        const kv::Bounds box = state->body->bounds();
        const float height = box.max.y - box.min.y;
        const eng::Vec3 d = eng::normalize(state->map->sun_direction);
        const eng::Vec3 foot = state->body_world.translation();
        const float run = height * 0.4f / std::max(-d.y, 0.2f);
        const eng::Vec3 horiz = eng::normalize({d.x, 0, d.z});
        const eng::Vec3 shade = foot + horiz * run, open = foot - horiz * (run + 60);
        if (at({shade.x, 0, shade.z}, a) && at({open.x, 0, open.z}, b)) {
            ++seen;
            if (!(luma(a) < 0.8f * luma(b))) report.push_back("shadow: no body's shadow on the sunlit ground");
        }
    }
    if (seen == 0) report.push_back("none of the town's checked regions is in the picture");
}

void finish() {
    delete state;
    state = nullptr;
}

}  // namespace

void add_scenes_map(SceneList& out) {
    Scene s;
    s.name = "map";
    s.about = "a map of --data by --map, from --eye --yaw --pitch, a body at the nearest spawn";
    s.width = 320;
    s.height = 180;
    s.prepare = prepare;
    s.draw = draw;
    s.check = check;
    s.finish = finish;
    out.push_back(s);
}

}  // namespace world_shot
