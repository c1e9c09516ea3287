#pragma once
// The App's once-a-frame reading of what the Session left behind: its one-shot flags, the state a
// condition reveals and its queues of result rows, read where the Session keeps them and turned
// into notices, interface state, settings changes and screen changes. The reading touches no
// window, device or network: it changes the Session's flags and queues, the interface state and
// the settings, and returns the rest as actions, in order, for the App to carry out.
#include <cstdint>
#include <string>
#include <vector>

#include "Game/Client/App/app.h"
#include "Game/Rules/notices.h"

namespace lkv {

// The capsule machine is page 4 of the shop; while it shows it reads the capsule results itself.
constexpr int32_t kCapsulePage = 4;
// How many servers the recent list keeps.
constexpr size_t kRecentServers = 12;

// What the App knows that the Session does not.
struct EventScene {
    Screen screen = Screen::boot;
    bool text_input = false;          // a text field has the keyboard
    bool watching_recording = false;
    std::string joining_name;         // the server entry being joined
    bool joining_this_pc = false;
    double clock = 0;                 // the App's clock, seconds
};

// How long a capsule turn waits for its row before it is given up.
constexpr double kCapsuleTurnWait = 15;
inline constexpr const char* kCapsuleNoAnswer = "The capsule machine got no answer; try it again.";
inline constexpr const char* kCapsuleServerLeft = "You left the server before the capsule came out.";

struct EventAction {
    enum class Kind : uint8_t {
        notify,              // notice `toast` with `text`
        finish_progress,     // end progress notice `id` as success (`ok`) or failure with `text`
        go,                  // change to `screen`
        drop_world,          // destroy the match world and leave relative-mouse mode
        save_settings,
        request_servers,     // ask for the server list now
        play_menu,           // menu sound `id`
        stop_replay,
        start_match_load,    // when a match load is still pending
        recording_return,    // the watched recording returns to `screen`
    };
    Kind kind = Kind::notify;
    ui::Toast toast = ui::Toast::info;
    std::string text;
    int32_t id = 0;
    bool ok = false;
    bool secret = false;  // notify: shown as a notification only, never kept as a chat line
    Screen screen = Screen::boot;
};

// Reads and clears the Session's events and sets its poll mode, in the fixed order the player
// expects (sign-in first, the match load last); a screen change earlier in the list counts for
// the tests after it.
std::vector<EventAction> read_session_events(Session& session, const EventScene& scene,
                                             UiState& ui, Settings& settings);

// Puts a server id first in the recent list (removed where it was) and keeps at most 12.
void remember_recent(std::vector<uint64_t>& recent, uint64_t id);

}  // namespace lkv
