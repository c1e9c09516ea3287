#pragma once
// Named world scenes drawn headless (EGL, no window) through the world renderer, read back and
// written as PNGs. Each scenes_<area>.cpp defines add_scenes_<area>(SceneList&); the build finds
// those files and generates the call list. A scene may check regions of its own picture
// (--check), which is how the ctests use it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Core/image.h"
#include "Engine/Core/vec3.h"
#include "Game/Render/World/camera.h"

namespace eng {
class Device;
}
namespace lkv {
class WorldRenderer;
}

namespace world_shot {

struct Options {
    std::string scene;
    std::filesystem::path out;
    int32_t width = 0, height = 0;  // 0: the scene's own
    bool check = false;
    // The map scene's.
    std::filesystem::path data;
    std::string map;
    eng::Vec3 eye;
    bool has_eye = false;
    float yaw = 0, pitch = 0;
    bool night = false;
    bool sun_shadows = false;
    // The fidelity scene's: "off" or a preset's name; the picture's samples; water and its
    // reflections on.
    std::string fidelity = "off";
    int32_t samples = 1;
    bool water = false;
    // The stage scene's: a force, its worn parts and the turn (degrees).
    int32_t force = -1;
    std::vector<uint16_t> parts;
    float angle = 0;
};

// What a scene draws with and what its check reads.
struct Context {
    const Options& options;
    eng::Device& device;
    lkv::WorldRenderer& renderer;
    lkv::Camera camera;  // set by the scene's prepare; set up for the picture's aspect
    int32_t width = 0, height = 0;
    eng::Image picture;  // after drawing

    // Where a world point lands in the picture; false behind the eye.
    bool to_pixel(const eng::Vec3& p, int& x, int& y) const;
    // The mean colour of the (2r+1)^2 pixels around a world point's pixel.
    bool mean_at(const eng::Vec3& p, int r, float rgb[3]) const;
};

struct Scene {
    const char* name = "";
    const char* about = "";
    int32_t width = 256, height = 256;
    // Loads what the scene needs and places the camera; false with the reason.
    bool (*prepare)(Context& c, std::string* error) = nullptr;
    // One frame into the bound back buffer: the frame's constants, the soldiers' shadows, the
    // sky, the level, the models and the effects.
    void (*draw)(Context& c) = nullptr;
    // Region checks of the picture; each failure one line in `report`.
    void (*check)(Context& c, std::vector<std::string>& report) = nullptr;
    void (*finish)() = nullptr;  // releases what prepare made
};

using SceneList = std::vector<Scene>;

const SceneList& all_scenes();
const Scene* find_scene(const std::string& name);

// Draws the scene and writes the PNG (when an output is given); with check, fails naming the
// regions that do not hold. The picture is left in `picture`.
bool run(const Options& options, eng::Image& picture, std::string* error);

// "x,y,z" into a point.
bool parse_point(const char* text, eng::Vec3& out);

}  // namespace world_shot
