#pragma once
// Named UI scenes drawn headless (EGL, no window) through the device and the UI layer, read back
// and written as PNGs. Each scenes_<area>.cpp defines add_scenes_<area>(SceneList&); the build
// finds those files and generates the call list, so adding an area touches no shared file.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Engine/Core/image.h"
#include "Engine/UI/ui_layer.h"

namespace eng {
class Device;
}

namespace ui_shot {

// What the scenes keep between frames, and between the runs of one process (a client folder
// written once): at most one record of each type an area defines, dropped by drop or with the
// stage. The tool's main owns one and hands it to every run.
class Stage {
public:
    Stage() = default;
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    ~Stage() {
        while (!records_.empty()) records_.pop_back();  // the last made goes first
    }

    // A fresh record in place of the one there.
    template <class T>
    T& make() {
        drop<T>();
        records_.emplace_back(std::type_index(typeid(T)), std::make_shared<T>());
        return *static_cast<T*>(records_.back().second.get());
    }
    // The record made before, else a fresh one.
    template <class T>
    T& get() {
        if (T* t = find<T>()) return *t;
        return make<T>();
    }
    // Null when there is none.
    template <class T>
    T* find() const {
        for (const auto& [type, record] : records_) {
            if (type == std::type_index(typeid(T))) return static_cast<T*>(record.get());
        }
        return nullptr;
    }
    template <class T>
    void drop() {
        std::erase_if(records_, [](const auto& r) { return r.first == std::type_index(typeid(T)); });
    }

private:
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> records_;
};

// What a scene's draw sees each frame. Time is the frame index at 60 frames per second, never
// the wall clock, so pictures repeat: the UI library's frame time is 1/60 s as well.
struct Frame {
    eng::UiLayer& ui;
    eng::Device& device;
    Stage& stage;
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
    // Called once before the first frame and once after the last: scenes with state make and
    // drop their records in the stage.
    void (*begin)(Stage& stage) = nullptr;
    void (*end)(Stage& stage) = nullptr;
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
bool run(const Options& options, Stage& stage, eng::Image& picture, std::string* error);

}  // namespace ui_shot
