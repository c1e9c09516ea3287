/*
 * Renders one named scene off-screen and hands back the pixels of its last frame, also as a PNG
 * when a path is given. The scene is looked up first, so an unknown name fails before a device is
 * started. After that the scene's own callbacks run inside a fixed loop of device and UI frames,
 * with the stage carrying their state from one call to the next.
 */
#include "shot.h"

#include <imgui.h>

#include <algorithm>

#include "Engine/Core/files.h"
#include "Engine/Core/image_codec.h"
#include "Engine/Platform/window.h"
#include "Engine/Render/device.h"
#include "Game/UI/Kit/kit_context.h"

namespace ui_shot {

const Scene* find_scene(const std::string& name) {
    for (const Scene& s : all_scenes()) {
        // Compares text, not pointers; the first match wins, and the result points into the shared
        // list.
        if (name == s.name) return &s;
    }
    return nullptr;
}

namespace {

void dark(ImGuiStyle& s) { ImGui::StyleColorsDark(&s); }

}  // namespace

bool run(const Options& o, Stage& stage, eng::Image& picture, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    const Scene* scene = find_scene(o.scene);
    if (!scene || !scene->draw) return fail("no scene named \"" + o.scene + "\"");
    // Each side falls back on its own: 640 x 0 asked of an 800 x 480 scene gives 640 x 480.
    const int32_t want_w = o.width > 0 ? o.width : scene->width;
    const int32_t want_h = o.height > 0 ? o.height : scene->height;
    eng::set_unattended(true);

    eng::Window window;  // never created: off-screen
    auto device = eng::create_device(eng::DeviceKind::gles);
    eng::DeviceOptions options;
    options.vsync = 0;
    if (!device->init(window.handle, want_w, want_h, options)) return fail("the device did not start");
    eng::UiLayer ui;
    if (!ui.init(window, *device, scene->style ? scene->style : dark)) {
        return fail("the UI layer did not start");
    }
    ui.fixed_frame_time = 1.0f / 60;
    // The kit's state for this shot (no App here to hold one).
    lkv::ui::ScopedKitContext kit;
    // Every earlier failure returns before this, so begin never runs without its end.
    if (scene->begin) scene->begin(stage);
    const float clear[4] = {scene->clear[0] / 255.0f, scene->clear[1] / 255.0f,
                            scene->clear[2] / 255.0f, 1};
    // At least one frame, or nothing would be read back.
    const int32_t count = std::max(scene->frames, 1);
    bool read = false;
    for (int32_t i = 0; i < count; ++i) {
        device->begin_frame(clear);
        eng::TargetRef back{device->back_buffer(), 0};
        device->set_targets(std::span<const eng::TargetRef>(&back, 1), eng::TargetRef{});
        device->set_viewport({0, 0, float(device->width), float(device->height)});
        device->clear_colour(back, clear);
        ui.begin_frame(1.0f);
        Frame frame{ui, *device, stage, i, count, i / 60.0, float(device->width), float(device->height)};
        scene->draw(frame);
        ui.end_frame();
        // Read before present, since a swap may leave the back buffer undefined.
        if (i + 1 == count) read = device->read_back(picture);
        device->present();
    }
    // Runs before shutdown because scenes' end functions still use ImGui, and before the read
    // check so a failed read-back cleans up too.
    if (scene->end) scene->end(stage);
    ui.shutdown();
    if (!read) return fail("read-back failed");
    if (o.out.empty()) return true;
    std::vector<uint8_t> png = eng::image::encode_png(picture);
    if (png.empty() || !eng::fs::write_atomic(o.out, png)) return fail("the PNG was not written");
    return true;
}

}  // namespace ui_shot
