#pragma once
// STAND-INS for the Stonewatch-look pages of later work: plain UI-library pages for boot,
// servers, code name, channels, lobby and room that show the session's state and send its
// commands, so the program runs from start to the lobby today. Each later page replaces one of
// these functions under the same name.
#include <cstdint>

namespace lkv {

class App;

// The text buffers of the stand-in pages' fields (the interface state record keeps the rest).
struct StandInPages {
    char user[64] = {};
    char pass[128] = {};
    char code_name[32] = {};
    char chat[161] = {};
    int32_t renderer = -1;  // the renderer chosen on the page; -1 until first shown
    // The tour stand-in's progress.
    int32_t tour_stage = 0;
    int32_t tour_tries = 0;
    double tour_since = -1;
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
// STAND-IN for the tour's opening (a later issue brings the tour): with --autotest it signs in
// with --user and --pass (making the account when signing in fails), chooses a code name when
// asked, joins --server (as "Test server") or the list's first entry (This PC), enters the first
// channel when the server lists one, and ends there: with --shot the run then takes its picture,
// without it the picture goes into the --autotest folder, named after the screen, and the run
// ends. Called once a frame after the screen is drawn.
void autotest_frame(App& app);
// The shop, loading, match, result, replay and recordings screens: a title and a way back.
void placeholder_screen(App& app, const char* title);

}  // namespace lkv
