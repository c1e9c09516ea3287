// The code-built world through the frame pipe: begin, the opaque world, after_world with two
// lamps and the sun in the sky, the effects, and finish into the back buffer, at a Fidelity
// preset (or off) and a sample count. The world is first drawn straight into the back buffer
// for the checks to compare with.
#include <algorithm>
#include <cmath>
#include <memory>

#include "Engine/Render/device.h"
#include "Game/Render/FramePipe/frame_pipe.h"
#include "Game/Render/World/world_renderer.h"
#include "shot.h"
#include "world_scene.h"

namespace world_shot {

namespace {

// A warm lamp over the floor in the bake's shade, and a cold one over the water.
const eng::Vec3 kLamp{-420, 30, 300};
const eng::Vec3 kPool{-420, 0, 300};
const eng::Vec3 kOpenFloor{100, 0, 650};  // far from lamps, walls and the box
const eng::Vec3 kCorner{-120, 2, 795};   // where the floor meets the wall
const eng::Vec3 kWallAbove{-120, 120, 800};
const eng::Vec3 kSkyBody{-0.25f, 0.15f, 1};

struct State {
    lkv::FramePipe pipe;
    bool pipe_ok = false;
    eng::Image reference;
    lkv::FidelitySettings settings;
    bool fidelity = false;
} * state = nullptr;

bool prepare(Context& c, std::string* error) {
    if (!world_scene_prepare(c, error, c.options.water)) return false;
    state = new State;
    state->pipe_ok = state->pipe.init(c.device);
    if (!state->pipe_ok) {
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
    if (c.options.water) state->settings.water = state->settings.reflections = true;
    return true;
}

void draw(Context& c) {
    // The world as drawn without the pipe.
    world_scene_opaque(c);
    world_scene_effects(c);
    c.device.read_back(state->reference);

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
    c.renderer.water = f.fidelity && f.settings.water;
    world_scene_opaque(c);
    lkv::FramePipe::Light lamp;
    lamp.position = kLamp;
    lamp.reach = 260;
    lamp.colour = {1.0f, 0.62f, 0.3f};
    pipe.lights.push_back(lamp);
    lamp.position = (kWaterMin + kWaterMax) * 0.5f + eng::Vec3{0, 60, 0};
    lamp.colour = {0.3f, 0.5f, 1.0f};
    lamp.pool = 0.5f;
    pipe.lights.push_back(lamp);
    lkv::FrameSun sun;
    sun.light_dir = kSunDir;
    sun.colour = {0.75f, 0.72f, 0.66f};
    sun.body_dir = kSkyBody;
    pipe.after_world(c.camera, sun);
    c.renderer.surface_targets = false;
    world_scene_effects(c);
    pipe.finish();
}

float luma(const float c[3]) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

// The mean luma around a world point in a picture.
float luma_at(const Context& c, const eng::Image& picture, const eng::Vec3& p, int r) {
    Context view{c.options, c.device, c.renderer, c.camera, c.width, c.height, {}};
    view.picture = picture;
    float rgb[3] = {0, 0, 0};
    if (!view.mean_at(p, r, rgb)) return -1;
    return luma(rgb);
}

void check(Context& c, std::vector<std::string>& report) {
    const eng::Image& ref = state->reference;
    if (ref.width != c.picture.width || ref.height != c.picture.height) {
        report.push_back("the reference picture was not read");
        return;
    }
    const lkv::FidelitySettings& f = state->settings;
    if (!state->fidelity) {
        // Off: the picture as the world drew it (multisampling only smooths the edges).
        double sum = 0;
        for (size_t i = 0; i < ref.pixels.size(); ++i) {
            sum += std::abs(int(ref.pixels[i]) - int(c.picture.pixels[i]));
        }
        const double mean = sum / double(ref.pixels.size());
        if (mean > (c.options.samples > 1 ? 3.0 : 0.5)) {
            report.push_back("off: the picture differs from the world as drawn (mean " + std::to_string(mean) + ")");
        }
        return;
    }
    // Ratios of the finished picture to the world as drawn, against open floor, so that the
    // grade and the vignette cancel out.
    auto ratio = [&](const eng::Vec3& p, const char* what) {
        const float a = luma_at(c, c.picture, p, 2), b = luma_at(c, ref, p, 2);
        if (a < 0 || b <= 0) {
            report.push_back(std::string(what) + ": out of the picture");
            return 1.0f;
        }
        return a / b;
    };
    const float open = ratio(kOpenFloor, "open floor");
    const float lit = f.lights && f.lights_strength > 0 ? 1.15f : 0.0f;
    const float pool = ratio(kPool, "lamp's pool");
    if (lit > 0 && !(pool > open * lit)) {
        report.push_back("lights: the lamp does not brighten its pool (" + std::to_string(pool) + " against " +
                         std::to_string(open) + " on open floor)");
    }
    const float corner = ratio(kCorner, "corner"), wall = ratio(kWallAbove, "wall");
    if (f.shade >= 1 && f.shade_strength > 0 && !(corner < wall * 0.95f)) {
        report.push_back("contact shadow: the corner is not darker than the open wall (" + std::to_string(corner) +
                         " against " + std::to_string(wall) + ")");
    }
    if (!f.lights && !(std::fabs(pool - open) < 0.08f)) {
        report.push_back("lights off: the lamp's pool changed");
    }
}

void finish() {
    delete state;
    state = nullptr;
    world_scene_finish();
}

}  // namespace

void add_scenes_fidelity(SceneList& out) {
    Scene s;
    s.name = "fidelity";
    s.about = "the world scene through the frame pipe with two lamps and the sun: --fidelity, --samples, --water";
    s.width = 320;
    s.height = 180;
    s.prepare = prepare;
    s.draw = draw;
    s.check = check;
    s.finish = finish;
    out.push_back(s);
}

}  // namespace world_shot
