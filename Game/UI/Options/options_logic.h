#pragma once
// The Options dialog's rules without drawing: the tab defaults, what OK keeps, the Fidelity
// unlock count, the Resolution row's steps, the capture of a key or a pad button, the crosshair
// and Fidelity presets, and the renderer restart question's lines. Pure functions over Settings.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Game/Client/App/options.h"
#include "Game/Client/App/settings.h"

namespace eng {
struct Input;
}

namespace lkv {

// The top tabs.
enum OptionsTab : int32_t { kSystemTab = 0, kControlsTab = 1, kMacroTab = 2 };
constexpr int32_t kOptionsTabCount = 3;
constexpr int32_t kFidelityPage = 5;
constexpr int32_t kControlsPageCount = 4;

// The "system" sub-pages offered: five, six once Fidelity was found.
int32_t system_page_count(const Settings& edit);
int32_t clamp_system_page(int32_t page, const Settings& edit);
int32_t clamp_controls_page(int32_t page);

// The tab's members back to the built-in defaults (the size is fitted by the caller after the
// "system" tab's reset). Nothing outside the tab changes.
void reset_tab_defaults(Settings& edit, int32_t tab);
// OK: the members the pages edit, from the working copy into the App's settings. What the
// pages never show (account, servers, last server, recent, favourites, web-service address,
// data folder, limits) stays as the App has it: a join that finished while the dialog was open
// keeps what it wrote.
void copy_edited_members(Settings& app_settings, const Settings& edited);

// One click on the Graphics page's header: counts while Fidelity is not found; true on the click
// that finds the count already at 6 or more (the seventh), which unlocks it.
bool fidelity_click(int32_t& clicks, bool found);

// The Resolution row. `offered` is in list order.
struct SizeChoice {
    int32_t width = 0, height = 0;
};
// App::resolutions' list as the row offers it: on the whole screen the monitor's own size is
// dropped from the list and (0, 0), "the screen's own size", is put first.
std::vector<Size> offered_sizes_for(std::vector<Size> resolutions, bool whole_screen, Size monitor);
bool resolution_enabled(const std::vector<Size>& offered, Size current);
// A step of -1 or +1: a listed size goes to its neighbour, wrapping; an unlisted one leftwards to
// the last entry not wider (the first when none), rightwards to the first entry at least as wide
// (the last when none). An empty list keeps the size.
Size step_size(const std::vector<Size>& offered, Size current, int step);
// The size after the display mode, the shape or the tab defaults changed.
Size fitted_size(const std::vector<Size>& offered, Size current, bool whole_screen, int32_t aspect);
// "%d x %d", or "This screen's (%d x %d)" for the screen's own size (width below 1).
std::string size_text(Size current, Size monitor);

// A dragged frame limit as stored: rounded, within 30..360.
int32_t frame_limit_of(float dragged);

// Key capture. What the keyboard says this frame to a capture that has run for `elapsed`
// seconds: waiting (nothing usable yet), cancelled (Escape: the binding stays) or bound (the
// code, 0 from Backspace clears the key).
struct CaptureStep {
    enum Kind { waiting, cancelled, bound } kind = waiting;
    uint32_t code = 0;
};
CaptureStep key_capture_step(const eng::Input& input, double elapsed);
// The key into the action's binding; every other action with that key loses it, except that
// "Last weapon" and "Drop the weapon (hold)" may share one. A code of 0 clears only the action.
void bind_key(std::array<uint32_t, kInputActionCount>& bindings, int32_t action, uint32_t code);
// Pad capture: Escape, 6 s or the pad gone cancel; Backspace clears; after 0.2 s the lowest
// button that went down binds, except the Menu button (16).
struct PadInputs {
    bool escape = false, backspace = false, connected = false;
    uint32_t first_pressed = 0;  // lowest bit that went down since the previous poll
};
CaptureStep pad_capture_step(const PadInputs& in, double elapsed);
void bind_pad(std::array<uint32_t, kInputActionCount>& bindings, int32_t action, uint32_t bit);

// The Crosshair page's rules: whole numbers where the page shows them, and the dot switched on
// when lines, dot and ring are all off.
void tidy_crosshair(Crosshair& crosshair);
// "Start from": the preset of the current shape, or -1 ("Your own"), stepped by -1 or +1.
int32_t step_crosshair_preset(int32_t current, int step);
// The Fidelity looks: the same stepping over four; applying keeps exposure, the two smoothing
// switches and the render scale.
int32_t step_look(int32_t current, int step);
FidelitySettings apply_look(const FidelitySettings& current, int32_t look);
// The render scale's steps and the one nearest a stored value.
extern const std::array<float, 8> kRenderScales;
extern const std::array<const char*, 8> kRenderScaleTexts;
int32_t render_scale_index(float scale);

// The restart question's lines for the saved renderer: two, and the fall-back line unless it is
// Automatic.
std::vector<std::string> restart_lines(int32_t renderer);

// The notices OK and the Fidelity unlock post.
inline constexpr const char* kOptionsSaved = "Options saved.";
inline constexpr const char* kNewRendererLater = " The new renderer is used from the next start.";
inline constexpr const char* kOptionsNotWritten =
    "Options in use, but settings.cfg could not be written: they last until the game ends.";

}  // namespace lkv
