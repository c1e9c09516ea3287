// The frame pipe's set-up, its targets, the start of a frame and the full-screen pass.
#include "Game/Render/FramePipe/frame_pipe.h"

#include <algorithm>
#include <chrono>

#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Game/Data/Archives/texture.h"
#include "Game/Render/Shaders/bundles.h"
#include "Game/UI/Kit/texture.h"

namespace lkv {

// Indexed by the Shader enum, so the order here must follow the enum's: ao is 3 and entry 3 is
// "ps_ao". A name left out would shift the later ones onto the wrong programs and leave a null at
// the end.
const char* const FramePipe::shader_names[shader_count] = {
    "ps_copy",    "ps_linearize",  "ps_linearize_ms", "ps_ao",    "ps_ao_blur",  "ps_ao_apply",
    "ps_prefilter", "ps_down",     "ps_up",           "ps_final", "ps_fxaa",     "ps_shaft_mask",
    "ps_shaft_blur", "ps_light",   "ps_sun_glint",    "ps_sky_body", "ps_ssr",   "ps_ssr_apply"};

namespace {

// All of these must compile or finishing_ready goes false. copy is absent because init demands it
// separately, and linearize_ms because it may fail without switching the others off.
constexpr FramePipe::Shader kFinishingSet[] = {
    FramePipe::linearize, FramePipe::ao,         FramePipe::ao_blur,   FramePipe::ao_apply,
    FramePipe::prefilter, FramePipe::down,       FramePipe::up,        FramePipe::final_pass,
    FramePipe::fxaa,      FramePipe::shaft_mask, FramePipe::shaft_blur};
// A failure in this set clears lights_ready alone; the finishing passes stay usable.
constexpr FramePipe::Shader kLightSet[] = {FramePipe::light, FramePipe::sun_glint,
                                           FramePipe::sky_body_pass, FramePipe::ssr,
                                           FramePipe::ssr_apply};

double wall_clock_days() {
    using namespace std::chrono;
    // Seconds since the epoch over 86400 seconds a day, kept fractional: 129600 s gives 1.5 days.
    return duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0;
}

}  // namespace

bool FramePipe::make_program(Shader shader, std::string& error) {
    programs[size_t(shader)] =
        device->create_program(post_bundle, "vs_full", shader_names[shader], {}, &error);
    return programs[size_t(shader)] != nullptr;
}

// Works through three tiers: copy is required, the finishing set may fail and leave a plain
// picture, and the light set is tried only when finishing succeeded. The device pointer is kept
// without ownership, so the device must outlive its use by the pipe.
bool FramePipe::init(eng::Device& d) {
    device = &d;
    // A clock set before init survives, which is how tests fix the date.
    if (!clock_days) clock_days = wall_clock_days;
    std::string error;
    if (!make_program(copy, error)) {
        eng::log::print(eng::log::error, "Frame: the output shader did not compile: %s", error.c_str());
        return false;
    }
    finishing_ready = true;
    for (Shader s : kFinishingSet) {
        // Stopping at the first failure keeps that shader's message for the warning below.
        // Programs already made stay in their slots, so finishing_ready, not a non-null program,
        // tells whether the set may be used.
        if (!make_program(s, error)) {
            finishing_ready = false;
            break;
        }
    }
    if (finishing_ready && device->max_samples(eng::TextureFormat::rgba8, 8) >= 2) {
        // The message goes into its own string and the result is dropped, so a failure here
        // changes neither flag.
        std::string ms_error;
        make_program(linearize_ms, ms_error);  // without it a multisampled frame has no depth passes
    }
    if (!finishing_ready) {
        eng::log::print(eng::log::warn, "Frame: the finishing shaders did not compile (%s)", error.c_str());
        lights_ready = false;
    } else {
        lights_ready = true;
        for (Shader s : kLightSet) {
            if (!make_program(s, error)) {
                lights_ready = false;
                eng::log::print(eng::log::warn, "Frame: Fidelity's light shaders did not compile (%s)",
                                error.c_str());
                break;
            }
        }
    }
    post = device->create_buffer(eng::BufferKind::constant, nullptr, sizeof(PostConstants), true);
    eng::SamplerDesc s;
    s.filter = 1;
    s.address = 1;
    s.max_anisotropy = 1;
    linear_clamp = device->create_sampler(s);
    s.filter = 0;
    point_clamp = device->create_sampler(s);
    eng::BlendDesc b;
    // One descriptor is edited from state to state, so the order of these blocks matters: enable
    // set here also holds for multiply_blend and over_blend.
    b.enable = 1;
    b.src_colour = eng::BlendFactor::one, b.dst_colour = eng::BlendFactor::one;
    b.src_alpha = eng::BlendFactor::one, b.dst_alpha = eng::BlendFactor::one;
    add_blend = device->create_blend_state(b);
    // The result is source times target: 0.5 drawn over 0.8 leaves 0.4. The alpha factors zero and
    // one keep the target's alpha, and over_blend below inherits them.
    b.src_colour = eng::BlendFactor::dst_colour, b.dst_colour = eng::BlendFactor::zero;
    b.src_alpha = eng::BlendFactor::zero, b.dst_alpha = eng::BlendFactor::one;
    multiply_blend = device->create_blend_state(b);
    b.src_colour = eng::BlendFactor::src_alpha, b.dst_colour = eng::BlendFactor::inv_src_alpha;
    over_blend = device->create_blend_state(b);
    no_blend = device->create_blend_state(eng::BlendDesc{});
    eng::RasterDesc r;
    r.cull = 0;
    no_cull = device->create_raster_state(r);
    back_cull = device->create_raster_state(eng::RasterDesc{});
    eng::DepthDesc dd;
    depth_on = device->create_depth_state(dd);
    dd.test = 0, dd.write = 0;
    depth_off = device->create_depth_state(dd);
    return true;
}

void FramePipe::load_body(const std::filesystem::path& path, const char* name,
                          std::shared_ptr<eng::Texture>& slot) {
    // Emptied first, so any early return leaves a null slot, not the picture of an earlier load.
    slot.reset();
    const auto bytes = eng::fs::read_file(path);
    if (!bytes) {
        eng::log::print(eng::log::warn, "Frame: %s: %s", name, "not found (Fidelity's sky goes without it)");
        return;
    }
    eng::Image image;
    std::string error;
    if (!kv1::data::decode_image(*bytes, image, &error)) {
        eng::log::print(eng::log::warn, "Frame: %s: %s", name, error.c_str());
        return;
    }
    slot = ui::make_texture(device, kv1::data::prepare_texture(image, true));
    if (!slot) eng::log::print(eng::log::warn, "Frame: %s: %s", name, "the card refused the picture");
}

void FramePipe::load_sky_bodies(const std::filesystem::path& content_folder) {
    if (!device) return;
    const std::filesystem::path folder = content_folder / "fidelity";
    load_body(folder / "corona.png", "corona.png", corona);
    load_body(folder / "moon.png", "moon.png", moon);
}

// Drops the old texture before asking for the new one, so this target does not hold both at once.
// Sizes are raised to at least 1, which small glow levels rely on: a height of 16 shifted right by
// 5 is 0 and becomes 1. On failure the texture is null but the new size stays recorded.
bool FramePipe::make_target(Target& target, int32_t width, int32_t height, eng::TextureFormat format,
                            int32_t target_samples) {
    target.texture.reset();
    target.width = std::max(1, width);
    target.height = std::max(1, height);
    eng::TextureDesc desc;
    desc.format = format;
    desc.width = target.width;
    desc.height = target.height;
    desc.samples = target_samples;
    desc.render_target = 1;
    target.texture = device->create_texture(desc, {});
    return target.texture != nullptr;
}

// Leaves picture, resolved and depth alone. The null textures are also the signal to rebuild:
// make_fidelity_targets looks at finish_a and make_surface_targets at surface.
void FramePipe::release_fidelity_targets() {
    for (Target* t : {&finish_a, &finish_b, &linear_depth, &shade, &shade_blur, &shafts_a, &shafts_b,
                      &surface, &albedo, &surface_resolved, &albedo_resolved, &picture_copy,
                      &reflections_target}) {
        t->texture.reset();
    }
    for (Target& g : glow) g.texture.reset();
}

void FramePipe::make_picture(int32_t width, int32_t height, int32_t requested) {
    const int32_t s = std::max(1, device->max_samples(eng::TextureFormat::rgba8, requested));
    bool ok = make_target(picture, width, height, eng::TextureFormat::rgba8, s);
    if (s >= 2) {
        // The call stands before "&& ok" so that it runs even after an earlier failure; the other
        // way round would skip the remaining targets.
        ok = make_target(resolved, width, height, eng::TextureFormat::rgba8, 1) && ok;
    } else {
        resolved.texture.reset();
    }
    ok = make_target(depth, width, height, eng::TextureFormat::d24s8, s) && ok;
    // The request is stored apart from the granted count because begin compares against the
    // request. If 8 were asked and 4 granted, comparing with samples would rebuild the picture
    // every frame.
    requested_samples = requested;
    samples = s;
    // These targets take their size, and the surfaces their sample count, from the picture, so
    // they cannot outlive a change to it.
    release_fidelity_targets();
    eng::log::print(eng::log::info, "Frame: the picture is %dx%d, %d sample%s a pixel%s", width, height, s,
                    s == 1 ? "" : "s", ok ? "" : " (FAILED)");
}

void FramePipe::make_fidelity_targets() {
    // finish_a stands for the whole set, which holds because a partial failure releases everything
    // below.
    if (finish_a.texture) return;
    const int32_t w = picture.width, h = picture.height, hw = w / 2, hh = h / 2;
    using F = eng::TextureFormat;
    bool ok = make_target(finish_a, w, h, F::rgba8, 1);
    ok = make_target(finish_b, w, h, F::rgba8, 1) && ok;
    ok = make_target(linear_depth, w, h, F::r32f, 1) && ok;
    ok = make_target(shade, hw, hh, F::r8, 1) && ok;
    ok = make_target(shade_blur, hw, hh, F::r8, 1) && ok;
    // Level k is the picture halved k times, rounding down: 1600 x 900 gives 800 x 450 at level 1
    // and 50 x 28 at level 5.
    for (int k = 1; k <= 5; ++k) ok = make_target(glow[size_t(k - 1)], w >> k, h >> k, F::r11g11b10f, 1) && ok;
    ok = make_target(shafts_a, hw, hh, F::r11g11b10f, 1) && ok;
    ok = make_target(shafts_b, hw, hh, F::r11g11b10f, 1) && ok;
    if (!ok) {
        eng::log::print(eng::log::warn, "Frame: the card would not make Fidelity's targets; it is off");
        // Clearing the flag keeps begin from trying the same allocation again each frame.
        finishing_ready = false;
        release_fidelity_targets();
    }
}

bool FramePipe::make_surface_targets() {
    if (surface.texture) return true;
    const int32_t w = picture.width, h = picture.height;
    using F = eng::TextureFormat;
    // The sample count must match the picture and depth, since bind_picture binds them all
    // together.
    bool ok = make_target(surface, w, h, F::rgba8, samples);
    ok = make_target(albedo, w, h, F::rgba8, samples) && ok;
    if (samples >= 2) {
        ok = make_target(surface_resolved, w, h, F::rgba8, 1) && ok;
        ok = make_target(albedo_resolved, w, h, F::rgba8, 1) && ok;
    } else {
        // With one sample there is nothing to resolve, so the resolved names share the same
        // textures. Later passes can read surface_resolved and albedo_resolved in either case, and
        // target_bytes has to avoid counting them twice.
        surface_resolved = surface;
        albedo_resolved = albedo;
        ok = make_target(picture_copy, w, h, F::rgba8, 1) && ok;
    }
    ok = make_target(reflections_target, w / 2, h / 2, F::rgba8, 1) && ok;
    if (!ok) {
        eng::log::print(eng::log::warn,
                        "Frame: the card would not make Fidelity's surface targets; its lights are off");
        for (Target* t : {&surface, &albedo, &surface_resolved, &albedo_resolved, &picture_copy,
                          &reflections_target}) {
            t->texture.reset();
        }
        lights_ready = false;
    }
    return ok;
}

void FramePipe::unbind_targets() { device->set_targets({}, {}); }

void FramePipe::unbind_sources(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) device->set_texture(i, nullptr);
}

void FramePipe::bind_picture() {
    eng::TargetRef colours[3] = {{picture.texture.get(), 0}, {surface.texture.get(), 0}, {albedo.texture.get(), 0}};
    device->set_targets(std::span<const eng::TargetRef>(colours, surfaces_bound ? 3 : 1),
                        {depth.texture.get(), 0});
}

// Readies the targets first, then clears and binds them, then resets the per-frame state. Without
// a device it returns early and in_frame is not set.
void FramePipe::begin(const FrameSettings& settings, const float clear[4]) {
    if (!device) return;
    frame = settings;
    // Works on the pipe's own copy of the settings: a width of 0 becomes 16 and 10000 becomes
    // 8192. The comparison below must see the clamped values, because the picture was made with
    // them.
    frame.width = std::clamp(frame.width, 16, 8192);
    frame.height = std::clamp(frame.height, 16, 8192);
    frame.samples = std::clamp(frame.samples, 1, 8);
    if (!picture.texture || picture.width != frame.width || picture.height != frame.height ||
        frame.samples != requested_samples) {
        make_picture(frame.width, frame.height, frame.samples);
    }
    // Must be cleared before bind_picture, which reads it to choose between one colour target and
    // three; last frame's value would otherwise carry over.
    surfaces_bound = false;
    if (frame.fidelity && finishing_ready) make_fidelity_targets();
    const FidelitySettings& f = frame.settings;
    // Lights count only when their strength or shine is above zero, while reflections or water
    // need the surfaces by themselves.
    const bool needs_surfaces = (f.lights && (f.lights_strength > 0 || f.shine > 0)) || f.reflections || f.water;
    // finishing_ready is tested again because make_fidelity_targets may just have cleared it.
    if (frame.fidelity && finishing_ready && lights_ready && needs_surfaces) {
        surfaces_bound = make_surface_targets();
    }
    if (surfaces_bound) {
        unbind_targets();
        // The surfaces start from zero, not the picture's clear colour, so pixels the world leaves
        // untouched hold no values from the last frame.
        const float zero[4] = {0, 0, 0, 0};
        device->clear_colour({surface.texture.get(), 0}, zero);
        device->clear_colour({albedo.texture.get(), 0}, zero);
    }
    bind_picture();
    device->set_viewport({0, 0, float(picture.width), float(picture.height)});
    device->clear_colour({picture.texture.get(), 0}, clear);
    device->clear_depth({depth.texture.get(), 0}, 1.0f);
    in_frame = true;
    // Marks last frame's linear depth as stale. The light list is emptied here too, so lights
    // pushed before begin are lost.
    depth_ready = false;
    shaft_weight = 0;
    lights.clear();
    lights_drawn = 0;
}

// Packs a size with its reciprocals, so 800 x 450 gives 800, 450, 0.00125 and about 0.00222. The
// floor of 1 prevents a division by zero.
void FramePipe::set_size(float out[4], int32_t w, int32_t h) {
    out[0] = float(w);
    out[1] = float(h);
    out[2] = 1.0f / float(std::max(w, 1));
    out[3] = 1.0f / float(std::max(h, 1));
}

void FramePipe::upload() { device->update_buffer(*post, &post_constants, sizeof post_constants); }

// Sets targets, viewport, blend, program and sources itself, but leaves samplers, depth and raster
// state as they are bound. Of the constants it writes only rect, dst and src; whatever else the
// shader reads must be in post_constants before the call, because the upload happens inside.
void FramePipe::draw_pass(const Target& target, Shader shader, std::initializer_list<eng::Texture*> sources,
                          const Target* source_size, eng::BlendState* blend) {
    // The new target may still be bound as a source from the previous pass, and a texture must not
    // be read and drawn to at once.
    unbind_sources();
    const eng::TargetRef colour{target.texture.get(), 0};
    device->set_targets(std::span<const eng::TargetRef>(&colour, 1), {});
    device->set_viewport({0, 0, float(target.width), float(target.height)});
    float* rect = post_constants.rect;
    // Back to the full target, since screen_rect narrows Rect for other draws.
    rect[0] = 0, rect[1] = 0, rect[2] = 1, rect[3] = 1;
    set_size(post_constants.dst, target.width, target.height);
    const Target& s = source_size ? *source_size : target;
    set_size(post_constants.src, s.width, s.height);
    upload();
    device->set_blend_state(blend ? blend : no_blend);
    device->set_program(programs[size_t(shader)].get());
    uint32_t slot = 0;
    for (eng::Texture* t : sources) device->set_texture(slot++, t);
    device->draw(eng::Topology::triangle_list, 3, 0);
}

uint64_t FramePipe::target_bytes() const {
    uint64_t sum = 0;
    auto add = [&](const Target& t) {
        if (t.texture) sum += eng::texture_bytes(t.texture->desc);
    };
    for (const Target* t : {&picture, &resolved, &depth, &finish_a, &finish_b, &linear_depth, &shade,
                            &shade_blur, &shafts_a, &shafts_b, &surface, &albedo, &picture_copy,
                            &reflections_target}) {
        add(*t);
    }
    // Counts the resolved surfaces only when they are textures of their own; at one sample the
    // pointers are equal, and after a release both are null.
    if (surface_resolved.texture != surface.texture) add(surface_resolved);
    if (albedo_resolved.texture != albedo.texture) add(albedo_resolved);
    for (const Target& g : glow) add(g);
    return sum;
}

}  // namespace lkv
