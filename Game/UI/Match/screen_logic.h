#pragma once
// What the HUD pass and the match screens decide, apart from drawing: the pass's steps, the
// score board's order and places, the death screen's lines, the round panel's fade and rows, the
// net graph's bars, the result screen's reward lines and count-down, the loading tips and the
// vote banner's expiry. Pure; tests read them directly.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Proto/records.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

struct VoteView;
struct Settings;
struct ScoreTabLayout;

namespace match_hud {

// ---- The pass ----
enum class HudStep : uint8_t {
    SpectatorBar,
    FlashVeil,
    SmokeVeil,
    Scope,
    Touch,
    Chat,
    ScoreBoard,
    Mission,
    UndeadChoice,
    Notice,
    DamageArrow,
    DamageNumbers,
    Aim,
    Radar,
    Timer,
    KillFeed,
    HitZone,
    Status,
    Ammo,
    SlotBar,
    ModeMarkers,
    PickUp,
    Objective,
    UndeadHud,
    SkillKeys,
    CannonPrompt,
    KillEffect,
    Banners,
    RoundResult,
    DeathScreen,
    NetGraph,
    RadioMenu,
    MatchMenu,
};
// The pieces of this frame's HUD in drawing order (one smoke veil per near cloud); empty before
// the world is ready.
std::vector<HudStep> hud_steps(const GameWorld& world, double now, bool damage_numbers);
// The score board is up: held, the match over, or the tour's.
bool scores_up(const GameWorld& world);
// The death screen gives way to the undead choice.
bool death_screen_held_back(const GameWorld& world);
// Something the player is busy with lies where the centre banners would: the match menu, a
// dialog over the match, or the score board. The banners wait until it is gone.
bool banners_wait(const GameWorld& world);
// Keeps every banner that is showing where it is in its life for `seconds` more (the banner
// clocks of the world move forward); banners long over stay over.
void hold_banners(GameWorld& world, double now, double seconds);
// Top of the mode status column: under the spectating panel while it shows.
float status_column_top(bool spectating_panel);

// ---- Menus ----
inline int match_menu_items(bool staff) { return staff ? 6 : 5; }
inline float match_menu_height(int items) { return 50.0f * float(items) + 54; }
// "RADIO  Z  Command"; empty outside pages 0..3 (page 3 has no key letter).
std::string radio_title(int page);
float radio_panel_height(int rows, bool pad);
// "1." .. "9.", "0." for a tenth row.
std::string radio_number(int row);

// ---- Score board ----
// Every soldier but observers: points, kills (high first), deaths (low first), then id.
std::vector<const GameWorld::Soldier*> score_order(const GameWorld& world);
struct ScoreRowPlace {
    const GameWorld::Soldier* soldier = nullptr;
    float tab_y = 0;
};
struct ScoreLists {
    std::vector<ScoreRowPlace> rows;
    bool two_lists = false;
};
ScoreLists score_rows(const GameWorld& world, const ScoreTabLayout& layout);
const char* ping_icon(uint32_t ping);
const char* result_icon(std::string_view result_text);
// The badge pictures of the flags, nearest the columns first.
std::vector<const char*> badge_pictures(uint16_t flags);
// The footer's game line while the match runs.
std::string score_game_line(uint8_t mode, std::string_view map_title, uint16_t red, uint16_t blue, uint8_t target);
// The size at which a text `width` wide at `size` fits `room`, never below `smallest` (the rest
// is cut); `size` when it fits.
float fitted_text_size(float width, float size, float room, float smallest);
// The role tag of a mode-role entry; empty for none.
std::string role_tag(const ModeSoldier& role);

// ---- Death screen ----
// t: seconds since the death.
bool spectating(const GameWorld& world, double t);
std::string death_detail_line(const DeathInfo& death);
// Palette entry of the detail line: amber when the killer had 1..25 HP left.
int death_detail_palette(const DeathInfo& death);
std::string death_hits_line(const DeathInfo& death);
std::string death_headline(const std::optional<DeathInfo>& death);
std::string death_status(const GameWorld& world, double t);

// ---- Round panel and net graph ----
// The panel's fade at d seconds after the round's end; below 0 when it is not shown.
float round_panel_alpha(double d);
bool round_panel_due(const GameWorld& world);
// The three best of the round: kills (high first), deaths (low first), then id.
std::vector<const GameWorld::Soldier*> round_rows(const GameWorld& world);
const char* round_reason_text(uint8_t reason);
inline float round_panel_height(size_t rows) { return 72.0f + 22.0f * float(rows); }
// The net graph's box on the canvas (its line sits 18 above), clear of the carried-weapon list
// and the ammunition on the right, the status panel and rage bar below it and the chat above.
struct NetGraphBox {
    float left = 0, top = 0, right = 0, bottom = 0;
};
NetGraphBox net_graph_box(float canvas_w, float canvas_h);
// Height of a ping bar (44 high at 200 ms and above; not-connected counts as 0).
float net_bar_height(float ping);
uint32_t net_bar_colour(float ping);
// The smallest sample above 0; 0 when there is none.
float lowest_rate(const std::deque<float>& samples);
// Appends a sample pair once 0.05 s have passed since the last one; keeps 60 of each.
void net_sample(std::deque<float>& pings, std::deque<float>& rates, double& last, double now, float ping,
                float rate);

// ---- Result and loading ----
// "1.5", "2", "1.25": up to two decimals, trailing zeros dropped.
std::string multiplier_text(uint32_t percent);
std::string reward_detail_line(const proto::RewardLine& reward);
struct StatusText {
    std::string text;
    int palette = 13;
};
StatusText reward_status_line(const proto::RewardLine& reward);
// XP and SP as the result prints them: signed.
std::string signed_points(int32_t value, const char* unit);
inline constexpr double kResultSeconds = 12, kNoResultWait = 2;
double result_left(double now, double shown_at);
int loading_tip(double now);
// The tip's text, naming the keys the player has bound (and the fixed team-chat key).
std::string loading_tip_text(int tip, const Settings& settings);

// ---- Vote banner ----
// Seconds as the server sent them, non-finite or negative as 0.
float vote_seconds(float seconds);
bool vote_expired(const VoteView& vote, double now);

}  // namespace match_hud
}  // namespace lkv
