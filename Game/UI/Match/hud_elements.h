#pragma once
// The match HUD's pieces, each drawn from the match world's state on the UI frame's draw lists
// (canvas units; the HUD pass decides which show and in what order). They take the world first
// and write back only what is theirs: the chat entry, expired damage numbers and item notes, and
// their caches in the world's HUD slot.
#include <imgui.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "Engine/Core/vec3.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Match/hud_logic.h"
#include "Game/UI/Match/kill_effects.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

// A scope picture as the HUD draws it: registered once per name, its hole measured.
struct ScopeArt {
    ui::Image picture;
    match_hud::ScopeShape shape;
};

// What the HUD keeps with one world: the kill-effect table (loaded on first use), the scope
// pictures by name, and where each damage number floats.
struct MatchHudCache : HudCache {
    KillEffectTable kill_effects;
    // The kill-effect table's effect `index` (the table loaded first when it is not).
    std::string kill_mark_name(const GameWorld& world, int32_t index) override;
    std::map<std::string, ScopeArt, std::less<>> scopes;
    std::map<uint32_t, eng::Vec3> damage_anchors;
    // The net graph's last three seconds: ping (ms) and frame-rate samples, oldest first.
    std::deque<float> ping_samples, fps_samples;
    double sample_time = -1e9;
    // When the banners last waited (below 0 while they run).
    double banners_waited_at = -1;
};
// The world's HUD slot, filled on first use.
MatchHudCache& hud_cache(const GameWorld& world);

// ---- Kill feed and kill effects ----
void draw_kill_feed(const GameWorld& world, double now);
void draw_kill_effect(const GameWorld& world, double now);
void draw_wall_shot_emblem(ImDrawList* draw_list, float centre_x, float centre_y, float size, float alpha);
// Returns the caption's bottom edge (screen pixels).
float draw_slanted_caption(ImDrawList* draw_list, std::string_view text, float centre_x, float centre_y, float size,
                           float alpha);
// The tour's staging: sample row 0..30 of the kill effects (null above 30), and the sample kills
// (a head shot among three lines, or the local soldier's streak).
const char* show_sample_kill_effect(GameWorld& world, int index);
void show_sample_kills(GameWorld& world, bool streak);

// ---- Aim and hit feedback ----
void draw_aim(const GameWorld& world, double now);
void draw_hit_zone(const GameWorld& world, double now);
void draw_damage_arrow(const GameWorld& world, double now);
void draw_damage_numbers(GameWorld& world, double now);

// ---- Status, ammunition and slots ----
// Styles 'w' (feed, carried list), 'h' (death screen), 'b' (ammunition block, slot bar).
ui::Image weapon_icon(const GameWorld& world, const WeaponDef& weapon, char style);
void draw_status_panel(const GameWorld& world);
void draw_ammo(const GameWorld& world);
void draw_slot_bar(const GameWorld& world, double now);

// ---- Scope, chat, mission, banners, timer ----
void draw_scope(const GameWorld& world);
void draw_match_chat(GameWorld& world, double now);
void draw_mission_panel(const GameWorld& world);
void draw_centre_banners(GameWorld& world, double now);
void draw_round_timer(const GameWorld& world);
// Align 0 left, 1 centred on x, 2 right-aligned to x.
void draw_hud_digits(ImDrawList* draw_list, std::string_view text, float x, float y, float size, uint32_t colour,
                     int align);

}  // namespace lkv
