#pragma once
// The staff panel's rules that need no drawing: which tabs show and how wide, line breaks of the
// wrapped texts, the two-click confirmation, the Accounts tab's targets and edit parsing, time
// texts, the channel and games editors' arithmetic and the Servers tab's rights.
#include <cstdint>
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Game/Proto/lobby.h"
#include "Game/Proto/records.h"
#include "Game/Rules/channels.h"

namespace lkv {

struct UiState;

// ---- Colours ----
inline constexpr uint32_t kStaffWhite = 0xffe8ecec;
inline constexpr uint32_t kStaffGrey = 0xff98a0a0;
inline constexpr uint32_t kStaffGreen = 0xff46dcaa;
inline constexpr uint32_t kStaffAmber = 0xff46bef0;
inline constexpr uint32_t kStaffRed = 0xff465aeb;

// ---- Tabs ----
enum StaffTab : int32_t {
    TabReports = 0,
    TabAccounts = 1,
    TabRecordings = 2,
    TabEvents = 3,
    TabRewards = 4,
    TabShop = 5,
    TabChannels = 6,
    TabServers = 7,
    TabGames = 8,
};
struct StaffTabRights {
    bool channels = false;  // the last channel list lets this soldier edit channels
    bool games = false;     // the last games state lets him edit the games
    int global_role = 0;    // g: the larger of the account's and the Profile's global role
    int staff_level = 0;
};
// The shown tabs' ids in the tab bar's order.
std::vector<int32_t> shown_staff_tabs(const StaffTabRights& rights);
const char* staff_tab_label(int32_t tab);
// Each tab's width for n tabs: 812 / n, at most 102.
float staff_tab_width(size_t n);
// The tab to draw: the current one while it is shown, else Reports.
int32_t staff_tab_in_effect(int32_t current, const std::vector<int32_t>& shown);

// ---- Wrapped text ----
// The lines (start, length) of `text` wrapped to (x1 - x0) / 6.5 characters a line (at least 10),
// breaking at the last space that fits, else at the width (never inside a character), at most
// `lines` of them.
std::vector<std::pair<size_t, size_t>> staff_wrap(std::string_view text, float x0, float x1, int lines);

// ---- Two-click confirmation ----
// One action armed at a time, known by its kind and its target ("delete:5", "close:12"): a first
// click arms only that button; a second click on the same one within 3 s acts.
bool staff_confirming(const UiState& ui, std::string_view key, double now);
// A click on the button: true when it acts now.
bool staff_confirm_click(UiState& ui, std::string_view key, double now);

// ---- Accounts ----
// The every-server target of a card's account text: the digits after a leading "#" (possibly
// none), else the whole text.
std::string every_server_target(const std::string& account);

enum class EditInput : uint8_t { number, code_and_number, text, none };
struct StaffEditEntry {
    uint8_t code = 0;
    const char* label = "";
    const char* hint = "";  // the text box's hint; none for `none`
    EditInput input = EditInput::text;
};
// The edit steppers' tables: 14 entries on every server, 7 on this one.
std::span<const StaffEditEntry> staff_edit_table(bool every_server);
struct StaffEditParse {
    bool ok = false;
    std::string text;
    uint32_t value = 0;
    const char* why = "";  // what is wanted, while not ok
};
// Reads the edit's text for its entry: numbers are digits only, at most 2,147,483,647 on this
// server and 4,294,967,295 on every server; a code and a number need both.
StaffEditParse parse_staff_edit(const StaffEditEntry& entry, std::string_view text, bool every_server);

struct StaffLength {
    const char* label;
    uint32_t seconds;
};
inline constexpr StaffLength kMuteLengths[] = {
    {"10 minutes", 600}, {"1 hour", 3600}, {"1 day", 86400}, {"7 days", 604800}};
inline constexpr StaffLength kBanLengths[] = {
    {"1 hour", 3600}, {"1 day", 86400}, {"7 days", 604800}, {"30 days", 2592000}, {"For good", 0}};
// An index moved by a step through n entries, wrapping (an index out of range counts as 0).
int32_t wrap_step(int32_t index, int step, int32_t n);

// Kick: always on every server; on this server only for a soldier online now.
bool staff_kick_enabled(bool every_server, bool online);
const char* staff_kick_hint(bool every_server, bool online);

// ---- Times ----
// "%llud %lluh" from a day up, "%lluh %llum" from an hour up, else "%llum %02llus".
std::string staff_time_left(uint64_t seconds);
// A match's length: under an hour "%llum %02llus", else "%lluh %llum".
std::string staff_match_length(uint64_t seconds);
// A wall time in the PC's zone as "%04d-%02d-%02d %02d:%02d"; "-" for 0.
std::string staff_local_date(uint64_t seconds);

// ---- Channels ----
// The lowest id 1..64 no channel has; none when all 64 are taken.
std::optional<uint8_t> new_channel_id(const std::vector<proto::ChannelInfo>& channels);
// The channel New makes: "New Channel", Free Channel, 100 soldiers, placed last.
ChannelInfo new_channel(uint8_t id, size_t channel_count);
// The orders Move up and Move down send for the row at `index` (counted from 0).
inline uint8_t move_up_order(size_t index) { return uint8_t(index); }
inline uint8_t move_down_order(size_t index) { return uint8_t(std::min<size_t>(index + 2, 255)); }
// The Soldiers stepper: by 5 below 100, by 10 from 100 up, kept within 5..512.
uint16_t step_capacity(uint16_t capacity, int step);
// The maps text as keys: split at commas, trimmed, lower-cased, empties dropped, each cut to 32
// characters, at most 64.
std::vector<std::string> parse_channel_maps(std::string_view text);
// The editor's channel as the server takes it.
proto::ChannelInfo channel_to_wire(const ChannelInfo& channel);
ChannelInfo channel_from_wire(const proto::ChannelInfo& channel);

// ---- Games ----
// The copy is unchanged when its modes equal the server's, it holds as many switched-off maps
// and each of them is off on the server.
bool games_unchanged(const GamesConfig& copy, const GamesConfig& server);
// How many of modes 0..11 are played.
int modes_played(uint16_t modes_off);
// A click on a map row: off when on (while fewer than 256 are off), on (every copy removed) when off.
void toggle_map(GamesConfig& copy, const std::string& key);
// Whether a map of that title and key matches the find text (trimmed, lower-cased).
bool map_matches(std::string_view find, std::string_view title, std::string_view key);

// ---- Servers ----
struct ServerRights {
    bool tier = false;       // the tier stepper and Set tier
    bool keep_open = false;  // both 60-day buttons
    bool key = false;        // revoke or restore its key
    bool close = false;      // close it (besides a reason and a server not closed)
};
ServerRights server_rights(int global_role);
// The highest tier that role may set: Verified below 3, Official from 3.
int32_t max_tier_for(int global_role);
// The tier stepper: moved by one within 0..max_tier_for.
int32_t step_tier(int32_t tier, int step, int global_role);
const char* server_tier_name(uint8_t tier);  // a tier above 2 reads "Official"
// Beating: a heartbeat within the last 120 s of the service's clock (one in the future counts).
bool server_beating(uint64_t last_beat, int64_t service_now);
// Trimmed of spaces, tabs, line ends and NULs.
std::string staff_trimmed(std::string_view text);

}  // namespace lkv
