// The model stage on a client folder: a force's portrait (left, 256 x 384) beside the soldier
// as dressed (middle, 512 x 768) and the force's bare soldier (right, 512 x 768) over a grey
// ground, each copied from the stage's own picture. Part 49152 is the scene's own: a pack part of
// the force whose model, the body folder's helmet, is written in capitals as a catalogue may
// write it.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "Engine/Core/clock.h"
#include "Engine/Render/device.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Render/FramePipe/frame_pipe.h"
#include "Engine/Core/strings.h"
#include "Game/Render/ModelStage/model_stage.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/pack_registry.h"
#include "Game/Rules/parts.h"
#include "shot.h"

namespace world_shot {

namespace {

constexpr int32_t kPortrait[4] = {0, 0, 256, 384};
constexpr int32_t kSoldier[4] = {256, 0, 512, 768};
constexpr int32_t kBare[4] = {768, 0, 512, 768};
constexpr uint16_t kHelmetPart = 0xC000;

struct State {
    kv1::data::ClientFolder folder;
    lkv::pack::Registry registry;  // the scene's helmet part
    lkv::FramePipe pipe;  // its output copy places the pictures
    std::unique_ptr<lkv::ModelStage> stage;
    bool portrait = false, soldier = false;
    uint64_t dressed = 0, bare = 0;  // two soldiers of the force in one frame
    bool bare_drawn = false;
} * state = nullptr;

bool prepare(Context& c, std::string* error) {
    state = new State;
    if (c.options.force < 0) {
        *error = "the stage scene wants --force N";
        return false;
    }
    if (!state->folder.set_folder(c.options.data)) {
        *error = "the client folder was refused: " + c.options.data.string();
        return false;
    }
    if (!state->pipe.init(c.device)) {
        *error = "the output copy did not compile";
        return false;
    }
    if (const lkv::ForceDef* force = lkv::force_by_number(uint8_t(c.options.force))) {
        lkv::PartDef helmet;
        helmet.number = kHelmetPart;
        helmet.code = "x:stage:helmet";
        helmet.kind = lkv::PartWearable;
        helmet.force = force->number;
        helmet.slot = lkv::SlotHead;
        helmet.model = eng::to_upper("kv_o_" + force->body_model() + "_helmet");
        lkv::pack::Registry::Set set;
        set.parts.push_back(std::move(helmet));
        state->registry.install(std::move(set));
    }
    lkv::ModelStageHost host;
    host.device = &c.device;
    host.folder = &state->folder;
    host.registry = &state->registry;
    host.clock = [] { return 0.6; };
    state->stage = std::make_unique<lkv::ModelStage>(std::move(host));
    return true;
}

// Copies a texture into a rectangle of the back buffer.
void place(Context& c, eng::Texture* texture, const int32_t rect[4]) {
    lkv::FramePipe& pipe = state->pipe;
    eng::Device& d = c.device;
    const eng::TargetRef back{d.back_buffer(), 0};
    d.set_targets(std::span<const eng::TargetRef>(&back, 1), {});
    d.set_viewport({float(rect[0]), float(rect[1]), float(rect[2]), float(rect[3])});
    lkv::PostConstants& k = pipe.post_constants;
    k = {};
    k.grade[0] = k.grade[1] = 1;
    k.rect[2] = k.rect[3] = 1;
    k.dst[0] = float(rect[2]), k.dst[1] = float(rect[3]), k.dst[2] = 1.0f / float(rect[2]), k.dst[3] = 1.0f / float(rect[3]);
    k.src[0] = float(texture->desc.width), k.src[1] = float(texture->desc.height);
    k.src[2] = 1.0f / k.src[0], k.src[3] = 1.0f / k.src[1];
    d.update_buffer(*pipe.post, &k, sizeof k);
    d.set_vertex_buffer(nullptr, 0);
    d.set_constants(0, pipe.post.get());
    d.set_sampler(0, pipe.linear_clamp);
    d.set_sampler(1, pipe.point_clamp);
    d.set_blend_state(pipe.no_blend);
    d.set_raster_state(pipe.no_cull);
    d.set_depth_state(pipe.depth_off);
    d.set_program(pipe.programs[lkv::FramePipe::copy].get());
    d.set_texture(0, texture);
    d.draw(eng::Topology::triangle_list, 3, 0);
    d.set_texture(0, nullptr);
}

void draw(Context& c) {
    lkv::ModelStage& stage = *state->stage;
    const uint8_t force = uint8_t(c.options.force);
    const double until = eng::clock_seconds() + 60;
    lkv::ModelStage::Image portrait, soldier;
    while (eng::clock_seconds() < until) {
        portrait = stage.portrait(force);
        soldier = stage.soldier_image(force, c.options.angle, c.options.parts);
        if (portrait.texture && !stage.loading(force, c.options.parts)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    soldier = stage.soldier_image(force, c.options.angle, c.options.parts);
    // The bare force drawn in the same frame keeps a picture of its own.
    state->dressed = soldier.texture;
    const lkv::ModelStage::Image bare = stage.soldier_image(force, c.options.angle, {});
    state->bare = bare.texture;
    const float grey[4] = {0.3f, 0.34f, 0.38f, 1};
    c.device.clear_colour({c.device.back_buffer(), 0}, grey);
    if (eng::Texture* t = stage.picture_texture(portrait.texture)) {
        place(c, t, kPortrait);
        state->portrait = true;
    }
    if (eng::Texture* t = stage.picture_texture(soldier.texture)) {
        place(c, t, kSoldier);
        state->soldier = true;
    }
    if (eng::Texture* t = stage.picture_texture(bare.texture)) {
        place(c, t, kBare);
        state->bare_drawn = true;
    }
}

// Pixels of the dressed soldier that differ clearly from the bare one at the same place.
int differing_pixels(const Context& c) {
    int count = 0;
    for (int y = 0; y < kSoldier[3]; ++y) {
        for (int x = 0; x < kSoldier[2]; ++x) {
            const uint8_t* a = &c.picture.pixels[(size_t(y + kSoldier[1]) * size_t(c.width) + size_t(x + kSoldier[0])) * 4];
            const uint8_t* b = &c.picture.pixels[(size_t(y + kBare[1]) * size_t(c.width) + size_t(x + kBare[0])) * 4];
            int d = 0;
            for (int i = 0; i < 3; ++i) d += std::abs(int(a[i]) - int(b[i]));
            if (d > 48) ++count;
        }
    }
    return count;
}

// The mean of a block of pixels.
void mean(const Context& c, int x0, int y0, int w, int h, float rgb[3]) {
    float sum[3] = {0, 0, 0};
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            const uint8_t* p = &c.picture.pixels[(size_t(y) * size_t(c.width) + size_t(x)) * 4];
            for (int i = 0; i < 3; ++i) sum[i] += p[i];
        }
    }
    for (int i = 0; i < 3; ++i) rgb[i] = sum[i] / float(w * h);
}

void check(Context& c, std::vector<std::string>& report) {
    if (!state->portrait) report.push_back("portrait: none came");
    if (!state->soldier) report.push_back("soldier: none came");
    if (!c.options.parts.empty() && (!state->bare || state->bare == state->dressed)) {
        report.push_back("two soldiers of one force in one frame do not have two pictures");
    }
    if (c.width < 1280 || c.height < 768) {
        report.push_back("the picture must be at least 1280 x 768");
        return;
    }
    // The scene's helmet, asked for, dresses the soldier: he no longer looks like the bare one.
    const bool helmet_worn = std::find(c.options.parts.begin(), c.options.parts.end(), kHelmetPart) != c.options.parts.end();
    if (helmet_worn && state->bare_drawn && differing_pixels(c) < 100)
        report.push_back("soldier: the helmet does not show (he looks like the bare soldier)");
    float rgb[3];
    for (const int32_t* r : {kPortrait, kSoldier}) {
        const char* what = r == kPortrait ? "portrait" : "soldier";
        // The soldier stands opaque in the middle; the border around him is clear (black here).
        mean(c, r[0] + r[2] / 2 - 4, r[1] + r[3] / 2 - 4, 8, 8, rgb);
        if (rgb[0] + rgb[1] + rgb[2] < 30) report.push_back(std::string(what) + ": nothing in the middle");
        mean(c, r[0] + 2, r[1] + 2, 12, 12, rgb);
        if (rgb[0] + rgb[1] + rgb[2] > 3) report.push_back(std::string(what) + ": the corner is not clear");
    }
    // Beside the portrait, the ground shows.
    mean(c, 100, 600, 8, 8, rgb);
    if (rgb[2] < 80) report.push_back("the ground is not grey below the portrait");
}

void finish() {
    if (state) state->stage.reset();
    delete state;
    state = nullptr;
}

}  // namespace

void add_scenes_stage(SceneList& out) {
    Scene s;
    s.name = "stage";
    s.about = "a force's portrait beside the soldier as dressed and the bare one (part 49152: the scene's helmet): --data FOLDER --force N [--parts A,B] [--angle D]";
    s.width = 1280;
    s.height = 768;
    s.prepare = prepare;
    s.draw = draw;
    s.check = check;
    s.finish = finish;
    out.push_back(s);
}

}  // namespace world_shot
