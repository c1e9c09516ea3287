#pragma once
// The lobby layer's pages, modals and shared frame pieces (local to the layer; the App reaches
// the pages through its screen table, lobby.h).
#include <string>
#include <string_view>

#include <map>
#include <span>
#include <vector>

#include "Game/Client/App/app.h"
#include "Game/Client/App/map_catalogue.h"
#include "Game/Client/App/pictures.h"
#include "Game/Client/App/model_pictures.h"
#include "Game/Proto/records.h"
#include "Game/Rules/sprays.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/page.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Lobby/lobby_logic.h"

namespace lkv {

// ---- Canvas screens and account forms ----
void draw_boot_screen(App& app);
void draw_codename_screen(App& app);
void draw_sign_in_form(App& app);
void draw_password_change(App& app);
// ---- Joining ----
void draw_joining_modal(App& app);
void draw_server_password_modal(App& app);
void draw_switch_server_modal(App& app);

// ---- Menu frame ----
ui::Page& cached_sheet(App& app, const char* name);
// The four page files of the lobby side, read ahead by every page.
void read_ahead_pages(App& app);
std::string marquee_text(App& app);
void draw_page_bottom(App& app, float darkness);
void draw_bottom_bar(App& app, const char* title);
int draw_menu_bar(App& app, int tab);
void page_action(App& app, int action);
void draw_status_line(App& app, std::string_view text);

// ---- Pages ----
void draw_server_list(App& app);
void channel_page(App& app);
void lobby_page(App& app);
void room_page(App& app);
void new_room_dialog(App& app);
void room_password_modal(App& app);
void draw_credits(App& app);
// The chat box over three nodes of a page (log, edit, combo), lobby or room chat.
void draw_chat_box(App& app, const ui::Page& page, int log_id, int edit_id, int combo_id, bool room);
// Sends a typed line (plain or a command); 1 when something was sent, else 0.
int parse_chat_command(App& app, std::string_view typed, uint8_t default_scope);
// The join action of the server list.
void join_picked_server(App& app);

// ---- Pictures ----

}  // namespace lkv

namespace lkv {

// ---- Page helpers ----
std::vector<ui::ListRow> to_list_rows(App& app, std::span<const LobbyRow> rows);
// Rows built from the session, kept until what they were built from changes (a key and a text).
struct RowCache {
    bool built = false;
    uint64_t key = 0;
    std::string text;
    std::vector<LobbyRow> rows;
    std::vector<ui::ListRow> list;
    // True (and the new key and text taken) when the rows must be built again.
    bool stale(uint64_t k, std::string_view t) {
        if (built && key == k && text == t) return false;
        built = true;
        key = k;
        text = std::string(t);
        return true;
    }
    void keep(App& owner, std::vector<LobbyRow> built);
};

// What the lobby's pages keep while the App lives: made by install_lobby_screens, held by the
// App's screen table.
struct LobbyState : ScreenLayerState {
    // Page files by name, read once the loader is done.
    std::map<std::string, ui::Page, std::less<>> sheets;
    MapCatalogue catalogue;
    bool catalogue_built = false;
    // The chat logs' formatted lines (lobby, room), kept until the history changes.
    struct ChatLog {
        bool built = false;
        uint32_t revision = 0;
        size_t count = 0;
        std::vector<ui::LogLine> lines;
    };
    ChatLog chat_logs[2];
    std::string channel_search, room_search;
    RowCache soldier_rows, room_rows, server_rows;
    std::vector<ServerEntry> servers;  // what server_rows was built from
    // The channel whose notice lines were last posted.
    uint8_t notice_shown_for = 0;
    // The soldier picked in the room (for Kick); shared by both lists, never cleared.
    uint32_t picked_soldier = 0;
    struct AddServer {
        bool open = false;
        std::string name, address;
    } add_server;
};
LobbyState& lobby_state(App& app);
// In a tour: the centre of a page node, or of the row with that key in a list box.
void tour_spot_node(App& app, const ui::Page& page, int id, const std::string& name);
void tour_list_row(App& app, const ui::Page& page, int id, std::span<const LobbyRow> rows, int key,
                   const std::string& name);
// The maps of the client folder as the room pages read them.
MapCatalogue& map_catalogue(App& app);
std::string lobby_map_title(App& app, std::string_view key);
std::vector<std::string> lobby_maps_for_mode(App& app, uint8_t mode);
uint8_t lobby_map_mission(App& app, std::string_view key);
std::string status_right_text(App& app);

}  // namespace lkv
