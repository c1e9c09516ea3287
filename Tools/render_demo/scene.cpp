/*
 * Renders a few frames through the GLES device, reads the last one back and writes it as a PNG.
 * Everything happens in run, in a fixed order: window, device, resources, UI layer, frame loop,
 * then the sample points and the file. The device's own width and height, not the requested ones,
 * size the targets, the UI layout and the reported points, so these agree with each other. Result
 * is filled along the way, so after a failure it may hold only its early fields.
 */
#include "scene.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "Engine/Core/files.h"
#include "Engine/Core/image_codec.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Engine/UI/Motion/motion.h"
#include "Engine/Platform/window.h"
#include "Engine/Render/device.h"
#include "Engine/UI/ui_layer.h"
#include "Tools/device_check/scenes.h"

namespace demo {

namespace {

// The attribute layout in run relies on this order: position at byte 0, texture coordinates at
// byte 12, 20 bytes per vertex.
struct Vertex {
    float x, y, z, u, v;
};

// The textured triangle leans back from left to right (depth 0.1 to 0.9); the solid one stands
// at depth 0.5, so they cross where the textured one reaches 0.5 (x = -0.4).
constexpr Vertex kTriangles[6] = {
    {-0.95f, 0.85f, 0.1f, 0, 0}, {0.15f, 0.85f, 0.9f, 4, 0}, {-0.4f, -0.85f, 0.5f, 2, 4},
    {-0.85f, -0.6f, 0.5f, 0, 0}, {-0.4f, 0.6f, 0.5f, 0, 0},  {0.05f, -0.6f, 0.5f, 0, 0},
};

// 64 x 64 BC1 checker of 8-pixel squares: each block one colour (c0 above c1, indices 0).
std::vector<uint8_t> checker_bc1() {
    std::vector<uint8_t> blocks;
    for (int by = 0; by < 16; ++by) {
        for (int bx = 0; bx < 16; ++bx) {
            // An 8-pixel square is two 4-pixel blocks wide, hence the halving. Blocks 0 and 1 fall
            // in square 0, blocks 2 and 3 in square 1; block (2, 0) sums to 1, which is odd, and
            // takes kCheckerB.
            uint16_t c = ((bx / 2 + by / 2) % 2) ? devcheck::rgb565(kCheckerB) : devcheck::rgb565(kCheckerA);
            // BC1 stores its colours low byte first.
            const uint8_t block[8] = {uint8_t(c), uint8_t(c >> 8), 0, 0, 0, 0, 0, 0};
            blocks.insert(blocks.end(), block, block + 8);
        }
    }
    return blocks;
}

// Maps clip coordinates to a pixel, flipping y because row 0 is the top. At 800 x 480, (-0.25, 0)
// becomes (300, 240). An x of 1 would give w, one past the last column.
Point to_pixel(float x, float y, int32_t w, int32_t h) {
    return {int32_t((x * 0.5f + 0.5f) * float(w)), int32_t((0.5f - y * 0.5f) * float(h))};
}

void style(ImGuiStyle& s) {
    ImGui::StyleColorsDark(&s);
    s.WindowRounding = 4;
}

}  // namespace

bool run(const Options& o, Result& result, std::string* error) {
    // A null error is allowed; the reason is then dropped.
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    eng::set_unattended(true);

    // Without the window option this is never created, yet its handle and the object itself still
    // go to the device and the UI layer.
    eng::Window window;
    if (o.window) {
        eng::WindowDesc desc;
        desc.title = eng::to_utf16("Quorvane render demo");
        desc.width = o.width;
        desc.height = o.height;
        desc.passive = true;
        if (!window.create(desc)) return fail("no window (is there a display?)");
    }
    auto device = eng::create_device(eng::DeviceKind::gles);
    eng::DeviceOptions options;
    options.vsync = 0;
    options.force_no_dxt = o.no_dxt ? 1 : 0;
    // The test compares this text exactly to decide whether to skip, so change both together.
    if (!device->init(window.handle, o.width, o.height, options)) return fail("the device did not start");
    result.gpu = device->gpu_name;
    const int32_t w = device->width, h = device->height;

    // Resources.
    std::string why;
    const eng::VertexAttrib layout[] = {
        {eng::VertexSemantic::position, eng::VertexFormat::float3, 0, 0},
        {eng::VertexSemantic::texcoord, eng::VertexFormat::float2, 12, 0},
    };
    auto mesh = device->create_program(devcheck::source_bundle(), "vs_mesh", "ps_mesh", layout, &why);
    // The layout is empty, so the three vertices of the blit draw carry no attributes and vs_full
    // has to work out their positions itself.
    auto blit = device->create_program(devcheck::source_bundle(), "vs_full", "ps_blit", {}, &why);
    if (!mesh || !blit) return fail("the demo's shaders did not build");
    std::vector<uint8_t> checker = checker_bc1();
    eng::TextureDesc td;
    td.format = eng::TextureFormat::bc1;
    td.width = td.height = 64;
    // One row of blocks: 64 / 4 = 16 blocks of 8 bytes, 128 bytes.
    eng::SubresourceData data{checker.data(), 16 * 8};
    auto texture = device->create_texture(td, std::span<const eng::SubresourceData>(&data, 1));
    if (!texture) return fail("the checker texture was refused");
    // The created texture's format can differ from the one asked for; rgba8 here means the blocks
    // were decoded. The test then narrows its colour tolerance from 3 to 1.
    result.decoded_bc = texture->desc.format == eng::TextureFormat::rgba8;

    const int32_t samples = device->max_samples(eng::TextureFormat::rgba8, 4);
    eng::TextureDesc cd;
    cd.width = w;
    cd.height = h;
    cd.render_target = 1;
    cd.samples = samples;
    auto colour_ms = device->create_texture(cd, {});
    // Copied from the colour description so that the sample counts match, as attachments of one
    // framebuffer must.
    eng::TextureDesc dd = cd;
    dd.format = eng::TextureFormat::d24s8;
    auto depth_ms = device->create_texture(dd, {});
    cd.samples = 1;
    auto picture = device->create_texture(cd, {});
    if (!colour_ms || !depth_ms || !picture) return fail("the off-screen targets were refused");

    auto vertices = device->create_buffer(eng::BufferKind::vertex, kTriangles, sizeof kTriangles, false);
    auto draw_constants = device->create_buffer(eng::BufferKind::constant, nullptr, 16, true);
    eng::Sampler* point = device->create_sampler({0, 0, 0, 0});
    eng::RasterState* no_cull = device->create_raster_state({0, 0, 0, 0});
    eng::DepthState* depth_on = device->create_depth_state({1, 1});
    eng::DepthState* depth_off = device->create_depth_state({0, 0});

    eng::UiLayer ui;
    if (!ui.init(window, *device, style)) return fail("the UI layer did not start");
    // A still picture: the UI's motions (window fades) land at once, whatever the clock does.
    Tessel::GetMotionSettings().DurationScale = 0;

    const float clear[4] = {kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1};
    // At 800 x 480 the UI window covers about x 448 to 784 and y 16 to 464. That leaves a margin
    // at the right and bottom, where clear_at lies.
    const float ui_x = float(w) * 0.56f, ui_y = 16, ui_w = float(w) * 0.42f, ui_h = float(h) - 32;
    // A frame count below 1 is treated as 1, so there is still a last frame to read back.
    for (int32_t frame = 0; frame < std::max(o.frames, 1); ++frame) {
        if (o.window) window.pump();
        device->begin_frame(clear);

        // The scene, multisampled with depth.
        eng::TargetRef colour{colour_ms.get(), 0}, depth{depth_ms.get(), 0};
        device->set_targets(std::span<const eng::TargetRef>(&colour, 1), depth);
        device->set_viewport({0, 0, float(w), float(h)});
        device->clear_colour(colour, clear);
        device->clear_depth(depth, 1.0f);
        device->set_program(mesh.get());
        device->set_raster_state(no_cull);
        device->set_depth_state(depth_on);
        device->set_vertex_buffer(vertices.get(), sizeof(Vertex));
        device->set_texture(0, texture.get());
        device->set_sampler(0, point);
        device->set_constants(0, draw_constants.get());
        // Both triangles share one program and one constant buffer, so each update must come
        // before its own draw: zeros for the textured one, then kSolid scaled to 0..1 with alpha
        // 1.
        const float textured[4] = {0, 0, 0, 0};
        device->update_buffer(*draw_constants, textured, sizeof textured);
        device->draw(eng::Topology::triangle_list, 3, 0);
        const float solid[4] = {kSolid[0] / 255.0f, kSolid[1] / 255.0f, kSolid[2] / 255.0f, 1};
        device->update_buffer(*draw_constants, solid, sizeof solid);
        device->draw(eng::Topology::triangle_list, 3, 3);
        // Has to follow both draws and precede the blit, which samples picture.
        device->resolve(*picture, *colour_ms);

        // Onto the back buffer.
        eng::TargetRef back{device->back_buffer(), 0};
        device->set_targets(std::span<const eng::TargetRef>(&back, 1), eng::TargetRef{});
        device->set_viewport({0, 0, float(w), float(h)});
        device->set_program(blit.get());
        device->set_depth_state(depth_off);
        // The sampler set for the scene still serves slot 0.
        device->set_texture(0, picture.get());
        device->draw(eng::Topology::triangle_list, 3, 0);

        // The UI: every font, Latin and Korean.
        ui.begin_frame(o.ui_scale);
        ImGui::SetNextWindowPos(ImVec2(ui_x, ui_y));
        ImGui::SetNextWindowSize(ImVec2(ui_w, ui_h));
        // ImGui colours a focused title bar differently, and the test expects the focused colour.
        ImGui::SetNextWindowFocus();
        ImGui::Begin("Quorvane Brackenfall Dazudad", nullptr,
                     ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
        // Indexed like ui.fonts, so the order must match. A font added without a name here would
        // leave a null pointer for the text call below.
        const char* names[eng::kFontCount] = {"Regular",  "Semibold", "Display",      "Mono",
                                              "Heavy",    "Dazudad",  "Dazudad bold", "Korean"};
        for (int i = 0; i < eng::kFontCount; ++i) {
            ImGui::PushFont(ui.fonts[i]);
            if (i == eng::kFontKorean) {
                ImGui::TextUnformatted("\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEC\x95\x88\xEB\x85\x95"
                                       "\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94 Korean 123");
                // The item rectangle belongs to the last item submitted, so it is taken right
                // after the text. The test counts bright pixels inside it.
                ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
                result.korean_line[0] = int32_t(a.x);
                result.korean_line[1] = int32_t(a.y);
                result.korean_line[2] = int32_t(b.x - a.x);
                result.korean_line[3] = int32_t(b.y - a.y);
            } else {
                ImGui::Text("%s: The quick brown fox 0123", names[i]);
            }
            ImGui::PopFont();
        }
        ImGui::Separator();
        ImGui::Text("%s", device->gpu_name.c_str());
        ImGui::Text("%dx%d, %d samples, BC1 %s", w, h, samples,
                    result.decoded_bc ? "decoded" : "on the card");
        ImGui::Image(ImTextureID(uintptr_t(texture->ui_texture_id())), ImVec2(64, 64));
        ImGui::End();
        ui.end_frame();

        // Read after the UI is drawn but before present, since a back buffer's content is not
        // guaranteed after a swap.
        if (frame + 1 == std::max(o.frames, 1) && !device->read_back(result.picture)) {
            return fail("read-back failed");
        }
        device->present();
    }
    // Looks up one Hangul syllable, U+D55C. The no-fallback search gives null for a missing glyph
    // instead of a substitute. It uses the UI layer's font, so it comes before shutdown.
    result.hangul = ui.korean() && ui.korean()->FindGlyphNoFallback(0xD55C) != nullptr;
    ui.shutdown();

    result.clear_at = {w - 3, h - 3};
    // The textured triangle's depth grows with x: about 0.39 here, in front of the solid one's
    // 0.5, and about 0.61 at x = -0.25, behind it. Both points lie inside both triangles.
    result.textured_at = to_pixel(-0.55f, 0.0f, w, h);
    // The solid triangle's tip is at y = 0.6, so at 0.7 only the textured one is present.
    result.far_textured_at = to_pixel(0.0f, 0.7f, w, h);
    result.solid_at = to_pixel(-0.25f, 0.0f, w, h);
    result.title_at = {int32_t(ui_x) + 40, int32_t(ui_y) + 4};

    std::vector<uint8_t> png = eng::image::encode_png(result.picture);
    // The empty check comes first, so a failed encode never reaches the output path.
    if (png.empty() || !eng::fs::write_atomic(o.out, png)) return fail("the PNG was not written");
    return true;
}

}  // namespace demo
