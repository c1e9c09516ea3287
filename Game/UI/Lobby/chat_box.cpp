// The menu chat box: the chat log, the mode picker, the input line and the global switch, laid
// into three nodes of the calling page; and the send of a typed line.
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Lobby/lobby_ids.h"
#include "Game/UI/Lobby/lobby_screens.h"

namespace lkv {

// Turns a typed line into a chat message and draws the box it is typed in, for the lobby and for a
// room. On Enter the box adds the current mode's prefix to the input, and parse_chat_command reads
// that line against the session's state, shows any notice, and returns 1 if it was sent or 0 if
// not. The chat mode and the input text sit in UiState and are shared by both boxes, while each
// has its own cache of formatted log lines.
int parse_chat_command(App& app, std::string_view typed, uint8_t default_scope) {
    Session& s = app.session;
    ChatContext context;
    context.on_server = s.state == Session::OnServer;
    context.in_room = s.room_state.has_value();
    context.in_match = app.screen == Screen::match;
    context.global_on = s.global_chat != 0;
    context.last_whisperer = s.whisper_from;
    const ChatCommand command = read_chat_command(context, typed, default_scope);
    // A notice can come with or without a message to send, so it is shown before the send flag is
    // tested.
    if (!command.notice.empty()) ui::notify(ui::Toast::info, "%s", command.notice.c_str());
    if (!command.send) return 0;
    s.chat(proto::ChatScope(command.scope), command.text, command.to);
    return 1;
}

// The room flag picks the history, the line cache, the number of modes and the default scope; the
// three ids name nodes of the caller's page.
void draw_chat_box(App& app, const ui::Page& page, int log_id, int edit_id, int combo_id, bool room) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    const std::deque<TimedChatLine>& history = room ? s.room_chat : s.lobby_chat;
    LobbyState::ChatLog& f = lobby_state(app).chat_logs[room ? 1 : 0];
    // Formatting the history in every frame would be wasted work, so the lines are rebuilt only on
    // first use or when the revision or the number of lines has changed.
    if (!f.built || f.revision != s.chat_revision || f.count != history.size()) {
        f.built = true;
        f.revision = s.chat_revision;
        f.count = history.size();
        f.lines.clear();
        f.lines.reserve(history.size());
        for (const TimedChatLine& l : history) {
            ChatDisplayLine d = format_chat_line(l.line);
            f.lines.push_back(ui::LogLine{std::move(d.text), d.colour});
        }
    }
    ui::node_log(page, log_id, f.lines);

    // Team, index 4, exists only in a room, so a mode carried over to the lobby has to be brought
    // into range before it indexes the shorter list.
    ui.chat_mode = clamp_chat_mode(ui.chat_mode, room);
    static const std::string kModes[] = {"Normal", "Whisper", "Clan", "Global", "Team"};
    int mode = ui.chat_mode;
    if (ui::node_combo(page, combo_id, mode, std::span<const std::string>(kModes, room ? 5 : 4))) {
        ui.chat_mode = clamp_chat_mode(mode, room);
    }
    tour_spot_node(app, page, combo_id, room ? "Room chat mode" : "Lobby chat mode");

    const bool global_on = s.global_chat != 0;
    const char* hint = ui.chat_mode == 1 ? "name text" : ui.chat_mode == 3 && !global_on ? "global chat is off" : nullptr;
    float l = 0, t = 0, r = 0, b = 0;
    bool enter = false;
    // The box holds no more than goes out: the mode's prefix and a whisper's name, then one
    // Chat text.
    const std::string typed_line = chat_box_line(ui.chat_input, ui.chat_mode);
    // The second argument is the length of what chat_box_line put in front of the input: a line of
    // 12 bytes from 5 typed ones has a prefix of 7.
    const int sent_most = chat_entry_limit(typed_line, typed_line.size() - ui.chat_input.size());
    // The switch takes the right 90 units and a gap of 4, so it is added only to a wide node; at
    // 141 the input still has 47.
    if (page.rect_of(edit_id, "EDIT", l, t, r, b) && r - l > 140) {
        const ui::PageNode* node = page.find(edit_id, "EDIT");
        // The sheet's limit is held between 1 and 250, then lowered to what can be sent: 300
        // becomes 250, and 120 if only that much goes out.
        const int limit = std::min(std::clamp(node ? node->int_prop("LIMITTEXT", 64) : 64, 1, 250), sent_most);
        ui::tour_name(room ? "Room chat input" : "Lobby chat input");
        enter = ui::edit_box(edit_id, l, t, r - 94, b, ui.chat_input, limit, hint, false, true, 0xaa000000, 0xffffffff);
        const int id = room ? kChatGlobalRoom : kChatGlobalLobby;
        if (ui::text_button(id, r - 90, t, r, b, global_on ? "Global: On" : "Global: Off", true,
                            global_on ? "Global chat is heard here and in matches: click to turn it off"
                                      : "Global chat is off: click to hear it")) {
            // Flips the state the session holds, stores it, then tells the server. The label
            // follows the session's value and not the saved setting.
            app.settings.global_chat = !global_on;
            app.save_settings();
            s.send_chat_prefs(app.settings.global_chat, app.settings.room_invites);
        }
    } else {
        enter = ui::node_edit(page, edit_id, ui.chat_input, hint, false);
        // This field was given no limit, so the text is cut afterwards, at a character boundary so
        // that no UTF-8 sequence is split.
        ui.chat_input.resize(eng::utf8_prefix(ui.chat_input, size_t(sent_most)));
    }
    if (enter && !ui.chat_input.empty()) {
        // The line is built again because the edit above may have changed the input since
        // typed_line was made.
        const std::string line = chat_box_line(ui.chat_input, ui.chat_mode);
        // The input is replaced only after a send; a refused line stays in the box to be
        // corrected.
        if (parse_chat_command(app, line, room ? 1 : 0) == 1) {
            ui.chat_input = chat_input_after_send(ui.chat_input, ui.chat_mode);
        }
    }
}

}  // namespace lkv
