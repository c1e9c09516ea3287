#pragma once
// Names and presets for the numbers stored in Settings. Every function that takes an index
// clamps it into its table first, so none can fail.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "Game/Client/App/settings.h"

namespace lkv {

struct AspectRow {
    const char* key;    // the settings file's text
    const char* label;
    int32_t width_ratio;  // 0:0 for "any"
    int32_t height_ratio;
};

struct CrosshairShape {
    const char* name;
    bool lines;
    bool upper_line;
    float length;
    float thickness;
    float gap;
    bool dot;
    float dot_size;
    bool ring;
    float ring_size;
};

struct CrosshairColour {
    const char* name;
    int32_t r;
    int32_t g;
    int32_t b;
};

// "DirectX 12" 1, "DirectX 11" 2, "OpenGL" 3, "Automatic" for anything else.
const char* renderer_name(int32_t renderer);
// The render device counts its back ends differently (1 Direct3D 11, 2 Direct3D 12, 3 OpenGL ES,
// 0 automatic): the settings' 1 gives 2, 2 gives 1, 3 gives 3, anything else 0.
int32_t device_kind_of_renderer(int32_t renderer);
// The restart switch that asks for the renderer again; empty for automatic.
std::string_view renderer_switch(int32_t renderer);

const AspectRow& aspect_row(int32_t index);
constexpr int32_t kAspectCount = 6;
int32_t aspect_of(int32_t width, int32_t height);

using Size = std::pair<int32_t, int32_t>;  // width, height
// The built-in window sizes, in the order they are offered before the monitor's own modes.
extern const std::array<Size, 23> builtin_window_sizes;
// The sizes the options screen offers (App::resolutions without the window): the built-in ones,
// then the monitor's modes, then the monitor size when one is given (the whole-screen mode),
// each at least 800 x 600, within the limit and of the shape asked for (aspect <= 0: any), each
// once, sorted by width, then height.
std::vector<Size> offered_sizes(Size limit, int32_t aspect, const std::vector<Size>& display_modes,
                                const Size* monitor);

constexpr int32_t kCrosshairShapeCount = 7;
const CrosshairShape& crosshair_shape(int32_t index);
const char* crosshair_shape_name(int32_t index);
Crosshair apply_crosshair_shape(const Crosshair& crosshair, int32_t index);
constexpr int32_t kCrosshairColourCount = 8;
const CrosshairColour& crosshair_colour(int32_t index);

const char* fidelity_preset_name(int32_t index);

constexpr int32_t kRadioVoiceCount = 4;
const char* radio_voice_name(int32_t index);
const char* radio_voice_code(int32_t index);
const char* shadows_key(int32_t shadows);
const char* touch_control_label(uint32_t index);
const InputAction& input_action(int32_t index);

}  // namespace lkv
