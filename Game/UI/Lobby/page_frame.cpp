// The page-space frame of the lobby pages: the menu bar, the one place where menu choices are
// carried out (with the quit question), the status line, list rows for the kit's list box, the
// maps the room pages offer, and the tour's view of where controls lie.
#include <imgui.h>

#include <cmath>

#include "Engine/Core/strings.h"
#include "Game/Client/App/open_options.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Lobby/lobby_ids.h"
#include "Game/UI/Lobby/lobby_logic.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Social/social.h"

namespace lkv {

// Frames the lobby pages and turns lobby data into what the kit draws. draw_menu_bar returns the
// action chosen in a frame and page_action carries it out; page_action also draws the quit
// question, so it has to be called on each frame while that is open. Rows pass from LobbyRow
// through to_list_rows into a RowCache. The map helpers share the one catalogue in LobbyState, and
// tour spots for nodes and rows are recorded only while autotest_on is set.
std::vector<ui::ListRow> to_list_rows(App& app, std::span<const LobbyRow> rows) {
    std::vector<ui::ListRow> out;
    out.reserve(rows.size());
    for (const LobbyRow& r : rows) {
        ui::ListRow row;
        row.key = r.key;
        row.cells.reserve(r.cells.size());
        for (const LobbyCell& c : r.cells) {
            ui::ListCell cell{c.text, c.colour, c.align, c.bold};
            // A negative rank_icon means the cell has no picture.
            if (c.rank_icon >= 0) cell.image = ui::texture_id(app.ui_art.class_icon(c.rank_icon).texture);
            row.cells.push_back(std::move(cell));
        }
        out.push_back(std::move(row));
    }
    return out;
}

// Meant to follow a stale() that returned true, which has already stored the new key and text. The
// parameter hides the member flag of the same name, so that flag is not touched here. The list is
// made from the member rows because the parameter has been moved from.
void RowCache::keep(App& owner, std::vector<LobbyRow> built) {
    rows = std::move(built);
    list = to_list_rows(owner, rows);
}

void tour_spot_node(App& app, const ui::Page& page, int id, const std::string& name) {
    float l = 0, t = 0, r = 0, b = 0;
    if (app.autotest_on && page.rect_of(id, {}, l, t, r, b)) ui::tour_spot_page(name, l, t, r, b);
}

void tour_list_row(App& app, const ui::Page& page, int id, std::span<const LobbyRow> rows, int key,
                   const std::string& name) {
    float l = 0, t = 0, r = 0, b = 0;
    if (!app.autotest_on || !page.rect_of(id, "LISTBOX", l, t, r, b)) return;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The first row starts 23 units below the top of the box and each is 21 high: in a box at
        // 100, row 2 lies from 165 to 186. A row that would pass the lower edge gets no spot.
        const float top = t + 23 + 21 * float(i);
        if (rows[i].key == key && top + 21 <= b) ui::tour_spot_page(name, l, top, std::min(r - 19, l + 200), top + 21);
    }
}

MapCatalogue& map_catalogue(App& app) {
    LobbyState& state = lobby_state(app);
    MapCatalogue& catalogue = state.catalogue;
    // A catalogue first asked for before the loader is done holds no maps, so it is built once
    // more when the loader has some. If the loader found none, the last test keeps it from being
    // rebuilt on each call.
    if (!state.catalogue_built || (catalogue.maps.empty() && app.loader_done && !app.maps.empty())) {
        state.catalogue_built = true;
        catalogue = MapCatalogue();
        if (app.loader_done) {
            // The loader's lists are copied under its mutex, so the catalogue can be read
            // afterwards without holding it.
            std::lock_guard<std::mutex> lock(app.loader_mutex);
            catalogue.maps = app.maps;
            catalogue.map_names = app.map_names;
        }
        catalogue.set_loader(load_traits_from(app.client_folder));
    }
    return catalogue;
}

std::string lobby_map_title(App& app, std::string_view key) {
    std::string title = map_catalogue(app).map_title(key);
    // No source names the random keys: a title of their own, not the key.
    if (title == key) {
        if (const char* random = random_map_title(key)) return random;
    }
    return title;
}

std::vector<std::string> lobby_maps_for_mode(App& app, uint8_t mode) {
    // Until the session has a games state, default settings decide which maps are offered.
    const GamesConfig games = app.session.games_state ? *app.session.games_state : GamesConfig{};
    return map_catalogue(app).maps_for_mode(mode, false, games);
}

uint8_t lobby_map_mission(App& app, std::string_view key) {
    const GamesConfig games = app.session.games_state ? *app.session.games_state : GamesConfig{};
    return map_catalogue(app).map_objective(key, games);
}

// Returns the action for page_action instead of acting itself. How to play, Rewards, Friends and
// Staff are the exceptions and are dealt with on the spot.
int draw_menu_bar(App& app, int tab) {
    Session& s = app.session;
    ui::Page& page = cached_sheet(app, "pagecommon");
    const int hidden[] = {501};
    page.draw(hidden);
    ui::node_flowtext(page, kFrameMarquee, marquee_text(app));
    int action = menu_action_of_tab(ui::node_tabs(page, kFrameMenuTabs, tab));
    if (app.autotest_on) {
        if (const ui::PageNode* tabs = page.find(500, "TABCTRL")) {
            for (const ui::PageNode& t : tabs->children) {
                int l = 0, top = 0, r = 0, b = 0;
                // Each tab is named by its node id, such as "bar:502" for id 502, so a tour does
                // not depend on the caption.
                if (t.type == "TAB" && t.rect(l, top, r, b)) ui::tour_spot_page("bar:" + std::to_string(t.id()), float(l), float(top), float(r), float(b));
            }
        }
    }
    ui::sprite("bg_gray_1", 0, 1, 843, 18, 931, 69);
    ui::fill(843, 18, 931, 19, 0xff4e5050);
    ui::fill(843, 68, 931, 69, 0xff4e5050);
    ui::fill(843, 18, 844, 69, 0xff4e5050);
    ui::fill(930, 18, 931, 69, 0xff4e5050);
    ui::tour_name("Clans");
    const bool clans = ui::sprite_button(kFrameClans, "clan_wait_room_1", 850, 23, 923, 64, true, "Clans: found one, or see yours", 4);
    if (ui::node_button(page, kFrameHowToPlay, true, nullptr, "How to play")) open_options(app, 1, 0);
    float rewards_top = 19;
    if (s.state == Session::OnServer) {
        const bool staff = s.staff_level != 0;
        // Staff have a third button in the same space: theirs lie at 18 to 34, 36 to 52 and 54 to
        // 70, while others get two taller ones at 19 to 41 and 45 to 67.
        rewards_top = staff ? 18 : 19;
        ui::tour_name("Rewards");
        if (ui::text_button(kFrameRewards, 262, rewards_top, 330, staff ? 34 : 41, "Rewards", true,
                            "The day's sign-in, hours of play and quests, and the events"))
            app.open_rewards(-1);
        friends_button(app, kFrameFriends, 262, staff ? 36 : 45, 330, staff ? 52 : 67);
        if (staff && ui::text_button(kFrameStaff, 262, 54, 330, 70, "Staff", true, "Reports, accounts and match recordings (F9)")) {
            app.ui_state->staff_open = !app.ui_state->staff_open;
            app.ui_state->staff_reports_asked = false;
        }
    }
    if (s.rewards && s.rewards->has_collectable()) {
        const ImVec2 c = ui::page_point(326, rewards_top + 4);
        const float r = ui::page_dy(4.5f);
        // The sine swings the factor between 0.2 and 1, so the dot pulses from an alpha of about
        // 51 to 255 and never goes out fully.
        const float alpha = (std::sin(4 * float(app.now)) * 0.4f + 0.6f) * 255;
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddCircleFilled(c, r, IM_COL32(236, 200, 96, int(alpha)), 16);
        dl->AddCircle(c, r, IM_COL32(0, 0, 0, 200), 16, 1);
    }
    // A click on Clans takes precedence over whatever the tabs gave in this frame.
    return clans ? 6 : action;
}

void page_action(App& app, int action) {
    UiState& ui = *app.ui_state;
    const int shop_tab = shop_tab_of_action(action);
    // Keeps the screen to go back to. Moving between shop and recordings does not overwrite it, so
    // the way back still leads to the page before both. It must run before app.go, as it reads the
    // current screen.
    auto remember_return = [&] {
        if (app.screen != Screen::shop && app.screen != Screen::recordings) ui.shop_return = int32_t(app.screen);
    };
    if (shop_tab >= 0) {
        ui.shop_page = shop_tab;
        // Picks belong to the tab that was shown, so both are dropped when a shop tab is opened.
        ui.picked = ui.picked_part = -1;
        remember_return();
        app.go(Screen::shop);
    } else if (action == 5) {
        remember_return();
        ui.recordings_asked = false;
        app.go(Screen::recordings);
    } else if (action == 6) {
        ui.clans_open = true;
        ui.selected_member.clear();
        ui.notice_editing = false;
        ui.browsed_at = -100;  // the clan list asks at once
        app.session.request_clan();
    } else if (action == 7) {
        open_options(app, -1, -1);
    } else if (action == 8) {
        ui.quit_open = true;
    }
    // The action lasts one frame but the question stays up for many, so from here on the flag
    // decides and not the action.
    if (!ui.quit_open) return;
    if (!ImGui::IsPopupOpen("Leave Stonewatch?")) ui::reset_modal("Leave Stonewatch?");
    if (!ui::begin_modal("Leave Stonewatch?", "LEAVE STONEWATCH?", 420, 190)) {
        // A modal closed by other means than its buttons counts as staying.
        ui.quit_open = false;
        return;
    }
    ImGui::TextWrapped("%s", "Close the game and return to the desktop?");
    ImGui::Dummy(ImVec2(0, ui::scaled(20)));
    if (ui::button("Leave", 180, 42, ui::button_dark_red)) {
        // Only raises the flag; the rest of this frame is still drawn, including the end_modal
        // that must match begin_modal.
        app.quit = true;
        ui.quit_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ui::button("Stay", 180, 42)) {
        ui.quit_open = false;
        ImGui::CloseCurrentPopup();
    }
    ui::end_modal();
}

void draw_status_line(App& app, std::string_view text) {
    ui::label(0, 748, 258, 768, text, 0xff58c47e, 1, true, 11);
    ui::label(767, 748, 1020, 768, status_right_text(app), 0xff7a8080, 2, false, 11);
}

}  // namespace lkv
