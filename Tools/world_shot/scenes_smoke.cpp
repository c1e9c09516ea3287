// Smoke where it meets a floor and a wall: the plain code-built world through the frame pipe
// (Fidelity off, or --fidelity), with two pairs of dark painted sprites, one crossing the floor
// and one the wall. The left sprite of each pair is hard, the right one soft; the check walks
// the pixel rows down through each sprite's middle and finds the hard one's edge and no edge on
// the soft one.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Engine/Render/device.h"
#include "Game/Render/FramePipe/frame_pipe.h"
#include "Game/Render/World/world_renderer.h"
#include "shot.h"
#include "world_scene.h"

namespace world_shot {

namespace {

constexpr float kSize = 200;  // cm across
constexpr float kSoft = 100;  // cm of fade, half the size as the match's smoke has
// Each pair: hard on the left, soft on the right, the pairs apart on the picture. The floor pair's
// middle is 40 cm over the floor; the wall pair's stands in the wall, which the view looking down
// cuts through it.
const eng::Vec3 kFloorPair[2] = {{-330, 40, 450}, {330, 40, 450}};
const eng::Vec3 kWallPair[2] = {{-110, 150, 800}, {110, 150, 800}};

struct State {
    lkv::FramePipe pipe;
    lkv::FidelitySettings settings;
    bool fidelity = false;
    bool soft_drawn = false;  // the frame pipe gave the scene's depth
} * state = nullptr;

bool prepare(Context& c, std::string* error) {
    if (!world_scene_prepare(c, error, false, true)) return false;
    state = new State;
    if (!state->pipe.init(c.device)) {
        *error = "the frame pipe did not start";
        return false;
    }
    const char* presets[] = {"subtle", "rich", "cinematic", "clean"};
    for (int32_t i = 0; i < lkv::kFidelityPresetCount; ++i) {
        if (c.options.fidelity == presets[i]) {
            state->fidelity = true;
            state->settings = lkv::fidelity_preset(i);
        }
    }
    return true;
}

void draw(Context& c) {
    lkv::FramePipe& pipe = state->pipe;
    lkv::FrameSettings f;
    f.width = c.width;
    f.height = c.height;
    f.samples = c.options.samples;
    f.fidelity = state->fidelity;
    f.settings = state->settings;
    const float clear[4] = {0.02f, 0.02f, 0.018f, 1};
    pipe.begin(f, clear);
    c.renderer.surface_targets = pipe.surfaces_bound;
    world_scene_opaque(c);
    lkv::FrameSun sun;
    sun.light_dir = kSunDir;
    sun.colour = {0.75f, 0.72f, 0.66f};
    sun.body_dir = {0, -1, 0};
    pipe.after_world(c.camera, sun);
    c.renderer.surface_targets = false;

    lkv::WorldRenderer& r = c.renderer;
    for (const eng::Vec3* pair : {kFloorPair, kWallPair}) {
        r.add_sprite(world_scene_smoke(), pair[0], kSize, 0xFFFFFFFFu, 0, nullptr, true, 1);
        r.add_sprite(world_scene_smoke(), pair[1], kSize, 0xFFFFFFFFu, 0, nullptr, true, 1, kSoft);
    }
    r.scene_depth = r.wants_scene_depth() ? pipe.scene_depth(c.camera) : nullptr;
    state->soft_drawn = r.scene_depth != nullptr;
    r.bind_state();
    r.flush_sprites(c.camera);
    r.scene_depth = nullptr;
    pipe.finish();
}

float luma_of(const eng::Image& p, int x, int y) {
    const uint8_t* px = &p.pixels[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
    return 0.299f * px[0] + 0.587f * px[1] + 0.114f * px[2];
}

// Down the column through a sprite's middle, over its whole height (its top and bottom rows left
// out: those are its own edges): the largest change of luma between two neighbouring rows, and
// the whole change (the brightest row less the darkest).
struct Column {
    float step = -1, range = 0;
    int row = 0;
};

Column walk(const Context& c, const eng::Vec3& middle) {
    Column out;
    const eng::Vec3 f = c.camera.forward();
    const eng::Vec3 up = eng::normalize(eng::cross(f, eng::Vec3{f.z, 0, -f.x}));
    int x = 0, top = 0, bottom = 0;
    if (!c.to_pixel(middle + up * (kSize * 0.5f), x, top) || !c.to_pixel(middle - up * (kSize * 0.5f), x, bottom))
        return out;
    float lo = 1e9f, hi = -1e9f;
    out.step = 0;
    for (int row = std::max(top + 2, 0); row + 1 < std::min(bottom - 2, c.picture.height); ++row) {
        const float a = luma_of(c.picture, x, row), b = luma_of(c.picture, x, row + 1);
        lo = std::min({lo, a, b}), hi = std::max({hi, a, b});
        if (std::fabs(b - a) > out.step) out.step = std::fabs(b - a), out.row = row;
    }
    out.range = std::max(hi - lo, 0.0f);
    return out;
}

void check(Context& c, std::vector<std::string>& report) {
    if (!state->soft_drawn) {
        report.push_back("the frame pipe gave no scene depth: the smoke was drawn hard");
        return;
    }
    const char* names[2] = {"floor", "wall"};
    const eng::Vec3* pairs[2] = {kFloorPair, kWallPair};
    for (int i = 0; i < 2; ++i) {
        const Column hard = walk(c, pairs[i][0]), soft = walk(c, pairs[i][1]);
        std::printf("world_shot: %s: the hard sprite's largest step %.0f of %.0f (row %d), the soft one's %.0f of %.0f "
                    "(row %d)\n",
                    names[i], hard.step, hard.range, hard.row, soft.step, soft.range, soft.row);
        if (hard.step < 0 || soft.step < 0) {
            report.push_back(std::string(names[i]) + ": a sprite is out of the picture");
            continue;
        }
        // The hard sprite changes colour at one line; the soft one spreads the change over rows.
        if (!(hard.range > 30 && hard.step > 0.5f * hard.range))
            report.push_back(std::string(names[i]) + ": the hard sprite shows no edge to compare with");
        if (!(soft.step < 0.3f * std::max(soft.range, hard.range)))
            report.push_back(std::string(names[i]) + ": the soft sprite cuts it with a hard line");
    }
}

void finish() {
    delete state;
    state = nullptr;
    world_scene_finish();
}

}  // namespace

void add_scenes_smoke(SceneList& out) {
    Scene s;
    s.name = "smoke";
    s.about = "hard and soft smoke where it meets the plain floor and wall, through the frame pipe: --samples, --fidelity";
    s.width = 480;
    s.height = 270;
    s.prepare = prepare;
    s.draw = draw;
    s.check = check;
    s.finish = finish;
    out.push_back(s);
}

}  // namespace world_shot
