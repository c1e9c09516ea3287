// The server list page ("PageServer"): the servers to join, their filters and favourites, the
// account buttons, and the modals of signing in and joining.
#include <imgui.h>

#include <algorithm>
#include <functional>

#include "Engine/Core/strings.h"
#include "Game/Client/App/open_options.h"
#include "Engine/UI/imgui_compat.h"
#include "Game/Rules/ranks.h"
#include "Game/Rules/sides.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Lobby/lobby_ids.h"
#include "Game/UI/Lobby/lobby_logic.h"
#include "Game/UI/Lobby/lobby_screens.h"

namespace lkv {

namespace {

// Draws the list of servers and carries the player from picking one to joining it.
// draw_server_list rebuilds its rows only when a fingerprint of what they show changes, and a
// row's key is the index of its server in the list kept beside them. A double click, the join
// button and Enter all lead to join_picked_server, which first sees to signing in, the code name
// and a password. Windows are opened by setting flags in the UI state, which the end of the frame
// turns into the window to draw.
ServerViewer viewer_of(App& app) {
    ServerViewer v;
    v.rank = rank_of_xp(app.session.web.xp);
    v.global_role = app.session.web.global_role != GlobalNone;
    v.this_pc_running = app.local_server != nullptr;
    v.favourites = app.settings.favourites;
    v.recent = app.settings.recent;
    return v;
}

// The values are matched by position, so their order must follow the fields of ServerFilter.
ServerFilter filter_of(const UiState& ui) {
    return ServerFilter{ui.server_filter, ui.server_recent, ui.hide_full, ui.hide_locked, ui.hide_above_rank,
                        ui.hide_download};
}

// Only prepares the window: a password typed earlier is wiped and the flag set. The drawing is
// done at the end of draw_server_list.
void open_sign_in(App& app) {
    UiState& ui = *app.ui_state;
    ui.signin_open = true;
    ui.signin_password.clear();
    ui::reset_modal("Sign in");
}

// Draws the right-click menu. draw_server_list opens it by the same popup name, so the two strings
// must stay equal. With nothing picked, the filters and the adding of a server are still offered.
void context_menu(App& app, const std::vector<ServerEntry>& list, const ServerEntry* picked) {
    UiState& ui = *app.ui_state;
    if (!ImGui::BeginPopup("##serverctx")) return;
    // Favourites are stored by id, so an entry with id 0 can't be one, and the server on this PC
    // is left out as well.
    if (picked && picked->id != 0 && !picked->this_pc) {
        std::vector<uint64_t>& fav = app.settings.favourites;
        const bool is_fav = std::find(fav.begin(), fav.end(), picked->id) != fav.end();
        if (ImGui::MenuItem(is_fav ? "Remove from Favourites" : "Add to Favourites")) {
            // The list holds at most 64 favourites; beyond that a click adds nothing.
            if (is_fav) std::erase(fav, picked->id);
            else if (fav.size() < 64) fav.push_back(picked->id);
            app.save_settings();
        }
        ImGui::Separator();
    }
    if (picked && picked->user_added) {
        if (ImGui::MenuItem("Remove this server")) app.remove_saved_server(*picked);
        ui::tour_spot_item("Remove this server");
    }
    // These switches write into the UI state directly. The fingerprint includes them, so the rows
    // are rebuilt on the next frame.
    ImGui::MenuItem("Hide full servers", nullptr, &ui.hide_full);
    ImGui::MenuItem("Hide locked servers", nullptr, &ui.hide_locked);
    ImGui::MenuItem("Hide servers above my rank", nullptr, &ui.hide_above_rank);
    ImGui::MenuItem("Hide servers that need a download", nullptr, &ui.hide_download);
    ImGui::Separator();
    // Only raises the flag; add_server_modal, called later in the same frame, opens the window.
    if (ImGui::MenuItem("Add a server by address...")) lobby_state(app).add_server.open = true;
    (void)list;
    ImGui::EndPopup();
}

// Asks for a name and an address while its flag is set. The typed text lives in the lobby state,
// so it survives a cancel and is cleared only after a server was added.
void add_server_modal(App& app) {
    LobbyState::AddServer& a = lobby_state(app).add_server;
    if (!a.open) return;
    if (!ImGui::IsPopupOpen("Add a server")) ui::reset_modal("Add a server");
    bool open = true;
    // When the window doesn't show, the flag is dropped too, so it isn't tried again on each
    // frame.
    if (!ui::begin_modal("Add a server", "ADD A SERVER", 460, 250, &open)) {
        a.open = false;
        return;
    }
    if (!open) a.open = false;
    ImGui::TextUnformatted("Name");
    ui::text_field("##addname", "a name for it", a.name, 428);
    ImGui::TextUnformatted("Address");
    // With this flag the field reports Enter rather than every edit, and the second test also
    // wants the field to have been left.
    const bool enter = ui::text_field("##addaddr", "host or host:port", a.address, 428, false,
                                      ImGuiInputTextFlags_EnterReturnsTrue) &&
                       ImGui::IsItemDeactivated();
    ImGui::Dummy(ImVec2(0, ui::scaled(8)));
    const bool filled = !a.address.empty();
    // The button stands first in the condition, so it is drawn even when Enter was pressed. The
    // address is tested again because Enter is not held back by a disabled button.
    if ((ui::button("Add", 200, 42, ui::button_gold, filled) || enter) && filled) {
        // Without a name the address serves as one.
        const SavedServer saved{a.name.empty() ? a.address : a.name, a.address};
        // The server is saved only once the app has accepted it. On a refusal the window stays
        // open with the text as typed, ready to be corrected.
        if (app.add_saved_server(saved)) {
            app.settings.servers.push_back(saved);
            app.save_settings();
            ui::notify(ui::Toast::success, "Added %s to the server list.", saved.name.c_str());
            a.name.clear();
            a.address.clear();
            a.open = false;
            ImGui::CloseCurrentPopup();
        } else {
            ui::notify(ui::Toast::error, "%s", kNoUsablePort);
        }
    }
    ImGui::SameLine();
    if (ui::button("Cancel", 200, 42)) {
        a.open = false;
        ImGui::CloseCurrentPopup();
    }
    ui::end_modal();
}

// The selected entry: the selected index within the list while a row is shown.
const ServerEntry* picked_entry(App& app, const std::vector<ServerEntry>& list, bool any_shown) {
    const int32_t i = app.ui_state->selected_server;
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. The size test covers a list that has shrunk since the pick.
    if (!any_shown || i < 0 || size_t(i) >= list.size()) return nullptr;
    return &list[size_t(i)];
}

// What the rows show, folded into one number: the servers' shown fields, This PC's server, the
// filters, favourites and recent ids, and the viewer's rank and role.
uint64_t server_list_fingerprint(App& app) {
    uint64_t h = 1469598103934665603ull;
    // Each value is folded in and then multiplied, so the order counts too: the same servers in
    // another order give another number.
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    auto mix_text = [&mix](const std::string& t) { mix(std::hash<std::string>{}(t)); };
    for (const ServerEntry& e : app.session.servers) {
        mix(e.id);
        mix_text(e.name);
        mix_text(e.address);
        // Several small fields share one number, each in its own bits: 3 players and 16 slots add
        // 3 * 65536 + 16 = 196624 below the port.
        mix(uint64_t(e.port) << 32 | uint64_t(e.players) << 16 | e.slots);
        mix(uint64_t(uint32_t(e.ping_ms)) << 32 | e.pack_bytes);
        mix(uint64_t(e.tier) << 8 | e.min_rank);
        // One bit for each flag, so an official server that has answered gives 1 + 8 = 9.
        mix(uint64_t(e.official) | uint64_t(e.locked) << 1 | uint64_t(e.user_added) << 2 | uint64_t(e.answered) << 3);
    }
    const UiState& ui = *app.ui_state;
    mix(app.session.servers.size());
    mix(app.local_server != nullptr);
    mix(app.local_server_id);
    // The four hide switches take bits 0 to 3, recent bit 4 and the filter the bits from 8 up:
    // filter 2 with recent and hide locked on gives 512 + 16 + 2 = 530.
    mix(uint64_t(ui.server_filter) << 8 | uint64_t(ui.server_recent) << 4 | uint64_t(ui.hide_full) |
        uint64_t(ui.hide_locked) << 1 | uint64_t(ui.hide_above_rank) << 2 | uint64_t(ui.hide_download) << 3);
    for (uint64_t id : app.settings.favourites) mix(id);
    // A divider between the two id lists. Without it, one id as a favourite and the same id as a
    // recent one would fold to the same number.
    mix(0xfa);
    for (uint64_t id : app.settings.recent) mix(id);
    mix(app.session.web.xp);
    mix(app.session.web.global_role);
    return h;
}

}  // namespace

// Takes the pick as far towards joining as it can go. Each missing step opens its own window or
// screen and returns, and the player then has to ask to join again.
void join_picked_server(App& app) {
    UiState& ui = *app.ui_state;
    const WebState& w = app.session.web;
    if (ui.join_busy || w.signing_in) return;
    if (!w.signed_in) {
        open_sign_in(app);
        return;
    }
    // A player with no code name yet, or with a free rename open, goes to the naming screen first.
    if (w.code_name.empty() || w.free_rename) {
        app.go(Screen::codename);
        return;
    }
    // The list is built afresh here, with the filters as they stand now. The rows only tell
    // whether anything is shown; the entry itself comes from the list.
    const std::vector<ServerEntry> list = app.server_list();
    const std::vector<LobbyRow> rows = server_rows(list, filter_of(ui), viewer_of(app));
    const ServerEntry* entry = picked_entry(app, list, !rows.empty());
    if (!entry) return;
    // A global role passes a locked server without being asked for its password.
    if (!entry->locked || w.global_role) {
        app.join_server(*entry, "");
        return;
    }
    // The list ends with this function, so the entry is stored in the app before the password
    // window needs it.
    app.joining = *entry;
    ui.server_password_open = true;
}

// Draws the page and gathers the ways to join into one flag, acted on once. The selection is
// settled before anything reads it, and the windows come after end_page.
void draw_server_list(App& app) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    read_ahead_pages(app);
    ui::Page& page = cached_sheet(app, "PageServer");
    ui::begin_page("##page_server");
    const int hidden[] = {501};
    page.draw(hidden);
    ui::node_flowtext(page, kServersNews, s.web.news.empty() ? marquee_text(app) : s.web.news);
    // The servers are asked for again once more than 30 has passed on the app's clock, but not
    // while an answer is still awaited.
    if (!s.servers_loading && app.now - s.servers_asked_at > 30) s.request_servers(app.now);

    // The list and its rows are built again only when something they show has changed.
    RowCache& cache = lobby_state(app).server_rows;
    // Kept beside the cached rows because their keys are indices into it; the two must be replaced
    // together.
    std::vector<ServerEntry>& list = lobby_state(app).servers;
    if (cache.stale(server_list_fingerprint(app), {})) {
        list = app.server_list();
        cache.keep(app, server_rows(list, filter_of(ui), viewer_of(app)));
    }
    const std::vector<LobbyRow>& shown = cache.rows;
    // When a filter hides the selected server, the selection moves to the first row. With no rows
    // it is left alone, and picked_entry then returns null.
    if (!shown.empty() && std::none_of(shown.begin(), shown.end(),
                                       [&](const LobbyRow& r) { return r.key == ui.selected_server; })) {
        ui.selected_server = shown.front().key;
    }
    static const std::string kTitles[] = {"Condition", "Server name", "Players", "Ping"};
    const ui::ListPick pick = ui::node_listbox(page, kServersList, cache.list, ui.selected_server, kTitles);
    bool run_join = false;
    // A key below 0 means no row was hit. A right click selects as well, so the menu acts on the
    // row under the pointer.
    if (pick.key >= 0 && (pick.clicked || pick.double_clicked || pick.right_clicked)) ui.selected_server = pick.key;
    if (pick.double_clicked && pick.key >= 0) run_join = true;
    if (pick.right_clicked) ImGui::OpenPopup("##serverctx");
    for (const LobbyRow& r : shown) {
        if (app.autotest_on && size_t(r.key) < list.size()) tour_list_row(app, page, kServersList, shown, r.key, "row:" + list[size_t(r.key)].name);
    }
    // Read after the click was handled, so the menu below gets this frame's selection.
    const ServerEntry* picked = picked_entry(app, list, !shown.empty());

    static const std::string kTabs[] = {"All", "Official", "Community", "Favourites"};
    const int tab = ui::node_tabs(page, kServersFilterTabs, kServersFilterFirst + ui.server_filter, {}, kTabs);
    // A negative tab means none was clicked, and the filter stays as it is.
    if (tab >= 0) ui.server_filter = server_filter_of_tab(tab);

    // One button serves both cases: join_picked_server opens the sign-in window when the player is
    // signed out.
    if (ui::node_button(page, kServersJoin, !ui.join_busy, nullptr, s.web.signed_in ? "Join the server" : "Sign in", false))
        run_join = true;
    tour_spot_node(app, page, kServersJoin, "Join");
    if (ui::node_button(page, kServersRefresh, !s.servers_loading, nullptr, "Refresh the list", false)) s.request_servers(app.now);
    ui::tour_name("Options");
    if (ui::text_button(kServersOptions, 211, 127, 284, 165, "Options", true, "Screen, graphics, sound and controls"))
        open_options(app, -1, -1);
    if (ui::text_button(kServersRecent, 290, 127, 363, 165, ui.server_recent ? "Recent *" : "Recent", true,
                        "Only the servers you joined lately"))
        ui.server_recent = !ui.server_recent;
    if (s.web.signed_in) {
        if (ui::text_button(kServersSignInOut, 369, 127, 462, 165, "Sign out", true, "Sign out of your Quorvane account"))
            s.ks_sign_out();
    } else if (ui::text_button(kServersSignInOut, 369, 127, 462, 165, "Sign in", !s.web.signing_in,
                               "Sign in to your Quorvane account")) {
        open_sign_in(app);
    }
    if (ui::node_button(page, kServersExit, true, nullptr, "Exit Stonewatch", false)) ui.quit_open = true;

    // While one of these windows is open or due, Enter belongs to it and must not start a join
    // behind it. Enter typed into a text field is ruled out below in the same way.
    const bool modal_waiting = ui.signin_open || ui.join_busy || ui.server_password_open ||
                               ui.change_password_open || s.join_target.has_value();
    if (!modal_waiting && !ImGui::GetIO().WantTextInput && eng::imgui_compat::nav_key_pressed(eng::imgui_compat::NavKey::enter, true)) run_join = true;
    if (run_join) join_picked_server(app);

    draw_status_line(app, server_status_text(s.web.signed_in, s.web.signing_in, s.web.code_name, s.web.xp,
                                             s.servers_loading, s.servers_error,
                                             s.web.status_received && s.web.service_down));
    context_menu(app, list, picked);
    ui::end_page();
    add_server_modal(app);
    page_action(app, 0);

    // At most one modal a frame, the first that applies.
    const WebState& w = s.web;
    // Opens the sign-in window by itself shortly after the page appears. The flag set here stays
    // set, so closing the window doesn't bring it straight back.
    if (!w.signed_in && !w.signing_in && !ui.signin_open && !ui.signin_auto_opened && !app.autotest_on &&
        app.now - app.screen_since > 0.6) {
        ui.signin_auto_opened = true;
        open_sign_in(app);
    }
    if (w.signed_in && ui.change_password_open) {
        draw_password_change(app);
    } else if (!w.signed_in && ui.signin_open) {
        // Reset only while the popup is not open yet, so a form in use is not disturbed on each
        // frame.
        if (!ImGui::IsPopupOpen("Sign in")) ui::reset_modal("Sign in");
        draw_sign_in_form(app);
    } else if (ui.server_password_open) {
        draw_server_password_modal(app);
    } else if (ui.join_busy || s.pack_plan) {
        draw_joining_modal(app);
    }
}

}  // namespace lkv
