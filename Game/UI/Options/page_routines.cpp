// The routines the Options pages share: headers, choices, trackbar rows, hints, notes and the
// Resolution row's list.
#include <algorithm>

#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Options/options_logic.h"
#include "Game/UI/Options/options_pages.h"

namespace lkv {

// Draws the rows that the Options pages are built from and changes the caller's value in place
// when one is used. A row draws its label and control, then offers its hint through row_hint,
// which needs the hint target that draw_options sets. For the Resolution row, screen_facts keeps
// what the system said about the screen, offered_sizes makes a list from it, and fit_window_size
// moves the settings onto that list. A header whose sprite is not found is laid out as 60 x 15.
void options_header(App& app, const char* image, float x, float y, float x_end) {
    float w = 60, h = 15;
    if (const ui::AtlasSprite* s = app.ui_art.find_sprite(image)) {
        w = float(s->right - s->left);
        h = float(s->bottom - s->top);
    }
    ui::sprite(image, 0, 1, x, y, x + w, y + h);
    if (x + w + 6 < x_end) ui::fill(x + w + 6, y + h / 2, x_end, y + h / 2 + 1, kRule);
}

// The right and bottom edges are left out, so a point on the border of two touching rows belongs
// to one of them only. A null hint leaves the current one standing.
void row_hint(float left, float top, float right, float bottom, const char* hint) {
    if (!hint) return;
    const ImVec2 m = ui::mouse_in_page();
    if (m.x >= left && m.x < right && m.y >= top && m.y < bottom) ui::set_hint(hint);
}

void note(float x, float y, float x_end, const std::string& text) {
    ui::label(x, y, x_end, y + 15, text, kLabelOff, 0, false, 11);
}

bool options_choice(int id, float x, float y, float x_end, const char* label, int32_t& index,
                    std::span<const char* const> texts, bool enabled, const char* hint) {
    const int32_t count = int32_t(texts.size());
    if (count == 0) return false;
    // The clamped index is written back to the caller even without a click, and that correction is
    // not reported as a change.
    index = std::clamp(index, 0, count - 1);
    ui::label(x, y, x + 102, y + 18, label, enabled ? kLabelOn : kLabelOff);
    const int step = ui::stepper(id, x + 104, y, x_end, y + 18, texts[size_t(index)], enabled);
    row_hint(x, y, x_end, y + 18, hint);
    if (step == 0) return false;
    // count is added first because % keeps a negative sign in C++. With four texts, a step of -1
    // from index 0 gives (4 - 1 + 0) % 4 = 3.
    index = (count + step + index) % count;
    return true;
}

int32_t options_value_choice(int id, float y, const char* label, int32_t& value, std::span<const int32_t> values,
                             const std::function<std::string(int32_t)>& format, const char* hint) {
    const int32_t count = int32_t(values.size());
    if (count == 0) return 0;
    // A value not in the list is shown as the first entry but stays stored until a step is made.
    // With 3 against {1, 2, 4, 8}, one step forward gives 2.
    int32_t position = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (values[size_t(i)] == value) position = i;
    }
    ui::label(198, y, 300, y + 18, label, kLabelOn);
    const int step = ui::stepper(id, 302, y, 500, y + 18, format(values[size_t(position)]), true);
    row_hint(198, y, 500, y + 18, hint);
    // 0 stands for no change, so a list that held 0 itself would make that choice look like none.
    if (step == 0) return 0;
    value = values[size_t((position + step + count) % count)];
    return value;
}

bool options_trackbar(int id, float x, float y, float x_end, const char* label, float& value, float minimum,
                      float maximum, const char* format, bool enabled, const char* hint) {
    ui::label(x, y, x + 102, y + 18, label, enabled ? kLabelOn : kLabelOff);
    const bool changed = ui::trackbar(id, x + 104, y, x_end, y + 18, &value, minimum, maximum, format, enabled);
    row_hint(x, y, x_end, y + 18, hint);
    return changed;
}

const OptionsState::ScreenFacts& screen_facts(App& app) {
    OptionsState::ScreenFacts& f = options_state(app).screen;
    // The facts are kept if they were last used on this frame or the one before. Used on frame
    // 100, they still serve 101; a next call on 103 asks the system again.
    if (f.frame != app.frame_count && f.frame + 1 != app.frame_count) {
        f.monitor = app.window.monitor_size();
        f.max_client = app.window.max_client_size();
        f.modes = app.window.display_modes();
    }
    // Stamped on every call, fresh or not, which keeps the facts alive while the page stays up.
    f.frame = app.frame_count;
    return f;
}

std::vector<Size> offered_sizes(App& app, const Settings& settings) {
    const bool whole = settings.display;
    const OptionsState::ScreenFacts& f = screen_facts(app);
    // As App::resolutions, on the facts taken.
    const Size limit = whole ? f.monitor : f.max_client;
    // The list of sizes depends on the mode: the whole screen is bounded by the monitor and passes
    // it on, a window is bounded by the largest client area and passes null.
    return offered_sizes_for(offered_sizes(limit, settings.aspect, f.modes, whole ? &f.monitor : nullptr), whole,
                             f.monitor);
}

void fit_window_size(App& app, Settings& s) {
    const std::vector<Size> offered = offered_sizes(app, s);
    // The window and the whole screen keep separate sizes. Only the pair of the current mode is
    // fitted, so switching back finds the other as it was left.
    if (s.display) {
        const Size fitted = fitted_size(offered, {s.full_width, s.full_height}, true, s.aspect);
        s.full_width = fitted.first;
        s.full_height = fitted.second;
    } else {
        const Size fitted = fitted_size(offered, {s.width, s.height}, false, s.aspect);
        s.width = fitted.first;
        s.height = fitted.second;
    }
}

}  // namespace lkv
