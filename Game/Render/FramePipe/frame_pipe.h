#pragma once
// The match view's frame pipeline. The world is drawn at the picture's own size into the pipe's
// picture target (begin), the Fidelity passes between the opaque world and the effects run in
// after_world, and finish grades the picture and copies it to the window rectangle of the back
// buffer. Fidelity parts the card refuses (shaders or targets) switch off with one warning and
// stay off. Main thread only.
#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/vec3.h"
#include "Engine/Render/device.h"
#include "Game/Render/FramePipe/frame_settings.h"

namespace lkv {

struct Camera;

// The Post constant buffer, 22 rows of four floats.
struct PostConstants {
    float dst[4], src[4], proj[4], bloom[4], ao[4], grade[4], finish[4], shaft[4], counts[4],
        rect[4], cam_r[4], cam_u[4], cam_f[4], light_pos[4], light_col[4], light_aux[4], sun_v[4],
        sun_col[4], sun_up[4], body[4], body_col[4], body_uv[4];
};
static_assert(sizeof(PostConstants) == 352);

class FramePipe {
public:
    struct Target {
        std::shared_ptr<eng::Texture> texture;
        int32_t width = 1, height = 1;
    };
    // A lamp's or a muzzle flash's light for this frame (pushed between begin and after_world).
    struct Light {
        eng::Vec3 position;  // cm
        float reach = 0;     // cm; 1 or less is ignored
        eng::Vec3 colour;
        float pool = 1;  // the share that pools on a surface; the rest only glints
    };
    static_assert(sizeof(Light) == 32);

    // The pixel shaders of the "post" bundle, in the bundle's order of making.
    enum Shader : int32_t {
        copy, linearize, linearize_ms, ao, ao_blur, ao_apply, prefilter, down, up, final_pass,
        fxaa, shaft_mask, shaft_blur, light, sun_glint, sky_body_pass, ssr, ssr_apply, shader_count
    };
    static const char* const shader_names[shader_count];

    FramePipe() = default;
    FramePipe(const FramePipe&) = delete;
    FramePipe& operator=(const FramePipe&) = delete;

    // Programs, constant buffer, samplers and blend states; false only without the output copy.
    bool init(eng::Device& device);
    // "corona.png" and "moon.png" from the "fidelity" folder of the content folder; either may
    // be missing.
    void load_sky_bodies(const std::filesystem::path& content_folder);
    void begin(const FrameSettings& settings, const float clear[4]);
    void after_world(const Camera& camera, const FrameSun& sun);
    // The scene's depth in cm from the eye at the picture's size, for the effects drawn after the
    // opaque world (soft smoke): the linear depth after_world made, else made now once a frame.
    // Null outside a frame or when it cannot be made (a multisampled picture without
    // ps_linearize_ms, a card that refuses the target). Leaves the picture bound as after_world does.
    eng::Texture* scene_depth(const Camera& camera);
    void finish();
    // One full-screen pass into the target, with up to three sources in slots 0..2.
    void draw_pass(const Target& target, Shader shader, std::initializer_list<eng::Texture*> sources,
                   const Target* source_size = nullptr, eng::BlendState* blend = nullptr);
    // The part of the picture a view-space sphere can cover: sets the viewport and Rect; false
    // when it covers nothing.
    bool screen_rect(const eng::Vec3& centre, float radius, float tan_x, float tan_y);

    // The moon's phase cell (3..20) at a time in days since 1970-01-01 00:00 UTC.
    static int32_t moon_cell(double days);

    // --- state read by the match render pass and by tests ---
    eng::Device* device = nullptr;
    FrameSettings frame;
    bool in_frame = false;
    int32_t requested_samples = 0, samples = 1;
    Target picture, resolved, depth;
    Target finish_a, finish_b, linear_depth, shade, shade_blur;
    std::array<Target, 5> glow;  // levels 1..5
    Target shafts_a, shafts_b;
    Target surface, albedo, surface_resolved, albedo_resolved, picture_copy, reflections_target;
    std::shared_ptr<eng::Texture> corona, moon;
    std::array<std::shared_ptr<eng::Program>, shader_count> programs;
    bool finishing_ready = false, lights_ready = false;
    bool surfaces_bound = false, depth_ready = false;
    bool scene_depth_refused = false;  // the card would not make the linear depth alone
    float sun_uv[2] = {0.5f, 0.5f};
    float shaft_weight = 0;
    std::vector<Light> lights;
    int32_t lights_drawn = 0, lights_most = 0;
    std::shared_ptr<eng::Buffer> post;
    PostConstants post_constants{};
    eng::Sampler* linear_clamp = nullptr;
    eng::Sampler* point_clamp = nullptr;
    eng::BlendState* add_blend = nullptr;
    eng::BlendState* multiply_blend = nullptr;
    eng::BlendState* over_blend = nullptr;
    eng::BlendState* no_blend = nullptr;
    eng::RasterState* no_cull = nullptr;
    eng::RasterState* back_cull = nullptr;
    eng::DepthState* depth_off = nullptr;
    eng::DepthState* depth_on = nullptr;
    // The wall clock the moon's phase is read from (days since 1970-01-01 00:00 UTC); tests set it.
    double (*clock_days)() = nullptr;

    // Device bytes of every target made now.
    uint64_t target_bytes() const;

private:
    bool make_program(Shader shader, std::string& error);
    bool make_target(Target& target, int32_t width, int32_t height, eng::TextureFormat format,
                     int32_t target_samples);
    void make_picture(int32_t width, int32_t height, int32_t requested);
    void make_fidelity_targets();
    bool make_surface_targets();
    void release_fidelity_targets();
    void load_body(const std::filesystem::path& path, const char* name,
                   std::shared_ptr<eng::Texture>& slot);
    void upload();
    void bind_picture();
    void unbind_sources(uint32_t count = 3);
    void unbind_targets();
    void set_size(float out[4], int32_t w, int32_t h);
    void draw_lights(const Camera& camera, const FrameSun& sun, float tan_x, float tan_y);
    void draw_reflections();
    void draw_sky_body(const Camera& camera, const FrameSun& sun, float tan_x, float tan_y);
    void begin_depth_passes();
    bool make_linear_depth();
    void bind_picture_alone();

    std::string error_;
};

}  // namespace lkv
