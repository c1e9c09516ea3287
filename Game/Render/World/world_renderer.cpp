/*
 * Creates the shader programs, samplers, blend, raster and depth states and constant buffers used
 * to draw the world, and fills the per-frame constants. init has to succeed first. set_time_of_day
 * then leaves a grade in the renderer, which set_frame mixes with the map's lighting and the
 * camera into the CPU copy, frame. That copy is uploaded whole, and bind_state puts the buffers
 * and the shadow texture in their slots. set_first_person later uploads an altered copy without
 * touching frame, and ensure_dynamic grows vertex buffers on demand.
 */
#include "Game/Render/World/world_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Core/log.h"
#include "Game/Render/Shaders/bundles.h"
#include "Game/Render/World/layouts.h"
#include "Game/Rules/angles.h"

namespace lkv {

namespace {

// Fills one four-float constant row; the spare w often carries an unrelated scalar, such as the
// time beside the camera position.
void put3(float* out, const eng::Vec3& v, float w) {
    out[0] = v.x, out[1] = v.y, out[2] = v.z, out[3] = w;
}

// Lengths up to 1e-8 give the zero vector, which avoids a division by zero and NaNs in the
// constants.
eng::Vec3 unit_or_zero(const eng::Vec3& v) {
    const float len = eng::length(v);
    return len > 1e-8f ? v * (1.0f / len) : eng::Vec3{};
}

}  // namespace

// Assigning a fresh mesh drops its references to the buffers and puts ready back to false in one
// step.
void LevelMesh::clear() { *this = LevelMesh{}; }

WorldRenderer::~WorldRenderer() = default;

bool WorldRenderer::init(eng::Device& d, const kv1::data::ClientFolder* folder) {
    device = &d;
    textures.init(&d, folder);
    std::string error;
    // Keeps only the first failure's message, since later ones would overwrite the text that gets
    // logged; a compiler that gives no text is replaced by the shader pair's names.
    auto make = [&](const char* vs, const char* ps, std::span<const eng::VertexAttrib> layout) {
        std::string e;
        auto p = d.create_program(world_bundle, vs, ps, layout, &e);
        if (!p && error.empty()) error = e.empty() ? std::string("no program ") + vs + "/" + ps : e;
        return p;
    };
    level_program = make("vs_level", "ps_level", layouts::level);
    sky_program = make("vs_sky", "ps_sky", layouts::sky);
    model_program = make("vs_model", "ps_model", layouts::model);
    lines_program = make("vs_lines", "ps_lines", layouts::line);
    sprite_program = make("vs_sprite", "ps_sprite", layouts::sprite);
    sprite_alpha_program = make("vs_sprite", "ps_sprite_alpha", layouts::sprite);
    if (!level_program || !sky_program || !model_program || !lines_program || !sprite_program ||
        !sprite_alpha_program) {
        eng::log::print(eng::log::error, "World shaders: %s", error.c_str());
        return false;
    }
    // From here on a failure costs a feature, not the renderer: it is logged as a warning and init
    // still returns true.
    error.clear();
    level_g_program = make("vs_level", "ps_level_g", layouts::level);
    model_g_program = make("vs_model", "ps_model_g", layouts::model);
    if (!level_g_program || !model_g_program) {
        eng::log::print(eng::log::warn, "World shaders: Fidelity's surface targets will not be written (%s)",
                        error.c_str());
    }
    // Without this, a failure of the surface target programs would be reported as the reason for
    // missing shadows.
    error.clear();
    shadow_program = make("vs_shadow", "ps_shadow", layouts::model);
    eng::TextureDesc blank;
    blank.format = eng::TextureFormat::d32f;
    blank.render_target = 1;
    shadow_blank = d.create_texture(blank, {});
    if (!shadow_blank && error.empty()) error = "the card refused a 1 x 1 depth target";
    eng::SamplerDesc shadow_desc;
    shadow_desc.filter = 1;
    shadow_desc.address = 2;
    shadow_desc.max_anisotropy = 1;
    shadow_desc.compare = 1;
    shadow_sampler = d.create_sampler(shadow_desc);
    eng::RasterDesc raster;
    raster.cull = 0;
    raster.slope_bias = 2.5f;
    raster.bias_clamp = 0.01f;
    shadow_raster = d.create_raster_state(raster);
    if (!shadow_program || !shadow_blank) {
        eng::log::print(eng::log::warn, "World shaders: soldiers will not cast shadows from the sun (%s)",
                        error.c_str());
        no_sun_shadows = true;
    }

    frame_buffer = d.create_buffer(eng::BufferKind::constant, nullptr, sizeof(FrameConstants), true);
    object_buffer = d.create_buffer(eng::BufferKind::constant, nullptr, sizeof(ObjectConstants), true);
    // A bone a row: its matrix's four rows as four float texels, read by the vertex stage's loads.
    eng::TextureDesc bones;
    bones.format = eng::TextureFormat::rgba32f;
    bones.width = 4;
    bones.height = kMaxBones;
    bones.dynamic = 1;
    bones_texture = d.create_texture(bones, {});
    set_anisotropy(8);
    clamp_sampler = d.create_sampler({1, 1, 1, 0});
    eng::BlendDesc b;
    // The mask has one bit per render target: 1 writes the first alone, 15 (binary 1111) writes
    // all four.
    b.write_mask = 1;
    opaque_blend = d.create_blend_state(b);
    b.write_mask = 15;
    all_targets_blend = d.create_blend_state(b);
    b = {};
    b.enable = 1;
    b.write_mask = 1;
    b.src_colour = eng::BlendFactor::src_alpha;
    b.dst_colour = eng::BlendFactor::inv_src_alpha;
    // Alpha accumulates as coverage: 0.5 painted over 0.5 gives 0.5 + 0.5 * (1 - 0.5) = 0.75.
    b.src_alpha = eng::BlendFactor::one;
    b.dst_alpha = eng::BlendFactor::inv_src_alpha;
    alpha_blend = d.create_blend_state(b);
    b.src_colour = eng::BlendFactor::one;
    b.dst_colour = eng::BlendFactor::one;
    b.src_alpha = eng::BlendFactor::zero;
    b.dst_alpha = eng::BlendFactor::one;
    additive_blend = d.create_blend_state(b);  // the alpha stays
    // The other factors carry over from the additive state, so this differs just in scaling the
    // added colour by its alpha.
    b.src_colour = eng::BlendFactor::src_alpha;
    alpha_add_blend = d.create_blend_state(b);
    no_cull = d.create_raster_state({0, 0, 0, 0});
    depth_off = d.create_depth_state({0, 0});
    depth_test = d.create_depth_state({1, 0});
    depth_test_write = d.create_depth_state({1, 1});

    const std::vector<float> sky = sky_box_vertices();
    sky_box = d.create_buffer(eng::BufferKind::vertex, sky.data(), sky.size() * sizeof(float), false);
    return true;
}

// Levels below 2 turn anisotropy off and higher ones are capped at 16, so 32 becomes 16. Does
// nothing before init has stored the device.
void WorldRenderer::set_anisotropy(int level) {
    if (!device) return;
    eng::SamplerDesc s;
    if (level < 2) {
        s.filter = 1;
        s.max_anisotropy = 1;
    } else {
        s.filter = 2;
        s.max_anisotropy = uint8_t(std::min(level, 16));
    }
    surface_sampler = device->create_sampler(s);
}

void WorldRenderer::set_time_of_day(int hour, bool night_map, float brightness) {
    // Reset first, because set_frame copies most grade fields even with grading off; the defaults
    // (inks, saturation and exposure of 1) are the neutral values.
    grade = HourGrade{};
    grade_on = false;
    day_grade = false;
    const bool night_room = hour == 1;
    night_on_night = night_room && night_map;
    if (night_room == night_map) return;  // the room's hour is the map's own
    grade_on = true;
    HourGrade& g = grade;
    // A night room on a day map. Exposure is (0.67 / brightness)^0.85 held to 0.5..2: brightness
    // 0.67 gives 1, 1.34 gives about 0.55, and 0.2 would give about 2.8 and is cut to 2. Zero or
    // less counts as unknown and gives 1.
    if (night_room) {
        g.sun_ink = {0.48f, 0.55f, 0.76f};
        g.shade_ink = {0.28f, 0.32f, 0.49f};
        g.fill = {0.05f, 0.06f, 0.10f};
        g.unlit = 0.55f;
        g.saturation = 0.55f;
        // A dark map is lifted, a bright one held down.
        g.bake_exposure = brightness <= 0 ? 1.0f
                                          : std::clamp(std::pow(0.67f / std::max(brightness, 0.05f), 0.85f),
                                                       0.5f, 2.0f);
        g.zenith = {0.02f, 0.03f, 0.08f};
        g.box_gradient = 0.85f;
        g.horizon = {0.07f, 0.09f, 0.16f};
        g.box_gain = 0.16f;
        g.stars = 1;
        g.moon = 1;
        g.fog_colour = {0.035f, 0.045f, 0.085f};
        g.fog_density = 0.00005f;
    } else {
        // A day room on a night map: set_frame replaces the sun and ambient colours outright,
        // where the night grade multiplies the map's own.
        day_grade = true;
        g.fill = {0.40f, 0.40f, 0.42f};
        g.sun_colour = {0.95f, 0.92f, 0.85f};
        g.ambient = {0.55f, 0.56f, 0.60f};
        g.zenith = {0.28f, 0.48f, 0.82f};
        g.horizon = {0.70f, 0.78f, 0.88f};
        g.gradient = 1;
        g.fog_colour = {0.66f, 0.72f, 0.80f};
        g.fog_density = 0.000015f;
    }
}

void WorldRenderer::set_frame(const Camera& camera, const WorldLighting& light, double seconds) {
    time = seconds;
    eng::Vec3 sun = light.sun_colour, ambient = light.ambient, fog = light.fog_colour;
    float density = light.fog_density;
    if (grade_on) {
        if (day_grade) {
            sun = grade.sun_colour;
            ambient = grade.ambient;
        } else {
            sun = {sun.x * grade.sun_ink.x, sun.y * grade.sun_ink.y, sun.z * grade.sun_ink.z};
            ambient = {ambient.x * grade.shade_ink.x, ambient.y * grade.shade_ink.y,
                       ambient.z * grade.shade_ink.z};
        }
        // The grade's fog colour replaces the map's in both cases, but its density is used just
        // where the map has no fog of its own.
        fog = grade.fog_colour;
        if (!(density > 0)) density = grade.fog_density;
    }
    FrameConstants& f = frame;
    std::memcpy(f.view_proj, camera.view_proj.m, sizeof f.view_proj);
    put3(f.camera_pos, camera.eye, float(seconds));
    put3(f.sun_dir, unit_or_zero(light.sun_dir), 0);
    put3(f.sun_colour, sun, 0);
    put3(f.ambient, ambient, light.exposure);
    put3(f.fog_colour, fog, density);
    const float params[4] = {2, 1.05f, 1, 0};
    std::memcpy(f.params, params, sizeof params);
    put3(f.grade_sun, grade.sun_ink, grade.low_knee);
    put3(f.grade_shade, grade.shade_ink, grade.high_knee);
    // w is the switch that tells the shaders whether a grade applies.
    put3(f.grade_fill, grade.fill, grade_on ? 1.0f : 0.0f);
    const float misc[4] = {grade.unlit, grade.saturation, grade.bake_exposure, 0};
    std::memcpy(f.grade_misc, misc, sizeof misc);
    put3(f.sky_zenith, grade.zenith, grade.box_gradient);
    put3(f.sky_horizon, grade.horizon, grade.box_gain);
    const float extra[4] = {grade.gradient, grade.stars, world_moon ? grade.moon : 0.0f, 0};
    std::memcpy(f.sky_extra, extra, sizeof extra);
    const float fid[4] = {clouds ? 0.5f : 0.0f, water ? 1.0f : 0.0f, 0, 0};
    std::memcpy(f.fid_sky, fid, sizeof fid);
    // Each frame starts without shadows: bind_state picks the shadow map only once shadow_p[0] is
    // above 0.
    std::memset(f.shadow_p, 0, sizeof f.shadow_p);
    std::memcpy(f.sun_view_proj, sun_view_proj.m, sizeof f.sun_view_proj);

    // The moon stands over the side the sunlight comes from, 48 degrees up; a sun overhead puts
    // it at a fixed azimuth.
    float hx = light.sun_dir.x, hz = light.sun_dir.z;
    const float h = std::sqrt(hx * hx + hz * hz);
    if (h < 0.15f) {
        hx = 0.55f, hz = -0.62f;
    } else {
        hx = -hx, hz = -hz;
    }
    // The length is at least 0.15 here, or about 0.83 for the fixed azimuth, so the division
    // holds. Sunlight along (0.6, -0.8, 0) turns to (-1, 0), and at 48 degrees the moon lies at
    // about (-0.67, 0.74, 0).
    const float hl = std::sqrt(hx * hx + hz * hz);
    hx /= hl, hz /= hl;
    const float e = radians(grade.moon_elevation);
    put3(f.moon_dir, unit_or_zero({hx * std::cos(e), std::sin(e), hz * std::cos(e)}), 0);

    upload_frame();
    bind_state();
    // The queues are emptied here, so a frame's sprites and lines have to be added after
    // set_frame.
    sprites.clear();
    lines.clear();
}

// Only binds and uploads nothing, so it can be repeated within a frame after other passes have
// changed the slots.
void WorldRenderer::bind_state() {
    if (!device) return;
    device->set_constants(0, frame_buffer.get());
    device->set_constants(1, object_buffer.get());
    const bool shadows = frame.shadow_p[0] > 0 && shadow_map;
    device->set_texture(3, shadows ? shadow_map.get() : shadow_blank.get());
    device->set_sampler(2, shadow_sampler);
}

// Clears the depth so that the weapon is not hidden by nearby walls; whatever needs the world's
// depth has to be drawn before. The constant buffer keeps the weapon's projection until the frame
// constants are uploaded again.
void WorldRenderer::set_first_person(const Camera& camera, float fov) {
    if (!device) return;
    eng::Texture* depth = device->depth_target.texture ? device->depth_target.texture : device->depth_buffer();
    device->clear_depth({depth, device->depth_target.texture ? device->depth_target.layer : 0}, 1.0f);
    const eng::Viewport& v = device->viewport;
    // Falls back to the device's size when the viewport has no height; the max avoids dividing by
    // zero.
    const float aspect = v.height > 0 ? v.width / v.height : float(device->width) / float(std::max(device->height, 1));
    FrameConstants copy = frame;
    const kv::Mat4 vp = chain(camera.view, first_person_projection(fov, aspect));
    std::memcpy(copy.view_proj, vp.m, sizeof copy.view_proj);
    copy.shadow_p[0] = 0;  // no soldiers' shadow on the weapon
    device->update_buffer(*frame_buffer, &copy, sizeof copy);
}

void WorldRenderer::upload_frame() {
    if (device && frame_buffer) device->update_buffer(*frame_buffer, &frame, sizeof frame);
}

// Expects init to have succeeded, as neither the device nor the buffer is checked.
void WorldRenderer::upload_object(const ObjectConstants& object) {
    device->update_buffer(*object_buffer, &object, sizeof object);
}

// A null entry, or one that holds no texture, draws with the loader's white texture. The pointer
// returned is not owned by the caller.
eng::Texture* WorldRenderer::texture_or_white(const TextureLoader::Entry* entry) const {
    if (entry && entry->texture) return entry->texture.get();
    return textures.white.texture.get();
}

// Capacity counts vertices, not bytes. Growing to twice the need spares a new buffer for each
// small increase: 300 needed with a minimum of 256 makes 600, while 100 makes 256. Old contents
// are not copied, so the caller writes its vertices afterwards.
void WorldRenderer::ensure_dynamic(std::shared_ptr<eng::Buffer>& buffer, uint32_t& capacity,
                                   size_t needed, uint32_t minimum, uint32_t stride) {
    if (buffer && needed <= capacity) return;
    capacity = uint32_t(std::max<size_t>(needed * 2, minimum));
    buffer = device->create_buffer(eng::BufferKind::vertex, nullptr, uint64_t(capacity) * stride, true);
    // With the capacity at 0 and the buffer null, the next call tries again.
    if (!buffer) capacity = 0;
}

}  // namespace lkv
