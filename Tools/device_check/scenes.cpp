/*
 * Draws small test pictures through an eng::Device and checks them against expected pixels.
 * draw_scene builds a fresh Kit of programs and states, starts a frame cleared to kClearF, runs
 * the scene function picked by name, and reads the frame back into the SceneResult. Each scene
 * adds probes, a position with a wanted colour, which the caller hands to compare_probes together
 * with the picture. The scenes share the Kit's single constant buffer, so a tint has to be written
 * before the draw that uses it. Positions are given directly in clip space and turned into picture
 * pixels by to_pixel.
 */
#include "scenes.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace devcheck {
namespace {

// vs_full needs no vertex buffer: ids 0, 1 and 2 give clip positions (-1,-1), (-1,3) and (3,-1),
// one triangle that covers the whole viewport with uv 0 to 1 inside it. In ps_cube, column 3 gives
// axis 1 and s -1, so the direction is (0,-1,0). The GLSL strings below repeat this arithmetic, so
// a change to one language needs the same change in the other.
constexpr const char* kHlsl = R"(
cbuffer Draw : register(b0) { float4 tint; };
Texture2D Tex : register(t0);
TextureCube Cube : register(t1);
SamplerState Samp : register(s0);
struct VOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
VOut vs_mesh(float3 pos : POSITION, float2 uv : TEXCOORD0) {
    VOut o;
    o.pos = float4(pos, 1.0);
    o.uv = uv;
    return o;
}
float4 ps_mesh(VOut i) : SV_Target {
    float4 t = Tex.Sample(Samp, i.uv);
    return lerp(t, float4(tint.rgb, 1.0), tint.a);
}
// One mip read by texel (Wine's compiler takes no SampleLevel); the level is tint.x, 2 x 2.
float4 ps_lod(VOut i) : SV_Target { return Tex.Load(int3(int2(i.uv * 1.99), int(tint.x))); }
VOut vs_full(uint id : SV_VertexID) {
    float2 p = float2(float(id & 2), float((id << 1) & 2));
    VOut o;
    o.pos = float4(p * 2.0 - 1.0, 0.5, 1.0);
    o.uv = float2(p.x, 1.0 - p.y);
    return o;
}
float4 ps_blit(VOut i) : SV_Target { return Tex.Sample(Samp, i.uv); }
float4 ps_cube(VOut i) : SV_Target {
    // Face f looks along axis f / 2, positive for even f (Wine's compiler takes no ?:).
    float f = min(floor(i.uv.x * 6.0), 5.0);
    float axis = floor(f * 0.5);
    float s = 1.0 - 2.0 * (f - 2.0 * axis);
    float3 d = s * saturate(1.0 - abs(axis - float3(0.0, 1.0, 2.0)));
    return Cube.Sample(Samp, d);
}
)";

// The last two lines have no counterpart in the HLSL. Depth runs from 0 to w there but from -w to
// w in OpenGL, so 0.5 becomes 0; dev_Flip.x scales y and can turn the picture over.
constexpr const char* kVsMesh = R"(#version 300 es
uniform highp vec4 dev_Flip;
in highp vec3 in_var_POSITION;
in highp vec2 in_var_TEXCOORD0;
out highp vec2 v_TEXCOORD;
void main() {
    gl_Position = vec4(in_var_POSITION, 1.0);
    v_TEXCOORD = in_var_TEXCOORD0;
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
    gl_Position.y = gl_Position.y * dev_Flip.x;
}
)";

constexpr const char* kPsMesh = R"(#version 300 es
precision mediump float;
precision highp int;
layout(std140) uniform type_Draw { highp vec4 tint; } Draw;
uniform highp sampler2D SPIRV_Cross_CombinedTexSamp;
in highp vec2 v_TEXCOORD;
out highp vec4 out_var_SV_Target;
void main() {
    highp vec4 t = texture(SPIRV_Cross_CombinedTexSamp, v_TEXCOORD);
    out_var_SV_Target = mix(t, vec4(Draw.tint.rgb, 1.0), Draw.tint.a);
}
)";

// The factor 1.99 keeps the texel index at 0 or 1: uv 1.0 gives 1, where a factor of 2 would give
// 2, outside a 2 x 2 level.
constexpr const char* kPsLod = R"(#version 300 es
precision mediump float;
precision highp int;
layout(std140) uniform type_Draw { highp vec4 tint; } Draw;
uniform highp sampler2D SPIRV_Cross_CombinedTexSamp;
in highp vec2 v_TEXCOORD;
out highp vec4 out_var_SV_Target;
void main() {
    out_var_SV_Target = texelFetch(SPIRV_Cross_CombinedTexSamp, ivec2(v_TEXCOORD * 1.99), int(Draw.tint.x));
}
)";

constexpr const char* kVsFull = R"(#version 300 es
uniform highp vec4 dev_Flip;
out highp vec2 v_TEXCOORD;
void main() {
    highp vec2 p = vec2(float(gl_VertexID & 2), float((gl_VertexID << 1) & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.5, 1.0);
    v_TEXCOORD = vec2(p.x, 1.0 - p.y);
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
    gl_Position.y = gl_Position.y * dev_Flip.x;
}
)";

constexpr const char* kPsBlit = R"(#version 300 es
precision mediump float;
precision highp int;
uniform highp sampler2D SPIRV_Cross_CombinedTexSamp;
in highp vec2 v_TEXCOORD;
out highp vec4 out_var_SV_Target;
void main() { out_var_SV_Target = texture(SPIRV_Cross_CombinedTexSamp, v_TEXCOORD); }
)";

// The min keeps x = 1.0 in the last column, since floor(6.0) would otherwise name a seventh face.
// The clamp leaves 1 for the chosen axis and 0 for the other two.
constexpr const char* kPsCube = R"(#version 300 es
precision mediump float;
precision highp int;
uniform highp samplerCube SPIRV_Cross_CombinedCubeSamp;
in highp vec2 v_TEXCOORD;
out highp vec4 out_var_SV_Target;
void main() {
    highp float f = min(floor(v_TEXCOORD.x * 6.0), 5.0);
    highp float axis = floor(f * 0.5);
    highp float s = 1.0 - 2.0 * (f - 2.0 * axis);
    highp vec3 d = s * clamp(1.0 - abs(axis - vec3(0.0, 1.0, 2.0)), 0.0, 1.0);
    out_var_SV_Target = texture(SPIRV_Cross_CombinedCubeSamp, d);
}
)";

// Entry names equal the HLSL function names, so Kit::make can ask for a program by the same pair
// of names whichever language the device uses.
constexpr eng::GlslEntry kEntries[] = {
    {"ps_blit", kPsBlit, 300}, {"ps_cube", kPsCube, 300}, {"ps_lod", kPsLod, 300},
    {"ps_mesh", kPsMesh, 300}, {"vs_full", kVsFull, 300}, {"vs_mesh", kVsMesh, 300},
};

// The slots repeat the HLSL registers and are the numbers the scenes pass to set_texture,
// set_sampler and set_constants. type_Draw is the GLSL block's name; renaming a texture, sampler
// or block means changing this string too.
constexpr eng::ShaderBundle kBundle = {
    "device_check", kHlsl, kEntries, std::size(kEntries),
    "t:Tex=0,Cube=1;s:Samp=0;b:type_Draw=0", nullptr, 0,
};

// Background of the frame and the expected colour wherever a scene leaves pixels undrawn. The
// drawn colours have to differ from it by more than a probe's tolerance, or a missing shape would
// pass.
constexpr uint8_t kClear[3] = {24, 28, 36};
constexpr uint8_t kSolid[3] = {240, 140, 20};
constexpr uint8_t kTeal[3] = {0, 141, 148};  // exact in 5:6:5
constexpr uint8_t kGrey[3] = {230, 230, 230};

// Five packed floats, 20 bytes. The attribute offsets 0 and 12 in Kit::make depend on this order,
// and the draws pass sizeof(Vertex) as the stride.
struct Vertex {
    float x, y, z, u, v;
};

// What a 5:6:5 colour decodes to.
void from565(uint16_t c, uint8_t out[3]) {
    // The division truncates: a 5-bit 18 becomes 18 * 255 / 31 = 148, and the full value 31
    // becomes exactly 255.
    out[0] = uint8_t(((c >> 11) & 31) * 255 / 31);
    out[1] = uint8_t(((c >> 5) & 63) * 255 / 63);
    out[2] = uint8_t((c & 31) * 255 / 31);
}

// 8 x 8: four 4 x 4 blocks, a checker of two colours. BC2 and BC3 carry an opaque alpha block.
std::vector<uint8_t> checker(eng::TextureFormat format, const uint8_t a[3], const uint8_t b[3]) {
    std::vector<uint8_t> out;
    for (int block = 0; block < 4; ++block) {
        // Blocks run row by row, so 0 and 3 are the top-left and bottom-right corners and take
        // colour a, while 1 and 2 take b.
        uint16_t c = (block == 0 || block == 3) ? rgb565(a) : rgb565(b);
        // BC2 stores four bits of alpha per texel, so eight bytes of 0xFF make all 16 texels
        // opaque.
        if (format == eng::TextureFormat::bc2) out.insert(out.end(), 8, 0xFF);
        if (format == eng::TextureFormat::bc3) {
            // Both alpha endpoints are 255 and the six index bytes are 0, so each texel picks the
            // first endpoint and is opaque.
            const uint8_t alpha[8] = {255, 255, 0, 0, 0, 0, 0, 0};
            out.insert(out.end(), alpha, alpha + 8);
        }
        // The two endpoints, low byte first, are the same colour and all indices are 0, which
        // makes the block one flat colour. Equal endpoints put BC1 in its three-colour mode, where
        // index 3 would be transparent black, so the indices must stay 0.
        const uint8_t colour[8] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 8), 0, 0, 0, 0};
        out.insert(out.end(), colour, colour + 8);
    }
    return out;
}

struct Pixel {
    int32_t x, y;
};
// Maps clip space, y up, to picture pixels, y down from the top: (-0.5, 0.5) in a 320 x 240
// picture is pixel (80, 60). An x of 1 gives w, one past the last column, which compare_probes
// rejects.
Pixel to_pixel(float x, float y, int32_t w, int32_t h) {
    return {int32_t((x * 0.5f + 0.5f) * float(w)), int32_t((0.5f - y * 0.5f) * float(h))};
}

// The tolerance is the largest difference allowed in each channel separately, not a sum over the
// three.
void add_probe(SceneResult& out, const std::string& what, Pixel p, const uint8_t rgb[3],
               int32_t tolerance = 8) {
    Probe probe;
    probe.what = what;
    probe.x = p.x;
    probe.y = p.y;
    std::memcpy(probe.rgb, rgb, 3);
    probe.tolerance = tolerance;
    out.probes.push_back(probe);
}

// The objects every scene draws with.
struct Kit {
    std::shared_ptr<eng::Program> mesh, lod, blit, cube;
    std::shared_ptr<eng::Buffer> constants;
    // The states are plain pointers that Kit never deletes, unlike the programs, buffer and
    // texture it shares ownership of.
    eng::Sampler* point = nullptr;
    eng::RasterState* no_cull = nullptr;
    eng::DepthState* depth_on = nullptr;
    eng::DepthState* depth_off = nullptr;
    eng::BlendState* opaque = nullptr;
    std::shared_ptr<eng::Texture> white;

    // The parameter hides the file's own kBundle, so the programs come from the bundle the caller
    // passed to draw_scene. False means something could not be made; for a failed program the text
    // is whatever create_program left in error, and draw_scene fills in a general one if that is
    // empty.
    bool make(eng::Device& d, const eng::ShaderBundle& kBundle, std::string& error) {
        const eng::VertexAttrib layout[] = {
            {eng::VertexSemantic::position, eng::VertexFormat::float3, 0, 0},
            {eng::VertexSemantic::texcoord, eng::VertexFormat::float2, 12, 0},
        };
        mesh = d.create_program(kBundle, "vs_mesh", "ps_mesh", layout, &error);
        lod = d.create_program(kBundle, "vs_mesh", "ps_lod", layout, &error);
        // No vertex layout, because vs_full computes its corners from the vertex id.
        blit = d.create_program(kBundle, "vs_full", "ps_blit", {}, &error);
        cube = d.create_program(kBundle, "vs_full", "ps_cube", {}, &error);
        // 16 bytes hold the one float4 of the Draw block. tint rewrites the buffer between draws,
        // which is why it is created without contents.
        constants = d.create_buffer(eng::BufferKind::constant, nullptr, 16, true);
        point = d.create_sampler({0, 1, 0, 0});
        no_cull = d.create_raster_state({0, 0, 0, 0});
        depth_on = d.create_depth_state({1, 1});
        depth_off = d.create_depth_state({0, 0});
        opaque = d.create_blend_state({});
        // One white texel for draws that want a flat colour: ps_mesh samples its texture even when
        // the tint replaces the result.
        const uint8_t px[4] = {255, 255, 255, 255};
        eng::TextureDesc td;
        eng::SubresourceData data{px, 4};
        white = d.create_texture(td, std::span(&data, 1));
        if (!mesh || !lod || !blit || !cube) return false;
        if (!constants || !point || !no_cull || !depth_on || !depth_off || !opaque || !white) {
            error = "the scene's objects were refused";
            return false;
        }
        return true;
    }

    // Sets what the drawing scenes have in common. Targets, program, depth state, textures and
    // vertex buffer are left to the scene.
    void common(eng::Device& d) const {
        d.set_raster_state(no_cull);
        d.set_blend_state(opaque);
        d.set_sampler(0, point);
        d.set_constants(0, constants.get());
    }

    // Must be called before the draw it is meant for. With ps_mesh, a is the weight of the colour
    // over the texture; ps_lod reads r as the mip level instead.
    void tint(eng::Device& d, float r, float g, float b, float a) const {
        const float v[4] = {r, g, b, a};
        d.update_buffer(*constants, v, sizeof v);
    }
};

void tint_rgb(eng::Device& d, const Kit& kit, const uint8_t c[3]) {
    kit.tint(d, c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1);
}

const float kClearF[4] = {kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1};

// Sets the viewport along with the target, so a scene that has drawn elsewhere gets the full
// picture size back. Without depth an empty TargetRef is passed.
void to_back_buffer(eng::Device& d, bool with_depth) {
    eng::TargetRef back{d.back_buffer(), 0};
    d.set_targets(std::span(&back, 1), with_depth ? eng::TargetRef{d.depth_buffer(), 0} : eng::TargetRef{});
    d.set_viewport({0, 0, float(d.width), float(d.height)});
}

// Draws nothing itself: the clear comes from begin_frame in draw_scene, which has also set the
// picture's size by now. The probes sit one pixel in from two opposite corners.
bool scene_clear(eng::Device&, const Kit&, SceneResult& out) {
    const int32_t w = out.picture.width, h = out.picture.height;
    add_probe(out, "top-left", {1, 1}, kClear, 2);
    add_probe(out, "bottom-right", {w - 2, h - 2}, kClear, 2);
    return true;
}

bool scene_triangle(eng::Device& d, const Kit& kit, SceneResult& out) {
    // In the top half only: a picture read bottom-up shows it at the bottom.
    const Vertex v[3] = {{-0.8f, 0.9f, 0.5f, 0, 0}, {0.8f, 0.9f, 0.5f, 0, 0}, {0.0f, 0.1f, 0.5f, 0, 0}};
    auto vb = d.create_buffer(eng::BufferKind::vertex, v, sizeof v, false);
    if (!vb) return false;
    to_back_buffer(d, false);
    kit.common(d);
    d.set_program(kit.mesh.get());
    d.set_depth_state(kit.depth_off);
    d.set_texture(0, kit.white.get());
    tint_rgb(d, kit, kSolid);
    d.set_vertex_buffer(vb.get(), sizeof(Vertex));
    d.draw(eng::Topology::triangle_list, 3, 0);
    const int32_t w = d.width, h = d.height;
    // At y 0.8 the triangle reaches from x -0.7 to 0.7, so this point is well inside. At y 0.5 its
    // left edge is at -0.4, which leaves the probe at -0.9 on the background.
    add_probe(out, "triangle", to_pixel(0.0f, 0.8f, w, h), kSolid);
    add_probe(out, "below it", to_pixel(0.0f, -0.5f, w, h), kClear);
    add_probe(out, "beside it", to_pixel(-0.9f, 0.5f, w, h), kClear);
    return true;
}

// Quads as strips in a 3 x 2 grid: BC1, BC2, BC3 checkers; a mip chain read at level 2; a
// dynamic texture written after creation.
bool scene_textured(eng::Device& d, const Kit& kit, SceneResult& out) {
    std::vector<Vertex> quads;
    for (int cell = 0; cell < 6; ++cell) {
        // Cell 4 is column 1, row 1, so its corner is (-0.28, -0.05). The probes at the end repeat
        // these numbers by hand and must follow a change of the grid.
        float x0 = -0.9f + float(cell % 3) * 0.62f, y0 = 0.9f - float(cell / 3) * 0.95f;
        float x1 = x0 + 0.55f, y1 = y0 - 0.8f;
        // Strip order: top-left, top-right, bottom-left, bottom-right, so that the two triangles
        // share the diagonal.
        const Vertex q[4] = {{x0, y0, 0.5f, 0, 0}, {x1, y0, 0.5f, 1, 0}, {x0, y1, 0.5f, 0, 1},
                             {x1, y1, 0.5f, 1, 1}};
        quads.insert(quads.end(), q, q + 4);
    }
    auto vb = d.create_buffer(eng::BufferKind::vertex, quads.data(), quads.size() * sizeof(Vertex), false);
    if (!vb) return false;

    std::vector<std::shared_ptr<eng::Texture>> textures;
    const eng::TextureFormat bcs[3] = {eng::TextureFormat::bc1, eng::TextureFormat::bc2,
                                       eng::TextureFormat::bc3};
    for (eng::TextureFormat f : bcs) {
        std::vector<uint8_t> blocks = checker(f, kGrey, kTeal);
        eng::TextureDesc td;
        td.format = f;
        td.width = td.height = 8;
        // The pitch is for a row of blocks, not of texels. There are two such rows, so half the
        // data is one: 16 bytes for BC1, 32 for BC2 and BC3.
        eng::SubresourceData data{blocks.data(), uint32_t(blocks.size() / 2)};
        textures.push_back(d.create_texture(td, std::span(&data, 1)));
    }
    // 8 x 8 with 4 mips, each level one colour.
    const uint8_t level_colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {40, 60, 255}, {255, 255, 0}};
    // Owns the texels that mips only points to, so it has to stay alive and unchanged until
    // create_texture has been called with them.
    std::vector<std::vector<uint8_t>> levels;
    std::vector<eng::SubresourceData> mips;
    for (int m = 0; m < 4; ++m) {
        int32_t size = 8 >> m;
        std::vector<uint8_t> px;
        for (int32_t i = 0; i < size * size; ++i) {
            px.insert(px.end(), level_colours[m], level_colours[m] + 3);
            px.push_back(255);
        }
        levels.push_back(std::move(px));
    }
    for (int m = 0; m < 4; ++m) mips.push_back({levels[size_t(m)].data(), uint32_t((8 >> m) * 4)});
    eng::TextureDesc md;
    md.width = md.height = 8;
    md.mips = 4;
    textures.push_back(d.create_texture(md, mips));
    eng::TextureDesc dd;
    dd.width = dd.height = 4;
    dd.dynamic = 1;
    textures.push_back(d.create_texture(dd, {}));
    // Checked before textures[4] is dereferenced. The order in the vector is the cell order: three
    // BC textures, the mip chain, the dynamic one.
    for (auto& t : textures)
        if (!t) return false;
    const uint8_t dynamic_colour[3] = {200, 40, 160};
    std::vector<uint8_t> dyn;
    for (int i = 0; i < 16; ++i) {
        dyn.insert(dyn.end(), dynamic_colour, dynamic_colour + 3);
        dyn.push_back(255);
    }
    d.update_texture(*textures[4], dyn.data(), 16);

    to_back_buffer(d, false);
    kit.common(d);
    d.set_depth_state(kit.depth_off);
    d.set_vertex_buffer(vb.get(), sizeof(Vertex));
    // Five draws for six quads: cell 5 stays undrawn so that its probe can find the background.
    for (int cell = 0; cell < 5; ++cell) {
        d.set_program(cell == 3 ? kit.lod.get() : kit.mesh.get());
        // Alpha 0 makes ps_mesh show the bare texture. For cell 3 the first value is the mip
        // level, 2, which in an 8 x 8 texture is the 2 x 2 level ps_lod expects.
        kit.tint(d, cell == 3 ? 2.0f : 0.0f, 0, 0, 0);
        d.set_texture(0, textures[size_t(cell)].get());
        d.draw(eng::Topology::triangle_strip, 4, uint32_t(cell * 4));
    }

    const int32_t w = d.width, h = d.height;
    uint8_t grey[3], teal[3];
    // The wanted colours go through the same 5:6:5 rounding as the blocks, so the probes do not
    // count the format's own loss as an error.
    from565(rgb565(kGrey), grey);
    from565(rgb565(kTeal), teal);
    const char* names[3] = {"BC1", "BC2", "BC3"};
    for (int cell = 0; cell < 3; ++cell) {
        float x0 = -0.9f + float(cell) * 0.62f, y0 = 0.9f;
        // A quad is 0.55 wide and 0.8 high, so 0.14 and 0.41 across, 0.2 and 0.6 down, fall near
        // the middles of the four blocks, away from the edges between colours.
        add_probe(out, std::string(names[cell]) + " top-left", to_pixel(x0 + 0.14f, y0 - 0.2f, w, h), grey);
        add_probe(out, std::string(names[cell]) + " top-right", to_pixel(x0 + 0.41f, y0 - 0.2f, w, h), teal);
        add_probe(out, std::string(names[cell]) + " bottom-right", to_pixel(x0 + 0.41f, y0 - 0.6f, w, h), grey);
    }
    add_probe(out, "mip 2", to_pixel(-0.9f + 0.27f, -0.05f - 0.4f, w, h), level_colours[2]);
    add_probe(out, "dynamic", to_pixel(-0.28f + 0.27f, -0.05f - 0.4f, w, h), dynamic_colour);
    add_probe(out, "empty cell", to_pixel(0.34f + 0.27f, -0.05f - 0.4f, w, h), kClear);
    return true;
}

// Two triangles crossing in depth, multisampled into a target with D24S8 depth, resolved and
// copied to the back buffer; a second pass into a D32F-depth target proves that format's clear.
bool scene_targets(eng::Device& d, const Kit& kit, SceneResult& out) {
    const int32_t w = d.width, h = d.height;
    // The first triangle's depth rises from left to right and is 0.5 at x = -0.4; the second is
    // flat at 0.5. Left of that line the first is in front, about 0.39 at x = -0.55, and right of
    // it the second is, against about 0.61 at x = -0.25. The probes stand on either side.
    const Vertex tri[6] = {
        {-0.95f, 0.85f, 0.1f, 0, 0}, {0.15f, 0.85f, 0.9f, 1, 0}, {-0.4f, -0.85f, 0.5f, 0.5f, 1},
        {-0.85f, -0.6f, 0.5f, 0, 0}, {-0.4f, 0.6f, 0.5f, 0, 0},  {0.05f, -0.6f, 0.5f, 0, 0},
    };
    auto vb = d.create_buffer(eng::BufferKind::vertex, tri, sizeof tri, false);
    // The device may offer fewer than 4 samples. Colour and depth both take this count, as targets
    // used together must agree on it.
    const int32_t samples = d.max_samples(eng::TextureFormat::rgba8, 4);
    eng::TextureDesc cd;
    cd.width = w;
    cd.height = h;
    cd.render_target = 1;
    cd.samples = samples;
    auto colour_ms = d.create_texture(cd, {});
    eng::TextureDesc dd = cd;
    dd.format = eng::TextureFormat::d24s8;
    auto depth_ms = d.create_texture(dd, {});
    // From here the same descriptions are reused with one sample, for the resolved picture and the
    // second pass.
    cd.samples = 1;
    auto picture = d.create_texture(cd, {});
    dd.samples = 1;
    dd.format = eng::TextureFormat::d32f;
    auto depth32 = d.create_texture(dd, {});
    auto second = d.create_texture(cd, {});
    if (!vb || !colour_ms || !depth_ms || !picture || !depth32 || !second) return false;

    kit.common(d);
    eng::TargetRef colour{colour_ms.get(), 0}, depth{depth_ms.get(), 0};
    d.set_targets(std::span(&colour, 1), depth);
    d.set_viewport({0, 0, float(w), float(h)});
    d.clear_colour(colour, kClearF);
    d.clear_depth(depth, 1.0f);
    d.set_program(kit.mesh.get());
    d.set_depth_state(kit.depth_on);
    d.set_vertex_buffer(vb.get(), sizeof(Vertex));
    d.set_texture(0, kit.white.get());
    tint_rgb(d, kit, kTeal);
    d.draw(eng::Topology::triangle_list, 3, 0);
    tint_rgb(d, kit, kSolid);
    d.draw(eng::Topology::triangle_list, 3, 3);
    // Has to come after both draws and before the blit, which samples picture and not the
    // multisampled texture.
    d.resolve(*picture, *colour_ms);

    // D32F: cleared to 0.2, a triangle at depth 0.5 must not pass; one at 0.1 must.
    eng::TargetRef c2{second.get(), 0}, z2{depth32.get(), 0};
    d.set_targets(std::span(&c2, 1), z2);
    d.set_viewport({0, 0, float(w), float(h)});
    d.clear_colour(c2, kClearF);
    d.clear_depth(z2, 0.2f);
    // The vertex buffer, white texture, constants and common states bound for the first pass are
    // still relied on here.
    d.set_program(kit.mesh.get());
    d.set_depth_state(kit.depth_on);
    tint_rgb(d, kit, kSolid);
    d.draw(eng::Topology::triangle_list, 3, 3);  // depth 0.5: hidden

    to_back_buffer(d, false);
    d.set_program(kit.blit.get());
    d.set_depth_state(kit.depth_off);
    d.set_texture(0, picture.get());
    d.draw(eng::Topology::triangle_list, 3, 0);
    // The second target's left part into the bottom-right corner: still the clear colour.
    d.set_viewport({float(w) * 0.75f, float(h) * 0.75f, float(w) * 0.25f, float(h) * 0.25f});
    // The viewport is a quarter of the picture each way but uv still runs from 0 to 1, so the
    // whole of second appears shrunk in the corner.
    d.set_texture(0, second.get());
    d.draw(eng::Topology::triangle_list, 3, 0);

    add_probe(out, "near triangle in front", to_pixel(-0.55f, 0.0f, w, h), kTeal);
    add_probe(out, "solid triangle in front", to_pixel(-0.25f, 0.0f, w, h), kSolid);
    add_probe(out, "far part of the near one", to_pixel(0.0f, 0.7f, w, h), kTeal);
    add_probe(out, "background", {w / 2, h - h / 3}, kClear);
    // In a 320 x 240 picture this is pixel (264, 210), 0.3 across and 0.5 down the corner
    // viewport. That is clip position (-0.4, 0) of the second target, the middle of the triangle
    // that the depth test has to hide.
    add_probe(out, "D32F depth kept the triangle out", {w - w / 8 - w / 20, h - h / 8}, kClear);
    return true;
}

// A cube render target: each of its 6 layers cleared through its own view, then sampled by
// direction in 6 columns.
bool scene_cube(eng::Device& d, const Kit& kit, SceneResult& out) {
    eng::TextureDesc td;
    td.kind = eng::TextureKind::cube;
    td.width = td.height = 16;
    td.render_target = 1;
    auto cube = d.create_texture(td, {});
    if (!cube) return false;
    // Six different colours, so swapped or missing layers show up as a wrong column.
    const uint8_t faces[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                 {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    for (int l = 0; l < 6; ++l) {
        eng::TargetRef face{cube.get(), l};
        d.set_targets(std::span(&face, 1), eng::TargetRef{});
        const float c[4] = {faces[l][0] / 255.0f, faces[l][1] / 255.0f, faces[l][2] / 255.0f, 1};
        d.clear_colour(face, c);
    }
    // Also takes the cube off the target list before it is sampled; a texture should not be read
    // while it is being drawn to.
    to_back_buffer(d, false);
    kit.common(d);
    d.set_program(kit.cube.get());
    d.set_depth_state(kit.depth_off);
    d.set_texture(0, kit.white.get());
    d.set_texture(1, cube.get());
    d.draw(eng::Topology::triangle_list, 3, 0);
    // The cube's last reference held here goes when the scene returns, so slot 1 is emptied first.
    d.set_texture(1, nullptr);
    const int32_t w = d.width, h = d.height;
    for (int l = 0; l < 6; ++l) {
        // The middle of a column: face 2 in a picture 320 wide is x = 133.
        add_probe(out, "face " + std::to_string(l), {int32_t((float(l) + 0.5f) * float(w) / 6.0f), h / 2},
                  faces[l], 4);
    }
    return true;
}

// The UI library through the device's UI back end: two windows in the dark style with the
// library's built-in font (the same glyphs on every system), a frame laid out first so that
// sizes have settled, no pointer. Its own context, gone after the scene.
bool scene_ui(eng::Device& d, const Kit&, SceneResult& out) {
    // The caller's context, possibly null, is put back at the end whether or not ui_init succeeds.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    // With null names the library neither reads nor writes a settings or log file, so earlier runs
    // cannot move the windows.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(float(d.width), float(d.height));
    io.DeltaTime = 1.0f / 60.0f;
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    ImGui::StyleColorsDark();
    const bool started = d.ui_init();
    if (started) {
        float progress = 0.625f;
        bool checked = true;
        // Both frames are built and ended with Render, but the first one's draw data is dropped;
        // only the second reaches the device.
        for (int frame = 0; frame < 2; ++frame) {
            d.ui_new_frame();
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(10, 10));
            ImGui::SetNextWindowSize(ImVec2(170, 100));
            // Asked for in both frames because the window named Back takes the focus when it first
            // appears. The title bar probe wants the focused colour.
            ImGui::SetNextWindowFocus();
            ImGui::Begin("Check", nullptr, ImGuiWindowFlags_NoCollapse);
            ImGui::TextUnformatted("The quick brown fox");
            ImGui::Checkbox("Shadows", &checked);
            ImGui::ProgressBar(progress, ImVec2(-1, 0));
            ImGui::End();
            ImGui::SetNextWindowPos(ImVec2(float(d.width) - 96, float(d.height) - 76));
            ImGui::SetNextWindowSize(ImVec2(86, 66));
            ImGui::Begin("Back", nullptr, ImGuiWindowFlags_NoCollapse);
            ImGui::Button("OK", ImVec2(-1, 0));
            ImGui::End();
            ImGui::Render();
            if (frame == 1) d.ui_render();
        }
        // The back end is shut down while its context still exists and is current; DestroyContext
        // comes after.
        d.ui_shutdown();
    }
    ImGui::DestroyContext(context);
    ImGui::SetCurrentContext(previous);
    if (!started) return false;
    const ImVec4 title = ImVec4(0.16f, 0.29f, 0.48f, 1.00f);  // the dark style's active title bar
    // Adding 0.5 rounds to the nearest byte: the result is 41, 74, 122.
    const uint8_t title_rgb[3] = {uint8_t(title.x * 255 + 0.5f), uint8_t(title.y * 255 + 0.5f),
                                  uint8_t(title.z * 255 + 0.5f)};
    add_probe(out, "title bar", {10 + 120, 10 + 4}, title_rgb, 4);
    add_probe(out, "background", {d.width / 2, d.height - 4}, kClear, 2);
    return true;
}

// Each name needs its branch in draw_scene; one listed here without it ends in the "no scene"
// error.
constexpr const char* kNames[] = {"clear", "triangle", "textured", "targets", "cube", "ui"};

}  // namespace

std::span<const char* const> scene_names() { return kNames; }

uint16_t rgb565(const uint8_t c[3]) {
    // Adding 127 before the division rounds to the nearest step: 141 in 6 bits is 9010 / 255 = 35,
    // and 148 in 5 bits is 4715 / 255 = 18. 0 and 255 map to the ends of the range.
    auto q = [](uint8_t v, int bits) { return uint16_t((v * ((1 << bits) - 1) + 127) / 255); };
    return uint16_t(q(c[0], 5) << 11 | q(c[1], 6) << 5 | q(c[2], 5));
}

const eng::ShaderBundle& source_bundle() { return kBundle; }

bool draw_scene(eng::Device& d, const eng::ShaderBundle& bundle, const std::string& name,
                SceneResult& out, std::string& error) {
    // Built anew for each call and kept until the function returns, so its objects outlive the
    // draws, the read back and present.
    Kit kit;
    if (!kit.make(d, bundle, error)) {
        if (error.empty()) error = "the scene's shaders did not build";
        return false;
    }
    // Probes from an earlier call with the same result are dropped. The picture's size is set
    // before the scene runs because scene_clear reads it.
    out.probes.clear();
    out.picture.width = d.width;
    out.picture.height = d.height;
    d.begin_frame(kClearF);
    bool ok = false;
    if (name == "clear") ok = scene_clear(d, kit, out);
    else if (name == "triangle") ok = scene_triangle(d, kit, out);
    else if (name == "textured") ok = scene_textured(d, kit, out);
    else if (name == "targets") ok = scene_targets(d, kit, out);
    else if (name == "cube") ok = scene_cube(d, kit, out);
    else if (name == "ui") ok = scene_ui(d, kit, out);
    else {
        error = "no scene " + name;
        return false;
    }
    if (!ok) {
        error = "scene " + name + ": a resource was refused";
        return false;
    }
    if (!d.read_back(out.picture)) {
        error = "read_back failed";
        return false;
    }
    d.present();
    return true;
}

std::string compare_probes(const eng::Image& picture, std::span<const Probe> probes) {
    for (const Probe& p : probes) {
        // Tested before the pixel address is formed, so a probe off the picture is reported and
        // never read.
        if (p.x < 0 || p.y < 0 || p.x >= picture.width || p.y >= picture.height)
            return p.what + ": outside the picture";
        // Assumes four bytes per pixel and rows without padding, the top row first.
        const uint8_t* px = picture.pixels.data() + (size_t(p.y) * size_t(picture.width) + size_t(p.x)) * 4;
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(px[c]) - int(p.rgb[c])) > p.tolerance) {
                char text[200];
                std::snprintf(text, sizeof text, "%s at %d,%d: %d %d %d, wanted %d %d %d", p.what.c_str(),
                              p.x, p.y, px[0], px[1], px[2], p.rgb[0], p.rgb[1], p.rgb[2]);
                return text;
            }
        }
        // Alpha gets no tolerance: the picture must be fully opaque at each probe even when its
        // colour matches.
        if (px[3] != 255) return p.what + ": alpha is not 255";
    }
    // An empty list of probes also ends here and counts as a match.
    return "";
}

}  // namespace devcheck
