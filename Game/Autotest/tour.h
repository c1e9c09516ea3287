#pragma once
// The tour's inner parts: the run record it keeps for the whole run, and the one call's view of
// the App that every stage body works through.
#include <cstdarg>
#include <cstdint>
#include <string>

#include "Game/Client/App/app.h"

namespace lkv {

// The fail mark a failed check ends its line with.
inline constexpr const char* kFailMark = "  <-- FAILED";
// A stage that waits this long (after its work) ends the run.
inline constexpr double kStageLimit = 40.0;

// What the tour keeps for the run: the counts the end line reports, the windows of the current
// stage that have acted, and the series' own values. Moments not seen yet hold -1.
struct TourRun : ScreenLayerState {
    int32_t fails = 0;       // lines logged with the fail mark
    bool finished = false;   // the end line is out
    // The windows that acted in `windows_stage` since its clock last started, a bit each.
    int32_t windows_stage = -1;
    double windows_since = -1;
    uint32_t windows_done = 0;
    // Lines logged once per run, a bit each.
    uint32_t said_once = 0;

    // Options, credits and clan founding.
    int32_t options_row = 0;
    int32_t pad_taps = 0;
    // Emblem, rewards and staff calendar.
    bool rewards_asked_again = false;
    Screen box_return = Screen::lobby;
    // Room, shop and inventory.
    bool weapon_carried = false;
    int32_t purchases = 0;
};

// One tour call: the time in stage taken once at its start, and the stage's instruments.
struct TourCall {
    App& app;
    TourRun& run;
    int32_t stage = 0;
    double t = 0;        // time in stage at the start of the call
    bool fresh = false;  // the first call of this stage

    UiState& ui() const { return *app.ui_state; }
    Session& session() const { return app.session; }

    // Enters a stage: its number, its clock from now, the new-stage flag.
    void enter(int32_t next) const;
    // Starts the stage's clock again without changing stage.
    void restart_clock() const;
    void shot(const char* name) const { app.request_shot(name); }
    // A tour line, "autotest: " and the text; a text carrying the fail mark counts as a failure.
    void say(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    // Once per run for the line's bit.
    void say_once(uint32_t bit, int level, const char* text) const;
    // The window rule: the first call at or after `start` s in the stage acts, once per stage
    // entry; a call after `end` still acts, and says how late it came.
    bool window(uint32_t slot, double start, double end) const;

    // The pointer at a page point, or none.
    void point_at(float page_x, float page_y) const;
    void point_at_pixels(float x, float y) const;
    void pointer_off() const;
    // The left button, keys and Ctrl through the UI layer's test input.
    void mouse(bool down) const;
    void letter(char letter, bool down) const;
    void ctrl(bool down) const;
    bool ctrl_seen() const;
    // The simulated pad: a button pressed (its bit alone), released, or everything cleared.
    void pad_press(uint32_t bits) const;
    void pad_release() const;
    void pad_clear() const;
};

// "" or the fail mark.
inline const char* mark(bool ok) { return ok ? "" : kFailMark; }

// The account name, code name and password the tour signs in with. The built-in password goes
// only to a web service on this machine: false (password empty) when none was given for another.
std::string tour_account(const App& app);
std::string tour_code_name(const App& app);
bool tour_password(const App& app, std::string& password);
// The map of the tour's room.
std::string tour_map(const App& app);

// The stage a series switch starts at (the first switch on wins), -1 for the main series.
int32_t series_stage(const LaunchOptions& options);

// The stage bodies, a file each; each returns false for a stage it has no body for.
bool boot_stages(const TourCall& call);            // 0-6
bool options_clan_stages(const TourCall& call);    // 30-38, 200-208
bool emblem_rewards_stages(const TourCall& call);  // 300-309, 320-332
bool room_shop_stages(const TourCall& call);       // 7-10, 20-29, 40-41
bool match_stages(const TourCall& call);           // 11-18, 50-100, 210-221

}  // namespace lkv
