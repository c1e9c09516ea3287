#pragma once
// Inside the options layer: its state, the dialog's frame, its pages and the routines they share.
// Page coordinates are the kit's 1024 x 768 page space. Main thread only.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Game/Client/App/app.h"
#include "Game/Client/App/options.h"
#include "Game/UI/Social/social.h"
#include "Game/World/Match/touch_controls.h"

namespace lkv {

// What the layer keeps while the App lives: the hint the pages write into and the touch editor's
// drag.
struct OptionsState : ScreenLayerState {
    std::string hint;
    TouchLayoutEditor touch_editor;
    // A capture ended by Escape: the window ignores Escape until that key is let go, so that a
    // held key's repeats do not close it.
    bool capture_escaped = false;
    // The screen as the Display page shows it: asked of the system when the page comes up, not
    // each frame it stays up.
    struct ScreenFacts {
        int32_t frame = -10;  // the last frame that used them
        Size monitor{0, 0};
        Size max_client{0, 0};
        std::vector<Size> modes;
    } screen;
};
OptionsState& options_state(App& app);

// The frame: the dialog, the full-screen touch-layout overlay and the renderer restart question.
void draw_options(App& app);
void draw_touch_arrange(App& app);
void draw_renderer_restart(App& app);

// Colours the pages share.
inline constexpr uint32_t kLabelOn = 0xffc8cece;
inline constexpr uint32_t kLabelOff = 0xff7a8080;
inline constexpr uint32_t kRule = 0xff4e5050;
inline constexpr uint32_t kPlateText = 0xff5edde0;
inline constexpr uint32_t kCapturing = 0xff5adcff;
inline constexpr uint32_t kLive = 0xff50e4ca;

// The shared page routines.
void options_header(App& app, const char* image, float x, float y, float x_end);
bool options_choice(int id, float x, float y, float x_end, const char* label, int32_t& index,
                    std::span<const char* const> texts, bool enabled = true, const char* hint = nullptr);
int32_t options_value_choice(int id, float y, const char* label, int32_t& value, std::span<const int32_t> values,
                             const std::function<std::string(int32_t)>& format, const char* hint = nullptr);
// A trackbar row: the label in (x, y)-(x + 102, y + 18), the bar from x + 104 to x_end.
bool options_trackbar(int id, float x, float y, float x_end, const char* label, float& value, float minimum,
                      float maximum, const char* format, bool enabled = true, const char* hint = nullptr);
// The hint while the pointer is over the rectangle.
void row_hint(float left, float top, float right, float bottom, const char* hint);
void note(float x, float y, float x_end, const std::string& text);
// The screen's facts, asked again on a frame that follows one without them.
const OptionsState::ScreenFacts& screen_facts(App& app);
std::vector<Size> offered_sizes(App& app, const Settings& settings);
void fit_window_size(App& app, Settings& settings);

// The pages.
void system_tab(App& app);
void crosshair_page(App& app);
void fidelity_page(App& app);
void controls_tab(App& app);
void chat_page(App& app);
void key_binding_row(App& app, float x0, float y, float x1, int32_t action);
void pad_binding_row(App& app, float y, int32_t action);
void options_stick_view(float centre_x, float top, float stick_x, float stick_y, bool connected);

}  // namespace lkv
