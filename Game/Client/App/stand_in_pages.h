#pragma once
// STAND-INS for the Stonewatch-look pages of later work: plain UI-library pages for boot,
// servers, code name, channels, lobby and room that show the session's state and send its
// commands, so the program runs from start to the lobby today. Each later page replaces one of
// these functions under the same name.
#include <cstdint>
#include <map>
#include <string>

namespace lkv {

class App;

// The text buffers of the stand-in pages' fields (the interface state record keeps the rest).
struct StandInPages {
    char user[64] = {};
    char pass[128] = {};
    char code_name[32] = {};
    char chat[161] = {};
    int32_t renderer = -1;  // the renderer chosen on the page; -1 until first shown
    // The tour stand-in's progress; it waits for what its last input should bring about.
    int32_t tour_stage = 0;
    int32_t tour_tries = 0;
    double tour_since = -1;
    double tour_input_at = -1;  // when the last input was asked for; -1 when none is awaited
    // Where the pages drew the controls the tour uses (window pixels, centre) and in which frame,
    // by name: "Account", "Password", "Sign in", "Make an account", "Code name", "Choose",
    // "join:" with a server's name, "channel:" with a channel's number. Kept only in a tour.
    struct Spot {
        float x = 0, y = 0;
        int32_t frame = -1;
    };
    std::map<std::string, Spot> spots;
};

void boot_screen(App& app);
void servers_screen(App& app);
void codename_screen(App& app);
void channels_screen(App& app);
void lobby_screen(App& app);
void room_screen(App& app);
// While the interface state asks for it: the renderer chosen is used from the next start;
// "Restart now" restarts with it, "Later" keeps this one.
void renderer_restart_dialog(App& app);
// STAND-IN for the tour's opening (a later issue brings the tour). It plays as a player does:
// each input it wants is a log line ("Tour: click X Y (name)", "Tour: type user|password",
// "Tour: type text T") that a driver beside the run (scripts/lkv_drive.py) turns into real key
// and mouse events, and it waits for what the input should bring about. With --autotest and
// --user it signs in with --user and the driver's password (making the account when signing in
// fails), chooses a code name when asked, joins --server (added to the list as "Test server") or
// the list's first entry (This PC), enters the first channel when the server lists one, and ends
// there. Without --user it clicks This PC's join button, which asks for a sign-in, and ends on
// the server list. With --shot the run then takes its picture, without it the picture goes into
// the --autotest folder, named after the screen, and the run ends. Called once a frame after the
// screen is drawn.
void autotest_frame(App& app);
// The loading page: the match world's progress and step, and a way out once it cannot load.
void loading_stand_in(App& app);
// The match page: the HUD as text lines, and a way out.
void match_stand_in(App& app);
// The shop, loading, match, result, replay and recordings screens: a title and a way back.
void placeholder_screen(App& app, const char* title);

}  // namespace lkv
