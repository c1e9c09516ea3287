#pragma once
// The App's once-a-frame reading of what the Session left behind: one-shot flags, state a
// condition reveals, and queues of result rows, turned into notices, interface state, settings
// changes and screen changes. The reading itself touches no window, device or network: it
// changes the interface state and the settings and returns the rest as actions, in order, for the
// App to carry out (notices, screen changes, saving, sounds).
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Game/Client/App/settings.h"
#include "Game/Client/App/ui_state.h"
#include "Game/Rules/notices.h"

namespace lkv {

struct NoticeRow {
    uint8_t kind = 0;  // 1..3 as ui::Toast, anything else information
    std::string text;
};
struct ResultRow {
    bool ok = false;
    std::string text;
};
struct ServiceResultRow {
    uint8_t operation = 0;
    bool ok = false;
    uint16_t weapon = 0;
    std::string text;
};
struct VoteNotice {
    bool closed = false;
    std::string notice;
};

// The screen numbers of the App's screens (boot 0 .. recordings 11).
namespace screens {
constexpr int32_t boot = 0, servers = 1, codename = 2, channels = 3, lobby = 4, room = 5,
                  shop = 6, loading = 7, match = 8, result = 9, replay = 10, recordings = 11;
}

// The capsule machine is page 4 of the shop; while it shows it reads the capsule results itself.
constexpr int32_t kCapsulePage = 4;
// How many servers the recent list keeps.
constexpr size_t kRecentServers = 12;

// What the Session leaves for the App. The Session sets the flags; reading clears them and
// empties the queues.
struct SessionEvents {
    // One-shot flags: web service.
    bool sign_in_failed = false;
    bool signed_in = false;
    bool password_changed = false;
    bool welcome = false;
    bool signed_out = false;
    // One-shot flags: game server.
    bool join_failed = false;
    bool entered_channel = false;
    bool entered_room = false;
    bool left_room = false;
    bool disconnected = false;

    int32_t state = 0;  // 3: on a server
    bool server_info_present = false;
    bool joined_info_present = false;
    bool in_channel = false;
    bool in_room = false;

    std::string web_error;
    std::string join_error;
    std::string left_room_text;
    std::string disconnect_reason;

    std::string user_name;
    std::string code_name;
    bool free_rename = false;
    bool must_change_password = false;

    std::string server_name;
    uint64_t listing_id = 0;
    bool no_progress = false;  // This PC: nothing played counts
    std::string channel_name;

    std::deque<NoticeRow> notices;
    std::deque<ResultRow> purchase_results;
    std::deque<ServiceResultRow> service_results;
    std::deque<ResultRow> capsule_results;
    std::deque<ResultRow> staff_results;
    std::optional<VoteNotice> vote;
    bool recording_waiting = false;   // the server sent a recording to keep
    bool match_load_pending = false;

    uint8_t poll_mode = 1;  // written by the reading: 0 chat, 1 menu, 2 match
};

// What the App knows that the Session does not.
struct EventScene {
    int32_t screen = screens::boot;
    bool text_input = false;          // a text field has the keyboard
    bool watching_recording = false;
    std::string joining_name;         // the server entry being joined
    bool joining_this_pc = false;
};

struct EventAction {
    enum class Kind : uint8_t {
        notify,              // notice `toast` with `text`
        finish_progress,     // end progress notice `id` as success (`ok`) or failure with `text`
        go,                  // change to `screen`
        drop_world,          // destroy the match world and leave relative-mouse mode
        save_settings,
        request_servers,     // ask for the server list now
        play_menu,           // menu sound `id`
        keep_recording,
        stop_replay,
        start_match_load,    // when a match load is still pending
        recording_return,    // the watched recording returns to `screen`
    };
    Kind kind = Kind::notify;
    ui::Toast toast = ui::Toast::info;
    std::string text;
    int32_t id = 0;
    bool ok = false;
    int32_t screen = 0;
};

// Reads and clears the events, in the fixed order the player expects (sign-in first, the match
// load last); a screen change earlier in the list counts for the tests after it.
std::vector<EventAction> read_session_events(SessionEvents& events, const EventScene& scene,
                                             UiState& ui, Settings& settings);

// Puts a server id first in the recent list (removed where it was) and keeps at most 12.
void remember_recent(std::vector<uint64_t>& recent, uint64_t id);

}  // namespace lkv
