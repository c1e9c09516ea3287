// The soldiers' shadows: a depth map seen from the map's sun, read by the world shaders. A
// soldier's shadow may only take away sun the bake left, so the map's own shade stays as baked.
#include <cmath>
#include <cstring>

#include "Engine/Core/log.h"
#include "Game/Render/World/world_renderer.h"

namespace lkv {

bool WorldRenderer::begin_shadows(const eng::Vec3& centre, float reach) {
    shadow_strength = 0;
    if (!device || no_sun_shadows || !(reach > 1) || in_shadow_pass) return false;
    const float light = 0.3f * frame.sun_colour[0] + 0.6f * frame.sun_colour[1] + 0.1f * frame.sun_colour[2];
    const bool cast = !night_on_night && light >= 0.08f;
    const bool night_grade = grade_on && !day_grade;
    const float s = cast ? (night_grade ? 0.3f : 0.7f) : 0.0f;
    if (std::fabs(s - logged_strength) > 0.01f) {
        if (cast) {
            eng::log::print(eng::log::info, "Soldiers' shadows: the sun's light %.2f, so cast at %.2f", light, s);
        } else {
            eng::log::print(eng::log::info,
                            "Soldiers' shadows: the sun's light %.2f, so none cast (the shade under the feet stays)",
                            light);
        }
        logged_strength = s;
    }
    if (s <= 0.02f) return false;
    if (!shadow_map) {
        eng::TextureDesc desc;
        desc.format = eng::TextureFormat::d32f;
        desc.width = kShadowSize;
        desc.height = kShadowSize;
        desc.render_target = 1;
        shadow_map = device->create_texture(desc, {});
        if (!shadow_map) {
            eng::log::print(eng::log::warn,
                            "Soldiers' shadows: no %d x %d depth map on this card; the shade under the feet stays",
                            kShadowSize, kShadowSize);
            no_sun_shadows = true;  // never asked again
            return false;
        }
    }
    // The light falls at least this steeply, so a low sun's shadows stay on the map's square.
    eng::Vec3 d{frame.sun_dir[0], frame.sun_dir[1], frame.sun_dir[2]};
    if (d.y > -0.2f) d = eng::normalize({d.x, -0.2f, d.z});
    const eng::Vec3 up = std::fabs(d.y) > 0.95f ? eng::Vec3{0, 0, 1} : eng::Vec3{0, 1, 0};
    // The sun's view turns about the world's origin, so that the centre's place in it moves
    // with the eye and can be snapped to whole texels: the square then moves in texel steps
    // and the shadows' edges hold still. The depth range starts 2R back along the light from
    // the centre, as from an eye there.
    const kv::Mat4 view = Camera::look_at({0, 0, 0}, d, up);
    const float texel = 2 * reach / float(kShadowSize);
    const eng::Vec3 c = transform_point(centre, view);
    const float cx = std::floor(c.x / texel) * texel, cy = std::floor(c.y / texel) * texel;
    const float l = cx - reach, r = cx + reach, b = cy - reach, t = cy + reach;
    const float far = 3 * reach + 400;
    const float near_z = c.z - 2 * reach;
    kv::Mat4 proj;
    const float rows[16] = {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / far, 0,
                            (l + r) / (l - r), (t + b) / (b - t), -near_z / far, 1};
    std::memcpy(proj.m, rows, sizeof rows);
    sun_view_proj = chain(view, proj);
    shadow_strength = s;
    shadow_bias = 3 / far;  // 3 cm of depth

    saved_colour_count = device->colour_target_count;
    for (int i = 0; i < 4; ++i) saved_colours[i] = device->colour_targets[i];
    saved_depth = device->depth_target;
    saved_viewport = device->viewport;

    device->set_texture(3, shadow_blank.get());
    const eng::TargetRef depth{shadow_map.get(), 0};
    device->set_targets({}, depth);
    device->clear_depth(depth, 1.0f);
    device->set_viewport({0, 0, float(kShadowSize), float(kShadowSize)});
    device->set_raster_state(shadow_raster);
    device->set_depth_state(depth_test_write);
    device->set_blend_state(opaque_blend);
    FrameConstants copy = frame;
    std::memcpy(copy.view_proj, sun_view_proj.m, sizeof copy.view_proj);
    device->update_buffer(*frame_buffer, &copy, sizeof copy);
    in_shadow_pass = true;
    return true;
}

void WorldRenderer::end_shadows() {
    if (!in_shadow_pass) return;
    in_shadow_pass = false;
    device->set_targets(std::span<const eng::TargetRef>(saved_colours, size_t(saved_colour_count)), saved_depth);
    device->set_viewport(saved_viewport);
    std::memcpy(frame.sun_view_proj, sun_view_proj.m, sizeof frame.sun_view_proj);
    frame.shadow_p[0] = shadow_strength;
    frame.shadow_p[1] = 1.0f / float(kShadowSize);
    frame.shadow_p[2] = shadow_bias;
    frame.shadow_p[3] = 0;
    upload_frame();
    bind_state();
}

}  // namespace lkv
