/*
 * Turns session data, server messages and room settings into the rows, texts and colours the lobby
 * pages show, and typed lines and button steps into values that can be sent. Nothing here draws or
 * sends: the functions return their result or change the record passed in, and the only data kept
 * is constant tables. For chat, chat_box_line puts a mode's command in front of the input,
 * read_chat_command understands those same commands, and chat_input_after_send decides what stays
 * in the box. Lists are filtered first and then built row by row, each row carrying a key that
 * leads back to its source entry.
 */
#include "Game/UI/Lobby/lobby_logic.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/names.h"
#include "Game/Rules/ranks.h"
#include "Game/Rules/sides.h"
#include "Game/UI/Kit/theme.h"

namespace lkv {

namespace {

// The bytes run alpha, blue, green, red from the top: kOrange is red 0xec, green 0x92, blue 0x26.
constexpr uint32_t kGreen = 0xff48d060;
constexpr uint32_t kYellow = 0xff6ec4e0;
constexpr uint32_t kOrange = 0xff2692ec;

// A zero byte counts as a blank too, so trim also takes it off either end of a text.
bool is_space(char c) { return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The result points into the caller's text and is valid only as long as that text is. A line of
// blanks comes back empty.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Changes only the letters A to Z. Other bytes, such as those of accented UTF-8 letters, stay as
// they are, so searches that rely on this ignore case for plain Latin letters alone.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

// The commands that whisper to a named soldier ("/w name text"), any case.
bool is_whisper_command(std::string_view command) {
    const std::string c = lower(command);
    return c == "/w" || c == "/m" || c == "/whisper" || c == "/msg";
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return out;
}

// Id 0 stands for no id and never matches, even if a list holds a 0.
bool contains(std::span<const uint64_t> ids, uint64_t id) {
    return id != 0 && std::find(ids.begin(), ids.end(), id) != ids.end();
}

LobbyCell cell(std::string text, uint32_t colour, int align = 1, bool bold = false) {
    return LobbyCell{std::move(text), colour, align, bold, -1};
}

}  // namespace

// ---- Chat ----

ChatDisplayLine format_chat_line(const proto::ChatLine& line) {
    // Roles above game master also get the [GM] tag. Only global lines and the default form below
    // use it.
    const char* staff = line.role >= RoleGameMaster ? "[GM] " : line.role == RoleModerator ? "[MOD] " : "";
    switch (line.scope) {
        case proto::ChatWhisper:
            // A filled `to` names the receiver, so the line reads "[To Bob] psst"; with `to` empty
            // the sender is named instead, "[From Bob] psst".
            if (!line.to.empty()) return {"[To " + line.to + "] " + line.text, 0xffe296ec};
            return {"[From " + line.sender + "] " + line.text, 0xffe296ec};
        case proto::ChatLocal: return {line.text, 0xff5adc82};
        case proto::ChatClan: return {"[Clan] " + line.sender + ": " + line.text, 0xffa8e278};
        case proto::ChatGlobal: {
            std::string t = "[Global] " + std::string(staff) + line.sender;
            if (!line.clan.empty()) t += " <" + line.clan + ">";
            return {t + ": " + line.text, 0xff5cc4f0};
        }
        // Every scope without a case of its own ends here in white, among them lobby, team and
        // match chat.
        default: return {std::string(staff) + "[" + line.sender + "] " + line.text, 0xffffffff};
    }
}

// There are three outcomes: send set with scope, text and receiver; a notice alone that tells the
// player what is wrong; or neither, for a blank line or when not on a server. A line without a
// leading slash goes to default_scope.
ChatCommand read_chat_command(const ChatContext& context, std::string_view typed, uint8_t default_scope) {
    ChatCommand out;
    const std::string_view line = trim(typed);
    if (line.empty() || !context.on_server) return out;
    // Both helpers fill `out` and return it, so each branch below can end the function in one
    // statement.
    auto send = [&](uint8_t scope, std::string_view text, std::string_view to = {}) {
        out.send = true;
        out.scope = scope;
        out.text = std::string(text);
        out.to = std::string(to);
        return out;
    };
    auto refuse = [&](std::string text) {
        out.notice = std::move(text);
        return out;
    };
    if (line.front() != '/') return send(default_scope, line);
    const size_t space = line.find(' ');
    const std::string command = lower(line.substr(0, space));
    // The test for npos matters: npos + 1 wraps to 0, and the rest of a bare "/w" would then be
    // the whole line again.
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : trim(line.substr(space + 1));
    if (is_whisper_command(command)) {
        // The name ends at the first space. "/w Bob  hi there" gives the rest "Bob  hi there", a
        // gap at 3, receiver "Bob" and text "hi there". A name with a space in it cannot be
        // reached this way.
        const size_t gap = rest.find(' ');
        const std::string_view text = gap == std::string_view::npos ? std::string_view() : trim(rest.substr(gap + 1));
        if (rest.empty() || gap == std::string_view::npos || text.empty()) return refuse("Whisper: /w name text");
        return send(proto::ChatWhisper, text, rest.substr(0, gap));
    }
    if (command == "/r" || command == "/reply") {
        // Checked before the text, so a player nobody has whispered to learns that first, even
        // after typing a bare "/r".
        if (context.last_whisperer.empty()) return refuse("Nobody has whispered you yet.");
        if (rest.empty()) return refuse("Answer the last whisper: /r text");
        return send(proto::ChatWhisper, rest, context.last_whisperer);
    }
    if (command == "/c" || command == "/clan") {
        if (rest.empty()) return refuse("Your clan: /c text");
        return send(proto::ChatClan, rest);
    }
    if (command == "/g" || command == "/global") {
        if (rest.empty()) return refuse("Global chat: /g text");
        if (!context.global_on) return refuse("Global chat is off: turn it on beside the chat box or in Options.");
        return send(proto::ChatGlobal, rest);
    }
    if (command == "/t" || command == "/team") {
        if (rest.empty()) return refuse("Your team: /t text");
        // Team scope needs a room or a match; in the lobby the text goes out as an ordinary line
        // in default_scope.
        return send(context.in_room || context.in_match ? uint8_t(proto::ChatTeam) : default_scope, rest);
    }
    if (command == "/a" || command == "/all") {
        if (rest.empty()) return refuse("Everyone here: /a text");
        // Only a match has a scope for everyone. In a room or the lobby default_scope is used.
        return send(context.in_match ? uint8_t(proto::ChatMatch) : default_scope, rest);
    }
    return refuse("Unknown command " + command + ": try /w /r /c /g /t /a");
}

// Gives the index where the message proper begins, after the command and, for a whisper command,
// the name. "/w Bob hi" gives 7, "/g hi" gives 3 and plain "hi" gives 0. When nothing follows the
// command, the result is the line's length.
size_t chat_text_start(std::string_view line) {
    const auto spaces = [line](size_t i) {
        while (i < line.size() && is_space(line[i])) ++i;
        return i;
    };
    // Without a further space, find gives npos; taking the smaller value turns that into the end
    // of the line, so the indexes stay in range.
    const auto word = [line](size_t i) { return std::min(line.find(' ', i), line.size()); };
    size_t i = spaces(0);
    if (i >= line.size() || line[i] != '/') return i;
    const size_t command_end = word(i);
    const bool whisper = is_whisper_command(line.substr(i, command_end - i));
    i = spaces(command_end);
    return whisper ? spaces(word(i)) : i;
}

// The length limit counts message text only, so the command and name typed before it are allowed
// on top. `added` is the part of the line that does not come from the input box: for "/w Bob hi"
// with 3 added, the box may hold kText + 4 characters.
int chat_entry_limit(std::string_view line, size_t added) {
    const size_t start = chat_text_start(line);
    // The min keeps the unsigned subtraction from wrapping when more was added than the text's
    // start.
    return int(start - std::min(start, added) + proto::Chat::kText);
}

// Team, mode 4, exists only in a room. Outside one it falls back to 3, Global.
int clamp_chat_mode(int mode, bool room) { return std::clamp(mode, 0, room ? 4 : 3); }

const char* chat_mode_caption(int mode) {
    // The order is that of the mode numbers and must match kPrefixes in chat_box_line.
    static const char* const kCaptions[] = {"Normal", "Whisper", "Clan", "Global", "Team"};
    return kCaptions[std::clamp(mode, 0, 4)];
}

std::string chat_box_line(std::string_view input, int mode) {
    static const char* const kPrefixes[] = {"", "/w ", "/c ", "/g ", "/t "};
    // A command typed by hand wins over the mode. Otherwise mode 1 turns "Bob psst" into "/w Bob
    // psst", which read_chat_command then takes apart.
    if (!input.empty() && input.front() == '/') return std::string(input);
    return kPrefixes[std::clamp(mode, 0, 4)] + std::string(input);
}

// Only whisper mode leaves something behind: the receiver's name and one space, so the next line
// can be typed straight on. "Bob psst" and "/w Bob psst" both leave "Bob ", while "/g hi" leaves
// nothing.
std::string chat_input_after_send(std::string_view input, int mode) {
    if (mode != 1) return {};
    // The name is kept only after a whisper: "name text" here, or a whisper command typed out.
    std::string_view whisper = input;
    if (input.starts_with('/')) {
        const size_t space = input.find(' ');
        if (space == std::string_view::npos || !is_whisper_command(input.substr(0, space))) return {};
        whisper = trim(input.substr(space + 1));
    }
    const size_t space = whisper.find(' ');
    // space + 1 keeps the space after the name; without it the next text would run into the name.
    return space == std::string_view::npos ? std::string() : std::string(whisper.substr(0, space + 1));
}

// ---- Texts ----

std::string codename_greeting(std::span<const ForceDef> forces) {
    // Pointers to the names in the caller's list, which are used only during this call.
    std::vector<const std::string*> free;
    for (const ForceDef& f : forces) {
        if (f.price == 0) free.push_back(&f.name);
    }
    std::string text = "Choose the code name everyone will know you by, on every server, and the force you start in.";
    if (free.empty()) return text;
    text += ' ';
    for (size_t i = 0; i < free.size(); ++i) {
        // The last name is joined with "and", the earlier ones with commas: "A and B", or "A, B
        // and C".
        if (i > 0) text += i + 1 == free.size() ? " and " : ", ";
        text += *free[i];
    }
    text += free.size() == 1 ? " is" : " are";
    return text + " free for every new soldier; the other forces are sold in the Character Shop.";
}

const char* mode_description(uint8_t mode) {
    static const char* const kTexts[] = {
        nullptr,
        "Both sides respawn. The first team to the point goal wins: 2 a kill, 1 more for a headshot, grenade or "
        "knife kill.",
        "Everyone for themselves, back in at once wherever there is room. The first to the kill count wins.",
        "Reach the score by eliminating the enemy's snipers: sniper rifles, sidearms and knives only. Soldiers "
        "come back.",
        "Kill the captain on the other side first: a big head, 1,000 HP and the captain's mark. A captain a round, "
        "each in turn; the rest come back.",
        "Kill every captain on the other side. A captain for every three, the side's health shared out between "
        "them, and every captain shown to all.",
        "The infected host zombies spread the virus to every last human; the humans must bring them down to "
        "survive. Friends won't stay friends for long.",
        "Targets that stand and move. Nothing wears out and nothing counts.",
        "Points to the goal: more for a double, a multi, a head shot, a grenade or a knife. Rage after three "
        "deaths, magazines from the fallen, your killer marked.",
        "The Silo: take both missile consoles, or bring the sample to one. The defenders hold until the clock "
        "runs out.",
        "A quarter start as undead and pick a class: Boss, Driller, Heavy or Hunter, each with skills of its own. "
        "The undead come back; the humans have supplies and a girl to rescue.",
        "Pirates against marines on the Pirate Ship: hold the three strongholds for points, open the treasure "
        "when it washes up.",
    };
    // Null for mode 0 and for 12 and above, so a caller must test the result before using it as
    // text.
    return mode < std::size(kTexts) ? kTexts[mode] : nullptr;
}

std::string time_left_text(uint32_t s) { return rental_text(s == 0xFFFFFFFFu ? -1 : int64_t(s)); }

// Both -1 and 0xFFFFFFFF mean no end, and so does 0. Any other negative time counts as no seconds
// left and reads "1 min left".
std::string rental_text(int64_t seconds) {
    if (seconds == -1 || seconds == 0xFFFFFFFFll) return "For good";
    const uint64_t s = seconds < 0 ? 0 : uint64_t(seconds);
    // Days round up, and only from one second past a day: 86401 gives "2 days left", while exactly
    // 86400 falls through to "24 hours left".
    if (s >= 86401) return eng::format("%llu days left", static_cast<unsigned long long>((s + 86399) / 86400));
    // Minutes round down but never below 1: 3599 seconds give 59, and 30 seconds give 1.
    if (s < 3600) return eng::format("%u min left", std::max(1u, unsigned(s / 60)));
    return eng::format("%u hours left", unsigned((s + 3599) / 3600));
}

std::string size_text(uint64_t bytes) {
    // Below 1048576 bytes the size is in whole KB, so 0 reads "0 KB" and 1048576 reads "1.0 MB".
    if (bytes < 1048576) return eng::format("%.0f KB", double(bytes) / 1024.0);
    return eng::format("%.1f MB", double(bytes) / 1048576.0);
}

const char* join_step_text(uint8_t step) {
    switch (step) {
        case 2: return "Asking Quorvane for your ticket...";
        case 3: return "The server is checking your ticket...";
        case 4: return "Reading what this server adds...";
        case 6: return "Downloading this server's packs...";
        case 7: return "Checking and loading the packs...";
        case 8: return "Entering...";
        // Steps without a text of their own, 5 among them, read as connecting.
        default: return "Connecting...";
    }
}

std::string join_consent_text(uint64_t total, size_t packs) {
    return eng::format("This server adds its own weapons, maps or characters: %s to download (%zu pack%s). They "
                       "are kept, so the next join is quick.",
                       size_text(total).c_str(), packs, packs == 1 ? "" : "s");
}

bool joining_modal_due(bool download_active, bool joining, double started, double now) {
    // A download shows its window at once. A plain join has to last more than 1.5 first, so a
    // quick one does not flash a window.
    return download_active || (joining && now - started > 1.5);
}

std::string thousands(uint64_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three. In 1234567 that is at index 1 with six left and at index 4 with three left. The i
        // > 0 test keeps 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// ---- Server list ----

bool server_above_rank(const ServerEntry& e, const ServerViewer& v) {
    // Having exactly the minimum rank is enough, and a global role passes whatever the rank.
    return v.rank < int(e.min_rank) && !v.global_role;
}

bool server_shown(const ServerEntry& e, const ServerFilter& f, const ServerViewer& v) {
    // This computer's own entry shows only in list 0 without the recent filter, and no hide option
    // removes it.
    if (e.this_pc) return f.list == 0 && !f.recent;
    if (f.list == 1 && !e.official) return false;
    // List 2 leaves out servers the user added as well as official ones; those still appear in
    // list 0, and in list 3 once they are favourites.
    if (f.list == 2 && (e.official || e.user_added)) return false;
    if (f.list == 3 && !contains(v.favourites, e.id)) return false;
    if (f.recent && !contains(v.recent, e.id)) return false;
    // Without the slots test, a server that reports 0 of 0 would count as full and be hidden.
    if (f.hide_full && e.slots > 0 && e.players >= e.slots) return false;
    if (f.hide_locked && e.locked) return false;
    if (f.hide_above_rank && server_above_rank(e, v)) return false;
    if (f.hide_download && e.pack_bytes > 0) return false;
    return true;
}

uint32_t ping_colour(const ServerEntry& e, const ServerViewer& v) {
    // The faint colour means there is no ping to judge: the own server is not running, or a listed
    // one has not answered.
    if (e.this_pc ? !v.this_pc_running : !e.answered) return ui::kTextFaint;
    const int ping = e.this_pc ? 0 : e.ping_ms;
    // Each limit belongs to the slower colour: 89 is green, 90 yellow and 180 orange. The own
    // server counts as 0 and is green.
    return ping < 90 ? kGreen : ping < 180 ? kYellow : kOrange;
}

// Builds the cells in a fixed order: state, name, players, ping. A list that shows these rows
// needs its columns in that order.
LobbyRow server_row(const ServerEntry& e, int key, const ServerViewer& v) {
    LobbyRow row;
    row.key = key;
    const uint32_t pc = ping_colour(e, v);
    const bool above = server_above_rank(e, v);
    if (e.this_pc) {
        row.cells.push_back(cell(v.this_pc_running ? "Open" : "Ready", kGreen));
    } else if (!e.answered) {
        row.cells.push_back(cell("-", pc));
    } else {
        // Zero slots count as empty, which avoids dividing by zero. With 40 slots, 37 players read
        // "Full", 30 "Busy", 20 "Normal" and 10 "Smooth".
        const float fill = e.slots == 0 ? 0.0f : float(e.players) / float(e.slots);
        row.cells.push_back(cell(fill > 0.9f ? "Full" : fill > 0.6f ? "Busy" : fill > 0.3f ? "Normal" : "Smooth", pc));
    }
    std::string name = e.name;
    if (e.user_added) name += "  (" + e.address + ":" + std::to_string(e.port) + ")";
    // An official server shows only that tag, even if its tier would also make it verified.
    if (e.official) name += "  [Official]";
    else if (e.tier == 1) name += "  [Verified]";
    if (e.locked) name += "  [Locked]";
    if (e.min_rank > 0) name += std::string("  ") + rank_name(e.min_rank) + "+";
    if (e.pack_bytes > 0) name += eng::format("  %.1f MB", double(e.pack_bytes) / 1048576.0);
    if (!e.this_pc && contains(v.favourites, e.id)) name += "  *";
    // A server above the viewer's rank stays in the list with its name and player count faded;
    // this takes precedence over the official yellow.
    row.cells.push_back(cell(std::move(name), above ? ui::kTextFaint : e.official ? kYellow : ui::kTextBright, 0, true));
    std::string players;
    if (e.this_pc) players = v.this_pc_running ? "Hosting" : "-";
    else if (e.slots > 0 || e.answered) players = eng::format("%u / %u", unsigned(e.players), unsigned(e.slots));
    else players = "-";
    row.cells.push_back(cell(std::move(players), above ? ui::kTextFaint : ui::kTextLabel));
    row.cells.push_back(cell(e.this_pc ? "0" : e.answered ? std::to_string(e.ping_ms) : "-", pc));
    return row;
}

std::vector<LobbyRow> server_rows(std::span<const ServerEntry> list, const ServerFilter& filter,
                                  const ServerViewer& viewer) {
    std::vector<LobbyRow> rows;
    for (size_t i = 0; i < list.size(); ++i) {
        // The key is the index in the unfiltered list, so a selected row still leads to the right
        // server when the filters change. It holds only while the list itself keeps its order.
        if (server_shown(list[i], filter, viewer)) rows.push_back(server_row(list[i], int(i), viewer));
    }
    return rows;
}

int server_filter_of_tab(int tab_id) {
    if (tab_id < 107) return 0;
    // Tab ids 107 to 110 stand for lists 0 to 3, so 109 gives 2. Lower ids fall back to list 0 and
    // higher ones to list 3.
    return tab_id <= 110 ? tab_id - 107 : 3;
}

std::string server_status_text(bool signed_in, bool signing_in, std::string_view code_name, uint32_t xp,
                               bool loading, std::string_view load_error, bool service_down) {
    std::string t;
    if (!signed_in) t = signing_in ? "Signing in..." : "Not signed in";
    else if (!code_name.empty()) t = "Signed in as " + std::string(code_name) + "  (" + rank_name(rank_of_xp(xp)) + ")";
    else t = "Signed in: choose your code name";
    // At most one note follows the sign-in state: loading comes before a load error, and an error
    // before the service being down.
    if (loading) t += "   |   Asking Quorvane for the list...";
    else if (!load_error.empty()) t += "   |   " + std::string(load_error);
    else if (service_down) t += "   |   Quorvane services are down; try again shortly.";
    return t;
}

// ---- Channels, rooms, soldiers ----

std::vector<LobbyRow> channel_rows(std::span<const proto::ChannelInfo> channels, std::string_view search) {
    static const uint32_t kKindColours[] = {0xff5edde0, 0xff78c8ec, 0xffffc882, 0xff4860ec, 0xff46aaec, 0xffe8ecec};
    const std::string needle = lower(search);
    std::vector<LobbyRow> rows;
    for (size_t i = 0; i < channels.size(); ++i) {
        const proto::ChannelInfo& c = channels[i];
        // The key set below is the place in `channels`, not in the filtered rows, so a search does
        // not change which channel a key means.
        if (!needle.empty() && lower(c.name).find(needle) == std::string::npos) continue;
        const float r = c.capacity == 0 ? 0.0f : float(c.players) / float(c.capacity);
        const char* word = r > 0.9f ? "Full" : r > 0.6f ? "Busy" : r > 0.3f ? "Normal" : "Smooth";
        const uint32_t word_colour = r > 0.9f ? 0xff3c50e6 : r > 0.6f ? kOrange : kGreen;
        LobbyRow row;
        row.key = int(i);
        // A channel the player may not enter is still listed, with all its cells faded.
        row.cells.push_back(cell(word, c.may_enter ? word_colour : ui::kTextFaint));
        row.cells.push_back(cell(c.name, c.may_enter ? kKindColours[std::min<int>(c.kind, 5)] : ui::kTextFaint, 0, true));
        row.cells.push_back(cell(eng::format("%u / %u", unsigned(c.players), unsigned(c.capacity)),
                                 c.may_enter ? ui::kTextLabel : ui::kTextFaint));
        rows.push_back(std::move(row));
    }
    return rows;
}

bool room_matches(const proto::RoomSummary& room, std::string_view search) {
    if (search.empty()) return true;
    // Matches part of the title in any case, or the whole room number: "12" finds room 12, but
    // room 120 only if its title contains 12.
    return lower(room.title).find(lower(search)) != std::string::npos || std::to_string(room.room) == search;
}

LobbyRow room_row(const proto::RoomSummary& r) {
    const bool waiting = r.playing == RoomWaiting;
    const uint32_t base = waiting ? ui::kTextLabel : ui::kTextFaint;
    const uint32_t name_colour = waiting ? ui::kTextBright : ui::kTextFaint;
    LobbyRow row;
    // The key is the room number rather than a position, so it keeps meaning the same room while
    // others come and go.
    row.key = r.room;
    row.cells.push_back(cell(std::to_string(r.room), base));
    // A mode number above 11 is shown as 11, which keeps the title lookup in range.
    row.cells.push_back(cell(upper(mode_title(std::min<uint8_t>(r.mode, 11), r.no_sniper, r.clan_room)), base));
    std::string name = r.clan_room ? r.red_clan + " vs " + (r.blue_clan.empty() ? "any clan" : r.blue_clan) : r.title;
    row.cells.push_back(cell(std::move(name), name_colour, 1, true));
    row.cells.push_back(cell(r.host, name_colour, 0));
    row.cells.push_back(cell(eng::format("%u/%u", unsigned(r.players), unsigned(r.limit)), name_colour));
    row.cells.push_back(cell(r.locked ? "Locked" : "Open", base));
    // Every state other than waiting and loading reads as a running game.
    row.cells.push_back(cell(r.playing == RoomWaiting ? "WAITING" : r.playing == RoomLoading ? "LOADING" : "GAMING", base));
    row.cells.push_back(cell(r.join_in_progress ? "On" : "Off", !waiting ? ui::kTextFaint : r.join_in_progress ? kGreen : kOrange));
    return row;
}

std::vector<LobbyRow> room_rows(const std::map<uint16_t, proto::RoomSummary>& rooms, std::string_view search) {
    std::vector<LobbyRow> rows;
    // The map is ordered by room number, so the rows are too.
    for (const auto& [number, room] : rooms) {
        if (room_matches(room, search)) rows.push_back(room_row(room));
    }
    return rows;
}

std::vector<LobbyRow> soldier_rows(const std::map<uint32_t, proto::LobbyUser>& soldiers, int tab, uint32_t own_id) {
    std::vector<LobbyRow> rows;
    for (const auto& [number, u] : soldiers) {
        // Tab 1 shows only soldiers who are in the lobby itself, not in a room.
        if (tab == 1 && u.room != 0) continue;
        LobbyRow row;
        row.key = int(number);
        // A name colour from 1 to 8 comes first; the highlight for the player's own name applies
        // only without one.
        const uint32_t name = u.name_colour >= 1 && u.name_colour <= 8 ? ui::name_color(u.name_colour)
                              : number == own_id                      ? 0xff5edde0
                                                                      : ui::kTextBright;
        row.cells.push_back(cell(u.code_name, name, 0, true));
        LobbyCell level = cell("", ui::kTextLabel);
        // Negative experience counts as 0. Cast directly, -1 would become 4294967295 and be ranked
        // as an enormous score.
        level.rank_icon = rank_of_xp(uint32_t(std::max(u.xp, 0)));
        row.cells.push_back(level);
        row.cells.push_back(cell(u.room != 0 ? eng::format("Room %u", unsigned(u.room)) : "Lobby", ui::kTextLabel));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Readies the form in place for a new room. Title, password, clan flag and time of day are set
// afresh, while fields not touched here, such as the map and player count, keep their last values.
void prepare_room_form(RoomSettings& form, bool& time_picked, std::string_view code_name, std::string_view clan,
                       bool clan_channel) {
    form.title = std::string(code_name) + "'s room";
    form.password.clear();
    form.clan_room = clan_channel;
    if (clan_channel) {
        // A clan room needs two sides. If the last mode has none, the form goes to mode 0 and
        // takes that mode's target and minutes, as the old ones belonged to another mode.
        if (!is_playing_team(form.mode)) {
            form.mode = 0;
            form.target = mode_info(0).target_default;
            form.minutes = mode_info(0).minutes_default;
        }
        form.title = std::string(clan) + " at home";
    }
    form.night = is_night_map(form.map) ? 1 : 0;
    time_picked = false;
}

// ---- Room ----

MainButton room_main_button(const proto::RoomState& room, const Seat* own) {
    // `own` may be null, for a player without a seat; that player is treated as neither host nor
    // ready.
    MainButton b;
    bool everyone_ready = true;
    for (const Seat& s : room.seats) {
        // The host and observers are not waited for, so a host alone in the room counts as
        // everyone ready.
        if (!s.host && s.team != TeamObserver && s.ready != SeatReady) everyone_ready = false;
    }
    const bool host = own && own->host;
    if (host && room.playing == RoomWaiting) {
        b.sprite = "start_1";
        // Only the hint depends on the others: the start button stays enabled and keeps its action
        // while someone is not ready.
        b.hint = everyone_ready ? "Start the game" : "Everyone must be READY";
        b.action = MainButton::start;
    } else if (room.playing != RoomWaiting) {
        b.sprite = "start_1";
        b.hint = "Join the game in progress";
        // Once the room has left the waiting state, host and guests get the same button, usable
        // only if the room lets players join in progress.
        b.enabled = room.settings.join_in_progress;
        b.action = MainButton::start;
    } else {
        const bool ready = own && own->ready == SeatReady;
        b.sprite = "ready_1";
        b.pressed = ready;
        b.hint = ready ? "Not ready" : "Ready";
        b.action = ready ? MainButton::not_ready : MainButton::ready;
    }
    return b;
}

// Finds who sits in one row of a seat list, or null for an empty row. Team modes match side and
// row; the others number their seats through, so a list with first_slot 8 shows slot 10 in row 2.
// The pointer goes into `seats` and ends with it.
const Seat* seat_at(std::span<const Seat> seats, bool team_mode, uint8_t side, int first_slot, int row) {
    const Seat* found = nullptr;
    for (const Seat& s : seats) {
        const bool match = team_mode ? s.team == side && s.slot == row : s.team == TeamNone && s.slot == first_slot + row;
        if (match) found = &s;
    }
    return found;
}

std::string nation_flag(std::string_view nation) {
    // These nations have picture names that differ from the nation's own name. The comparison is
    // exact, including case, and other names pass through unchanged.
    if (nation == "USA") return "US";
    if (nation == "Hong Kong") return "Hongkong";
    if (nation == "China") return "china";
    if (nation == "Philippines") return "psu";
    return std::string(nation);
}

const char* seat_state_sprite(uint8_t state) {
    switch (state) {
        case 1: return "state_ready_1";
        case 2: return "state_inven_1";
        case 3: return "state_load_1";
        case 4: return "state_play_1";
        // Null means no picture, for state 0 as well as for unknown states.
        default: return nullptr;
    }
}

void step_target(RoomSettings& s, int d) {
    const ModeInfo& m = mode_info(s.mode);
    // A target_max of 0 marks a mode without a target, so there is nothing to step.
    if (m.target_max == 0) return;
    const int v = int(s.target) + d * std::max<int>(m.target_step, 1);
    // The sum is made in int and clamped before the cast, so stepping below 0 cannot wrap round.
    // With a step of 5 and a maximum of 100, 98 goes to 100.
    s.target = uint8_t(std::clamp(v, int(m.target_min), int(m.target_max)));
}

void step_minutes(RoomSettings& s, int d) { s.minutes = uint8_t(std::clamp(int(s.minutes) + d, 1, 30)); }

void step_players(RoomSettings& s, int d) {
    // Team modes step by two, so an even count stays even and the sides equal. The range is 2 to
    // 16 players.
    const int step = mode_info(s.mode).team ? 2 : 1;
    s.players = uint8_t(std::clamp(int(s.players) + d * step, 2, 16));
}

namespace {
// One place is left for a human player, so 8 players allow 7 bots.
int most_bots(const RoomSettings& s) { return std::max(int(s.players) - 1, 0); }
}  // namespace

void step_bots(RoomSettings& s, int d) {
    const int m = most_bots(s);
    // Runs in a circle from 0 to m. With m = 7, one step up from 7 gives 0 and one down from 0
    // gives 7. The second + (m + 1) is needed because % keeps the sign of a negative number.
    s.bots = uint8_t(((d + m + 1 + int(s.bots)) % (m + 1) + (m + 1)) % (m + 1));
}

void step_skill(RoomSettings& s, int d) { s.bot_skill = uint8_t(((d + int(s.bot_skill) + 3) % 3 + 3) % 3); }

int shown_bots(const RoomSettings& s) {
    const int m = most_bots(s);
    // In training, 0 bots means the default of 6, and at least one is shown. With 4 players the
    // limit is 3, so the default shows as 3.
    if (s.mode == ModeTraining) return std::max(1, std::min(s.bots == 0 ? 6 : int(s.bots), m));
    // The stored number may exceed the limit after the player count was lowered, so it is capped
    // here for display.
    return std::min(int(s.bots), m);
}

std::string target_text(const RoomSettings& s) {
    const ModeInfo& m = mode_info(s.mode);
    if (m.target_max == 0) return "-";
    if (m.rounds) return eng::format("%u WIN", unsigned(s.target));
    return eng::format("%u %s", unsigned(s.target), lower(m.target_label ? m.target_label : "").c_str());
}

std::string players_text(const RoomSettings& s) {
    // An odd count rounds down for both sides: 15 reads "7 vs 7".
    if (mode_info(s.mode).team) return eng::format("%u vs %u", unsigned(s.players / 2), unsigned(s.players / 2));
    return eng::format("%u players", unsigned(s.players));
}

std::string bots_text(const RoomSettings& s) {
    const int n = shown_bots(s);
    return n == 0 ? "Off" : eng::format("%d Bots", n);
}

std::string skill_text(const RoomSettings& s) {
    if (s.mode == ModeTraining) return "Target";
    return difficulty_name(std::min<uint8_t>(s.bot_skill, 2));
}

std::string featured_price_text(uint32_t price, bool free_when_zero) {
    // A price of 0 reads "Free" only where the caller allows it, and "SP 0" otherwise. A price of
    // 12500 reads "SP 12,500".
    if (price == 0 && free_when_zero) return "Free";
    return "SP " + thousands(price);
}

const char* random_map_title(std::string_view key) {
    if (key == "allrandom") return "Random map";
    if (key == "hotrandom") return "Random hot map";
    // Null tells the caller that the key belongs to an ordinary map and needs its title from
    // elsewhere.
    return nullptr;
}

// Once a clan state is there it decides alone, even against a clan name in the profile. The mark
// is a pointer into one of the arguments, or null without a clan, so the result must not outlive
// them.
ClanLine own_clan_line(const proto::Profile& profile, const std::optional<proto::ClanState>& clan) {
    if (clan) {
        if (!clan->member || clan->name.empty()) return {"Clan : -", nullptr};
        return {"Clan : " + clan->name, &clan->mark};
    }
    if (profile.clan.empty()) return {"Clan : -", nullptr};
    return {"Clan : " + profile.clan, &profile.clan_mark};
}

std::string first_real_map(std::span<const std::string> maps) {
    for (const std::string& m : maps) {
        if (m != "allrandom" && m != "hotrandom") return m;
    }
    // With nothing but random keys the last one is returned, and an empty list gives an empty
    // name.
    return maps.empty() ? std::string() : maps.back();
}

// Bit n of `allowed` permits mode n, and 0 sets no limit. If the form's mode is not permitted, it
// moves to the lowest one that is: with bits 2 and 4 set, mode 0 becomes 2.
void check_form_mode(RoomSettings& s, uint16_t allowed) {
    if (allowed == 0 || (allowed >> s.mode & 1u) != 0) return;
    uint8_t mode = 0;
    while (mode < kModeCount && (allowed >> mode & 1u) == 0) ++mode;
    // No known mode is permitted, so the form stays as it was.
    if (mode >= kModeCount) return;
    s.mode = mode;
    s.no_sniper = false;
    s.target = mode_info(mode).target_default;
    s.minutes = mode_info(mode).minutes_default;
    // A team mode needs an even count, so 15 players become 16.
    if (mode_info(mode).team && s.players % 2 == 1) s.players = uint8_t(s.players + 1);
}

std::string step_map(std::span<const std::string> maps, std::string_view current, int d) {
    if (maps.empty()) return std::string(current);
    const int count = int(maps.size());
    const auto it = std::find(maps.begin(), maps.end(), current);
    // A map that is not in the list has no neighbours; any step from it leads to the first map.
    if (it == maps.end()) return maps[0];
    const int index = int(it - maps.begin());
    // Wraps at both ends: with five maps, one step back from index 0 gives 4. Adding count after
    // the first % makes a negative remainder positive.
    return maps[size_t(((index + d) % count + count) % count)];
}

// ---- Credits ----

namespace {

// 1 title, 5 headings, 7 credit lines, 26 name lines, 17 notes, 12 spacers: 1208 units.
constexpr CreditsRow kCredits[] = {
    {0, "Quorvane Brackenfall Dazudad"},
    {5, ""},
    {1, "STONEWATCH"},
    {4, "Stonewatch, its world, its maps and its art"},
    {4, "belong to its makers."},
    {4, "This game shows the art of your own installed copy"},
    {4, "and ships none of it."},
    {5, ""},
    {1, "QUORVANE BRACKENFALL DAZUDAD"},
    {2, "Design and programming"},
    {3, "Lead Developer"},
    {3, "Game Server Developer"},
    {3, "Client Developer"},
    {3, "Interface Developer"},
    {2, "Web service"},
    {3, "Service Developer"},
    {3, "Service Operator"},
    {2, "Community"},
    {3, "Community Manager"},
    {2, "Game Masters of Quorvane"},
    {4, "Every server owner who keeps a server running."},
    {5, ""},
    {1, "DONORS"},
    {4, "The people who kept the lights on while this was made:"},
    {3, "First Donor"},
    {3, "Second Donor"},
    {3, "Third Donor"},
    {3, "Fourth Donor"},
    {3, "Fifth Donor"},
    {3, "Sixth Donor"},
    {4, "and everyone who gave without a name."},
    {5, ""},
    {1, "BETA TESTERS"},
    {4, "They played it broken so you could play it whole:"},
    {3, "First Tester"},
    {3, "Second Tester"},
    {3, "Third Tester"},
    {3, "Fourth Tester"},
    {3, "Fifth Tester"},
    {3, "Sixth Tester"},
    {3, "Seventh Tester"},
    {3, "Eighth Tester"},
    {3, "Ninth Tester"},
    {5, ""},
    {4, "and every player who sent a report."},
    {5, ""},
    {1, "MADE WITH"},
    {2, "Libraries"},
    {3, "Dear ImGui"},
    {3, "SDL2"},
    {3, "ENet"},
    {3, "OpenSSL"},
    {2, "Formats and tools"},
    {4, "stb image, zlib, libcurl and mpg123"},
    {4, "GoogleTest and Google Benchmark"},
    {4, "CMake, Ninja and GCC"},
    {5, ""},
    {4, "Thank you for playing."},
    {5, ""},
    {4, "Report cheaters, invite friends,"},
    {4, "and see you on the servers."},
    {5, ""},
    {4, "Quorvane"},
    {5, ""},
    {5, ""},
    {2, "The end"},
    {5, ""},
    {4, "No soldiers were harmed."},
};
// Stops the build when rows are added or removed without updating this number, a reminder to bring
// the counts and height noted above the table along. A changed kind is not noticed.
static_assert(std::size(kCredits) == 68);

}  // namespace

std::span<const CreditsRow> credits_rows() { return kCredits; }

// credits_total_height adds up these values to find where scrolling ends, so the rows must be
// drawn with the same heights.
float credits_row_height(int kind) {
    switch (kind) {
        case 0: return 34;
        case 1: return 30;
        case 2: return 20;
        case 3: return 18;
        case 4: return 16;
        default: return 12;
    }
}

float credits_total_height() {
    float total = 0;
    for (const CreditsRow& r : kCredits) total += credits_row_height(r.kind);
    return total;
}

// Counts the name rows, kind 3, between one heading and the next: "DONORS" gives 6 and "BETA
// TESTERS" 9. Notes, spacers and credit lines in between are passed over, and an unknown heading
// gives 0.
int credits_count(std::string_view heading) {
    bool inside = false;
    int count = 0;
    for (const CreditsRow& r : kCredits) {
        if (r.kind == 1) {
            if (inside) break;
            inside = heading == r.text;
        } else if (inside && r.kind == 3) {
            ++count;
        }
    }
    return count;
}

// Returns the new offset for this frame. The text starts to move by itself after 2.0 at a speed of
// 22, but any input stops that for good, as nothing here clears user_scrolled.
float credits_scroll(float offset, float input, bool& user_scrolled, double since_open, float dt) {
    if (input != 0) {
        offset += input;
        user_scrolled = true;
    } else if (!user_scrolled && since_open > 2.0) {
        offset += dt * 22.0f;
    }
    // Scrolling ends with the last 440 units in view: 1208 - 440 = 768. The inner max keeps the
    // upper bound from falling below 0, as clamp needs its bounds in order.
    return std::clamp(offset, 0.0f, std::max(0.0f, credits_total_height() - 440.0f));
}

// ---- Menu bar ----

int menu_action_of_tab(int tab_id) {
    switch (tab_id) {
        case 0: return 1;
        case 1: return 2;
        case 2: return 3;
        case 3: return 4;
        case 5: return 5;
        case 6: return 7;
        // Tab 4 and unknown tabs do nothing, which is what action 0 stands for. The actions are
        // not simply tab + 1: tab 6 gives 7.
        default: return 0;
    }
}

int shop_tab_of_action(int action) {
    // The shop orders its tabs differently from the menu: menu tab 0 is action 1 and opens shop
    // tab 1, while menu tab 1 is action 2 and opens shop tab 0. Actions that open no shop tab,
    // such as 5 and 7, give -1.
    switch (action) {
        case 1: return 1;
        case 2: return 0;
        case 3: return 3;
        case 4: return 2;
        default: return -1;
    }
}

}  // namespace lkv
