#pragma once
// The match's HUD pass and its screens: the pass over the world with the pieces it alone owns
// (veils, notice, menus, score board, death screen and spectator bar, round panel and net
// graph), the loading, match and result pages, and the report and vote dialogs with the vote
// banner. Canvas units; main thread only, inside the UI frame.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Game/UI/Staff/player_pick.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

class App;

// ---- The HUD pass ----
// The whole HUD of the frame, in its fixed order; draws nothing before the world is ready.
void draw_hud(GameWorld& world);
void draw_notice(const GameWorld& world, double now);
// The score board's result bar on the canvas, once the match is over; false (outputs kept)
// before.
bool result_bar_rect(const GameWorld& world, float& x1, float& y1, float& x2, float& y2);

// ---- Menus ----
void draw_match_menu(GameWorld& world);
void draw_radio_menu(const GameWorld& world);

// ---- Score board ----
// One mode's board in the tab art's units (scaled by 1.12 onto the canvas).
struct ScoreTabLayout {
    const char* picture = "";
    float name_x = 0, first_y = 0, split_y = 0;  // split_y 0: one list
    int32_t column_count = 0;
    struct Column {
        float x = 0;
        uint8_t kind = 0;  // 0 kills 1 deaths 2 assists 3 points 4..6 mode counters 7 head shots 8 ping
    };
    std::array<Column, 5> columns{};
};
struct ScoreBadge {
    uint16_t bit = 0;
    const char* picture = "";
};
const ScoreTabLayout& score_tab_layout(uint8_t mode);
std::span<const ScoreBadge> score_badges();
void draw_score_tab(const GameWorld& world);
// One row whose top is at tab y, with the board's layout and draw list.
void draw_score_row(const GameWorld& world, const GameWorld::Soldier& soldier, float tab_y, const ScoreTabLayout& layout,
                    ImDrawList* draw_list);

// ---- Spectating and death ----
void draw_spectator_bar(const GameWorld& world, double now);
void draw_death_screen(const GameWorld& world, double now);

// ---- Round result and net graph ----
void draw_round_result(const GameWorld& world, double now);
// Samples (while the setting is on) and draws.
void draw_net_graph(const GameWorld& world, double now);

// ---- Pages ----
// The map's title from the lobby's catalogue; the key itself while the lobby layer is not up.
std::string match_map_title(App& app, std::string_view key);
void draw_loading_screen(App& app);
void draw_match_screen(App& app);
void draw_result_screen(App& app);

// ---- Report and vote ----
std::vector<PlayerPick> list_other_players(App& app);
void report_modal(App& app);
void vote_call_modal(App& app);
void draw_vote_banner(App& app);

// Fills the App's loading, match and result pages and its report, vote and banner entries.
void install_match_screens(App& app);

}  // namespace lkv
