#pragma once
// What the lobby-side pages decide, apart from drawing: chat lines and commands, the chat box's
// modes, the texts of modes, sizes and join steps, the rows of the server, channel, room and
// soldier lists, the room's main button, the steppers of the room settings, seats and flags,
// the credits and the menu's tabs. Pure functions over the session's records; the pages draw.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Client/Web/server_list.h"
#include "Game/Client/Web/social.h"
#include "Game/Proto/lobby.h"
#include "Game/Proto/records.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/room_settings.h"
#include "Game/Rules/weapons.h"

namespace lkv {

// ---- Chat lines and commands ----
struct ChatDisplayLine {
    std::string text;
    uint32_t colour = 0xffffffff;
};
ChatDisplayLine format_chat_line(const proto::ChatLine& line);

// What a typed line may do: the player's situation as the commands read it.
struct ChatContext {
    bool on_server = false;
    bool in_room = false;
    bool in_match = false;  // the current screen is the match
    bool global_on = false;
    std::string last_whisperer;  // empty: nobody has whispered this player
};
// The outcome of a typed line: a send (scope, text, recipient), or a notice of kind 0, or
// nothing (an empty line, or not on a server).
struct ChatCommand {
    bool send = false;
    uint8_t scope = 0;
    std::string text;
    std::string to;
    std::string notice;
};
ChatCommand read_chat_command(const ChatContext& context, std::string_view typed, uint8_t default_scope);
// Where the text that goes out begins in a typed line: after leading spaces, a command word and,
// for a whisper, the name.
size_t chat_text_start(std::string_view line);
// The most bytes a chat entry holds: `added` bytes are put in front of what was typed to make
// the line, whose text goes out in at most one Chat text.
int chat_entry_limit(std::string_view line, size_t added);

// ---- Chat box ----
// Modes: 0 Normal, 1 Whisper, 2 Clan, 3 Global, 4 Team (room only).
int clamp_chat_mode(int mode, bool room);
const char* chat_mode_caption(int mode);
// The line the box hands to the commands: a line not starting with "/" gets the mode's prefix.
std::string chat_box_line(std::string_view input, int mode);
// The input after a send: in Whisper mode after a whisper, its name and a space; else empty.
std::string chat_input_after_send(std::string_view input, int mode);

// ---- Texts ----
// The code-name screen's welcome: what to choose, and which forces of the catalogue cost nothing.
std::string codename_greeting(std::span<const ForceDef> forces);
// The description of modes 1..11; null for 0 and above 11.
const char* mode_description(uint8_t mode);
// 0xFFFFFFFF: "For good"; else days, hours or minutes left.
std::string time_left_text(uint32_t seconds);
// The same for a signed count, as the shop's rentals report it: -1 (or its 32-bit form
// 0xFFFFFFFF, which the session's time-left query returns) is "For good"; any other negative
// count is read as nothing left.
std::string rental_text(int64_t seconds);
// "%.0f KB" below 1,048,576 bytes, "%.1f MB" from there on.
std::string size_text(uint64_t bytes);
// The joining modal's line for a join step.
const char* join_step_text(uint8_t step);
std::string join_consent_text(uint64_t total, size_t packs);
// The joining modal shows after 1.5 s of a join, at once while packs download.
bool joining_modal_due(bool download_active, bool joining, double started, double now);
// "1,234,567".
std::string thousands(uint64_t value);

// ---- List rows ----
struct LobbyCell {
    std::string text;
    uint32_t colour = 0xffffffff;
    int align = 0;  // 0 left, 1 centre
    bool bold = false;
    int rank_icon = -1;  // a rank insignia drawn as the cell's icon, -1 none
};
struct LobbyRow {
    std::vector<LobbyCell> cells;
    int key = 0;
};

// Server list.
struct ServerFilter {
    int list = 0;  // 0 All, 1 Official, 2 Community, 3 Favourites
    bool recent = false;
    bool hide_full = false, hide_locked = false, hide_above_rank = false, hide_download = false;
};
struct ServerViewer {
    int rank = 0;
    bool global_role = false;
    bool this_pc_running = false;
    std::span<const uint64_t> favourites;
    std::span<const uint64_t> recent;
};
bool server_shown(const ServerEntry& entry, const ServerFilter& filter, const ServerViewer& viewer);
bool server_above_rank(const ServerEntry& entry, const ServerViewer& viewer);
uint32_t ping_colour(const ServerEntry& entry, const ServerViewer& viewer);
LobbyRow server_row(const ServerEntry& entry, int key, const ServerViewer& viewer);
// The rows shown, keyed by index into the list.
std::vector<LobbyRow> server_rows(std::span<const ServerEntry> list, const ServerFilter& filter,
                                  const ServerViewer& viewer);
// A filter tab's ID to the filter: below 107 All, 107..110 the four, above Favourites.
int server_filter_of_tab(int tab_id);
std::string server_status_text(bool signed_in, bool signing_in, std::string_view code_name, uint32_t xp,
                               bool loading, std::string_view load_error, bool service_down);

// Channels.
std::vector<LobbyRow> channel_rows(std::span<const proto::ChannelInfo> channels, std::string_view search);
// Rooms and soldiers of the lobby.
bool room_matches(const proto::RoomSummary& room, std::string_view search);
LobbyRow room_row(const proto::RoomSummary& room);
std::vector<LobbyRow> room_rows(const std::map<uint16_t, proto::RoomSummary>& rooms, std::string_view search);
// Tab 0 everyone, tab 1 those in the lobby.
std::vector<LobbyRow> soldier_rows(const std::map<uint32_t, proto::LobbyUser>& soldiers, int tab, uint32_t own_id);
// "Make a room": the form as the window opens on it.
void prepare_room_form(RoomSettings& form, bool& time_picked, std::string_view code_name, std::string_view clan,
                       bool clan_channel);

// ---- The room ----
using Seat = proto::RoomState::Seat;
struct MainButton {
    const char* sprite = "ready_1";
    std::string hint;
    bool enabled = true;
    bool pressed = false;
    enum Action { start, ready, not_ready } action = ready;
};
MainButton room_main_button(const proto::RoomState& room, const Seat* own);
// The seat shown in row i of a list (the last match wins), or null.
const Seat* seat_at(std::span<const Seat> seats, bool team_mode, uint8_t side, int first_slot, int row);
// The nation flag sprite of a force's nation.
std::string nation_flag(std::string_view nation);
// The seat state sprite, or null.
const char* seat_state_sprite(uint8_t state);

// Steppers of the room settings (the room page and the NEW ROOM window).
void step_target(RoomSettings& s, int d);
void step_minutes(RoomSettings& s, int d);
void step_players(RoomSettings& s, int d);
void step_bots(RoomSettings& s, int d);
void step_skill(RoomSettings& s, int d);
int shown_bots(const RoomSettings& s);
std::string target_text(const RoomSettings& s);
std::string players_text(const RoomSettings& s);
std::string bots_text(const RoomSettings& s);
std::string skill_text(const RoomSettings& s);
// A price as the channel page's featured cards write it: "SP 4,600"; "Free" for nothing when
// free_when_zero (a force).
std::string featured_price_text(uint32_t price, bool free_when_zero);
// The title of a random-map key ("allrandom", "hotrandom"); null for any other key.
const char* random_map_title(std::string_view key);
// The room's line for the player's own clan: the clan the service last told of (founded, joined
// or left since the game server sent the profile), else the profile's. mark null: none drawn.
struct ClanLine {
    std::string text;
    const Emblem* mark = nullptr;
};
ClanLine own_clan_line(const proto::Profile& profile, const std::optional<proto::ClanState>& clan);
// The first map key that is not a random one (the last when all before it are); "" when empty.
std::string first_real_map(std::span<const std::string> maps);
// The NEW ROOM window's mode check against the allowed modes.
void check_form_mode(RoomSettings& s, uint16_t allowed);
// The map stepper: the index moved by d with wrap-around; 0 when the map is not in the list.
std::string step_map(std::span<const std::string> maps, std::string_view current, int d);

// ---- Credits ----
struct CreditsRow {
    int kind;  // 0 title, 1 heading, 2 credit line, 3 name line, 4 note, 5 spacer
    const char* text;
};
std::span<const CreditsRow> credits_rows();
float credits_row_height(int kind);
float credits_total_height();
int credits_count(std::string_view heading);
// The offset after one frame: input (wheel or keys, in units) stops the automatic scrolling.
float credits_scroll(float offset, float input, bool& user_scrolled, double since_open, float dt);

// ---- Menu bar ----
// A clicked tab ID of "pagecommon" to the action code.
int menu_action_of_tab(int tab_id);
// An action code 1..4 to the shop tab, else -1.
int shop_tab_of_action(int action);

}  // namespace lkv
