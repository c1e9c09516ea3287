// The staff panel's frame: the title, the tab bar, the tabs each staff member sees, the wrapped
// text and the layer's installer.
#include <imgui.h>

#include <algorithm>
#include <memory>

#include "Engine/Core/log.h"
#include "Game/Rules/names.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Staff/staff_ids.h"
#include "Game/UI/Staff/staff_screens.h"

namespace lkv {

// Holds the staff layer together: installing it creates the layer's state and registers the F9
// step and the draw function under one open flag in UiState. Each drawn frame works out the
// member's rights afresh, derives the shown tabs from them, settles which tab is in effect, draws
// the bar and then hands the body to that tab. Changing tabs clears "already asked" and "already
// loaded" marks, which is how a tab comes to fetch or copy its data again.
StaffState& staff_state(App& app) { return app.screens.layer_state<StaffState>(ScreenLayer::staff); }

void install_staff_screens(App& app) {
    app.screens.layer_states[size_t(ScreenLayer::staff)] = std::make_unique<StaffState>();
    // F9 opens and closes the panel for staff, unless a text field has the keys; opening it frees
    // the mouse.
    const auto f9 = [](App& a, bool shown) {
        UiState& ui = *a.ui_state;
        // The context is tested first because GetIO needs one, and a step may run before ImGui has
        // been set up.
        const bool typing = ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput;
        if (!shown || a.session.staff_level == 0 || typing || !a.window.input.pressed(0x78)) return;
        ui.staff_open = !ui.staff_open;
        // Cleared on closing as well as opening, so each opening starts with the reports not yet
        // asked for.
        ui.staff_reports_asked = false;
        if (ui.staff_open && !a.windowless) a.window.set_relative_mouse(false);
    };
    app.screens.add(ModalGroup::staff, {.flag = &UiState::staff_open, .draw = staff_panel, .step = f9});
}

int staff_global_role(const App& app) {
    const Session& s = app.session;
    const int profile = s.profile ? s.profile->global_role : 0;
    // The larger role wins, and a missing Profile counts as 0. The clamp keeps the result in 0 to
    // 3: roles 1 and 5 give 3.
    return std::clamp(std::max<int>(s.web.global_role, profile), 0, 3);
}

void change_staff_tab(UiState& ui, int32_t tab) {
    ui.staff_tab = tab;
    ui.staff_reports_asked = false;
    // Unsaved reward edits outlive a change of tab; only a clean copy is marked to be requested
    // again.
    if (!ui.rewards_edit.dirty) ui.rewards_edit.requested = false;
    if (tab == TabChannels) ui.channel_editor.motd_loaded = false;
    if (tab == TabGames) ui.games_loaded = false;
}

void staff_wrapped_text(float x0, float y0, float x1, const std::string& text, uint32_t colour, int lines) {
    int i = 0;
    // The pairs are byte offsets into the text, so each line is a view of it and nothing is
    // copied. Lines are 17 units apart.
    for (const auto& [start, length] : staff_wrap(text, x0, x1, lines)) {
        const float y = y0 + 17 * float(i++);
        ui::label(x0, y, x1, y + 17, std::string_view(text).substr(start, length), colour, 0, false, 12);
    }
}

void staff_row(float caption_x, float value_x, float right, float y, std::string_view caption, std::string_view value,
               uint32_t colour) {
    ui::label(caption_x, y, value_x - 4, y + 18, caption, kStaffGrey, 0, true, 12);
    ui::label(value_x, y, right, y + 18, value, colour, 0, false, 12);
}

void staff_centred(float x0, float y0, float x1, float y1, std::string_view text) {
    ui::label(x0, y0, x1, y1, text, kStaffGrey, 1, false, 12);
}

void staff_panel(App& app) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    // Staff who lose their level see the panel go at once, with nothing typed sent.
    if (s.staff_level == 0) {
        ui.staff_open = false;
        return;
    }
    const int g = staff_global_role(app);
    std::string title = "STAFF  -  ";
    title += staff_role_name(s.profile ? s.profile->server_role : 0);
    if (g != 0) {
        title += ", ";
        title += global_role_name(uint8_t(g));
    }
    // A false return leaves before end_window, which is reached only once the window has begun.
    if (!ui::begin_window("Staff", 92, 84, 932, 690, title.c_str(), &ui.staff_open)) return;
    // The match's screens (death card, round summary) are foreground drawing: the panel lies over them.
    app.ui_layer.foreground_under = eng::imgui_compat::current_window_name();

    StaffTabRights rights;
    // Until a channel list has arrived there is no right to edit channels, and the tab stays
    // hidden.
    rights.channels = s.channel_list && s.channel_list->may_edit;
    rights.games = s.games_may_edit;
    rights.global_role = g;
    rights.staff_level = s.staff_level;
    const std::vector<int32_t> shown = shown_staff_tabs(rights);
    // Written back each frame, so losing a right while its tab is open moves the member to Reports
    // before anything is drawn from that tab.
    ui.staff_tab = staff_tab_in_effect(ui.staff_tab, shown);

    const float w = staff_tab_width(shown.size());
    float x = 106;
    for (int32_t tab : shown) {
        // A click on the tab already open does nothing, so its loaded data is not thrown away.
        // Each button is 4 units narrower than its slot, which makes the gap.
        if (ui::text_button(kStaffTabFirst + tab, x, 116, x + w - 4, 142, staff_tab_label(tab)) && tab != ui.staff_tab) {
            change_staff_tab(ui, tab);
        }
        if (tab == ui.staff_tab) ui::fill(x - 2, 142, x + w - 2, 144, kStaffGreen);
        ui::tour_spot_page(std::string("staff tab ") + staff_tab_label(tab), x, 116, x + w - 4, 142);
        x += w;
    }

    constexpr float x0 = 108, y0 = 158, x1 = 916, y1 = 674;
    // This comes after the bar, so a tab clicked in this frame already draws its body in the same
    // frame.
    switch (ui.staff_tab) {
        case TabReports: reports_tab(app, x0, y0, x1, y1); break;
        case TabAccounts: accounts_tab(app); break;
        case TabRecordings: recordings_tab(app, x0, y0, x1, y1); break;
        case TabChannels: channels_tab(app, x0, y0, x1, y1); break;
        case TabGames: games_tab(app, x0, y0, x1, y1); break;
        case TabEvents: staff_events_tab(app, x0, y0, x1, y1); break;
        case TabRewards: staff_rewards_tab(app, x0, y0, x1, y1); break;
        case TabShop: staff_shop_tab(app, x0, y0, x1, y1); break;
        case TabServers: servers_tab(app, x0, y0, x1, y1); break;
        default: break;
    }
    ui::end_window();
}

}  // namespace lkv
