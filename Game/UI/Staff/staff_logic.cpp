/*
 * Works out what the staff panel shows and sends, from values the caller passes in, and keeps no
 * state of its own. Only the confirmation click and the map toggle change anything: the first the
 * armed key and its time in UiState, the second the caller's GamesConfig copy. Some functions feed
 * others: the list of shown tabs decides both the tab width and the tab in effect, and an entry
 * from an edit table goes to the parser with the same every_server flag that chose the table.
 * Channels are converted from the wire form for editing and back to it for sending.
 */
#include "Game/UI/Staff/staff_logic.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/clock.h"
#include "Engine/Core/strings.h"
#include "Game/Client/App/ui_state.h"

namespace lkv {

namespace {

constexpr double kConfirmSeconds = 3;

// True for a UTF-8 continuation byte (10xxxxxx). Cutting text just before one would split a
// character.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Reads a run of digits alone within 0..limit.
std::optional<uint32_t> read_count(std::string_view text, uint64_t limit) {
    // Ten digits hold the largest limit, 4,294,967,295, and can't overflow the 64-bit sum, so the
    // limit is checked once, after the loop. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > limit) return std::nullopt;
    return uint32_t(v);
}

using E = EditInput;
// The rows stand in the order the stepper walks them, so the code is apart from the position: Set
// Coins is second but has code 12. A code means something only together with its table, as 6 is a
// force here and a character in the table below.
constexpr StaffEditEntry kEveryServerEdits[] = {
    {1, "Set SP", "SP", E::number},
    {12, "Set Coins", "capsule coins", E::number},
    {2, "Set XP", "experience", E::number},
    {3, "Set rank", "rank number (0 = Trainee)", E::number},
    {0, "Rename", "new code name", E::text},
    {4, "Grant weapon", "weapon code and days: A009 30", E::code_and_number},
    {5, "Revoke weapon", "weapon code", E::text},
    {6, "Grant force", "force name and days: Delta 0", E::code_and_number},
    {7, "Revoke force", "force name", E::text},
    {8, "Grant item", "item code and days: E1010 30", E::code_and_number},
    {9, "Revoke item", "item code", E::text},
    {10, "Clear loadout", "", E::none},
    {11, "Grant box", "duffle_a..d, gift...; how many after", E::code_and_number},
    {13, "Gun's wear", "weapon code and what is left: A006 40", E::code_and_number},
};
constexpr StaffEditEntry kThisServerEdits[] = {
    {4, "Grant weapon", "x:<pack>:<name> and days (0: for good)", E::code_and_number},
    {5, "Revoke weapon", "x:<pack>:<name>", E::text},
    {6, "Grant character", "x:<pack>:<name> and days", E::code_and_number},
    {7, "Revoke character", "x:<pack>:<name>", E::text},
    {8, "Grant item", "x:<pack>:<name> and days", E::code_and_number},
    {9, "Revoke item", "x:<pack>:<name>", E::text},
    {10, "Clear overrides", "", E::none},
};

}  // namespace

// ---- Tabs ----

std::vector<int32_t> shown_staff_tabs(const StaffTabRights& r) {
    // The order of the pushes is the tab bar's order, which differs from the enum's numbers. Shop
    // goes by staff_level, while Events, Rewards and Servers go by global_role. A global role of 2
    // with no other rights gives Reports, Accounts, Recordings, Events, Rewards, Servers.
    std::vector<int32_t> out{TabReports, TabAccounts, TabRecordings};
    if (r.channels) out.push_back(TabChannels);
    if (r.games) out.push_back(TabGames);
    if (r.global_role >= 2) {
        out.push_back(TabEvents);
        out.push_back(TabRewards);
    }
    if (r.staff_level >= 2) out.push_back(TabShop);
    if (r.global_role >= 1) out.push_back(TabServers);
    return out;
}

const char* staff_tab_label(int32_t tab) {
    switch (tab) {
        case TabReports: return "Reports";
        case TabAccounts: return "Accounts";
        case TabRecordings: return "Recordings";
        case TabEvents: return "Events";
        case TabRewards: return "Rewards";
        case TabShop: return "Shop";
        case TabChannels: return "Channels";
        case TabServers: return "Servers";
        case TabGames: return "Games";
        default: return "?";
    }
}

float staff_tab_width(size_t n) { return n == 0 ? 102.0f : std::min(812.0f / float(n), 102.0f); }

// Covers a current tab that has stopped showing because a right was lost. Reports is a sound
// fallback since shown_staff_tabs puts it in every list.
int32_t staff_tab_in_effect(int32_t current, const std::vector<int32_t>& shown) {
    return std::find(shown.begin(), shown.end(), current) != shown.end() ? current : TabReports;
}

// ---- Wrapped text ----

std::vector<std::pair<size_t, size_t>> staff_wrap(std::string_view text, float x0, float x1, int lines) {
    std::vector<std::pair<size_t, size_t>> out;
    if (lines <= 0) return out;
    // Width is counted in bytes, so accented text wraps sooner. The floor of 10 also keeps a
    // negative width from becoming a huge size_t. A box 325 wide gives 50.
    const size_t w = size_t(std::max(10.0f, std::floor((x1 - x0) / 6.5f)));
    size_t s = 0;
    while (s < text.size() && int(out.size()) < lines) {
        const size_t e = s + w;
        size_t end = text.size();
        if (text.size() > e) {
            // The search starts at e itself, so a word ending exactly at the width still fits. At
            // width 10, "hello brave world" finds the space at 5, then the one at 11, and gives
            // (0,5), (6,5), (12,5). A space at s is refused, as it would make an empty line.
            const size_t space = text.rfind(' ', std::min(text.size() - 1, e));
            if (space != std::string_view::npos && space > s) {
                end = space;
            } else {
                end = e;
                // Never inside a character: back to its first byte, or past it when it began the line.
                while (end > s && continuation((unsigned char)text[end])) --end;
                // Reached only by malformed text, with continuation bytes all the way back to the
                // line's start. Going forward instead makes sure the line takes in some bytes.
                if (end == s) {
                    end = e;
                    while (end < text.size() && continuation((unsigned char)text[end])) ++end;
                }
            }
        }
        out.emplace_back(s, end - s);
        s = end;
        // The space broken at belongs to neither line. Only one is skipped, so further spaces open
        // the next line.
        if (s < text.size() && text[s] == ' ') ++s;
    }
    return out;
}

// ---- Two-click confirmation ----

bool staff_confirming(const UiState& ui, std::string_view key, double now) {
    // The last test drops the arming if the clock has gone back since the click, when the
    // difference would be negative and pass as recent.
    return ui.staff_confirm_key == key && now - ui.staff_confirm_at < kConfirmSeconds &&
           now >= ui.staff_confirm_at;
}

// With a first click at 10.0, one at 12.9 acts and one at 13.0 only arms again. Acting disarms, so
// a third click has to start over. The time of -10 keeps an empty key from matching the cleared
// one as freshly armed.
bool staff_confirm_click(UiState& ui, std::string_view key, double now) {
    if (staff_confirming(ui, key, now)) {
        ui.staff_confirm_key.clear();
        ui.staff_confirm_at = -10;
        return true;
    }
    ui.staff_confirm_key = std::string(key);
    ui.staff_confirm_at = now;
    return false;
}

// ---- Accounts ----

std::string every_server_target(const std::string& account) {
    // "#12 Bob" gives "12" and a lone "#" gives an empty string, so the caller must be ready for
    // an empty target.
    if (account.empty() || account[0] != '#') return account;
    size_t n = 1;
    while (n < account.size() && account[n] >= '0' && account[n] <= '9') ++n;
    return account.substr(1, n - 1);
}

std::span<const StaffEditEntry> staff_edit_table(bool every_server) {
    if (every_server) return kEveryServerEdits;
    return kThisServerEdits;
}

// On failure, why holds the text to show and value stays 0. The returned text is as typed,
// untrimmed, except for a code and number, where it is the code alone.
StaffEditParse parse_staff_edit(const StaffEditEntry& entry, std::string_view text, bool every_server) {
    const uint64_t limit = every_server ? 4294967295ull : 2147483647ull;
    const char* number_why = every_server ? "Type a whole number from 0 to 4,294,967,295."
                                          : "Type a whole number from 0 to 2,147,483,647.";
    StaffEditParse out;
    switch (entry.input) {
        case EditInput::none:
            out.ok = true;
            out.text = std::string(text);
            return out;
        case EditInput::text:
            out.text = std::string(text);
            out.ok = !eng::trim(text).empty();
            if (!out.ok) out.why = "Type what it applies to first.";
            return out;
        case EditInput::number: {
            out.text = std::string(text);
            const std::optional<uint32_t> v = read_count(eng::trim(text), limit);
            if (!v) {
                out.why = number_why;
                return out;
            }
            out.value = *v;
            out.ok = true;
            return out;
        }
        case EditInput::code_and_number: {
            const std::vector<std::string_view> pieces = eng::split(text, ' ', true);
            // "A006 40" gives the text A006 and the value 40. A name with a space inside makes
            // three pieces and is refused. The first piece is still returned, so the caller has
            // the code while the number is being typed.
            if (pieces.size() != 2) {
                out.why = "Type the code, a space and a whole number (0 days: for good).";
                if (!pieces.empty()) out.text = std::string(pieces[0]);
                return out;
            }
            out.text = std::string(pieces[0]);
            const std::optional<uint32_t> v = read_count(pieces[1], limit);
            if (!v) {
                out.why = number_why;
                return out;
            }
            out.value = *v;
            out.ok = true;
            return out;
        }
    }
    return out;
}

int32_t wrap_step(int32_t index, int step, int32_t n) {
    if (n <= 0) return 0;
    if (index < 0 || index >= n) index = 0;
    // C++'s % keeps the sign, so n is added before the second %: from 0 back by one among 14, -1
    // becomes 13. The 64-bit sum can't overflow.
    return int32_t(((int64_t(index) + step) % n + n) % n);
}

bool staff_kick_enabled(bool every_server, bool online) { return every_server || online; }

const char* staff_kick_hint(bool every_server, bool online) {
    return staff_kick_enabled(every_server, online) ? "Put them off the server now." : "They are not online.";
}

// ---- Times ----

std::string staff_time_left(uint64_t s) {
    using ull = unsigned long long;
    if (s >= 86400) return eng::format("%llud %lluh", ull(s / 86400), ull(s % 86400 / 3600));
    if (s >= 3600) return eng::format("%lluh %llum", ull(s / 3600), ull(s % 3600 / 60));
    return eng::format("%llum %02llus", ull(s / 60), ull(s % 60));
}

// Hours are not folded into days here: 90000 seconds reads "25h 0m", where staff_time_left says
// "1d 1h".
std::string staff_match_length(uint64_t s) {
    using ull = unsigned long long;
    if (s < 3600) return eng::format("%llum %02llus", ull(s / 60), ull(s % 60));
    return eng::format("%lluh %llum", ull(s / 3600), ull(s % 3600 / 60));
}

std::string staff_local_date(uint64_t seconds) {
    // A value past INT64_MAX would turn negative in the cast below, so it reads as no date.
    if (seconds == 0 || seconds > uint64_t(INT64_MAX)) return "-";
    eng::LocalDate d;
    if (!eng::local_date(int64_t(seconds), d)) return "-";
    return eng::format("%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, d.hour, d.minute);
}

// ---- Channels ----

std::optional<uint8_t> new_channel_id(const std::vector<proto::ChannelInfo>& channels) {
    // Indexed by id, with slot 0 unused. Ids outside 1..64 are passed over, which also keeps the
    // write inside the array.
    bool taken[65] = {};
    for (const proto::ChannelInfo& c : channels) {
        if (c.id >= 1 && c.id <= 64) taken[c.id] = true;
    }
    for (int id = 1; id <= 64; ++id) {
        if (!taken[id]) return uint8_t(id);
    }
    return std::nullopt;
}

ChannelInfo new_channel(uint8_t id, size_t channel_count) {
    ChannelInfo c;
    c.id = id;
    c.name = "New Channel";
    c.kind = 5;
    c.capacity = 100;
    c.min_rank = 0;
    c.max_rank = 74;
    c.min_kd = 0;
    c.modes = 0;
    c.hidden = false;
    // Orders count from 1, so after three channels the new one gets 4. The cap keeps the sum from
    // wrapping in a byte.
    c.order = uint8_t(std::min<size_t>(channel_count + 1, 255));
    return c;
}

// The step's size comes from the value before the move, so 95 goes up to 100 but 100 goes down to
// 90. The sum is done in int so that a step below zero is clamped to 5 instead of wrapping; 510 up
// stops at 512.
uint16_t step_capacity(uint16_t capacity, int step) {
    const int by = capacity < 100 ? 5 : 10;
    const int v = int(capacity) + (step > 0 ? by : step < 0 ? -by : 0);
    return uint16_t(std::clamp(v < 6 ? 5 : v, 5, 512));
}

std::vector<std::string> parse_channel_maps(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view piece : eng::split(text, ',', true)) {
        std::string key = eng::to_lower(eng::trim(piece));
        if (key.empty()) continue;
        if (key.size() > proto::ChannelInfo::kMapId) {
            // key[cut] is the first byte dropped. While it continues a character, the cut moves
            // back to that character's first byte, so the key may end up a little shorter than the
            // limit.
            size_t cut = proto::ChannelInfo::kMapId;
            while (cut > 0 && continuation((unsigned char)key[cut])) --cut;
            key.resize(cut);
        }
        if (key.empty()) continue;
        // Checked after the empty pieces are skipped, so they use up no places. Keys past the
        // limit are dropped without notice, and repeated keys are kept.
        if (out.size() >= proto::ChannelInfo::kMaps) break;
        out.push_back(std::move(key));
    }
    return out;
}

// Has to mirror channel_from_wire: a field added to one and not the other is lost when a channel
// is edited and sent.
proto::ChannelInfo channel_to_wire(const ChannelInfo& c) {
    proto::ChannelInfo w;
    w.id = c.id;
    w.name = c.name;
    w.kind = c.kind;
    w.capacity = c.capacity;
    // The editor's ranks are ints. Clamping before the cast stops 300 from wrapping to 44.
    w.min_rank = uint8_t(std::clamp(c.min_rank, 0, 74));
    w.max_rank = uint8_t(std::clamp(c.max_rank, 0, 74));
    w.min_kd = c.min_kd;
    w.modes = c.modes;
    w.hidden = c.hidden;
    w.order = c.order;
    w.maps = c.maps;
    return w;
}

ChannelInfo channel_from_wire(const proto::ChannelInfo& w) {
    ChannelInfo c;
    c.id = w.id;
    c.name = w.name;
    c.kind = w.kind;
    c.capacity = w.capacity;
    c.min_rank = w.min_rank;
    c.max_rank = w.max_rank;
    c.min_kd = w.min_kd;
    c.modes = w.modes;
    c.hidden = w.hidden;
    c.order = w.order;
    c.maps = w.maps;
    return c;
}

// ---- Games ----

bool games_unchanged(const GamesConfig& copy, const GamesConfig& server) {
    if (copy.modes_off != server.modes_off || copy.maps_off.size() != server.maps_off.size()) return false;
    // Sorted views of the server's keys let the two lists differ in order and still count as the
    // same. The views borrow the server's strings, which outlive this call.
    std::vector<std::string_view> off(server.maps_off.begin(), server.maps_off.end());
    std::sort(off.begin(), off.end());
    for (const std::string& key : copy.maps_off) {
        // A copy that holds either random key counts as changed, even if the server's list has it
        // too.
        if (key == "allrandom" || key == "hotrandom" || !std::binary_search(off.begin(), off.end(), key)) return false;
    }
    return true;
}

int modes_played(uint16_t modes_off) {
    int p = 0;
    // A set bit means the mode is off, so modes_off of 5 (modes 0 and 2) leaves 10 played. Bits 12
    // to 15 are ignored.
    for (int m = 0; m < 12; ++m) p += ((modes_off >> m) & 1) == 0 ? 1 : 0;
    return p;
}

void toggle_map(GamesConfig& copy, const std::string& key) {
    if (copy.map_on(key)) {
        // At the limit the click does nothing and the map stays on.
        if (copy.maps_off.size() < proto::kMaxMapsOff) copy.maps_off.push_back(key);
    } else {
        std::erase(copy.maps_off, key);
    }
}

bool map_matches(std::string_view find, std::string_view title, std::string_view key) {
    const std::string f = eng::to_lower(eng::trim(find));
    if (f.empty()) return true;
    // The title is lower-cased but the key is compared as it stands, so keys need to be lower case
    // to be found.
    return eng::to_lower(title).find(f) != std::string::npos || std::string(key).find(f) != std::string::npos;
}

// ---- Servers ----

ServerRights server_rights(int g) {
    ServerRights r;
    r.tier = g >= 2;
    r.keep_open = g >= 2;
    r.key = g >= 3;
    r.close = g >= 2;
    return r;
}

int32_t max_tier_for(int g) { return g >= 3 ? 2 : 1; }

int32_t step_tier(int32_t tier, int step, int g) {
    // The inner clamp brings a stray tier into range before the step, and the outer one applies
    // the role's limit. For role 2, an Official server's tier of 2 gives 1 whichever way it is
    // stepped.
    return std::clamp<int32_t>(std::clamp<int32_t>(tier, 0, 2) + step, 0, max_tier_for(g));
}

const char* server_tier_name(uint8_t tier) {
    return tier == 0 ? "Unverified" : tier == 1 ? "Verified" : "Official";
}

bool server_beating(uint64_t last_beat, int64_t service_now) {
    if (last_beat == 0) return false;
    // A negative service_now counts as beating. Otherwise a beat at 1000 holds up to 1119 and
    // lapses at 1120. The last test covers beats so large that adding 120 wraps round to a small
    // number.
    return service_now < 0 || uint64_t(service_now) < last_beat + 120 || last_beat > UINT64_MAX - 120;
}

std::string staff_trimmed(std::string_view text) { return std::string(eng::trim(text)); }

}  // namespace lkv
