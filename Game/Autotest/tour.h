#pragma once
// The tour's inner parts: the run record it keeps for the whole run, and the one call's view of
// the App that every stage body works through.
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "Engine/Core/strings.h"
#include "Engine/Core/vec3.h"
#include "Game/Client/App/app.h"
#include "Game/Rules/channels.h"
#include "Game/Rules/room_settings.h"
#include "Game/Rules/shop_config.h"

namespace lkv {

// The fail mark a failed check ends its line with.
inline constexpr const char* kFailMark = "  <-- FAILED";
// A stage that waits this long (after its work) ends the run.
inline constexpr double kStageLimit = 40.0;
// What the program exits with when a check failed or a stage got stuck (1 and 3 are start-up's).
inline constexpr int kTourFailedStatus = 2;

// The height probe's samples, in cm and App seconds.
struct HeightProbe {
    double started = 0;
    float start_feet = 0, last_eye = 0, last_feet = 0;
    float eye_step = 0, feet_step = 0;  // the largest so far
    double last_sample = 0;
};

// A spot of the movement series: the map, its name, where (cm, y up) and the yaw.
struct AutotestMovement {
    const char* map = "";
    const char* name = "";
    float x = 0, y = 0, z = 0, yaw = 0;
};

// The weight of one frame's height steps: a frame of 1/144 s or shorter counts in full, a longer
// one as what a 1/144 s frame would have covered.
double probe_scale(double frame_seconds);
// Puts the local soldier at the row's spot and starts the probe; nothing without a world.
void autotest_probe_start(App& app, const AutotestMovement& row, float pitch);
// One sample of the probe.
void autotest_probe_frame(App& app);

// The game-mode series (stages 500-600).
struct ModesRun {
    int32_t phase = 0;
    double since = 0;  // the phase clock's start
    int32_t replays = 0;  // Horror Mode matches played again: the soldier himself was made a host
    bool replay = false;  // the scenario is played again once back in the lobby
};

// The movement series (stages 700-740).
struct MovementRun {
    int32_t phase = 0;
    double since = 0;
    bool down_shot = false;        // the ladder's way down is photographed
    uint32_t last_steps = 0;       // the footstep count at the last reading
    int32_t own_steps[3] = {};     // crouched, walking, running
    int32_t bot_steps[3] = {};     // crouch-walking, running
    int32_t singles = 0;           // single shots taken
    uint64_t singles_seen = 0;     // the shot list's length at the last single shot
};

// The movement series' rows: stage 700 + 10 x row.
inline constexpr AutotestMovement kMovementRows[4] = {
    {"missile", "ladder", -2519, 5, 163, 0},
    {"nuclear", "stairs", -2697, 5, 4498, 0},
    {"snowcamp", "snow", 0, 0, 0, 0},
    {"snowcamp", "bot", 0, 0, 0, 0},
};

// The social series' chat counts by scope (lobby 0, whisper 4, clan 6, global 7 and above); the
// lobby's check (a whisper and two global lines); the seats' READY as the room page counts it;
// and a global line from another soldier after `since` and under 4 s old at `now`.
struct ChatScopeCounts {
    int lobby = 0, whisper = 0, clan = 0, global = 0;
};
ChatScopeCounts count_chat_scopes(const std::deque<TimedChatLine>& history);
bool lobby_chat_ok(const ChatScopeCounts& counts);
bool every_seat_ready(const proto::RoomState& room);
bool fresh_global_from_others(const std::deque<TimedChatLine>& history, const std::string& own_name, double since,
                              double now);

// The shop series (stages 1000-1032).
struct ShopRun {
    int32_t phase = 0;
    int32_t kept_before = 0;    // recordings kept on this PC before the match
    int32_t capsule_shots = 0;  // the capsule's pictures taken, 0..2
    bool line_shot = false;     // the lobby line's editor page photographed
    double match_time = 0;      // frame time summed while the match runs
    bool result_shot = false;
    bool sought = false;        // the recording sought half way
    // The standing bot: first seen (-1 not in sight), the shot counter before the burst (-1
    // none), the misses tried again, and whether the bots were asked to line up.
    double bot_seen = -1;
    int64_t shot_baseline = -1;
    int32_t retries = 0;
    bool lineup_asked = false;
};

// The wear series (stages 1100-1118).
struct WearRun {
    int32_t card_phase = 0;      // the ID card's pages, 0..2
    bool horror_shop = false;    // the Horror items' page is open
    uint32_t expected_sp = 0;    // SP once the sale is paid
};

// The cannon, knife and throws series (stages 1200-1206, 1300-1303, 1400-1403).
struct HandlingRun {
    int32_t phase = 0;
    int32_t cannon_yaw = 0;  // whole degrees, the cannon's facing
    double first_ball = -1;  // the first frame a ball was in flight
    bool ball_shot = false;  // its report and picture are out
    // The scripts' row and the row clock's start.
    uint64_t row = 0;
    double row_since = 0;
    // The knife put into the kit: tries, the last one's moment, and whether it asked for the kit.
    int32_t knife_tries = 0;
    double knife_last_try = -1;
    bool knife_kit_asked = false;
    double throws_last_request = -1;
};

// The games and kill-mark series (stages 1500-1504, 950-953).
struct GamesRun {
    int32_t kill_mark = 0;
    std::optional<std::string> mark_shown;  // the name of the kill mark staged, none before the first
    // The server's games configuration before the series edited it; sent back when the run ends
    // with it still held, however it ends.
    std::optional<GamesConfig> games_to_restore;
};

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
    std::string room_map;  // the map the room was asked for

    // The match: the --stand and --spot placings' start, the air-fire check, the remote pictures.
    double stand_since = -1, spot_since = -1;
    float air_yaw = 0;
    uint32_t air_shots = 0;
    int32_t air_frames = 0;
    bool air_shot = false;
    int32_t remote_count = 0;
    // Effects and grenades: the first blast and the smoke seen; the flash-bang (-1 waiting, a
    // moment once its blast is seen, -10 after its picture); the replay world first seen ready.
    double blast_since = -1, smoke_since = -1, flash_state = -1, replay_since = -1;
    bool smoke_pictured = false;
    double flash_seen = -1;  // the flash-bang's blast, kept for its fading picture
    // The pad in the match.
    eng::Vec3 pad_from;
    float pad_yaw = 0;
    double pad_held = 0;  // the play the world has had with the stick held (a frame gives at most 0.1 s)
    uint32_t pad_shots = 0;
    uint32_t pad_slot = 0;
    // The height probe (ladders and stairs): started at, the start feet height, the last sample
    // and the largest steps a 1/144 s frame would have covered.
    HeightProbe probe;

    // When the series' first stage began (App clock), -1 in the main run.
    double series_since = -1;
    // The series' own values.
    ModesRun modes;

    MovementRun movement;

    ShopRun shop;

    WearRun wear;

    HandlingRun handling;

    GamesRun games;

    // The game server's shop as it was before a series edited it; sent back when the run ends
    // with it still held, however it ends.
    std::optional<ShopConfig> shop_to_restore;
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
    void say(int level, const char* format, ...) const ENG_PRINTF_FORMAT(3, 4);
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
// A series' room: the standard settings with its title, mode, map, target and minutes, at night
// exactly on a night map.
RoomSettings series_room(std::string title, uint8_t mode, const std::string& map, uint8_t target = RoomSettings{}.target,
                         uint8_t minutes = RoomSettings{}.minutes);

// Starts recording the match's sound into the tour's folder, its meters read once to reset them.
void start_sound(const TourCall& call);

// The pad checks' bounds: a walk's and a turn's rate over the play time the stick was held
// (strict at both ends), and a held trigger; and an angle folded into -180..180 degrees.
bool pad_walk_ok(float cm, double seconds);
bool pad_turn_ok(float degrees, double seconds);
bool pad_trigger_ok(int shots);
float pad_fold_degrees(float degrees);

// The stage a series switch starts at (the first switch on wins), -1 for the main series.
int32_t series_stage(const LaunchOptions& options);

// The stage bodies, a file each; each returns false for a stage it has no body for.
bool boot_stages(const TourCall& call);            // 0-6
bool options_clan_stages(const TourCall& call);    // 30-38, 200-208
bool emblem_rewards_stages(const TourCall& call);  // 300-309, 320-332
bool room_shop_stages(const TourCall& call);       // 7-10, 20-29, 40-41
bool match_stages(const TourCall& call);           // 11-18, 50-58, 70, 75-77, 14
bool effects_stages(const TourCall& call);         // 60-69, 78, 80-82, 86-100, 970-972
bool pad_stages(const TourCall& call);             // 210-221
bool modes_stages(const TourCall& call);           // 500-600
bool movement_stages(const TourCall& call);        // 700-740
bool social_stages(const TourCall& call);          // 900-942, 960-961
bool shop_series_stages(const TourCall& call);     // 1000-1032
// The ware the shop series follows: the last built-in M4A1 that is neither a capsule prize nor
// a variant; null when the catalog has none.
struct WeaponDef;
const WeaponDef* shop_series_weapon();
bool wear_stages(const TourCall& call);            // 1100-1118
bool handling_stages(const TourCall& call);        // 1200-1206, 1300-1303, 1400-1403
bool games_stages(const TourCall& call);           // 1500-1504, 950-953

}  // namespace lkv
