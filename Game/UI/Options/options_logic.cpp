/*
 * Decides what the options window does with the player's choices, while the caller keeps the
 * state: the working copy of the settings, the click count and the time a capture has run come in
 * as arguments. Resets change the working copy, and copy_edited_members later carries it into the
 * settings in use. The list built by offered_sizes_for is what the stepping, enabling and fitting
 * functions expect. A capture is polled with its elapsed seconds until it stops waiting, and a
 * bound code then goes to bind_key or bind_pad.
 */
#include "Game/UI/Options/options_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Engine/Platform/input.h"

namespace lkv {

namespace {

// Positions in the bindings array. These two may hold one key together, so bind_key must know both
// numbers; if the action order changes, they have to follow.
constexpr int32_t kLastWeaponAction = 10;
constexpr int32_t kDropWeaponAction = 24;
constexpr uint32_t kPadMenu = 16;
// Seconds at the start of a capture during which an ordinary key or button is not taken, so a
// press left over from opening it does not bind.
constexpr double kCaptureDelay = 0.2;
// Seconds after which a pad capture gives up by itself; the key capture has no such limit.
constexpr double kPadCaptureLimit = 6.0;

// Either of the pair that may share a key.
bool shares_key(int32_t a, int32_t b) {
    return (a == kLastWeaponAction && b == kDropWeaponAction) || (a == kDropWeaponAction && b == kLastWeaponAction);
}

}  // namespace

int32_t system_page_count(const Settings& edit) { return edit.fidelity_found ? 6 : 5; }

int32_t clamp_system_page(int32_t page, const Settings& edit) {
    // Pages count from 0, so the last is the count less one: a remembered page 5 becomes 4 while
    // Fidelity is not found.
    return std::clamp(page, 0, system_page_count(edit) - 1);
}

int32_t clamp_controls_page(int32_t page) { return std::clamp(page, 0, kControlsPageCount - 1); }

void reset_tab_defaults(Settings& e, int32_t tab) {
    // A default-constructed Settings supplies the values, so a default changed in the struct
    // reaches the reset by itself. A new member needs a line in its tab's branch and another in
    // copy_edited_members, or Defaults leaves it alone and OK drops the edit. A tab number outside
    // the three changes nothing.
    const Settings d;
    if (tab == kSystemTab) {
        e.renderer = d.renderer;
        e.display = d.display;
        e.width = d.width;
        e.height = d.height;
        e.full_width = d.full_width;
        e.full_height = d.full_height;
        e.aspect = d.aspect;
        e.scaling = d.scaling;
        e.vsync = d.vsync;
        e.max_fps = d.max_fps;
        e.brightness = d.brightness;
        e.fov = d.fov;
        e.antialiasing = d.antialiasing;
        e.texture_filter = d.texture_filter;
        e.fidelity = false;  // fidelity_found stays: the page stays offered
        e.fidelity_settings = d.fidelity_settings;
        e.bullet_marks = d.bullet_marks;
        e.spent_cases = d.spent_cases;
        e.blood = d.blood;
        e.impact_dust = d.impact_dust;
        e.step_effects = d.step_effects;
        e.shadows = d.shadows;
        e.sharp_ui = d.sharp_ui;
        e.hide_weapon = d.hide_weapon;
        e.auto_switch = d.auto_switch;
        e.always_run = d.always_run;
        e.scope_hold = d.scope_hold;
        e.scope_speed = d.scope_speed;
        e.show_netgraph = d.show_netgraph;
        e.damage_numbers = d.damage_numbers;
        e.radio_voice = d.radio_voice;
        e.master_volume = d.master_volume;
        e.effects_volume = d.effects_volume;
        e.music_volume = d.music_volume;
        e.ui_volume = d.ui_volume;
        e.lobby_music = d.lobby_music;
        e.show_fps = d.show_fps;
        e.crosshair = d.crosshair;
        e.viewmodel_fov = d.viewmodel_fov;
    } else if (tab == kControlsTab) {
        e.bindings = d.bindings;
        e.sensitivity = d.sensitivity;
        e.invert_mouse = d.invert_mouse;
        e.pad = d.pad;
        e.pad_bindings = d.pad_bindings;
        e.pad_look = d.pad_look;
        e.pad_look_vertical = d.pad_look_vertical;
        e.pad_invert = d.pad_invert;
        e.pad_curve = d.pad_curve;
        e.pad_dead_move = d.pad_dead_move;
        e.pad_dead_look = d.pad_dead_look;
        e.pad_swap_sticks = d.pad_swap_sticks;
        e.pad_vibration = d.pad_vibration;
        e.touch_controls = d.touch_controls;
        e.touch_size = d.touch_size;
        e.touch_look = d.touch_look;
        e.touch_opacity = d.touch_opacity;
        e.touch_left_fire = d.touch_left_fire;
        e.touch_layout = d.touch_layout;
    } else if (tab == kMacroTab) {
        e.macros = d.macros;
        e.global_chat = d.global_chat;
    }
}

void copy_edited_members(Settings& a, const Settings& e) {
    // Every member a tab's defaults reset, then the three that no tab resets but a page edits.
    a.renderer = e.renderer;
    a.display = e.display;
    a.width = e.width;
    a.height = e.height;
    a.full_width = e.full_width;
    a.full_height = e.full_height;
    a.aspect = e.aspect;
    a.scaling = e.scaling;
    a.vsync = e.vsync;
    a.max_fps = e.max_fps;
    a.brightness = e.brightness;
    a.fov = e.fov;
    a.antialiasing = e.antialiasing;
    a.texture_filter = e.texture_filter;
    a.fidelity = e.fidelity;
    a.fidelity_settings = e.fidelity_settings;
    a.bullet_marks = e.bullet_marks;
    a.spent_cases = e.spent_cases;
    a.blood = e.blood;
    a.impact_dust = e.impact_dust;
    a.step_effects = e.step_effects;
    a.shadows = e.shadows;
    a.sharp_ui = e.sharp_ui;
    a.hide_weapon = e.hide_weapon;
    a.auto_switch = e.auto_switch;
    a.always_run = e.always_run;
    a.scope_hold = e.scope_hold;
    a.scope_speed = e.scope_speed;
    a.show_netgraph = e.show_netgraph;
    a.damage_numbers = e.damage_numbers;
    a.radio_voice = e.radio_voice;
    a.master_volume = e.master_volume;
    a.effects_volume = e.effects_volume;
    a.music_volume = e.music_volume;
    a.ui_volume = e.ui_volume;
    a.lobby_music = e.lobby_music;
    a.show_fps = e.show_fps;
    a.crosshair = e.crosshair;
    a.viewmodel_fov = e.viewmodel_fov;
    a.bindings = e.bindings;
    a.sensitivity = e.sensitivity;
    a.invert_mouse = e.invert_mouse;
    a.pad = e.pad;
    a.pad_bindings = e.pad_bindings;
    a.pad_look = e.pad_look;
    a.pad_look_vertical = e.pad_look_vertical;
    a.pad_invert = e.pad_invert;
    a.pad_curve = e.pad_curve;
    a.pad_dead_move = e.pad_dead_move;
    a.pad_dead_look = e.pad_dead_look;
    a.pad_swap_sticks = e.pad_swap_sticks;
    a.pad_vibration = e.pad_vibration;
    a.touch_controls = e.touch_controls;
    a.touch_size = e.touch_size;
    a.touch_look = e.touch_look;
    a.touch_opacity = e.touch_opacity;
    a.touch_left_fire = e.touch_left_fire;
    a.touch_layout = e.touch_layout;
    a.macros = e.macros;
    a.global_chat = e.global_chat;
    a.remember = e.remember;
    a.room_invites = e.room_invites;
    // Found stays found: the unlock already wrote it into the App's settings.
    a.fidelity_found = a.fidelity_found || e.fidelity_found;
}

bool fidelity_click(int32_t& clicks, bool found) {
    // Once found, the counter is left as it was.
    if (found) return false;
    if (clicks >= 6) {
        // Starts the count afresh. The caller has to record the unlock in fidelity_found, or the
        // next click begins a new round of seven.
        clicks = 0;
        return true;
    }
    clicks += 1;
    return false;
}

std::vector<Size> offered_sizes_for(std::vector<Size> resolutions, bool whole_screen, Size monitor) {
    if (!whole_screen) return resolutions;
    // The list came by value, so the caller's own is untouched. The monitor's size must go before
    // (0, 0) is added, or the row would offer the same picture twice under two texts.
    std::erase(resolutions, monitor);
    resolutions.insert(resolutions.begin(), Size{0, 0});
    return resolutions;
}

bool resolution_enabled(const std::vector<Size>& offered, Size current) {
    const bool listed = std::find(offered.begin(), offered.end(), current) != offered.end();
    // One entry is enough when the current size is not it, since a step then still leads
    // somewhere; with one entry already chosen, a step would return the same size.
    return offered.size() >= 2 || (!offered.empty() && !listed);
}

Size step_size(const std::vector<Size>& offered, Size current, int step) {
    if (offered.empty() || step == 0) return current;
    const auto it = std::find(offered.begin(), offered.end(), current);
    const int32_t n = int32_t(offered.size());
    if (it != offered.end()) {
        const int32_t i = int32_t(it - offered.begin());
        // The added n keeps the left step from going below zero: with 4 entries, index 0 and step
        // -1 give (-1 % 4 + 4) % 4 = 3. Just the sign of step counts here, so -5 also moves by
        // one.
        return offered[size_t(((i + (step < 0 ? -1 : 1)) % n + n) % n)];
    }
    if (step < 0) {
        Size out = offered.front();
        // The scan runs to the end and keeps the last match in list order, not the widest. Heights
        // are not compared, so of two entries with one width the later wins.
        for (const Size& s : offered) {
            if (s.first <= current.first) out = s;
        }
        return out;
    }
    for (const Size& s : offered) {
        if (s.first >= current.first) return s;
    }
    return offered.back();
}

Size fitted_size(const std::vector<Size>& offered, Size current, bool whole_screen, int32_t aspect) {
    if (offered.empty() || std::find(offered.begin(), offered.end(), current) != offered.end()) return current;
    // An aspect of 0 means no shape was picked and takes the front entry, which offered_sizes_for
    // made (0, 0). With a shape picked, the last listed size is taken, unless (0, 0) is the sole
    // entry.
    if (whole_screen) return offered.size() >= 2 && aspect != 0 ? offered.back() : offered.front();
    Size out = offered.front();
    for (const Size& s : offered) {
        if (s.first <= current.first) out = s;
    }
    return out;
}

std::string size_text(Size current, Size monitor) {
    char text[64];
    if (current.first < 1) std::snprintf(text, sizeof text, "This screen's (%d x %d)", monitor.first, monitor.second);
    else std::snprintf(text, sizeof text, "%d x %d", current.first, current.second);
    return text;
}

int32_t frame_limit_of(float dragged) {
    // Must come before lround, whose result for NaN or infinity is unspecified.
    if (!std::isfinite(dragged)) return 144;
    // The bounds are long because lround returns long and std::clamp needs one type for its three
    // arguments.
    return int32_t(std::clamp(std::lround(dragged), 30L, 360L));
}

CaptureStep key_capture_step(const eng::Input& input, double elapsed) {
    if (elapsed < kCaptureDelay) return {};
    // Escape is tested ahead of the other keys, so Escape and K in one frame cancel and leave the
    // binding alone.
    if (input.pressed(27)) return {CaptureStep::cancelled, 0};
    if (input.pressed(8)) return {CaptureStep::bound, 0};
    // Right Alt is returned at once because it can arrive together with other modifier codes,
    // which the loop below would pick up.
    if (input.pressed(165)) return {CaptureStep::bound, 165};
    uint32_t code = 0;
    // Sided modifiers are looked for before first_pressed, so Shift with K binds the Shift. There
    // is no break: if two went down, the higher code wins.
    for (uint32_t c = 160; c <= 164; ++c) {
        if (input.pressed(c)) code = c;
    }
    if (code == 0) code = input.first_pressed();
    // Nothing, or a modifier without its side, keeps the capture waiting.
    if (code == 0 || code == 16 || code == 17 || code == 18) return {};
    return {CaptureStep::bound, code};
}

void bind_key(std::array<uint32_t, kInputActionCount>& bindings, int32_t action, uint32_t code) {
    if (action < 0 || action >= int32_t(kInputActionCount)) return;
    if (code != 0) {
        for (int32_t i = 0; i < int32_t(kInputActionCount); ++i) {
            // Skipping the action itself is not enough for the shared pair: giving action 10 the
            // key of action 24 must leave 24 as it is. A third action taking that key clears both.
            if (i != action && bindings[size_t(i)] == code && !shares_key(i, action)) bindings[size_t(i)] = 0;
        }
    }
    bindings[size_t(action)] = code;
}

CaptureStep pad_capture_step(const PadInputs& in, double elapsed) {
    // The cancelling cases stand first, so a pad that is gone cancels even if a button is
    // reported. The limit is strict: 6.0 still waits, 6.01 cancels.
    if (in.escape || elapsed > kPadCaptureLimit || !in.connected) return {CaptureStep::cancelled, 0};
    // Ahead of the delay on purpose of order: Backspace comes from the keyboard and clears even at
    // 0.05 s.
    if (in.backspace) return {CaptureStep::bound, 0};
    if (elapsed < kCaptureDelay) return {};
    if (in.first_pressed == 0 || in.first_pressed == kPadMenu) return {};
    return {CaptureStep::bound, in.first_pressed};
}

void bind_pad(std::array<uint32_t, kInputActionCount>& bindings, int32_t action, uint32_t bit) {
    if (action < 0 || action >= int32_t(kInputActionCount)) return;
    if (bit != 0) {
        // Clears the action's own entry too, which does no harm since the line after the loop
        // writes it. Unlike keys, no pair may share a button.
        for (uint32_t& b : bindings) {
            if (b == bit) b = 0;
        }
    }
    bindings[size_t(action)] = bit;
}

void tidy_crosshair(Crosshair& c) {
    c.length = std::round(c.length);
    c.thickness = std::round(c.thickness);
    c.gap = std::round(c.gap);
    c.ring_size = std::round(c.ring_size);
    // Without one of the three parts there would be nothing to draw.
    if (!c.lines && !c.dot && !c.ring) c.dot = true;
}

int32_t step_crosshair_preset(int32_t current, int step) {
    const int32_t n = kCrosshairShapeCount;
    // From "Your own" (-1) the first step lands on an end of the list: right on 0, left on the
    // last.
    if (current < 0 || current >= n) return step < 0 ? n - 1 : 0;
    // Adding n once is enough for steps of -1 and +1: with 7 shapes, 0 - 1 + 7 gives 6, and 6 + 1
    // + 7 gives 0.
    return (current + step + n) % n;
}

int32_t step_look(int32_t current, int step) {
    const int32_t n = kFidelityPresetCount;
    if (current < 0 || current >= n) return step < 0 ? n - 1 : 0;
    return (current + step + n) % n;
}

FidelitySettings apply_look(const FidelitySettings& current, int32_t look) {
    // Starts from the preset and puts the four kept members back over it. A new setting that
    // should survive a change of look needs its own line here.
    FidelitySettings out = fidelity_preset(look);
    out.exposure = current.exposure;
    out.dither = current.dither;
    out.smooth_edges = current.smooth_edges;
    out.render_scale = current.render_scale;
    return out;
}

// The two arrays go together by index, so a step added to one needs its text at the same place in
// the other.
const std::array<float, 8> kRenderScales = {0.5f, 0.67f, 0.75f, 0.85f, 1.0f, 1.25f, 1.5f, 2.0f};
const std::array<const char*, 8> kRenderScaleTexts = {"50%", "67%", "75%", "85%", "100%", "125%", "150%", "200%"};

int32_t render_scale_index(float scale) {
    // Index 4 is 100%. It stays the answer for NaN, because a comparison with NaN is false and no
    // entry then counts as nearer.
    int32_t best = 4;
    float distance = 1e9f;
    for (int32_t i = 0; i < int32_t(kRenderScales.size()); ++i) {
        const float d = std::fabs(kRenderScales[size_t(i)] - scale);
        // Strictly nearer, so on a tie the smaller scale, met first, stays.
        if (d < distance) {
            distance = d;
            best = i;
        }
    }
    return best;
}

std::vector<std::string> restart_lines(int32_t renderer) {
    std::vector<std::string> out;
    out.push_back(std::string(renderer_name(renderer)) + " is used from the next time the game starts.");
    out.push_back("Restart now? You will sign in again afterwards.");
    // Just renderers 1 to 3 get the fall-back line; 0 and numbers outside the range do not.
    if (renderer >= 1 && renderer <= 3) out.push_back("If this card cannot run it, the game falls back to one it can.");
    return out;
}

}  // namespace lkv
