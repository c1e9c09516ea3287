#pragma once
// Named UI scenes drawn headless (EGL, no window) through the device and the UI layer, read back
// and written as PNGs. Each scenes_<area>.cpp defines add_scenes_<area>(SceneList&); the build
// finds those files and generates the call list, so adding an area touches no shared file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Core/image.h"
#include "Engine/UI/ui_layer.h"

namespace eng {
class Device;
}

namespace ui_shot {

// What a scene's draw sees each frame. Time is the frame index at 60 frames per second, never
// the wall clock, so pictures repeat: the UI library's frame time is 1/60 s as well.
struct Frame {
    eng::UiLayer& ui;
    eng::Device& device;
    int32_t index = 0;   // 0 .. count - 1; the last one is the picture
    int32_t count = 1;
    double seconds = 0;  // index / 60
    float width = 0, height = 0;
};

struct Scene {
    const char* name = "";
    const char* about = "";
    // Draws one frame inside the UI layer's frame (between begin_frame and end_frame).
    void (*draw)(Frame& frame) = nullptr;
    int32_t frames = 3;           // frames drawn; windows settle their sizes in the first two
    eng::UiStyleFn style = nullptr;  // null: the library's dark style
    uint8_t clear[3] = {24, 28, 36};
    int32_t width = 800, height = 480;  // the picture's size unless the command line gives one
    // Called once before the first frame and once after the last: scenes with state reset it.
    void (*begin)() = nullptr;
    void (*end)() = nullptr;
};

using SceneList = std::vector<Scene>;

// Every scene of every scenes_<area>.cpp, in area order (generated).
const SceneList& all_scenes();
const Scene* find_scene(const std::string& name);

struct Options {
    std::string scene;
    std::filesystem::path out;
    int32_t width = 0, height = 0;  // 0: the scene's own
};

// Draws the scene and writes the PNG; the picture is left in `picture`. False with the reason.
bool run(const Options& options, eng::Image& picture, std::string* error);

}  // namespace ui_shot
