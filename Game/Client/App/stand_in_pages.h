#pragma once
// Placeholders for the screens of later work (a title and a way back), and the state of the
// STAND-IN for a player at the keyboard (Game/Autotest/drive_stand_in.cpp).
#include <cstdint>
#include <string>

namespace lkv {

class App;

// The tour stand-in's state.
struct StandInPages {
    // The tour stand-in's progress; it waits for what its last input should bring about.
    int32_t tour_stage = 0;
    int32_t tour_tries = 0;
    double tour_since = -1;
    double tour_input_at = -1;  // when the last input was asked for; -1 when none is awaited
    // The match tour's sweeps across the bots: how many began, the step of the current one, and
    // the shot count when that step's click was asked for.
    int32_t tour_sweeps = 0;
    int32_t tour_step = 0;
    uint32_t tour_shots = 0;
    uint32_t shots = 0;         // screens whose picture the tour kept, a bit per screen
    uint8_t play_shots = 0;     // the match tour's own pictures kept: 1 the first frame, 2 shooting, 4 dead
    std::string tour_form;      // the room form as it was when the last stepper click was asked for
    std::string tour_server;    // --remove-server: the address of the server being removed
    int32_t tour_typed = 0;     // the sign-in form's Hangul syllables in its name field
    bool social_done = false;   // --social: the lobby's social windows are through
    int32_t tour_ware = -1;     // --shop: the weapon the tour rents
    uint32_t tour_match = 0;    // --watch: the match played, whose recording the tour watches
    std::string tour_rows_seen;  // --watch: the other recordings' rows opened, each ended by ';'
};

// The shop, loading, match, result, replay and recordings screens: a title and a way back.
void placeholder_screen(App& app, const char* title);

}  // namespace lkv
