/*
 * Draws two named scenes through an eng::Device and hands the finished picture back to the caller.
 * draw_game_scene opens the frame, picks draw_world or draw_post by name, then reads the picture
 * back and presents. draw_post first runs draw_world into a half-float target of its own, then
 * sends the result through five full-screen passes that end in the back buffer. The resources of
 * draw_world live for one call in a WorldKit, so the texture, constant and vertex slots are
 * emptied before it returns. Failures travel up as false with a reason in error.
 */
#include "game_scenes.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "Game/Render/FramePipe/frame_pipe.h"
#include "Game/Render/Shaders/bundles.h"
#include "Game/Render/World/world_renderer.h"

namespace devcheck {
namespace {

struct LevelVertex {
    float position[3], normal[3], uv0[2], uv1[2];
};
// The attribute tables give byte offsets by hand and the draws pass sizeof as the stride, so
// padding or a new field would make the shaders read the wrong bytes. Here 12 + 12 + 8 + 8 = 40.
static_assert(sizeof(LevelVertex) == 40);

struct ModelVertex {
    float position[3], normal[3], uv0[2];
    uint8_t bones[4], weights[4];
};
static_assert(sizeof(ModelVertex) == 40);

// The third number is the byte offset in LevelVertex, the last tells the two texcoord sets apart.
// Both must follow any change to the struct.
constexpr eng::VertexAttrib kLevelAttribs[] = {
    {eng::VertexSemantic::position, eng::VertexFormat::float3, 0, 0},
    {eng::VertexSemantic::normal, eng::VertexFormat::float3, 12, 0},
    {eng::VertexSemantic::texcoord, eng::VertexFormat::float2, 24, 0},
    {eng::VertexSemantic::texcoord, eng::VertexFormat::float2, 32, 1},
};
// Used by the model and the shadow program alike, so one vertex buffer serves both. Weights are
// unorm bytes: 255 arrives in the shader as 1.0.
constexpr eng::VertexAttrib kModelAttribs[] = {
    {eng::VertexSemantic::position, eng::VertexFormat::float3, 0, 0},
    {eng::VertexSemantic::normal, eng::VertexFormat::float3, 12, 0},
    {eng::VertexSemantic::texcoord, eng::VertexFormat::float2, 24, 0},
    {eng::VertexSemantic::blendindices, eng::VertexFormat::uint8x4, 32, 0},
    {eng::VertexSemantic::blendweight, eng::VertexFormat::unorm8x4, 36, 0},
};

// The shadow texture, its viewport and the texel size in shadow_p all derive from this number, so
// it can be changed here alone.
constexpr int32_t kShadowSize = 64;
// Elements 12 to 14 hold the translation, which is why draw_world writes bone offsets there.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void put4(float* to, float x, float y, float z, float w) {
    to[0] = x, to[1] = y, to[2] = z, to[3] = w;
}

// A bar standing on the level in three segments, bottom on bone 0, top on bone 1 (shifted right),
// the middle rows shared between them: a wrong bone read bends it differently.
std::vector<ModelVertex> figure() {
    const float ys[4] = {-0.7f, -0.25f, 0.2f, 0.65f};
    // Row 0 follows bone 0 alone and row 3 bone 1 alone. Bone 0 gets the rest of 255, so row 1 has
    // 159 and 96 and the weights still sum to exactly 1.0.
    const uint8_t top[4] = {0, 96, 176, 255};  // bone 1's share per row
    std::vector<ModelVertex> v;
    auto at = [&](int row, float x) {
        // Zeroed first, so bones[0] stays bone 0 and the two unused influences have no weight.
        ModelVertex m{};
        put4(m.position, x, ys[row], 0.3f, 0);
        m.normal[2] = -1;
        m.uv0[0] = x + 0.5f;
        m.uv0[1] = float(row) / 3;
        m.bones[1] = 1;
        m.weights[0] = uint8_t(255 - top[row]);
        m.weights[1] = top[row];
        return m;
    };
    for (int row = 0; row < 3; ++row) {
        // Two triangles per segment, sharing the edge b to c. With three segments that makes 18
        // vertices, and row + 1 reaches at most 3, the last entry of ys.
        const ModelVertex a = at(row, -0.12f), b = at(row, 0.12f), c = at(row + 1, -0.12f), d = at(row + 1, 0.12f);
        v.insert(v.end(), {a, c, b, b, c, d});
    }
    return v;
}

// The shared pointers own their resources and release them with the kit. The samplers and states
// are plain pointers that the kit never releases.
struct WorldKit {
    std::shared_ptr<eng::Program> level, model, shadow;
    std::shared_ptr<eng::Buffer> frame, object, level_vb, model_vb;
    std::shared_ptr<eng::Texture> checker, white, bones, shadow_map;
    eng::Sampler *point_wrap = nullptr, *linear_clamp = nullptr, *compare = nullptr;
    eng::RasterState* no_cull = nullptr;
    eng::DepthState* depth_on = nullptr;
    eng::BlendState* opaque = nullptr;
    uint32_t model_count = 0;

    bool make(eng::Device& d, std::string& error) {
        const eng::ShaderBundle& b = lkv::world_bundle;
        level = d.create_program(b, "vs_level", "ps_level", kLevelAttribs, &error);
        model = d.create_program(b, "vs_model", "ps_model", kModelAttribs, &error);
        shadow = d.create_program(b, "vs_shadow", "ps_shadow", kModelAttribs, &error);
        // A refused program leaves its reason in error. The resources below are only tested
        // together at the end, without a text, so draw_world supplies one.
        if (!level || !model || !shadow) return false;
        frame = d.create_buffer(eng::BufferKind::constant, nullptr, sizeof(lkv::FrameConstants), true);
        object = d.create_buffer(eng::BufferKind::constant, nullptr, sizeof(lkv::ObjectConstants), true);
        // The corners are already clip coordinates: the quad fills the target at depth 0.6, behind
        // the figure at 0.3. uv0 runs to 4 so that the checker repeats, while uv1 covers its
        // texture once.
        const LevelVertex quad[6] = {
            {{-1, 1, 0.6f}, {0, 0, -1}, {0, 0}, {0, 0}}, {{1, 1, 0.6f}, {0, 0, -1}, {4, 0}, {1, 0}},
            {{-1, -1, 0.6f}, {0, 0, -1}, {0, 4}, {0, 1}}, {{1, 1, 0.6f}, {0, 0, -1}, {4, 0}, {1, 0}},
            {{1, -1, 0.6f}, {0, 0, -1}, {4, 4}, {1, 1}},  {{-1, -1, 0.6f}, {0, 0, -1}, {0, 4}, {0, 1}},
        };
        level_vb = d.create_buffer(eng::BufferKind::vertex, quad, sizeof quad, false);
        const std::vector<ModelVertex> bar = figure();
        model_count = uint32_t(bar.size());
        model_vb = d.create_buffer(eng::BufferKind::vertex, bar.data(), bar.size() * sizeof(ModelVertex), false);

        uint8_t pixels[8 * 8 * 4];
        for (int i = 0; i < 64; ++i) {
            // Blocks of 4 by 4 pixels alternate: pixel (4, 0) gives 1 + 0 and is dark, pixel (4,
            // 4) gives 1 + 1 and is light.
            const bool dark = ((i % 8) / 4 + (i / 8) / 4) % 2 != 0;
            const uint8_t c[4] = {uint8_t(dark ? 70 : 200), uint8_t(dark ? 110 : 190), uint8_t(dark ? 60 : 150), 255};
            std::memcpy(pixels + i * 4, c, 4);
        }
        eng::TextureDesc td;
        td.width = td.height = 8;
        // 32 is the length of a row in bytes: 8 pixels of 4 bytes.
        const eng::SubresourceData checker_data{pixels, 32};
        checker = d.create_texture(td, std::span(&checker_data, 1));
        const uint8_t one[4] = {255, 255, 255, 255};
        td.width = td.height = 1;
        const eng::SubresourceData white_data{one, 4};
        white = d.create_texture(td, std::span(&white_data, 1));
        eng::TextureDesc bd;
        // One bone matrix per row: 4 texels of 4 floats are the 16 floats of a matrix, and the row
        // number is the bone index.
        bd.format = eng::TextureFormat::rgba32f;
        bd.width = 4;
        bd.height = lkv::kMaxBones;
        bd.dynamic = 1;
        bones = d.create_texture(bd, {});
        eng::TextureDesc sd;
        sd.format = eng::TextureFormat::d32f;
        sd.width = sd.height = kShadowSize;
        sd.render_target = 1;
        shadow_map = d.create_texture(sd, {});
        point_wrap = d.create_sampler({0, 0, 0, 0});
        linear_clamp = d.create_sampler({1, 1, 0, 0});
        compare = d.create_sampler({1, 1, 0, 1});
        eng::RasterDesc rd;
        rd.cull = 0;
        no_cull = d.create_raster_state(rd);
        depth_on = d.create_depth_state({1, 1});
        opaque = d.create_blend_state({});
        return frame && object && level_vb && model_vb && checker && white && bones && shadow_map;
    }
};

// The sun's view, a shear by depth: the figure's shadow falls right of it and below on the level
// behind it.
void sun_view(float* m) {
    std::memcpy(m, kIdentity, sizeof kIdentity);
    // Shifts x by -0.5 z and y by 0.4 z. A figure point (0, 0, 0.3) lands at (-0.15, 0.12), the
    // same place as the level point (0.15, -0.12, 0.6), so its shadow falls 0.15 to the right and
    // 0.12 lower.
    m[8] = -0.5f;
    m[9] = 0.4f;
}

// Rewrites the whole object buffer, which every draw shares, so it has to be called before a draw
// whose settings differ from the last. skinned is 1 for the figure and 0 for the level, whose
// vertices carry no bones.
void object(eng::Device& d, const WorldKit& k, float skinned, float shine) {
    lkv::ObjectConstants o{};
    std::memcpy(o.world, kIdentity, sizeof o.world);
    put4(o.tint, 1, 1, 1, 1);
    put4(o.flags, 0, -1, 0, skinned);
    put4(o.extra, shine, 0, 0, 0);
    d.update_buffer(*k.object, &o, sizeof o);
}

// The level and the figure into the given targets, the figure's shadow first.
bool draw_world(eng::Device& d, eng::TargetRef colour, eng::TargetRef depth, std::string& error) {
    WorldKit k;
    if (!k.make(d, error)) {
        if (error.empty()) error = "a resource of the world scene was refused";
        return false;
    }
    std::array<float, lkv::kMaxBones * 16> bones{};
    // Each row starts as the identity, so a bone that is not set below moves nothing.
    for (int i = 0; i < lkv::kMaxBones; ++i) std::memcpy(bones.data() + i * 16, kIdentity, sizeof kIdentity);
    // 16 skips the matrix of bone 0, and 12 and 13 are the x and y translation. With linear
    // blending, the row weighted 96/255 moves about 0.11 to the right and the top row the full
    // 0.3.
    bones[16 + 12] = 0.3f;  // bone 1 leans the top to the right
    bones[16 + 13] = 0.05f;
    // 64 is the size of a row in bytes, 4 texels of 16 bytes each.
    d.update_texture(*k.bones, bones.data(), 64);

    lkv::FrameConstants f{};
    // view_proj holds the sun's view for the shadow pass only and is replaced before the visible
    // draws. sun_view_proj keeps the same matrix, so that shading looks up the place where the
    // depth was written.
    sun_view(f.view_proj);
    put4(f.camera_pos, 0, 0, -3, 0);
    put4(f.sun_dir, 0.3f, -0.5f, 0.81f, 0);
    put4(f.sun_colour, 0.75f, 0.7f, 0.6f, 0);
    put4(f.ambient, 0.3f, 0.33f, 0.4f, 1.1f);
    put4(f.params, 1, 1.05f, 0.9f, 0);
    sun_view(f.sun_view_proj);
    put4(f.shadow_p, 0.75f, 1.0f / kShadowSize, 0.002f, 0);

    d.set_constants(0, k.frame.get());
    d.set_constants(1, k.object.get());
    d.set_raster_state(k.no_cull);
    d.set_depth_state(k.depth_on);
    d.set_blend_state(k.opaque);
    d.set_sampler(0, k.point_wrap);
    d.set_sampler(1, k.linear_clamp);
    d.set_sampler(2, k.compare);
    d.set_texture(0, k.white.get());
    d.set_texture(4, k.bones.get());

    // The sun's depth of the skinned figure.
    d.update_buffer(*k.frame, &f, sizeof f);
    object(d, k, 1, 0);
    const eng::TargetRef shadow{k.shadow_map.get(), 0};
    // No colour target: this pass writes depth alone. Clearing to 1, the far end, lets the figure
    // at 0.3 register as nearer.
    d.set_targets({}, shadow);
    d.clear_depth(shadow, 1.0f);
    d.set_viewport({0, 0, float(kShadowSize), float(kShadowSize)});
    d.set_program(k.shadow.get());
    d.set_vertex_buffer(k.model_vb.get(), sizeof(ModelVertex));
    d.draw(eng::Topology::triangle_list, k.model_count, 0);

    // The given targets are not cleared here; that is left to the caller. They must have the
    // device's size, because the viewport is set from it.
    d.set_targets(std::span(&colour, 1), depth);
    d.set_viewport({0, 0, float(d.width), float(d.height)});
    // Positions are clip coordinates already, so the visible view is the identity. The buffer has
    // to be updated again, as changing f alone does not reach the device.
    std::memcpy(f.view_proj, kIdentity, sizeof kIdentity);
    d.update_buffer(*k.frame, &f, sizeof f);
    // Bound only now that it is no longer the depth target, since a texture must not be written
    // and sampled at once.
    d.set_texture(3, k.shadow_map.get());
    d.set_texture(0, k.checker.get());
    d.set_texture(1, k.white.get());
    d.set_texture(2, k.white.get());
    object(d, k, 0, 0);
    d.set_program(k.level.get());
    d.set_vertex_buffer(k.level_vb.get(), sizeof(LevelVertex));
    d.draw(eng::Topology::triangle_list, 6, 0);
    object(d, k, 1, 0.6f);  // the rim light of a soldier
    d.set_program(k.model.get());
    d.set_vertex_buffer(k.model_vb.get(), sizeof(ModelVertex));
    d.draw(eng::Topology::triangle_list, k.model_count, 0);
    // The kit's resources go with it: no slot may keep them.
    for (uint32_t slot = 0; slot < 5; ++slot) d.set_texture(slot, nullptr);
    d.set_constants(0, nullptr);
    d.set_constants(1, nullptr);
    d.set_vertex_buffer(nullptr, 0);
    return true;
}

// The world scene bright and dark through bloom (prefilter, down, up), the filmic curve with
// grade and vignette, and the edge smoothing into the back buffer.
bool draw_post(eng::Device& d, std::string& error) {
    const int32_t w = d.width, h = d.height;
    auto target = [&](int32_t tw, int32_t th, eng::TextureFormat format) {
        eng::TextureDesc t;
        t.format = format;
        t.width = tw;
        t.height = th;
        t.render_target = 1;
        return d.create_texture(t, {});
    };
    // Half floats keep values above 1, such as the 1.6 of the sky, which rgba8 would clamp before
    // the bloom could use them.
    auto hdr = target(w, h, eng::TextureFormat::rgba16f);
    auto depth = target(w, h, eng::TextureFormat::d24s8);
    // Integer halves: a device 256 wide gives 128 here and 64 for the quarter. The smallest size
    // main accepts, 16, still leaves 4.
    auto half = target(w / 2, h / 2, eng::TextureFormat::rgba16f);
    auto quarter = target(w / 4, h / 4, eng::TextureFormat::rgba16f);
    auto bloom = target(w / 2, h / 2, eng::TextureFormat::rgba16f);
    auto ldr = target(w, h, eng::TextureFormat::rgba8);
    auto constants = d.create_buffer(eng::BufferKind::constant, nullptr, sizeof(lkv::PostConstants), true);
    if (!hdr || !depth || !half || !quarter || !bloom || !ldr || !constants) {
        error = "a target of the post scene was refused";
        return false;
    }
    const eng::TargetRef hdr_ref{hdr.get(), 0}, depth_ref{depth.get(), 0};
    const float sky[4] = {1.6f, 1.4f, 1.1f, 1};  // brighter than white: the bloom's source
    d.set_targets(std::span(&hdr_ref, 1), depth_ref);
    d.clear_colour(hdr_ref, sky);
    d.clear_depth(depth_ref, 1.0f);
    if (!draw_world(d, hdr_ref, depth_ref, error)) return false;

    // The order matters: the first argument of pass is an index into this list.
    const char* entries[] = {"ps_prefilter", "ps_down", "ps_up", "ps_final", "ps_fxaa"};
    std::shared_ptr<eng::Program> programs[5];
    for (int i = 0; i < 5; ++i) {
        // No vertex attributes: the passes draw three vertices without a vertex buffer, and
        // draw_world has left that slot empty.
        programs[i] = d.create_program(lkv::post_bundle, "vs_full", entries[i], {}, &error);
        if (!programs[i]) return false;
    }
    eng::RasterDesc rd;
    rd.cull = 0;
    // States, samplers and constants are set after draw_world, which sets its own and empties
    // constant slot 0. Depth is off because the passes have no depth target.
    d.set_raster_state(d.create_raster_state(rd));
    d.set_depth_state(d.create_depth_state({0, 0}));
    d.set_blend_state(d.create_blend_state({}));
    d.set_sampler(0, d.create_sampler({1, 1, 0, 0}));
    d.set_sampler(1, d.create_sampler({0, 1, 0, 0}));
    d.set_constants(0, constants.get());
    lkv::PostConstants p{};
    put4(p.bloom, 1.0f, 0.4f, 0.7f, 0);
    put4(p.grade, 1.15f, 1.08f, 0.45f, 0);
    put4(p.finish, 2, 0, 1.2f, 0);
    put4(p.rect, 0, 0, 1, 1);
    // Runs one full-screen pass into the given texture, or into the back buffer when it is null.
    // t0 must not be null, since its size is read; t1 may be.
    auto pass = [&](int program, eng::Texture* to, eng::Texture* t0, eng::Texture* t1) {
        eng::Texture* dst = to ? to : d.back_buffer();
        const float dw = float(dst->desc.width), dh = float(dst->desc.height);
        const float sw = float(t0->desc.width), sh = float(t0->desc.height);
        // Size and texel size of the destination, then of the source. From 256 to 128 pixels, dst
        // starts with 128 and src with 256. The other fields of p stay the same through all
        // passes.
        put4(p.dst, dw, dh, 1 / dw, 1 / dh);
        put4(p.src, sw, sh, 1 / sw, 1 / sh);
        d.update_buffer(*constants, &p, sizeof p);
        const eng::TargetRef ref{dst, 0};
        d.set_targets(std::span(&ref, 1), {});
        d.set_viewport({0, 0, dw, dh});
        d.set_program(programs[program].get());
        d.set_texture(0, t0);
        d.set_texture(1, t1);
        d.set_texture(2, hdr.get());  // no light shafts: their strength is 0
        d.draw(eng::Topology::triangle_list, 3, 0);
        // Emptied after each draw, so no texture slot keeps a target that is released when
        // draw_post returns.
        d.set_texture(0, nullptr);
        d.set_texture(1, nullptr);
        d.set_texture(2, nullptr);
    };
    // Each pass reads what an earlier one wrote, so the order is fixed. At 256 pixels the widths
    // go 256, 128, 64, then back to 128 for the bloom; the fourth pass joins that with the
    // full-size picture, and the last writes the back buffer.
    pass(0, half.get(), hdr.get(), nullptr);
    pass(1, quarter.get(), half.get(), nullptr);
    pass(2, bloom.get(), quarter.get(), nullptr);
    pass(3, ldr.get(), hdr.get(), bloom.get());
    pass(4, nullptr, ldr.get(), nullptr);
    return true;
}

// main uses this list to send a name here and to draw all scenes, so a new name also needs a
// branch in draw_game_scene or it ends in "no scene".
constexpr const char* kNames[] = {"world", "post"};

}  // namespace

std::span<const char* const> game_scene_names() { return kNames; }

bool draw_game_scene(eng::Device& d, const std::string& name, SceneResult& out, std::string& error) {
    // These scenes set no probes, so results left from an earlier scene must not remain in out.
    out.probes.clear();
    out.picture.width = d.width;
    out.picture.height = d.height;
    const float clear[4] = {0.1f, 0.12f, 0.16f, 1};
    d.begin_frame(clear);
    bool ok = false;
    if (name == "world") {
        ok = draw_world(d, {d.back_buffer(), 0}, {d.depth_buffer(), 0}, error);
    } else if (name == "post") {
        ok = draw_post(d, error);
    } else {
        error = "no scene " + name;
    }
    if (!ok) return false;
    if (!d.read_back(out.picture)) {
        error = "read_back failed";
        return false;
    }
    // Presenting comes after the read-back because a swap chain need not keep the back buffer's
    // contents once it is shown.
    d.present();
    return true;
}

}  // namespace devcheck
