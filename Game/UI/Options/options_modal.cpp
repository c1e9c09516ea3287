// The Options dialog's frame (tabs, footer, OK and Cancel), the touch-layout overlay and the
// renderer restart question.
#include <imgui.h>

#include "Game/Client/App/open_options.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Options/options_ids.h"
#include "Game/UI/Options/options_logic.h"
#include "Game/UI/Options/options_pages.h"
#include "Game/UI/Options/options_screens.h"

namespace lkv {

namespace {

// Runs the settings dialog as an edit that is committed at the end: the pages change
// ui.settings_edit, and OK copies that into app.settings, writes it and puts it into effect. Each
// frame draw_options draws the tab strip, the chosen tab's page and then the footer, and acts on
// the footer's buttons last. The hint string is cleared before the pages draw, filled by them and
// read by the footer, so that order matters. Flags in UiState say which of the three screens is
// open, and each draw function clears its own flag when it is done.
const char* const kTabImages[] = {"system", "controls", "macro"};
const char* const kTabNames[] = {"tab:system", "tab:controls", "tab:macro"};

void top_tabs(UiState& ui) {
    for (int32_t i = 0; i < kOptionsTabCount; ++i) {
        // Tabs are 82 wide and start 86 apart, so tab 1 spans 280 to 362 and a gap of 4 is left
        // between neighbours.
        const float l = 194 + 86.0f * float(i), t = 158, r = 276 + 86.0f * float(i), b = 188;
        bool hovered = false;
        const bool selected = ui.options_tab == i;
        // region() stands first so that it runs for the selected tab too and fills in hovered. A
        // click on the selected tab changes nothing, so a capture in progress there goes on.
        if (ui::region(kOptionsTabFirst + i, l, t, r, b, &hovered) && !selected) {
            ui.options_tab = i;
            // A key or pad capture belongs to the page being left; -1 means that none is waiting.
            ui.key_capture = -1;
            ui.pad_capture = -1;
            ui::play_click();
        }
        // The image is chosen from ui.options_tab as it is now, so a tab clicked this frame
        // changes at once. The selected flag was taken before the click.
        ui::sprite(kTabImages[i], ui.options_tab == i ? 1 : 0, 2, l, t, r, b,
                   selected || hovered ? 0xffffffff : 0xbeffffff);
        ui::tour_spot_page(kTabNames[i], l, t, r, b);
    }
    ui::fill(192, 189, 832, 190, kRule);
}

void footer(App& app, UiState& ui, bool& ok, bool& cancel) {
    ui::tour_name("Defaults");
    if (ui::sprite_button(kOptionsDefaults, "baseValue_1", 196, 596, 269, 637, true,
                          "Put this tab's settings back to their defaults", 3)) {
        // Only the edited copy is reset, and only the open tab's part of it, so Cancel can still
        // drop the reset.
        reset_tab_defaults(ui.settings_edit, ui.options_tab);
        // Whatever size the reset leaves has to match the sizes offered for the mode and shape it
        // leaves, so it is fitted again.
        if (ui.options_tab == kSystemTab) fit_window_size(app, ui.settings_edit);
        ui.key_capture = -1;
        ui.pad_capture = -1;
    }
    ui::tour_name("Credits");
    if (ui::text_button(kOptionsCredits, 278, 604, 352, 630, "Credits", true, "Who made Stonewatch, and who made this")) {
        ui.credits_open = true;
        // The start time, offset and scroll flag are set afresh, so that a second visit does not
        // carry on from the first.
        ui.credits_opened = app.now;
        ui.credits_offset = 0;
        ui.credits_user_scrolled = false;
    }
    ui::tour_name("OK");
    // The two buttons only report their clicks. draw_options acts on them once the footer is
    // complete.
    ok = ui::sprite_button(kOptionsOk, "confirm_1", 672, 596, 745, 637, true, nullptr, 3);
    ui::tour_name("Cancel");
    cancel = ui::sprite_button(kOptionsCancel, "cancel_1", 755, 596, 828, 637, true, nullptr, 3);

    // The pages have already drawn, so this is the hint of the current frame.
    const std::string& hint = options_state(app).hint;
    ui::fill(364, 598, 660, 635, 0x46000000);
    ui::fill(364, 598, 366, 635, hint.empty() ? kRule : kLive);
    if (!hint.empty()) ui::wrapped_text(370, 600, 658, 635, hint, kLabelOn, 11);
    else ui::label(372, 598, 660, 635, "Point at a setting to read what it does.", kLabelOff, 0, false, 11);
}

// OK: what the pages edit goes into the App, is written and put into effect.
void confirm(App& app, UiState& ui) {
    // Taken before the copy below overwrites it; afterwards old and new could not be told apart.
    const int32_t renderer_before = app.settings.renderer;
    copy_edited_members(app.settings, ui.settings_edit);
    const bool written = app.save_settings();
    // Runs even when the write failed: the choices then hold for this run, and only the message
    // differs.
    app.apply_display();
    app.session.send_chat_prefs(app.settings.global_chat, app.settings.room_invites);
    if (!written) {
        // Nothing for a restart to start from: the new renderer waits for a start that reads it.
        app.post_notice(2, kOptionsNotWritten);
    } else if (app.settings.renderer == renderer_before) {
        app.post_notice(1, kOptionsSaved);
    } else if (app.world) {
        // While a world is loaded the restart is not offered, only announced for later.
        app.post_notice(1, std::string(kOptionsSaved) + kNewRendererLater);
    } else {
        ui.renderer_restart_open = true;
    }
}

}  // namespace

// The state is made by install_options_screens, which has to run before the first call here.
OptionsState& options_state(App& app) { return app.screens.layer_state<OptionsState>(ScreenLayer::options); }

void draw_options(App& app) {
    UiState& ui = *app.ui_state;
    OptionsState& state = options_state(app);
    // 27 is the Escape key. The mark is dropped on the first frame that finds the key up, before
    // the next line reads it.
    if (!app.window.input.held(27)) state.capture_escaped = false;
    // Has to come before begin_window, since it applies to the window opened next. While a capture
    // waits, Escape must end the capture and not the dialog.
    if (ui.key_capture >= 0 || ui.pad_capture >= 0 || state.capture_escaped) ui::flag_next_window();
    // A false return means there is no window to fill, so the function leaves without calling
    // end_window.
    if (!ui::begin_window("Settings", 182, 126, 842, 646, "", &ui.options_open)) {
        ui.options_open = false;
        return;
    }
    ui::sprite("title_option", 0, 1, 200, 132, 286, 145);
    state.hint.clear();
    ui::set_hint_target(&state.hint);

    // Without the clamp an index out of range would light no tab and fall through to chat_page.
    ui.options_tab = std::clamp(ui.options_tab, 0, kOptionsTabCount - 1);
    top_tabs(ui);
    if (ui.options_tab == kSystemTab) system_tab(app);
    else if (ui.options_tab == kControlsTab) controls_tab(app);
    else chat_page(app);

    bool ok = false, cancel = false;
    footer(app, ui, ok, cancel);
    // The hint target is a bare pointer, so it is taken away before anything outside the dialog
    // can write through it.
    ui::set_hint_target(nullptr);

    if (ok) {
        confirm(app, ui);
        ui.options_open = false;
        ui::close_window();
    } else if (cancel) {
        // Nothing is copied, so app.settings stays as it was.
        ui.options_open = false;
        ui::close_window();
    }
    if (ui.credits_open) {
        // The credits take the screen; the dialog comes back as it was once they close.
        ui.options_open = true;
        // Only the window closes. options_open stays true, so the block below is skipped and the
        // volumes heard are left alone.
        ui::close_window();
    }
    // Catches OK, Cancel and a close through the flag handed to begin_window. After OK
    // app.settings already holds the new volumes; otherwise this undoes what the Sound page let
    // the player hear.
    if (!ui.options_open) {
        app.sounds.apply_volumes(app.settings);
        ui.key_capture = -1;
        ui.pad_capture = -1;
    }
    ui::end_window();
}

void draw_touch_arrange(App& app) {
    UiState& ui = *app.ui_state;
    // The overlay covers the whole display in ImGui's own units, not the 1024 x 768 page. It
    // changes settings_edit, so its result still waits for the dialog's OK.
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    const TouchView view{0, 0, size.x, size.y};
    if (!options_state(app).touch_editor.draw(ui.settings_edit, view, ui.touch_arrange_state)) {
        ui.touch_editor_open = false;
    }
}

void draw_renderer_restart(App& app) {
    UiState& ui = *app.ui_state;
    if (!ui::begin_window("Restart", 302, 290, 722, 462, "RENDERER", &ui.renderer_restart_open)) {
        ui.renderer_restart_open = false;
        return;
    }
    // At least two lines are needed, as the first two are read without a check; the third is
    // optional.
    const std::vector<std::string> lines = restart_lines(app.settings.renderer);
    ui::label(320, 328, 704, 346, lines[0], kLabelOn, 0, false, 12);
    ui::label(320, 348, 704, 366, lines[1], kLabelOn, 0, false, 12);
    if (lines.size() > 2) ui::label(320, 372, 704, 388, lines[2], kLabelOff, 0, false, 11);
    ui::tour_name("Restart now");
    const bool restart = ui::text_button(kOptionsRestartNow, 472, 416, 584, 446, "Restart now");
    ui::tour_name("Later");
    const bool later = ui::text_button(kOptionsLater, 594, 416, 706, 446, "Later");
    if (restart) {
        ui.renderer_restart_open = false;
        ui::close_window();
        // confirm raises this question only after a successful write, so the new renderer is
        // already stored when the restart begins.
        app.restart_with_renderer();
    } else if (later) {
        ui.renderer_restart_open = false;
        ui::close_window();
        app.post_notice(1, std::string(kOptionsSaved) + kNewRendererLater);
    }
    ui::end_window();
}

void install_options_screens(App& app) {
    // The state goes in before the screens are added, because draw_options and draw_touch_arrange
    // both reach for it.
    app.screens.layer_states[size_t(ScreenLayer::options)] = std::make_unique<OptionsState>();
    ScreenTable& t = app.screens;
    t.add(ModalGroup::options, {.rank = 10, .flag = &UiState::touch_editor_open, .draw = draw_touch_arrange});
    t.add(ModalGroup::options, {.rank = 30, .flag = &UiState::renderer_restart_open, .draw = draw_renderer_restart});
    t.add(ModalGroup::options, {.rank = 40, .flag = &UiState::options_open, .draw = draw_options});
}

}  // namespace lkv
