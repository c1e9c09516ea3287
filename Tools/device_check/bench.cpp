// CPU cost per draw: small textured quads, each with its own constants, texture and place,
// drawn through eng::Device and (on Direct3D 11) with the same Direct3D 11 calls made directly,
// in alternating rounds of the same run. Direct3D 12 gives its own figures only.
#include "bench.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Engine/Core/clock.h"

#ifdef _WIN32
#include "Engine/Render/device_d3d11_win32.h"
#include "Engine/Render/device_d3d12_win32.h"
#endif

namespace devcheck {
namespace {

// Draw i takes texture i % 4, so two draws in a row never use the same one and the texture slot
// really changes at each draw.
constexpr int kTextures = 4;

// Everything a frame needs, made once by make and used by both kinds of frame. The shared pointers
// keep the program, buffers and textures alive; the state objects are plain pointers that nothing
// here frees.
struct Setup {
    std::shared_ptr<eng::Program> program;
    std::shared_ptr<eng::Buffer> constants, vertices;
    std::vector<std::shared_ptr<eng::Texture>> textures;
    eng::Sampler* sampler = nullptr;
    eng::RasterState* raster = nullptr;
    eng::BlendState* blend = nullptr;
    eng::DepthState* depth = nullptr;
};

// Fills s and tells whether every object was made. A refused texture ends it at once with s partly
// filled, so the caller must not draw with s after false.
bool make(eng::Device& d, const eng::ShaderBundle& bundle, Setup& s) {
    // Three floats of position (12 bytes) and two of texture coordinates (8 bytes) give the stride
    // of 20 that both frames pass to set_vertex_buffer.
    const eng::VertexAttrib layout[] = {
        {eng::VertexSemantic::position, eng::VertexFormat::float3, 0, 0},
        {eng::VertexSemantic::texcoord, eng::VertexFormat::float2, 12, 0},
    };
    std::string error;
    s.program = d.create_program(bundle, "vs_mesh", "ps_mesh", layout, &error);
    // 16 bytes hold the one four-float tint. direct_frame maps this buffer with WRITE_DISCARD,
    // which Direct3D 11 accepts only for a dynamic buffer.
    s.constants = d.create_buffer(eng::BufferKind::constant, nullptr, 16, true);
    // Corners in strip order: top left, top right, bottom left, bottom right. They sit at -1 and
    // 1, so the viewport alone gives each draw its place and size.
    const float quad[4][5] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    s.vertices = d.create_buffer(eng::BufferKind::vertex, quad, sizeof quad, false);
    for (int k = 0; k < kTextures; ++k) {
        std::vector<uint8_t> t(16 * 16 * 4);
        // The first and third bytes tell the textures apart: 0 and 255 for k = 0, 180 and 75 for k
        // = 3. The second follows the byte offset and wraps at 256, so it repeats after four rows
        // of 64 bytes.
        for (size_t p = 0; p < t.size(); p += 4) {
            t[p] = uint8_t(60 * k);
            t[p + 1] = uint8_t(p);
            t[p + 2] = uint8_t(255 - 60 * k);
            t[p + 3] = 255;
        }
        eng::TextureDesc td;
        td.width = td.height = 16;
        // 64 is the row pitch: 16 texels of 4 bytes.
        eng::SubresourceData data{t.data(), 64};
        s.textures.push_back(d.create_texture(td, std::span(&data, 1)));
        if (!s.textures.back()) return false;
    }
    s.sampler = d.create_sampler({1, 1, 0, 0});
    s.raster = d.create_raster_state({0, 0, 0, 0});
    s.blend = d.create_blend_state({});
    s.depth = d.create_depth_state({0, 0});
    return s.program && s.constants && s.vertices && s.sampler && s.raster && s.blend && s.depth;
}

// Gives neighbouring draws different constants and shifts them from frame to frame. Draw 5 of
// frame 4 gets (5 + 4) % 7 = 2, so 2/7 in the first value, and 5 % 3 = 2, so 2/3 in the third.
void tint_of(int i, int frame, float out[4]) {
    out[0] = float((i + frame) % 7) / 7.0f;
    out[1] = 1;
    out[2] = float(i % 3) / 3.0f;
    out[3] = 0.5f;
}

// Places draw i on a grid of 100 by 100 cells; draw 10000 starts again at the first cell. On a 640
// x 480 target draw 250 is in column 50 of row 2, at x 320 and y 9.6. The size is kept to at least
// one pixel for targets under 100 pixels a side.
eng::Viewport cell(const eng::Device& d, int i) {
    const float w = float(d.width) / 100.0f, h = float(d.height) / 100.0f;
    return {float(i % 100) * w, float((i / 100) % 100) * h, std::max(w, 1.0f), std::max(h, 1.0f)};
}

// One frame through the interface; the seconds spent issuing its draws.
double device_frame(eng::Device& d, const Setup& s, int draws, int frame) {
    const float clear[4] = {0, 0, 0, 1};
    d.begin_frame(clear);
    eng::TargetRef back{d.back_buffer(), 0};
    d.set_targets(std::span(&back, 1), eng::TargetRef{});
    d.set_program(s.program.get());
    d.set_raster_state(s.raster);
    d.set_blend_state(s.blend);
    d.set_depth_state(s.depth);
    d.set_sampler(0, s.sampler);
    d.set_constants(0, s.constants.get());
    d.set_vertex_buffer(s.vertices.get(), 20);
    // The clock starts after the clear and the state that stays the same for the whole frame, so
    // only the work repeated for each draw is counted.
    const double start = eng::clock_seconds();
    for (int i = 0; i < draws; ++i) {
        float tint[4];
        tint_of(i, frame, tint);
        // One buffer is rewritten between draws while it stays bound, so the device has to keep
        // each draw's values apart from the next one's.
        d.update_buffer(*s.constants, tint, sizeof tint);
        d.set_texture(0, s.textures[size_t(i % kTextures)].get());
        d.set_viewport(cell(d, i));
        d.draw(eng::Topology::triangle_strip, 4, 0);
    }
    // Taken before present, so that time spent waiting there is not charged to the draws.
    const double spent = eng::clock_seconds() - start;
    d.present();
    return spent;
}

#ifdef _WIN32
// The same frame with the Direct3D 11 calls the device makes, made here directly.
double direct_frame(eng::Device11& d, const Setup& s, int draws, int frame) {
    // Everything outside the timed loop still goes through the device, so this frame differs from
    // device_frame only in the calls being measured.
    const float clear[4] = {0, 0, 0, 1};
    d.begin_frame(clear);
    eng::TargetRef back{d.back_buffer(), 0};
    d.set_targets(std::span(&back, 1), eng::TargetRef{});
    d.set_program(s.program.get());
    d.set_raster_state(s.raster);
    d.set_blend_state(s.blend);
    d.set_depth_state(s.depth);
    d.set_sampler(0, s.sampler);
    d.set_constants(0, s.constants.get());
    d.set_vertex_buffer(s.vertices.get(), 20);
    ID3D11DeviceContext* c = d.d3d_context();
    // The native pointers are fetched before the clock starts, so the casts and lookups cost the
    // loop nothing. They are borrowed: s must outlive the frame.
    ID3D11Buffer* cb = static_cast<eng::Buffer11*>(s.constants.get())->buffer.Get();
    ID3D11ShaderResourceView* views[kTextures];
    for (int k = 0; k < kTextures; ++k) views[k] = static_cast<eng::Texture11*>(s.textures[size_t(k)].get())->shader_view.Get();
    const double start = eng::clock_seconds();
    for (int i = 0; i < draws; ++i) {
        float tint[4];
        tint_of(i, frame, tint);
        D3D11_MAPPED_SUBRESOURCE mapped;
        // WRITE_DISCARD hands out fresh memory, so draws already queued keep their own tint. If
        // the map fails, the draw still goes out with the constants as they were.
        if (SUCCEEDED(c->Map(cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
            std::memcpy(mapped.pData, tint, sizeof tint);
            c->Unmap(cb, 0);
        }
        c->PSSetShaderResources(0, 1, &views[i % kTextures]);
        eng::Viewport v = cell(d, i);
        D3D11_VIEWPORT vp{v.x, v.y, v.width, v.height, 0.0f, 1.0f};
        c->RSSetViewports(1, &vp);
        c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        c->Draw(4, 0);
    }
    const double spent = eng::clock_seconds() - start;
    d.present();
    return spent;
}
#endif

}  // namespace

// Both draws and frames must be above zero, since the figures are divided by them.
int run_bench(eng::Device& device, const eng::ShaderBundle& bundle, int draws, int frames) {
    Setup s;
    if (!make(device, bundle, s)) {
        std::printf("bench: the objects were refused\n");
        return 1;
    }
    // Warm-up: pipelines, tables and the driver's own caches.
    device_frame(device, s, draws, 0);
    // 1e30 means no figure yet. On devices without direct frames direct keeps it, and the test
    // against 1e29 below then leaves the comparison out.
    double through_device = 1e30, direct = 1e30;
    const int rounds = 5;
    // The two kinds of frame alternate, so that the driver's queue and the machine's load drift
    // alike for both.
    for (int r = 0; r < rounds; ++r) {
        double t = 0, t_direct = 0;
        for (int f = 0; f < frames; ++f) {
            t += device_frame(device, s, draws, f);
#ifdef _WIN32
            if (device.kind() == eng::DeviceKind::d3d11)
                t_direct += direct_frame(static_cast<eng::Device11&>(device), s, draws, f);
#endif
        }
        // The lowest round is kept, because other work on the machine can only add time to a
        // round.
        through_device = std::min(through_device, t);
        // A sum of zero means that no direct frame ran; taken into the minimum, it would pass for
        // a perfect result.
        if (t_direct > 0) direct = std::min(direct, t_direct);
    }
    // Seconds to microseconds per draw: 0.5 s for 100 frames of 1000 draws is 5 us.
    const double per_draw = through_device / double(frames) / double(draws) * 1e6;
    std::printf("bench %s: %d draws x %d frames, best of %d rounds: %.3f us per draw through eng::Device\n",
                eng::renderer_name(device.kind()), draws, frames, rounds, per_draw);
    if (direct < 1e29) {
        // The cost is relative to the direct calls: 1.2 us against 1.0 us prints +20.0 %.
        const double direct_per_draw = direct / double(frames) / double(draws) * 1e6;
        std::printf("bench %s: %.3f us per draw with direct calls; the device layer costs %+.1f %%\n",
                    eng::renderer_name(device.kind()), direct_per_draw,
                    (per_draw / direct_per_draw - 1.0) * 100.0);
    }
#ifdef _WIN32
    if (device.kind() == eng::DeviceKind::d3d12) {
        auto& d12 = static_cast<eng::Device12&>(device);
        std::printf("bench %s: %zu pipeline states, %u descriptors in the last frame's texture tables\n",
                    eng::renderer_name(device.kind()), d12.pipeline_count(), d12.texture_table_descriptors());
    }
#endif
    return 0;
}

}  // namespace devcheck
