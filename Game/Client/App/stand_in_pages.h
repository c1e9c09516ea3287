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
// The shop, loading, match, result, replay and recordings screens: a title and a way back.
void placeholder_screen(App& app, const char* title);

}  // namespace lkv
