// 10,000 small textured quads a frame for 300 frames, drawn through eng::Device and then with
// plain OpenGL ES calls doing the same work the same way (constants streamed through a
// persistently mapped ring, one draw per quad, texture changed per quad, fenced frames).
// Off-screen on EGL; prints both frame rates and what the device layer costs.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Engine/Core/log.h"
#include "Engine/Render/device_gles.h"
#include "Engine/Render/gles_api.h"
#include "Engine/Render/test_bundle.h"

namespace {

using eng::test::ObjConstants;

// quad_constants() lays the quads out as 100 columns by 100 rows, so this count and the 100 in its
// arithmetic go together; a larger count would run past the last row.
constexpr int kQuads = 10000;
constexpr int kFrames = 300;
constexpr int kWidth = 1280, kHeight = 720;
constexpr int kTextures = 4;

// A 6 x 6 pixel quad; each one moves it onto a 100 x 100 grid.
const float kQuad[] = {
    -3.0f / kWidth, 3.0f / kHeight,  0.5f, 0, 0, 3.0f / kWidth, 3.0f / kHeight,  0.5f, 1, 0,
    -3.0f / kWidth, -3.0f / kHeight, 0.5f, 0, 1, 3.0f / kWidth, -3.0f / kHeight, 0.5f, 1, 1,
};

// Column is i % 100 and row is i / 100, each mapped from -0.99 in steps of 0.0198. Quad 250 is
// column 50, row 2, so its offset is (0, -0.9504). Red follows the frame number, so the constants
// differ from one frame to the next and both paths must really upload them.
ObjConstants quad_constants(int i, int frame) {
    ObjConstants c;
    c.offset[0] = -0.99f + 1.98f * float(i % 100) / 100.0f;
    c.offset[1] = -0.99f + 1.98f * float(i / 100) / 100.0f;
    c.tint[0] = float((i + frame) % 7) / 7.0f;
    c.tint[1] = 1;
    c.tint[2] = float(i % 3) / 3.0f;
    c.tint[3] = 1;
    return c;
}

// Packed RGBA8 rows of 64 bytes, the pitch BM_Device passes on. Green is the byte offset cut to
// eight bits, so it wraps at 256 and the ramp repeats after four rows.
std::vector<uint8_t> texels(int k) {
    std::vector<uint8_t> t(16 * 16 * 4);
    for (size_t p = 0; p < t.size(); p += 4) {
        t[p] = uint8_t(60 * k);
        t[p + 1] = uint8_t(p);
        t[p + 2] = uint8_t(255 - 60 * k);
        t[p + 3] = 255;
    }
    return t;
}

// Vsync is off so that presenting does not pace the loop. On failure the state is already marked
// as skipped, and the caller has to return on null before entering its timed loop.
std::unique_ptr<eng::DeviceGLES> open_device(benchmark::State& state) {
    auto device = std::make_unique<eng::DeviceGLES>();
    eng::DeviceOptions options;
    options.vsync = 0;
    if (!device->init(nullptr, kWidth, kHeight, options)) {
        state.SkipWithError("no headless EGL");
        return nullptr;
    }
    return device;
}

void BM_Device(benchmark::State& state) {
    auto device = open_device(state);
    if (!device) return;
    const eng::VertexAttrib layout[] = {
        {eng::VertexSemantic::position, eng::VertexFormat::float3, 0, 0},
        {eng::VertexSemantic::texcoord, eng::VertexFormat::float2, 12, 0},
    };
    auto program = device->create_program(eng::test::kBundle, "vs_quad", "ps_tint", layout, nullptr);
    auto vb = device->create_buffer(eng::BufferKind::vertex, kQuad, sizeof kQuad, false);
    // A single buffer is rewritten before each draw, and each draw must see the contents written
    // just before it, although earlier draws may still be waiting to run.
    auto cb = device->create_buffer(eng::BufferKind::constant, nullptr, sizeof(ObjConstants), true);
    std::shared_ptr<eng::Texture> textures[kTextures];
    for (int k = 0; k < kTextures; ++k) {
        std::vector<uint8_t> t = texels(k);
        eng::TextureDesc d;
        d.width = d.height = 16;
        eng::SubresourceData data{t.data(), 64};
        textures[k] = device->create_texture(d, std::span<const eng::SubresourceData>(&data, 1));
    }
    eng::Sampler* sampler = device->create_sampler({1, 0, 0, 0});
    eng::RasterState* no_cull = device->create_raster_state({0, 0, 0, 0});
    eng::DepthState* no_depth = device->create_depth_state({0, 0});
    const float clear[4] = {0.1f, 0.1f, 0.1f, 1};

    int frame = 0;
    // Only this loop is timed; shaders, buffers and textures are made before it. One pass is one
    // frame, and main() fixes the number of passes at kFrames.
    for (auto _ : state) {
        device->begin_frame(clear);
        device->set_program(program.get());
        device->set_raster_state(no_cull);
        device->set_depth_state(no_depth);
        device->set_vertex_buffer(vb.get(), 20);
        device->set_sampler(0, sampler);
        device->set_constants(1, cb.get());
        for (int i = 0; i < kQuads; ++i) {
            ObjConstants c = quad_constants(i, frame);
            device->update_buffer(*cb, &c, sizeof c);
            // Neighbouring quads never share a texture: 0, 1, 2, 3, then 0 again. Each draw
            // therefore carries a real texture change.
            device->set_texture(0, textures[i % kTextures].get());
            device->draw(eng::Topology::triangle_strip, 4, 0);
        }
        device->present();
        ++frame;
    }
    // Waits, outside the timed loop, for work still queued, so that it does not spill into the
    // next benchmark's time.
    glFinish();
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}

GLuint compile(GLenum stage, const char* text) {
    GLuint s = glCreateShader(stage);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

void BM_RawGles(benchmark::State& state) {
    auto device = open_device(state);  // only for its EGL context
    if (!device) return;
    GLuint program = glCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER, eng::test::kVsQuad);
    GLuint ps = compile(GL_FRAGMENT_SHADER, eng::test::kPsTint);
    glAttachShader(program, vs);
    glAttachShader(program, ps);
    glLinkProgram(program);
    glUseProgram(program);
    // Block binding 1 is the index glBindBufferRange() uses in the frame loop, and matches the
    // constant slot BM_Device binds.
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "type_Obj"), 1);
    glUniform1i(glGetUniformLocation(program, "SPIRV_Cross_CombinedTexSamp"), 0);
    glUniform4f(glGetUniformLocation(program, "dev_Flip"), 1, float(kHeight), -1, 0);

    GLuint vao = 0, vb = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vb);
    glBindBuffer(GL_ARRAY_BUFFER, vb);
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    GLint pos = glGetAttribLocation(program, "in_var_POSITION");
    GLint uv = glGetAttribLocation(program, "in_var_TEXCOORD");
    glEnableVertexAttribArray(GLuint(pos));
    glEnableVertexAttribArray(GLuint(uv));
    glVertexAttribPointer(GLuint(pos), 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    glVertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(12));

    GLuint textures[kTextures];
    glGenTextures(kTextures, textures);
    for (int k = 0; k < kTextures; ++k) {
        std::vector<uint8_t> t = texels(k);
        glBindTexture(GL_TEXTURE_2D, textures[k]);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 16, 16);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
    }
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    // The textures have immutable storage with a single level, so they are complete under a mipmap
    // filter, which then reads level 0 only.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindSampler(0, sampler);
    glActiveTexture(GL_TEXTURE0);

    // Three 8 MB segments, one per frame in flight, as the device streams its uniforms.
    constexpr GLsizeiptr kSegment = 8 << 20;
    // Persistent lets draws read the buffer while it stays mapped; coherent makes the plain memcpy
    // writes visible without a flush. The storage and the mapping must both be given these bits.
    const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT_EXT | GL_MAP_COHERENT_BIT_EXT;
    auto buffer_storage =
        reinterpret_cast<PFNGLBUFFERSTORAGEEXTPROC>(eglGetProcAddress("glBufferStorageEXT"));
    GLuint ring = 0;
    glGenBuffers(1, &ring);
    glBindBuffer(GL_UNIFORM_BUFFER, ring);
    buffer_storage(GL_UNIFORM_BUFFER, 3 * kSegment, nullptr, flags);
    auto* mapped = static_cast<uint8_t*>(glMapBufferRange(GL_UNIFORM_BUFFER, 0, 3 * kSegment, flags));
    GLint align = 16;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    // Uniform ranges must start on a multiple of the alignment, so the size is rounded up: 32
    // bytes at an alignment of 256 give (32 + 255) / 256 * 256 = 256. A frame then takes 2,560,000
    // bytes of its 8,388,608-byte segment; a step above 838 would not fit.
    const GLsizeiptr step = (GLsizeiptr(sizeof(ObjConstants)) + align - 1) / align * align;
    GLsync fences[3] = {nullptr, nullptr, nullptr};

    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    const float clear[4] = {0.1f, 0.1f, 0.1f, 1};

    int frame = 0;
    for (auto _ : state) {
        const int segment = frame % 3;
        // Frame 3 comes back to segment 0 and first waits for frame 0's fence, since overwriting
        // constants the GPU still reads would corrupt that frame. The first three frames find no
        // fence. The flush bit makes sure the fence itself gets submitted; the timeout is one
        // second.
        if (fences[segment]) {
            glClientWaitSync(fences[segment], GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
            glDeleteSync(fences[segment]);
            fences[segment] = nullptr;
        }
        glClearBufferfv(GL_COLOR, 0, clear);
        GLintptr offset = segment * kSegment;
        GLuint bound = 0;
        for (int i = 0; i < kQuads; ++i) {
            ObjConstants c = quad_constants(i, frame);
            std::memcpy(mapped + offset, &c, sizeof c);
            glBindBufferRange(GL_UNIFORM_BUFFER, 1, ring, offset, sizeof c);
            offset += step;
            if (bound != textures[i % kTextures]) {
                bound = textures[i % kTextures];
                glBindTexture(GL_TEXTURE_2D, bound);
            }
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        // Placed after the last draw that reads this segment, so its signal means the segment can
        // be written again.
        fences[segment] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        eglSwapBuffers(display, surface);
        ++frame;
    }
    glFinish();
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
    for (GLsync f : fences) {
        if (f) glDeleteSync(f);
    }
    glBindBuffer(GL_UNIFORM_BUFFER, ring);
    glUnmapBuffer(GL_UNIFORM_BUFFER);
    glDeleteBuffers(1, &ring);
    glDeleteSamplers(1, &sampler);
    glDeleteTextures(kTextures, textures);
    glDeleteBuffers(1, &vb);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(ps);
}

// Frames per second from each run's real time.
class FpsReporter : public benchmark::ConsoleReporter {
public:
    // Prints the usual table first, then turns each run into a rate: 300 iterations in 1.5 seconds
    // give 200 frames per second. Names are matched by prefix because the library appends settings
    // such as the iteration count.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0 || run.real_accumulated_time <= 0) continue;
            double fps = double(run.iterations) / run.real_accumulated_time;
            std::string name = run.benchmark_name();
            if (name.find("BM_Device") == 0) device_fps.push_back(fps);
            if (name.find("BM_RawGles") == 0) raw_fps.push_back(fps);
        }
    }
    std::vector<double> device_fps, raw_fps;
};

// Takes a copy, so sorting leaves the reporter's list in run order. An even count averages the
// middle two; an empty list gives 0, which main() reads as "not run".
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    // llvmpipe allocates its per-frame command memory (some 650 MB a frame here: a 33 KB state
    // copy per draw) from the heap and frees it after each frame. With glibc's sliding trim
    // threshold that memory goes back to the system or not depending on the heap's history, so
    // whichever path happens to run with a trimming heap pays ten times over in page faults.
    // Fixed thresholds keep the memory and measure both paths alike.
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // 1 GB, above the 650 MB or so that a frame frees.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    eng::log::open("", false);
    // The two paths take turns, so that a busy machine slows both alike; medians are compared.
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        benchmark::RegisterBenchmark("BM_Device", BM_Device)
            ->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("BM_RawGles", BM_RawGles)
            ->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    FpsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double device = median(reporter.device_fps), raw = median(reporter.raw_fps);
    // A skipped benchmark, or one filtered out on the command line, leaves a median of 0 and no
    // summary. With 190 against 200 frames per second the ratio prints as 0.950 and the cost as
    // 5.3%.
    if (device > 0 && raw > 0) {
        std::printf("\n%d quads a frame, %d frames, median of %zu runs each\n", kQuads, kFrames,
                    reporter.device_fps.size());
        std::printf("eng::Device:     %.1f frames per second\n", device);
        std::printf("raw OpenGL ES:   %.1f frames per second\n", raw);
        std::printf("device / raw:    %.3f (the device layer costs %.1f%% over raw calls)\n",
                    device / raw, (raw / device - 1) * 100);
    }
    return 0;
}
