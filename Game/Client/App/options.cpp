/*
 * Holds the fixed choices of the Options dialog and turns stored numbers into rows, names, sizes
 * and launch switches. Table lookups clamp their index, so a number out of range still gives a
 * row. Positions carry meaning: aspect_of and Crosshair::shape return row numbers of the tables
 * here, so reordering rows means changing those functions too.
 */
#include "Game/Client/App/options.h"

#include <algorithm>
#include <cmath>

namespace lkv {

namespace {

// N comes from the table itself, so a new row needs no change here. Below 0 gives the first row
// and past the end the last: fidelity_preset_name(9) is "Clean".
template <typename T, size_t N>
const T& row(const T (&table)[N], int32_t index) {
    return table[std::clamp<int32_t>(index, 0, static_cast<int32_t>(N) - 1)];
}

constexpr AspectRow kAspects[] = {
    {"auto", "Any", 0, 0},        {"4:3", "4:3", 4, 3},     {"5:4", "5:4", 5, 4},
    {"16:10", "16:10", 16, 10}, {"16:9", "16:9", 16, 9}, {"21:9", "21:9", 21, 9},
};

// Crosshair::shape repeats these numbers to recognise a shape, so a changed value must be changed
// there as well.
constexpr CrosshairShape kShapes[] = {
    {"Dazudad", true, true, 9, 2, 3, false, 1.8f, false, 4},
    {"Dazudad with dot", true, true, 9, 2, 3, true, 1.8f, false, 4},
    {"Circle", false, true, 9, 2, 3, true, 1.4f, true, 4},
    {"Cross", true, true, 14, 2, 0, false, 1.8f, false, 4},
    {"Dot", false, true, 9, 2, 3, true, 2.4f, false, 4},
    {"T", true, false, 9, 2, 3, false, 1.8f, false, 4},
    {"Fine", true, true, 6, 1, 2, false, 1.2f, false, 4},
};

constexpr CrosshairColour kColours[] = {
    {"Green", 120, 255, 90},  {"Red", 255, 72, 60},   {"Yellow", 255, 228, 80},
    {"Cyan", 90, 228, 255},   {"White", 245, 245, 245}, {"Pink", 255, 96, 208},
    {"Orange", 255, 150, 40}, {"Blue", 96, 140, 255},
};

const char* const kPresetNames[] = {"Subtle", "Rich", "Cinematic", "Clean"};
const char* const kVoiceNames[] = {"English", "German", "Korean", "Spanish"};
// Paired with kVoiceNames by position.
const char* const kVoiceCodes[] = {"eng", "ger", "kor", "spa"};
const char* const kTouchLabels[] = {"Fire", "Second Fire", "Aim",  "Jump", "Crouch", "Reload",
                                    "Swap", "Use",         "Menu", "Chat", "Score",  "The stick"};

}  // namespace

const char* renderer_name(int32_t renderer) {
    switch (renderer) {
        case 1: return "DirectX 12";
        case 2: return "DirectX 11";
        case 3: return "OpenGL";
        default: return "Automatic";
    }
}

// The two numberings cross over: setting 1, DirectX 12, is device kind 2, and setting 2, DirectX
// 11, is kind 1.
int32_t device_kind_of_renderer(int32_t renderer) {
    switch (renderer) {
        case 1: return 2;
        case 2: return 1;
        case 3: return 3;
        default: return 0;
    }
}

// Gives an empty view for automatic, which has no switch of its own.
std::string_view renderer_switch(int32_t renderer) {
    switch (renderer) {
        case 1: return "--d3d12";
        case 2: return "--d3d11";
        case 3: return "--opengl";
        default: return {};
    }
}

// The order is free, as offered_sizes sorts its result.
const std::array<Size, 23> builtin_window_sizes = {{
    {800, 600},   {1024, 768},  {1152, 864},  {1280, 960},  {1400, 1050}, {1600, 1200},
    {1920, 1440}, {1280, 1024}, {1280, 800},  {1440, 900},  {1680, 1050}, {1920, 1200},
    {2560, 1600}, {2880, 1800}, {1280, 720},  {1366, 768},  {1600, 900},  {1920, 1080},
    {2560, 1440}, {3840, 2160}, {2560, 1080}, {3440, 1440}, {3840, 1600},
}};

std::vector<Size> offered_sizes(Size limit, int32_t aspect, const std::vector<Size>& display_modes,
                                const Size* monitor) {
    std::vector<Size> out;
    auto offer = [&](Size s) {
        // The limits hold for the display's modes and the monitor's own size too, not just for the
        // built-in list.
        if (s.first < 800 || s.second < 600 || s.first > limit.first || s.second > limit.second) {
            return;
        }
        // Aspect 0 lets all shapes through. A size that matches no row has aspect 0 itself, so it
        // is offered only then.
        if (aspect > 0 && aspect_of(s.first, s.second) != aspect) return;
        // A display mode that repeats a built-in size is listed once.
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    };
    for (Size s : builtin_window_sizes) offer(s);
    for (Size s : display_modes) offer(s);
    if (monitor) offer(*monitor);
    std::sort(out.begin(), out.end());
    return out;
}

const AspectRow& aspect_row(int32_t index) { return row(kAspects, index); }

int32_t aspect_of(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    const float r = static_cast<float>(width) / static_cast<float>(height);
    // The tolerance admits sizes that are slightly off: 1366 x 768 is 1.7786 and still counts as
    // 16:9, which is 1.7778.
    if (std::fabs(r - 4.0f / 3.0f) < 0.01f) return 1;
    if (std::fabs(r - 1.25f) < 0.01f) return 2;
    if (std::fabs(r - 1.6f) < 0.01f) return 3;
    if (std::fabs(r - 16.0f / 9.0f) < 0.01f) return 4;
    // Wide screens vary more, hence the larger tolerance: 2560 x 1080 is 2.370 and 3840 x 1600 is
    // 2.4, both within 0.09 of 2.333.
    if (std::fabs(r - 7.0f / 3.0f) < 0.09f) return 5;
    return 0;
}

const CrosshairShape& crosshair_shape(int32_t index) { return row(kShapes, index); }
const char* crosshair_shape_name(int32_t index) { return row(kShapes, index).name; }

Crosshair apply_crosshair_shape(const Crosshair& crosshair, int32_t index) {
    const CrosshairShape& s = row(kShapes, index);
    // Starts from a copy so that whatever the shape does not set, such as the colour, is kept.
    Crosshair out = crosshair;
    out.lines = s.lines;
    out.upper_line = s.upper_line;
    out.length = s.length;
    out.thickness = s.thickness;
    out.gap = s.gap;
    out.dot = s.dot;
    out.dot_size = s.dot_size;
    out.ring = s.ring;
    out.ring_size = 4.0f;
    return out;
}

// Works backwards from the values to the row that apply_crosshair_shape would have copied, or -1
// for a mix that matches none. The sizes are compared exactly, so one changed step is enough to
// lose the name.
int32_t Crosshair::shape() const {
    if (lines && !dot && !ring) {
        // Rows 0 and 5 differ only in the upper line.
        if (thickness == 2 && length == 9 && gap == 3) return upper_line ? 0 : 5;
        if (upper_line && length == 14 && thickness == 2 && gap == 0) return 3;
        if (upper_line && length == 6 && thickness == 1 && gap == 2) return 6;
        return -1;
    }
    if (lines && dot && !ring) {
        return upper_line && length == 9 && thickness == 2 && gap == 3 && dot_size == 1.8f ? 1 : -1;
    }
    // Without lines their length plays no part, so it is not compared.
    if (!lines) {
        if (dot && ring) {
            return thickness == 2 && gap == 3 && dot_size == 1.4f && ring_size == 4 ? 2 : -1;
        }
        // Dot and ring together have returned above, so this is a dot alone, known by its size.
        if (dot && dot_size == 2.4f) return 4;
    }
    return -1;
}

const CrosshairColour& crosshair_colour(int32_t index) { return row(kColours, index); }

const char* fidelity_preset_name(int32_t index) { return row(kPresetNames, index); }

const char* radio_voice_name(int32_t index) { return row(kVoiceNames, index); }
const char* radio_voice_code(int32_t index) { return row(kVoiceCodes, index); }

const char* shadows_key(int32_t shadows) {
    // Values other than 0 and 1 read as "sun".
    return shadows == 0 ? "off" : shadows == 1 ? "feet" : "sun";
}

const char* touch_control_label(uint32_t index) {
    // The index is unsigned, so only the upper end needs a limit.
    return kTouchLabels[std::min<uint32_t>(index, kTouchControlCount - 1)];
}

const InputAction& input_action(int32_t index) {
    return input_actions[static_cast<size_t>(
        std::clamp<int32_t>(index, 0, static_cast<int32_t>(kInputActionCount) - 1))];
}

}  // namespace lkv
