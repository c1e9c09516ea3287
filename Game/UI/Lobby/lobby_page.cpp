// The lobby page ("Page2"): the channel's rooms, its soldiers, a room's details, making and
// entering rooms, and the chat box.
#include <imgui.h>

#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/ranks.h"
#include "Game/Rules/sides.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Lobby/lobby_ids.h"
#include "Game/UI/Lobby/lobby_logic.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Social/social.h"

namespace lkv {

namespace {

// A locked room is not joined here: its number is kept for the password modal, which the page
// draws at its end. An open room is joined at once with an empty password.
void enter_room(App& app, const proto::RoomSummary& room) {
    UiState& ui = *app.ui_state;
    if (room.locked) {
        ui.room_password_open = true;
        ui.room_password_room = room.room;
        ui::reset_modal("Room password");
        return;
    }
    app.session.join_room(room.room, "", false);
}

// Fills the form and marks the dialog open; the page draws it later in the same frame.
void make_room(App& app) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    // Stays false when the channel list has not arrived, so the form is then prepared as for an
    // ordinary channel. Kind 3 is the clan channel.
    bool clan_channel = false;
    if (s.channel_list) {
        for (const proto::ChannelInfo& c : s.channel_list->channels) {
            if (c.id == s.channel) clan_channel = c.kind == 3;
        }
    }
    // Until the profile arrives the name from the web sign-in stands in, so the room title can
    // still be made.
    const std::string code_name = s.profile ? s.profile->code_name : s.web.code_name;
    const std::string clan = s.profile ? s.profile->clan : std::string();
    prepare_room_form(ui.room_form, ui.room_time_picked, code_name, clan, clan_channel);
    ui.make_room_open = true;
}

void soldier_list(App& app, const ui::Page& page, int tab) {
    Session& s = app.session;
    RowCache& cache = lobby_state(app).soldier_rows;
    // The tab sits in the low 8 bits and the revision above them, so a change of either one
    // rebuilds the rows: revision 5 with tab 1 gives 1281. The revision is widened before the
    // shift so that no high bits are lost.
    if (cache.stale(uint64_t(s.lobby_revision) << 8 | uint64_t(tab), {})) {
        cache.keep(app, soldier_rows(s.soldiers, tab, s.own_id));
    }
    static const std::string kTitles[] = {"Codename", "Level", "Location"};
    const ui::ListPick pick = ui::node_listbox(page, kLobbySoldiers, cache.list, -1, kTitles);
    if (app.autotest_on) {
        for (const auto& [id, u] : s.soldiers) tour_list_row(app, page, kLobbySoldiers, cache.rows, int(id), "soldier:" + u.code_name);
    }
    if (pick.key < 0) return;
    // The key is a soldier's id taken from kept rows, so it is looked up again and the click is
    // dropped if that soldier is no longer there.
    const auto it = s.soldiers.find(uint32_t(pick.key));
    if (it == s.soldiers.end()) return;
    if (pick.right_clicked) open_soldier_menu(app, it->first, it->second.code_name, it->second.clan);
    // Sets up a whisper: mode 1 with the name and a space in the box, which the chat box turns
    // into "/w name ..." once text follows. The player's own row does nothing.
    if (pick.double_clicked && it->first != s.own_id) {
        app.ui_state->chat_mode = 1;
        app.ui_state->chat_input = it->second.code_name + " ";
    }
}

// `room` is null when nothing is selected. The labels are then left out, but the empty score list
// is still drawn.
void room_details(App& app, const ui::Page& page, const proto::RoomSummary* room) {
    static const std::string kKd[] = {"Codename", "Level", "Kill/Death"};
    if (room) {
        ui::node_image(page, kLobbyRoomMap, app.ui_art.map_picture(room->map), false);
        // The mode number comes with the room, so it is held to 11, the last mode, before it is
        // used for a lookup.
        ui::node_label(page, kLobbyRoomMode, mode_info(std::min<uint8_t>(room->mode, 11)).name, 0xffe8ecec, 1, false);
        ui::node_label(page, kLobbyRoomPlayers, eng::format("%u / %u", unsigned(room->players), unsigned(room->limit)), 0xffe8ecec, 1,
                       false);
        ui::node_label(page, kLobbyRoomMapTitle, lobby_map_title(app, room->map) + (room->daylight ? " (Night)" : ""), 0xffe8ecec, 1,
                       false);
        // Any state other than waiting reads GAMING here, including the one the room list shows as
        // LOADING.
        if (room->playing == RoomWaiting) ui::node_label(page, kLobbyRoomState, "WAITING", 0xff48d060, 1, false);
        else ui::node_label(page, kLobbyRoomState, "GAMING", 0xff2692ec, 1, false);
    }
    if (room && mode_info(std::min<uint8_t>(room->mode, 11)).team) {
        ui::node_listbox(page, kLobbyKdLeft, {}, -1, kKd);
        ui::node_listbox(page, kLobbyKdRight, {}, -1, kKd);
    } else {
        ui::node_listbox(page, kLobbyKdAll, {}, -1, kKd);
    }
}

// The lobby's notice ("Notice.txt"), once a channel: local lines of the lobby chat.
void post_notice_lines(App& app) {
    // A reference into the lobby state, so the mark outlasts the frame. Without it the notice
    // would be added again on each frame; channel 0 means no channel and is skipped.
    uint8_t& shown_for = lobby_state(app).notice_shown_for;
    Session& s = app.session;
    if (s.channel == 0 || s.channel == shown_for) return;
    shown_for = s.channel;
    std::string_view text = app.notice_text;
    while (!text.empty()) {
        // When no newline is left, `end` is npos: substr then takes the whole rest, and the text
        // becomes empty, which ends the loop. Blank lines are not posted.
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty()) continue;
        proto::ChatLine chat;
        chat.scope = proto::ChatLocal;
        chat.text = std::string(line);
        while (s.lobby_chat.size() >= Session::kChatLinesMax) s.lobby_chat.pop_front();
        // The oldest lines are dropped first, so adding this one never takes the chat past its
        // maximum. The revision goes up with every line so that a change can be noticed.
        ++s.chat_revision;
        s.lobby_chat.push_back(TimedChatLine{std::move(chat), app.now});
    }
}

}  // namespace

// Draws the page and handles its clicks in one pass. The menu action is only remembered at the top
// and carried out after the page is closed, and the two dialogs come last, so one opened by a
// click appears in the same frame.
void lobby_page(App& app) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    read_ahead_pages(app);
    post_notice_lines(app);
    ui::Page& page = cached_sheet(app, "Page2");
    ui::begin_page("##page_lobby");
    const int action = draw_menu_bar(app, -1);
    // Node 43 is shown only on the details tab and hidden on the others.
    static const int kHideDetails[] = {43};
    if (ui.lobby_tab == 2) page.draw({});
    else page.draw(kHideDetails);

    const std::string& search = lobby_state(app).room_search;
    RowCache& rooms_cache = lobby_state(app).room_rows;
    // The rows are rebuilt only when the lobby changed or the search text differs, as they would
    // otherwise be made anew on each frame.
    if (rooms_cache.stale(s.lobby_revision, search)) rooms_cache.keep(app, room_rows(s.rooms, search));
    const std::vector<LobbyRow>& shown = rooms_cache.rows;
    static const std::string kTitles[] = {"No.", "Type", "Room name", "Host", "Players", "Remark", "Status", "Free Join"};
    const ui::ListPick pick = ui::node_listbox(page, kLobbyRooms, rooms_cache.list, ui.lobby_room, kTitles);
    // One click selects the room and turns to its details; the double click below enters it.
    if (pick.clicked && pick.key >= 0) {
        ui.lobby_room = pick.key;
        ui.lobby_tab = 2;
    }
    if (pick.double_clicked && pick.key >= 0) {
        const auto it = s.rooms.find(uint16_t(pick.key));
        if (it != s.rooms.end()) enter_room(app, it->second);
    }
    if (s.rooms.empty()) {
        ui::label(40, 230, 658, 260, "No rooms yet. Make one, and the others will find you here.", 0xff7a8080, 1, true,
                  12);
    }
    // A negative selection becomes 0 here, so it does not wrap to a high room number in the cast.
    // The room is looked up on each frame, so `selected` turns null as soon as it leaves the list.
    const auto selected_it = s.rooms.find(uint16_t(std::max(ui.lobby_room, 0)));
    const proto::RoomSummary* selected = selected_it != s.rooms.end() ? &selected_it->second : nullptr;

    if (ui::node_button(page, kLobbyMakeRoom, true, nullptr, "Make a room", false)) make_room(app);
    tour_spot_node(app, page, kLobbyMakeRoom, "Make a room");
    if (ui::node_button(page, kLobbyEnterRoom, selected != nullptr, nullptr, "Enter the room", false) && selected) {
        enter_room(app, *selected);
    }
    if (ui::node_button(page, kLobbyQuickJoin, true, nullptr, "Quick join", false)) s.quick_join();
    // The toggle stands for blocking, so it is drawn pressed when invitations are off. A click
    // saves the setting and also tells the session, so both agree.
    if (ui::node_toggle(page, kLobbyInvitesToggle, !app.settings.room_invites)) {
        app.settings.room_invites = !app.settings.room_invites;
        app.save_settings();
        s.set_room_invites(app.settings.room_invites);
        ui::notify(ui::Toast::info, "%s",
                   app.settings.room_invites ? "Other soldiers may invite you to their rooms."
                                             : "Invitations to rooms are blocked.");
    }
    if (ui::node_toggle(page, kLobbyMusicToggle, !app.settings.lobby_music)) {
        app.settings.lobby_music = !app.settings.lobby_music;
        app.save_settings();
    }
    // The box is drawn after the rows were built, so newly typed text changes the list on the next
    // frame.
    ui::node_edit(page, kLobbyRoomSearchBox, lobby_state(app).room_search, nullptr, false);
    // Picks the first row of the filtered list, and does nothing when no room matches.
    if (ui::node_button(page, kLobbyRoomSearch, true, nullptr, "Search rooms", false) && !shown.empty()) {
        ui.lobby_room = shown.front().key;
    }
    const int tab = ui::node_tabs(page, kLobbyTabs, ui.lobby_tab);
    // A negative result means that no tab was clicked, and the current one stays.
    if (tab >= 0) ui.lobby_tab = tab;
    if (ui.lobby_tab <= 1) soldier_list(app, page, ui.lobby_tab);
    else if (ui.lobby_tab == 2) room_details(app, page, selected);
    else friend_panel(app, page, 59);

    draw_chat_box(app, page, 25, 27, 32, false);
    if (ui::node_button(page, kLobbyBack, true, nullptr, "Back to the channels", false)) {
        s.leave_channel();
        app.go(Screen::channels);
    }
    draw_status_line(app, s.channel_name);
    soldier_menu(app);
    ui::end_page();
    page_action(app, action);
    if (ui.make_room_open) new_room_dialog(app);
    if (ui.room_password_open) room_password_modal(app);
}

}  // namespace lkv
