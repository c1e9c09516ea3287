// The soldier menu: a right-click on a name in the lobby or a room gathers what the player can do
// to that soldier. A plain popup of the UI library, not a kit window.
#include <imgui.h>

#include "Game/Client/App/app.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Social/friend_logic.h"
#include "Game/UI/Social/social.h"

namespace lkv {

namespace {

// The profile's code name once a profile is loaded; until then the name held by the web session.
const std::string& menu_own_name(const Session& s) { return s.profile ? s.profile->code_name : s.web.code_name; }

// Sends nothing: it replaces whatever was typed in the chat box with the name and a space, so the
// message is typed straight after it.
void menu_whisper(App& app, const std::string& code_name) {
    app.ui_state->chat_mode = 1;
    app.ui_state->chat_input = code_name + " ";
}

void run_item(App& app, const MenuItem& item, uint32_t id, const std::string& name) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    switch (item.kind) {
        case MenuItem::id_card: app.open_id_card(name); break;
        case MenuItem::whisper: menu_whisper(app, name); break;
        case MenuItem::friend_op:
        case MenuItem::block: s.friend_action(item.op, name); break;
        case MenuItem::invite:
            s.room_invite(name);
            // Stamps the invitation with the frame's time, keyed by name; inviting the same
            // soldier again overwrites the older stamp.
            ui.invited_at[name] = app.now;
            break;
        case MenuItem::ask_clan: s.invite_to_clan(name); break;
        case MenuItem::report:
            // The report fields are set only if a screen is registered for this flag; otherwise a
            // toast is all that happens.
            if (!app.screens.has_window(&UiState::report_open)) {
                ui::notify(ui::Toast::info, "%s", "Not available yet.");
                break;
            }
            ui.report_open = true;
            ui.report_target = id;
            ui.report_name = name;
            break;
        case MenuItem::separator: break;
    }
}

}  // namespace

// Only records whom the menu is for and raises a request, which soldier_menu turns into a popup
// when it next runs. An empty name is ignored, and the player's own name opens their ID card
// instead.
void open_soldier_menu(App& app, uint32_t soldier_id, const std::string& code_name, const std::string& clan) {
    if (code_name.empty()) return;
    if (code_name == menu_own_name(app.session)) {
        app.open_id_card(code_name);
        return;
    }
    UiState& ui = *app.ui_state;
    ui.soldier_id = soldier_id;
    ui.soldier_name = code_name;
    ui.soldier_clan = clan;
    ui.soldier_menu_request = true;
}

void soldier_menu(App& app) {
    UiState& ui = *app.ui_state;
    // ImGui ties a popup's id to the id stack at the call, so OpenPopup runs here beside
    // BeginPopup rather than where the click happened. The flag is cleared at once so that one
    // click opens it once.
    if (ui.soldier_menu_request) {
        ImGui::OpenPopup("##soldier");
        ui.soldier_menu_request = false;
    }
    // EndPopup may be called only when BeginPopup returned true, so this early return goes without
    // it and the one below does not.
    if (!ImGui::BeginPopup("##soldier")) return;
    if (ui.soldier_name.empty()) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    // Copies: an item's call may change the menu's fields.
    const std::string name = ui.soldier_name;
    const uint32_t id = ui.soldier_id;
    ImGui::Text("%s", name.c_str());
    ImGui::Separator();
    for (const MenuItem& item : soldier_menu_items(app.session, id, name, ui.soldier_clan)) {
        if (item.kind == MenuItem::separator) {
            ImGui::Separator();
            continue;
        }
        const bool chosen = ImGui::MenuItem(item.label.c_str(), nullptr, false, item.enabled);
        ui::tour_spot_item("menu:" + item.label);
        if (chosen) run_item(app, item, id, name);
    }
    ImGui::EndPopup();
}

}  // namespace lkv
