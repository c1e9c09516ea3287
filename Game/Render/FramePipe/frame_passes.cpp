// The frame pipe's passes after the opaque world (linear depth, contact shadow, lights, glints,
// reflections, the sky body) and the finish (glow, shafts, grade, FXAA, the output copy).
#include <algorithm>
#include <cmath>

#include "Game/Render/FramePipe/frame_pipe.h"
#include "Game/Render/World/camera.h"
#include "Game/Rules/angles.h"

namespace lkv {

namespace {

// Each light costs a draw of its own, so draw_lights keeps only this many, those of the highest
// priority.
constexpr size_t kMostLights = 24;

// A vector too short to have a direction gives zero instead of a division by almost nothing.
eng::Vec3 unit_or_zero(const eng::Vec3& v) {
    const float len = eng::length(v);
    return len > 1e-8f ? v * (1.0f / len) : eng::Vec3{};
}

// A direction into view space: the view's axes are the columns of its rotation (row vectors).
eng::Vec3 rotate(const eng::Vec3& d, const kv::Mat4& view) {
    // Only the rotation part is used. The translation in m[12] to m[14] must stay out, because a
    // direction has no position.
    const float* m = view.m;
    return {d.x * m[0] + d.y * m[4] + d.z * m[8], d.x * m[1] + d.y * m[5] + d.z * m[9],
            d.x * m[2] + d.y * m[6] + d.z * m[10]};
}

void set4(float out[4], float x, float y, float z, float w) {
    out[0] = x, out[1] = y, out[2] = z, out[3] = w;
}

}  // namespace

// Turns a day count into one of 24 cells by its place within kMonth. Day 0 lies about 22.62 days
// into the cycle, which is 18.38 of 24, so it gives cell 18. The clamp keeps the result within 3
// to 20.
int32_t FramePipe::moon_cell(double days) {
    constexpr double kMonth = 29.530588853;
    double a = std::fmod(days - 10962.76, kMonth);
    // fmod keeps the sign of its first operand, so days before the starting day come out negative.
    if (a < 0) a += kMonth;
    return std::clamp(int32_t(a / kMonth * 24.0), 3, 20);
}

// Limits the next draw to the screen area of a view-space sphere, by setting the viewport and
// post_constants.rect; the caller must still upload. False means there is nothing to draw and
// neither was changed. For a centre of (0, 0, 100), a radius of 10 and tan_x of 1, x runs from
// -0.111 to 0.111, which on a picture 1920 wide is pixels 853 to 1067.
bool FramePipe::screen_rect(const eng::Vec3& c, float radius, float tan_x, float tan_y) {
    float x0 = -1, x1 = 1, y0 = -1, y1 = 1;
    const float n = c.z - radius;
    // The sphere's nearest depth is the divisor. At 8 or less it is close to the eye or behind it,
    // where the division would explode or change sign, so the whole picture is used.
    if (n > 8) {
        x0 = std::max((c.x - radius) / (tan_x * n), -1.0f);
        x1 = std::min((c.x + radius) / (tan_x * n), 1.0f);
        y0 = std::max((c.y - radius) / (tan_y * n), -1.0f);
        y1 = std::min((c.y + radius) / (tan_y * n), 1.0f);
        // A sphere past the edge leaves x0 at or beyond x1. The negated form also refuses NaN.
        if (!(x0 < x1) || !(y0 < y1)) return false;
    }
    const float W = float(picture.width), H = float(picture.height);
    const float px0 = std::floor((x0 * 0.5f + 0.5f) * W), px1 = std::ceil((x1 * 0.5f + 0.5f) * W);
    // Clip y grows upwards and pixel rows grow downwards, so the top row comes from y1.
    const float py0 = std::floor((0.5f - y1 * 0.5f) * H), py1 = std::ceil((0.5f - y0 * 0.5f) * H);
    if (px1 - px0 < 1 || py1 - py0 < 1) return false;
    device->set_viewport({px0, py0, px1 - px0, py1 - py0});
    set4(post_constants.rect, px0 / W, py0 / H, (px1 - px0) / W, (py1 - py0) / H);
    return true;
}

// Runs once the opaque world is drawn, and the order matters. Linear depth comes first because the
// later passes read it. The contact shadow multiplies the picture before the lights are added, so
// it does not darken them. Reflections copy the picture after that and so include the lights.
void FramePipe::after_world(const Camera& camera, const FrameSun& sun) {
    if (!in_frame || !frame.fidelity || !finishing_ready || !linear_depth.texture) return;
    const FidelitySettings& f = frame.settings;
    const kv::Mat4& view = camera.view;

    if (f.shafts && f.shafts_strength > 0) {
        const eng::Vec3 d = unit_or_zero(sun.body_dir);
        float w = 0;
        // The body has only a direction, so a point 10000 units from the eye along it is projected
        // to find its place on screen.
        const eng::Vec3 clip = transform_point(camera.eye + d * 10000.0f, camera.view_proj, &w);
        const float facing = eng::dot(camera.forward(), d);
        if (w > 1 && facing > 0.15f) {
            sun_uv[0] = clip.x / w * 0.5f + 0.5f;
            sun_uv[1] = 0.5f - clip.y / w * 0.5f;
            // The shafts fade in as the camera turns towards the body: a facing of 0.15 gives 0,
            // 0.375 gives 0.5, and 0.6 or more gives 1.
            shaft_weight = std::clamp((facing - 0.15f) / 0.45f, 0.0f, 1.0f);
        }
    }
    const bool shade_on = f.shade >= 1 && f.shade_strength > 0;
    // The shaft weight counts here although shafts are drawn in finish(), because they need the
    // linear depth made below.
    if (!shade_on && !surfaces_bound && !(lights_ready && f.sun) && shaft_weight <= 0) return;

    // The field of view is the horizontal one of a 16:9 picture. At 90 degrees tan_y is 0.5625,
    // and tan_x becomes 1 at 16:9 and 0.75 at 4:3.
    const float tan_y = std::tan(radians(camera.fov) * 0.5f) / 1.7777778f;
    const float aspect = picture.height > 0 ? float(picture.width) / float(picture.height) : 1.7777778f;
    const float tan_x = tan_y * aspect;
    PostConstants& k = post_constants;
    set4(k.proj, tan_x, tan_y, camera.near, camera.far);
    set4(k.ao, f.shade_radius, f.shade_strength, 2, 1.3f);
    // This also undoes later changes to the shared constants: draw_reflections leaves counts[2] at
    // 1 and finish() changes counts[1].
    set4(k.counts, f.shade >= 3 ? 20.0f : f.shade == 2 ? 12.0f : 8.0f, 0.72f, 0, 0);
    const float* m = view.m;
    set4(k.cam_r, m[0], m[4], m[8], 0);
    set4(k.cam_u, m[1], m[5], m[9], 0);
    set4(k.cam_f, m[2], m[6], m[10], 0);

    begin_depth_passes();
    depth_ready = make_linear_depth();
    // The light and reflection passes read the resolved textures, so a multisampled surface and
    // albedo must be resolved before them.
    if (depth_ready && surfaces_bound && samples >= 2) {
        unbind_targets();
        device->resolve(*surface_resolved.texture, *surface.texture);
        device->resolve(*albedo_resolved.texture, *albedo.texture);
    }
    if (shade_on && depth_ready) {
        draw_pass(shade, ao, {linear_depth.texture.get()}, &linear_depth);
        draw_pass(shade_blur, ao_blur, {shade.texture.get(), linear_depth.texture.get()}, &shade);
    }
    bind_picture_alone();
    const eng::Viewport whole{0, 0, float(picture.width), float(picture.height)};
    set4(k.rect, 0, 0, 1, 1);
    if (shade_on && depth_ready) {
        set_size(k.dst, picture.width, picture.height);
        set_size(k.src, shade_blur.width, shade_blur.height);
        upload();
        device->set_blend_state(multiply_blend);
        device->set_program(programs[ao_apply].get());
        device->set_texture(0, shade_blur.texture.get());
        device->draw(eng::Topology::triangle_list, 3, 0);
        device->set_texture(0, nullptr);
    }
    if (depth_ready && surfaces_bound) draw_lights(camera, sun, tan_x, tan_y);
    if (depth_ready && surfaces_bound && f.reflections) draw_reflections();
    if (depth_ready && lights_ready && f.sun) draw_sky_body(camera, sun, tan_x, tan_y);
    // A light or the sky body may have left the viewport at its own small rectangle.
    device->set_viewport(whole);
    device->set_blend_state(no_blend);
    device->set_depth_state(depth_on);
}

void FramePipe::begin_depth_passes() {
    // The passes draw three vertices with no buffer bound, so the vertex shader makes the triangle
    // from the vertex number.
    device->set_vertex_buffer(nullptr, 0);
    device->set_constants(0, post.get());
    device->set_sampler(0, linear_clamp);
    device->set_sampler(1, point_clamp);
    device->set_raster_state(no_cull);
    device->set_depth_state(depth_off);
    // The picture's depth is about to be read as a texture, which cannot be done while it is still
    // bound as a target.
    unbind_targets();
}

// Linear depth from the picture's depth into linear_depth; false when this picture cannot have it.
bool FramePipe::make_linear_depth() {
    if (samples == 1 && programs[linearize]) {
        draw_pass(linear_depth, linearize, {depth.texture.get()});
        return true;
    }
    if (samples >= 2 && programs[linearize_ms]) {
        // Multisampled depth needs a shader of its own and goes in slot 4. The slot is emptied
        // afterwards so that the depth can be bound as a target again.
        device->set_texture(4, depth.texture.get());
        draw_pass(linear_depth, linearize_ms, {});
        device->set_texture(4, nullptr);
        return true;
    }
    return false;
}

void FramePipe::bind_picture_alone() {
    // Textures are released first, since one of them may be about to become a target.
    unbind_sources();
    const eng::TargetRef colour{picture.texture.get(), 0};
    device->set_targets(std::span<const eng::TargetRef>(&colour, 1), {depth.texture.get(), 0});
    device->set_viewport({0, 0, float(picture.width), float(picture.height)});
}

// Gives effects the linear depth on demand, reusing what after_world made. If it has to be made
// now, the picture is bound again afterwards so that drawing can go on. Null means that the caller
// must do without depth.
eng::Texture* FramePipe::scene_depth(const Camera& camera) {
    if (!in_frame) return nullptr;
    if (depth_ready) return linear_depth.texture.get();
    if (scene_depth_refused || (samples == 1 ? !programs[linearize] : !programs[linearize_ms])) return nullptr;
    if (!linear_depth.texture &&
        !make_target(linear_depth, picture.width, picture.height, eng::TextureFormat::r32f, 1)) {
        scene_depth_refused = true;  // tried once: the effects stay hard from now on
        return nullptr;
    }
    // The same projection as in after_world, so linear depth means the same whichever of the two
    // made it.
    const float tan_y = std::tan(radians(camera.fov) * 0.5f) / 1.7777778f;
    const float aspect = picture.height > 0 ? float(picture.width) / float(picture.height) : 1.7777778f;
    set4(post_constants.proj, tan_y * aspect, tan_y, camera.near, camera.far);
    begin_depth_passes();
    depth_ready = make_linear_depth();
    bind_picture_alone();
    device->set_blend_state(no_blend);
    device->set_depth_state(depth_on);
    return depth_ready ? linear_depth.texture.get() : nullptr;
}

void FramePipe::draw_lights(const Camera& camera, const FrameSun& sun, float tan_x, float tan_y) {
    const FidelitySettings& f = frame.settings;
    if (!f.lights) return;
    struct Candidate {
        const Light* light;
        eng::Vec3 v;
        float priority;
    };
    std::vector<Candidate> candidates;
    for (const Light& l : lights) {
        // Written this way round so that a NaN reach is skipped as well.
        if (!(l.reach > 1)) continue;
        const eng::Vec3 v = transform_point(l.position, camera.view);
        if (camera.near > v.z + l.reach) continue;
        // The view is widest at the sphere's far side, so testing there drops only lights that
        // cannot reach into it. With tan_x 1, depth 100 and reach 100, a light at x 350 is dropped
        // because 250 exceeds 200.
        const float e = std::max(1.0f, v.z + l.reach);
        if (std::fabs(v.x) - l.reach > tan_x * e || std::fabs(v.y) - l.reach > tan_y * e) continue;
        const float brightest = std::max({l.colour.x, l.colour.y, l.colour.z});
        const float r2 = l.reach * l.reach;
        // Brightness scaled by squared reach over squared distance: a light at half its reach
        // counts four times its colour. The floor limits the factor to 20 and prevents a division
        // by zero at the eye.
        candidates.push_back({&l, v, brightest * r2 / std::max(0.05f * r2, eng::dot(v, v))});
    }
    // Stable, so lights of equal priority keep their list order and the cut does not swap them at
    // random.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.priority > b.priority; });
    if (candidates.size() > kMostLights) candidates.resize(kMostLights);

    PostConstants& k = post_constants;
    device->set_blend_state(add_blend);
    device->set_texture(0, linear_depth.texture.get());
    device->set_texture(1, surface_resolved.texture.get());
    device->set_texture(2, albedo_resolved.texture.get());
    if (f.lights_strength > 0 && !candidates.empty()) {
        device->set_program(programs[light].get());
        for (const Candidate& c : candidates) {
            if (!screen_rect(c.v, c.light->reach, tan_x, tan_y)) continue;
            const float s = f.lights_strength;
            set4(k.light_pos, c.v.x, c.v.y, c.v.z, c.light->reach);
            set4(k.light_col, c.light->colour.x * s, c.light->colour.y * s, c.light->colour.z * s, c.light->pool);
            set4(k.light_aux, f.shine, 1, 0, 0);
            set_size(k.dst, picture.width, picture.height);
            set_size(k.src, picture.width, picture.height);
            // The constants differ for every light, so they must be uploaded before each draw.
            upload();
            device->draw(eng::Topology::triangle_list, 3, 0);
            ++lights_drawn;
        }
        lights_most = std::max(lights_most, lights_drawn);
    }
    if (f.shine > 0) {
        // The last light left its own rectangle behind, and the glint covers the whole picture.
        device->set_viewport({0, 0, float(picture.width), float(picture.height)});
        set4(k.rect, 0, 0, 1, 1);
        // The negation turns the direction of the light into the direction towards its source.
        const eng::Vec3 s = rotate(unit_or_zero(sun.light_dir * -1.0f), camera.view);
        set4(k.sun_v, s.x, s.y, s.z, f.shine);
        set4(k.sun_col, sun.colour.x, sun.colour.y, sun.colour.z, 0);
        set_size(k.dst, picture.width, picture.height);
        set_size(k.src, picture.width, picture.height);
        upload();
        device->set_program(programs[sun_glint].get());
        device->draw(eng::Topology::triangle_list, 3, 0);
    }
    unbind_sources();
}

void FramePipe::draw_reflections() {
    PostConstants& k = post_constants;
    // The picture cannot be read while it is being drawn to, so the reflections sample a resolved
    // or copied version.
    const Target* source = &picture_copy;
    if (samples >= 2) {
        unbind_targets();
        device->resolve(*resolved.texture, *picture.texture);
        source = &resolved;
    } else {
        // Neutral values for the copy program, which finish() also uses with a sharpen strength in
        // the fourth place.
        set4(k.grade, 1, 1, 0, 0);
        draw_pass(picture_copy, copy, {picture.texture.get()});
    }
    k.counts[2] = 1;
    draw_pass(reflections_target, ssr,
              {source->texture.get(), linear_depth.texture.get(), surface_resolved.texture.get()}, source);
    unbind_sources();
    const eng::TargetRef colour{picture.texture.get(), 0};
    device->set_targets(std::span<const eng::TargetRef>(&colour, 1), {depth.texture.get(), 0});
    device->set_viewport({0, 0, float(picture.width), float(picture.height)});
    set4(k.rect, 0, 0, 1, 1);
    set_size(k.dst, picture.width, picture.height);
    set_size(k.src, reflections_target.width, reflections_target.height);
    upload();
    device->set_blend_state(over_blend);
    device->set_program(programs[ssr_apply].get());
    device->set_texture(0, reflections_target.texture.get());
    device->set_texture(1, linear_depth.texture.get());
    device->set_texture(2, surface_resolved.texture.get());
    device->draw(eng::Topology::triangle_list, 3, 0);
    unbind_sources();
}

void FramePipe::draw_sky_body(const Camera& camera, const FrameSun& sun, float tan_x, float tan_y) {
    const FidelitySettings& f = frame.settings;
    const eng::Vec3 dv = rotate(unit_or_zero(sun.body_dir), camera.view);
    // Bodies behind the camera, or more than about 87 degrees off its axis, are not drawn.
    if (dv.z <= 0.05f) return;
    const float radius = std::tan(radians(sun.moon ? 2.3f : 1.5f));
    const float reach = std::tan(radians(sun.moon ? 8.0f : 15.0f));
    // The body is treated as a sphere 1000 units away. For the sun, 15 degrees gives a radius of
    // about 389.
    if (!screen_rect(dv * 1000.0f, 1000.0f * 1.45f * reach, tan_x, tan_y)) return;
    const bool corona_on = corona && f.corona > 0;
    const float strength = corona_on ? f.corona * (sun.moon ? 0.5f : 1.0f) : 0.0f;
    PostConstants& k = post_constants;
    set4(k.body, radius, reach, strength, 0);
    set4(k.sun_v, dv.x, dv.y, dv.z, 0);
    eng::Vec3 up = rotate({0, 1, 0}, camera.view);
    // Within about 11 degrees of straight up or down, the up vector is almost parallel to the
    // body's direction and cannot orient it, so the view's x axis is used.
    if (std::fabs(eng::dot(up, dv)) > 0.98f) up = {1, 0, 0};
    set4(k.sun_up, up.x, up.y, up.z, 0);
    if (sun.moon) {
        set4(k.body_col, 0.95f, 0.95f, 0.86f, moon ? 1.0f : 0.0f);
        const int32_t cell = moon_cell(clock_days ? clock_days() : 0.0);
        // The moon texture has 4 columns and 6 rows. Cell 18, which is also what a missing clock
        // gives, is column 2 of row 4, so its corner is at 0.5, 0.667.
        set4(k.body_uv, float(cell % 4) * 0.25f, float(cell / 4) / 6.0f, 0.25f, 1.0f / 6.0f);
    } else {
        // The brightest channel becomes 1 and the others stay at 0.6 or above: (2, 1, 0) gives (1,
        // 0.8, 0.6). The 0.05 keeps a black sun from dividing by zero.
        const float top = std::max({sun.colour.x, sun.colour.y, sun.colour.z, 0.05f});
        set4(k.body_col, 0.6f + 0.4f * sun.colour.x / top, 0.6f + 0.4f * sun.colour.y / top,
             0.6f + 0.4f * sun.colour.z / top, 0);
    }
    set_size(k.dst, picture.width, picture.height);
    set_size(k.src, picture.width, picture.height);
    upload();
    device->set_blend_state(add_blend);
    device->set_program(programs[sky_body_pass].get());
    device->set_texture(0, linear_depth.texture.get());
    // Without a corona the slot is filled with the depth texture, and the strength of 0 set above
    // goes with it.
    device->set_texture(1, corona_on ? corona.get() : linear_depth.texture.get());
    device->set_texture(2, sun.moon && moon ? moon.get() : linear_depth.texture.get());
    device->draw(eng::Topology::triangle_list, 3, 0);
    unbind_sources();
}

void FramePipe::finish() {
    if (!in_frame) return;
    // From here on after_world and scene_depth do nothing until a new frame begins.
    in_frame = false;
    device->set_vertex_buffer(nullptr, 0);
    device->set_constants(0, post.get());
    device->set_sampler(0, linear_clamp);
    device->set_sampler(1, point_clamp);
    device->set_raster_state(no_cull);
    device->set_depth_state(depth_off);
    const Target* src = &picture;
    // The picture has changed since any resolve made for the reflections, so it is resolved again.
    if (samples >= 2 && resolved.texture) {
        unbind_targets();
        device->resolve(*resolved.texture, *picture.texture);
        src = &resolved;
    }
    PostConstants& k = post_constants;
    float sharpen = 0;
    const Target* out = src;
    if (frame.fidelity && finishing_ready && finish_a.texture) {
        const FidelitySettings& f = frame.settings;
        const bool glow_on = f.glow && f.glow_strength > 0;
        const bool shafts_on = f.shafts && f.shafts_strength > 0 && shaft_weight > 0 && depth_ready;
        set4(k.bloom, f.glow_threshold, 0.12f * f.glow_threshold, glow_on ? f.glow_strength : 0, 0);
        set4(k.grade, f.saturation, f.contrast, f.vignette, 0);
        set4(k.finish, float(f.curve), f.dither ? 1.0f : 0.0f, f.exposure, 0);
        set4(k.shaft, sun_uv[0], sun_uv[1], shafts_on ? f.shafts_strength * shaft_weight : 0, 0);
        const float black[4] = {0, 0, 0, 1};
        if (glow_on) {
            draw_pass(glow[0], prefilter, {src->texture.get()}, src);
            for (size_t i = 1; i < glow.size(); ++i) draw_pass(glow[i], down, {glow[i - 1].texture.get()}, &glow[i - 1]);
            // Walks back up from the second smallest level, adding each one onto the next. With
            // five levels i runs 3, 2, 1, 0; testing before the decrement keeps the unsigned index
            // from wrapping.
            for (size_t i = glow.size() - 1; i-- > 0;) {
                draw_pass(glow[i], up, {glow[i + 1].texture.get()}, &glow[i + 1], add_blend);
            }
        } else {
            unbind_targets();
            // The final pass reads this texture even with glow off, so it must not hold an earlier
            // frame's glow.
            device->clear_colour({glow[0].texture.get(), 0}, black);
        }
        if (shafts_on) {
            k.counts[1] = 0.72f;
            draw_pass(shafts_a, shaft_mask, {src->texture.get(), linear_depth.texture.get()}, src);
            draw_pass(shafts_b, shaft_blur, {shafts_a.texture.get()}, &shafts_a);
            // The second blur uses a smaller value and writes back into shafts_a, the texture the
            // final pass reads.
            k.counts[1] = 0.06f;
            draw_pass(shafts_a, shaft_blur, {shafts_b.texture.get()}, &shafts_b);
        } else {
            unbind_targets();
            device->clear_colour({shafts_a.texture.get(), 0}, black);
        }
        draw_pass(finish_a, final_pass, {src->texture.get(), glow[0].texture.get(), shafts_a.texture.get()}, src);
        out = &finish_a;
        if (f.smooth_edges) {
            draw_pass(finish_b, fxaa, {finish_a.texture.get()}, &finish_a);
            out = &finish_b;
        }
        sharpen = f.sharpen;
    }
    unbind_sources();
    const eng::TargetRef back{device->back_buffer(), 0};
    device->set_targets(std::span<const eng::TargetRef>(&back, 1), {});
    const float* win = frame.window;
    // A window without a width or height means the full size of the back buffer.
    const float w = win[2] > 0 ? win[2] : float(device->width);
    const float h = win[3] > 0 ? win[3] : float(device->height);
    device->set_viewport({std::floor(win[0]), std::floor(win[1]), std::floor(w), std::floor(h)});
    // The grade was already applied in the final pass, so the copy gets neutral values and only
    // sharpens. Without the fidelity passes sharpen is 0.
    set4(k.grade, 1, 1, 0, sharpen);
    set4(k.rect, 0, 0, 1, 1);
    set_size(k.dst, int32_t(w), int32_t(h));
    set_size(k.src, out->width, out->height);
    upload();
    device->set_blend_state(no_blend);
    device->set_program(programs[copy].get());
    device->set_texture(0, out->texture.get());
    device->draw(eng::Topology::triangle_list, 3, 0);
    device->set_texture(0, nullptr);
    // Leaves the full back buffer, depth testing and culling set for whatever is drawn next.
    device->set_viewport({0, 0, float(device->width), float(device->height)});
    device->set_depth_state(depth_on);
    device->set_raster_state(back_cull);
}

}  // namespace lkv
