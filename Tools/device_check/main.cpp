// Drives a render device through eng::Device alone.
//   device_check (--d3d11 | --d3d12 | --gles) [--warp] [--debug] [--size WxH] [--offscreen]
//                (--scene NAME --out FILE.png | --test | --bench [--draws N] [--frames N])
//                [--all-scenes PREFIX]
//   device_check --bundles   compiles every entry of the game's bundles with D3DCompile (Windows)
// --test runs every check in one process, a line each, and exits non-zero on a failure.
// --all-scenes draws every scene into PREFIX<scene>.png (after the checks with --test), so that
// a run under Wine starts the device once. On
// Windows the device draws into a window of its own (a swap chain) unless --offscreen; OpenGL ES
// always draws off-screen.
#ifdef _WIN32
#include <windows.h>
#include <d3dcompiler.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "Engine/Core/files.h"
#include "Engine/Core/image_codec.h"
#include "Engine/Core/log.h"
#include "Engine/Core/unattended.h"
#include "Engine/Platform/window.h"
#ifdef LKV_GAME_BUNDLES
#include "Game/Render/Shaders/bundles.h"
#endif
#include "bench.h"
#include "checks.h"
#include "game_scenes.h"
#include "scenes.h"
#include "ui_layer_scene.h"

namespace {


// The scenes' bundle with DXBC of shader model 5.0 for each entry, compiled here with the system's
// D3DCompile (the game's bundles carry the shader generator's).
struct CompiledBundle {
    eng::ShaderBundle bundle;
    std::vector<std::vector<uint8_t>> code;
    std::vector<std::string> names;
    std::vector<eng::DxilEntry> entries;
};

bool compile_dxbc(CompiledBundle& out, std::string& error) {
    out.bundle = devcheck::source_bundle();
#ifdef _WIN32
    const eng::ShaderBundle& b = out.bundle;
    for (uint64_t i = 0; i < b.glsl_count; ++i) {
        const char* name = b.glsl[i].name;
        const char* profile = name[0] == 'v' ? "vs_5_0" : "ps_5_0";
        ID3DBlob* code = nullptr;
        ID3DBlob* errors = nullptr;
        HRESULT hr = D3DCompile(b.hlsl, std::strlen(b.hlsl), name, nullptr, nullptr, name, profile,
                                D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &errors);
        if (FAILED(hr) || !code) {
            error = std::string(name) + ": " +
                    (errors ? std::string(static_cast<const char*>(errors->GetBufferPointer())) : "D3DCompile failed");
            if (errors) errors->Release();
            return false;
        }
        const uint8_t* p = static_cast<const uint8_t*>(code->GetBufferPointer());
        out.code.emplace_back(p, p + code->GetBufferSize());
        out.names.emplace_back(name);
        code->Release();
        if (errors) errors->Release();
    }
    for (size_t i = 0; i < out.code.size(); ++i)
        out.entries.push_back({out.names[i].c_str(), out.code[i].data(), out.code[i].size()});
    out.bundle.dxbc = out.entries.data();
    out.bundle.dxbc_count = out.entries.size();
#else
    (void)error;
#endif
    return true;
}

// Every entry of the game's bundles through D3DCompile: a line per refused entry with the
// compiler's first message, and the count.
int compile_game_bundles() {
#ifdef LKV_GAME_BUNDLES
    int failed = 0, total = 0;
    for (const eng::ShaderBundle* b : {&lkv::world_bundle, &lkv::post_bundle}) {
        for (uint64_t i = 0; i < b->glsl_count; ++i) {
            const char* name = b->glsl[i].name;
            const char* profile = name[0] == 'v' ? "vs_5_0" : "ps_5_0";
            ID3DBlob* code = nullptr;
            ID3DBlob* errors = nullptr;
            HRESULT hr = D3DCompile(b->hlsl, std::strlen(b->hlsl), name, nullptr, nullptr, name, profile,
                                    D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &errors);
            ++total;
            if (FAILED(hr) || !code) {
                ++failed;
                std::string text = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "D3DCompile failed";
                size_t cut = text.find('\n');
                std::printf("FAIL %s %s: %s\n", b->name, name, text.substr(0, cut).c_str());
            } else {
                std::printf("ok %s %s (%zu bytes)\n", b->name, name, size_t(code->GetBufferSize()));
            }
            if (code) code->Release();
            if (errors) errors->Release();
        }
    }
    std::printf("%d of %d entries refused\n", failed, total);
    return failed == 0 ? 0 : 1;
#else
    std::fprintf(stderr, "--bundles: Windows build only\n");
    return 2;
#endif
}

// The device scenes and, last, the UI layer on the window.
constexpr const char* kUiLayerScene = "ui_layer";

// One scene's picture as a PNG; a probe that does not match is a line, not a failure (the
// pictures are compared whole by the caller).
bool write_scene(eng::Device& device, eng::Window* window, const eng::ShaderBundle& bundle,
                 const std::string& name, const std::filesystem::path& out) {
    devcheck::SceneResult r;
    std::string error;
    bool drawn = false;
    if (name == kUiLayerScene) {
        devcheck::UiLayerRun run;
        drawn = devcheck::draw_ui_layer(device, window, run, error);
        r = std::move(run.result);
    } else if (std::find(devcheck::game_scene_names().begin(), devcheck::game_scene_names().end(), name) !=
               devcheck::game_scene_names().end()) {
        drawn = devcheck::draw_game_scene(device, name, r, error);
    } else {
        drawn = devcheck::draw_scene(device, bundle, name, r, error);
    }
    if (!drawn) {
        std::fprintf(stderr, "device_check: %s\n", error.c_str());
        return false;
    }
    std::vector<uint8_t> png = eng::image::encode_png(r.picture);
    if (png.empty() || !eng::fs::write_atomic(out, png)) {
        std::fprintf(stderr, "device_check: %s was not written\n", out.string().c_str());
        return false;
    }
    std::string mismatch = devcheck::compare_probes(r.picture, r.probes);
    if (!mismatch.empty()) std::printf("probe %s: %s\n", name.c_str(), mismatch.c_str());
    return true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: device_check (--d3d11|--d3d12|--gles) [--warp] [--debug] [--size WxH] "
                 "[--offscreen] (--scene NAME --out FILE.png | --test | --bench [--draws N] [--frames N]) "
                 "[--all-scenes PREFIX]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    eng::DeviceKind kind = eng::DeviceKind::automatic;
    eng::DeviceOptions options;
    options.vsync = 0;
    int32_t width = 256, height = 256;
    bool test = false, offscreen = false, bench = false;
    int draws = 10000, frames = 10;
    std::string scene, all_scenes;
    std::filesystem::path out;
    if (argc == 2 && std::strcmp(argv[1], "--bundles") == 0) return compile_game_bundles();
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(a, "--d3d11") == 0) kind = eng::DeviceKind::d3d11;
        else if (std::strcmp(a, "--d3d12") == 0) kind = eng::DeviceKind::d3d12;
        else if (std::strcmp(a, "--gles") == 0) kind = eng::DeviceKind::gles;
        else if (std::strcmp(a, "--warp") == 0) options.warp = 1;
        else if (std::strcmp(a, "--debug") == 0) options.debug = 1;
        else if (std::strcmp(a, "--offscreen") == 0) offscreen = true;
        else if (std::strcmp(a, "--test") == 0) test = true;
        else if (std::strcmp(a, "--bench") == 0) bench = true;
        else if (std::strcmp(a, "--draws") == 0 && has_value) draws = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(a, "--frames") == 0 && has_value) frames = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(a, "--scene") == 0 && has_value) scene = argv[++i];
        else if (std::strcmp(a, "--out") == 0 && has_value) out = argv[++i];
        else if (std::strcmp(a, "--all-scenes") == 0 && has_value) all_scenes = argv[++i];
        else if (std::strcmp(a, "--size") == 0 && has_value) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 16 || height < 16 ||
                width > 4096 || height > 4096)
                return usage();
        } else {
            return usage();
        }
    }
    if (kind == eng::DeviceKind::automatic || (!test && !bench && all_scenes.empty() && (scene.empty() || out.empty())))
        return usage();

    eng::set_unattended(true);
    std::error_code ec;
    const char* tag = kind == eng::DeviceKind::d3d11 ? "d3d11" : kind == eng::DeviceKind::d3d12 ? "d3d12" : "gles";
    std::filesystem::path log_path =
        std::filesystem::temp_directory_path(ec) / ("device_check_" + std::string(tag) + ".log");
    eng::log::open(log_path.string(), false);

    // The game's window on Windows (the UI layer's platform back end runs on it); OpenGL ES
    // draws off-screen and its UI layer runs without one.
    eng::Window window;
#ifdef _WIN32
    if (!offscreen && kind != eng::DeviceKind::gles) {
        eng::WindowDesc desc;
        desc.title = u"Quorvane device check";
        desc.width = width;
        desc.height = height;
        if (!window.create(desc)) std::fprintf(stderr, "device_check: no window; drawing off-screen\n");
        window.pump();
    }
#else
    (void)offscreen;
#endif
    auto device = eng::create_device(kind);
    if (!device->init(window.handle, width, height, options)) {
        std::fprintf(stderr, "device_check: %s did not start (log: %s)\n", eng::renderer_name(kind),
                     log_path.string().c_str());
        return 1;
    }
    std::printf("%s on %s, %dx%d\n", eng::renderer_name(kind), device->gpu_name.c_str(), device->width,
                device->height);

    CompiledBundle compiled;
    std::string compile_error;
    if (!compile_dxbc(compiled, compile_error)) {
        std::fprintf(stderr, "device_check: the scenes' shaders did not compile: %s\n", compile_error.c_str());
        return 1;
    }
    int result = 0;
    if (bench) {
        result = devcheck::run_bench(*device, compiled.bundle, draws, frames);
    } else {
        if (test) {
            devcheck::CheckContext context{device.get(), &compiled.bundle, log_path, &window};
            int failed = devcheck::run_checks(context);
            std::printf("%d check(s) failed\n", failed);
            result = failed == 0 ? 0 : 1;
        }
        if (!scene.empty() && !out.empty() && !write_scene(*device, &window, compiled.bundle, scene, out)) result = 1;
        if (!all_scenes.empty()) {
            std::vector<std::string> names(devcheck::scene_names().begin(), devcheck::scene_names().end());
            names.insert(names.end(), devcheck::game_scene_names().begin(), devcheck::game_scene_names().end());
            names.emplace_back(kUiLayerScene);
            for (const std::string& name : names)
                if (!write_scene(*device, &window, compiled.bundle, name, all_scenes + name + ".png")) result = 1;
        }
    }
    device->shutdown();
    eng::log::close();
    return result;
}
