// The Games tab: the game types and maps this server plays, switched off and on in a working copy
// and saved whole.
#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Rules/modes.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Staff/staff_ids.h"
#include "Game/UI/Staff/staff_screens.h"

namespace lkv {

namespace {

// Lets a Game Master choose which game types and maps the server plays. games_tab fills
// ui.games_copy from the server's state when it is not yet loaded, and from then on the widgets
// write straight into it until Save hands it to the session or Revert overwrites it.
// update_games_sums caches the counts and the unchanged flag in StaffState; it runs before the
// mode checkboxes, after them and after the map rows, so what is drawn next matches the last
// click. Map titles and keys come from the lobby's catalogue; without the lobby layer, titles fall
// back to the keys and the list of keys is empty.
std::string games_map_title(App& app, const std::string& key) {
    if (!app.screens.layer_states[size_t(ScreenLayer::lobby)]) return key;
    return map_catalogue(app).map_title(key);
}

std::vector<std::string> games_all_map_keys(App& app) {
    if (!app.screens.layer_states[size_t(ScreenLayer::lobby)]) return {};
    return map_catalogue(app).all_maps();
}

// An exact comparison that serves only to tell whether the cached sums still hold. Whether the
// copy counts as edited is decided by games_unchanged.
bool same_games(const GamesConfig& a, const GamesConfig& b) {
    return a.modes_off == b.modes_off && a.maps_off == b.maps_off;
}

// Appends the maps the server switched off that this PC does not have (they still show, last),
// counts the maps played and tells whether the copy is unchanged; the sorting is done again only
// when the copy, the server's state or the map list changed.
void update_games_sums(StaffState& st, UiState& ui, const GamesConfig& server) {
    StaffState::GamesSums& sums = st.games_sums;
    const GamesConfig& copy = ui.games_copy;
    // The map list is compared by its size alone, which is enough to notice keys appended to it.
    if (sums.valid && sums.keys == ui.map_keys.size() && same_games(sums.copy, copy) && same_games(sums.server, server)) {
        return;
    }
    st.sorted_keys.assign(ui.map_keys.begin(), ui.map_keys.end());
    std::sort(st.sorted_keys.begin(), st.sorted_keys.end());
    // Missing keys are gathered apart because appending to ui.map_keys may move its strings while
    // sorted_keys still views them.
    std::vector<std::string> missing;
    for (const std::string& key : copy.maps_off) {
        // The second test keeps a key that is listed twice in maps_off from being added twice.
        if (!std::binary_search(st.sorted_keys.begin(), st.sorted_keys.end(), key) &&
            std::find(missing.begin(), missing.end(), key) == missing.end()) {
            missing.push_back(key);
        }
    }
    st.sorted_keys.clear();  // its views point into keys that may move
    for (std::string& key : missing) ui.map_keys.push_back(std::move(key));

    st.sorted_off.assign(copy.maps_off.begin(), copy.maps_off.end());
    std::sort(st.sorted_off.begin(), st.sorted_off.end());
    size_t on = 0;
    for (const std::string& key : ui.map_keys) {
        // The two random entries count as played whatever maps_off says. With 40 keys and 3
        // ordinary ones switched off, on comes to 37.
        const bool off = key != "allrandom" && key != "hotrandom" &&
                         std::binary_search(st.sorted_off.begin(), st.sorted_off.end(), key);
        on += off ? 0 : 1;
    }
    // These views point into copy.maps_off, which the next click may change, so they are not kept.
    st.sorted_off.clear();
    sums.valid = true;
    sums.copy = copy;
    sums.server = server;
    // Taken after the append: 40 keys with 2 missing ones added are stored as 42, so the next call
    // finds the sums still valid.
    sums.keys = ui.map_keys.size();
    sums.on = on;
    sums.unchanged = games_unchanged(copy, server);
}

}  // namespace

void games_tab_row(App& app, const std::string& key, const GamesConfig& copy, float x0, float y0, float x1, float y1,
                   bool hovered) {
    // Read from the working copy, so a row shows a click before it is saved.
    const bool on = copy.map_on(key);
    ui::label(x0 + 8, y0 + 4, x0 + 260, y1, games_map_title(app, key), on ? kStaffWhite : kStaffGrey, 0, true, 12);
    ui::label(x0 + 264, y0 + 5, x1 - 70, y1, key, kStaffGrey, 0, false, 11);
    ui::label(x1 - 66, y0 + 4, x1 - 8, y1, on ? "ON" : "OFF", on ? kStaffGreen : kStaffRed, 2, true, 12);
    if (hovered) ImGui::SetTooltip("%s", on ? "Click: switch it off" : "Click: switch it on");
}

void games_tab(App& app, float, float, float, float) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    // games_state is dereferenced right below, so the page needs both the right to edit and a
    // state that has arrived.
    if (!s.games_may_edit || !s.games_state) {
        staff_centred(108, 238, 916, 258, "This server's Game Masters choose what it plays.");
        return;
    }
    const GamesConfig& server = *s.games_state;
    GamesConfig& copy = ui.games_copy;
    // Done once, since copying every frame would wipe the edits. If the server's state changes
    // later, the copy stays as it is and is compared with the new state.
    if (!ui.games_loaded) {
        copy = server;
        ui.map_keys = games_all_map_keys(app);
        ui.games_loaded = true;
    }
    StaffState& st = staff_state(app);
    update_games_sums(st, ui, server);
    const int p = modes_played(copy.modes_off);
    ui::bullet(108, 158, 392, eng::format("GAME TYPES  %d of %d played", p, 12));
    for (int m = 0; m < 12; ++m) {
        const bool off = ((copy.modes_off >> m) & 1) != 0;
        bool on = !off;
        // A mode that is off can always be switched on; one that is on can be switched off only
        // while another is played. With p at 1 the last one is locked.
        const bool enabled = off || p > 1;
        if (ui::checkbox(kGamesModeFirst + m, 112, 184 + 24 * float(m), mode_info(uint8_t(m)).name, &on, enabled,
                         enabled ? nullptr : "A server plays at least one game type")) {
            // A set bit means the mode is off. Switching off mode 3 sets bit 3, so 0 becomes 8;
            // switching it on again clears it back to 0. The shift works in unsigned int, hence
            // the cast back to 16 bits.
            copy.modes_off = on ? uint16_t(copy.modes_off & ~(1u << m)) : uint16_t(copy.modes_off | (1u << m));
        }
    }
    if (ui::text_button(kGamesAllModesOn, 108, 480, 228, 504, "All on", copy.modes_off != 0)) copy.modes_off = 0;
    staff_wrapped_text(108, 516, 392,
                       "Switched off: no room is made with it, changed to it or started with it. A room that already "
                       "has it picks another before it starts.",
                       kStaffGrey, 4);
    staff_wrapped_text(108, 592, 392,
                       "A map switched off is never chosen or drawn at random; a room that had it draws another when "
                       "it starts.",
                       kStaffGrey, 4);

    update_games_sums(st, ui, server);  // the checkboxes may have changed the copy
    const size_t on_count = st.games_sums.on;
    ui::bullet(408, 158, 916, eng::format("MAPS  %zu of %zu played", on_count, ui.map_keys.size()));
    ui::label(408, 182, 452, 200, "Find", kStaffGrey, 0, true, 12);
    ui::edit_box(kGamesMapSearch, 452, 180, 786, 202, ui.map_search, 32, "a map's name or id");
    if (ui::text_button(kGamesAllMapsOn, 792, 179, 916, 203, "All on", !copy.maps_off.empty())) copy.maps_off.clear();

    // Holds indexes into ui.map_keys, so a row number has to go through shown to reach its key.
    std::vector<int>& shown = st.shown_maps;
    shown.clear();
    // A search of nothing but spaces counts as empty and shows every map.
    const bool find_empty = eng::trim(ui.map_search).empty();
    for (size_t i = 0; i < ui.map_keys.size(); ++i) {
        const std::string& key = ui.map_keys[i];
        if (find_empty || map_matches(ui.map_search, games_map_title(app, key), key)) shown.push_back(int(i));
    }
    const int clicked = ui::row_list(kGamesMaps, 408, 210, 916, 634, int(shown.size()), 26, -1,
                                     [&](int i, float l, float t, float r, float b, bool hovered, bool) {
                                         if (i < 0 || size_t(i) >= shown.size()) return;
                                         games_tab_row(app, ui.map_keys[size_t(shown[size_t(i)])], copy, l, t, r, b,
                                                       hovered);
                                     });
    // The copy is changed only after row_list has drawn all its rows, so they all show the same
    // state.
    if (clicked >= 0 && size_t(clicked) < shown.size()) toggle_map(copy, ui.map_keys[size_t(shown[size_t(clicked)])]);
    if (shown.empty()) staff_centred(408, 248, 916, 268, ui.map_keys.empty() ? "No maps read." : "No map by that name.");

    update_games_sums(st, ui, server);  // and the map rows
    const bool changed = !st.games_sums.unchanged;
    // Needs at least one game type played and a real difference from the server's state.
    if (ui::text_button(kGamesSave, 806, 642, 916, 668, "Save", p > 0 && changed,
                        "Everyone on this server sees the change at once")) {
        // Nothing here marks the copy as saved: "Not saved yet." goes away once games_state
        // matches the copy.
        s.staff_edit_games(copy);
    }
    // changed was read before this, so the note below still shows for the frame of the click.
    if (ui::text_button(kGamesRevert, 696, 642, 800, 668, "Revert", changed)) copy = server;
    if (changed) ui::label(408, 646, 686, 666, "Not saved yet.", kStaffAmber, 0, true, 12);
}

}  // namespace lkv
