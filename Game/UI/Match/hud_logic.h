#pragma once
// What the HUD pieces decide before they draw: texts, layouts, which picture, alphas and colours
// from the world's numbers. Pure functions, so every rule can be checked without a frame; the
// pieces (hud_elements.h) only turn these into draw-list calls.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/image.h"

namespace lkv {

struct KillFeedEntry;
struct KillPicture;
struct WeaponDef;

namespace match_hud {

// ---- Kill feed ----
inline constexpr double kFeedLife = 7;
struct FeedPlace {
    size_t index = 0;  // into the feed (oldest first)
    float y = 0;       // top of the line
    float slide = 0;   // extra shift to the right, 60 e^2
    float fade = 0;    // alpha factor D
};
// The lines still shown, newest first: 32 units apart from y 12; an expired line takes no place.
std::vector<FeedPlace> place_feed(const std::deque<KillFeedEntry>& feed, double now);

// One line's pieces left to right: x of each (negative when absent) and the backdrop's left.
struct FeedRow {
    float left = 0;
    float killer = 0, weapon = 0, wall = -1, head = -1, team_kill = -1, victim = 0;
};
struct FeedWidths {
    float killer = 0, victim = 0, weapon = 0, team_kill = 0;  // team_kill: tag width + 10, or 0
};
FeedRow layout_feed_row(float canvas_width, const FeedWidths& widths, uint16_t flags, bool head_picture, float slide);

// ---- Kill-effect pictures ----
struct LayerLook {
    bool shown = false;
    float alpha = 0;
    size_t frame = 0;
};
LayerLook kill_layer_look(const KillPicture& picture, double age);
// The built-in wall-shot caption without a table entry: alpha 1 to 1.8 s, gone at 1.9 s.
float wall_shot_alpha(double age);

// ---- Aim and hit feedback ----
// The crosshair's gap target in canvas units for a spread (degrees, held to 30) and a horizontal
// field of view of a 16:9 picture.
float crosshair_gap(float spread, float fov, float canvas_height);
struct HitMarker {
    bool shown = false;
    float alpha = 0;    // 0..255
    bool kill = false;  // red: a kill effect began less than 0.25 s ago
    float offset = 0;   // F before scaling: 8 + 30 x age
};
HitMarker hit_marker(double now, double last_hit, double kill_effect_time);
// The hit-zone figure: life 2.2 s after a kill, else 1.4 s; empty name when nothing shows.
struct ZoneLook {
    std::string picture;
    float alpha = 0;
};
ZoneLook hit_zone_look(uint8_t zone, bool kill, double age);
// The damage arrow's sector 0..7 (0 ahead, clockwise) for an attacker dx, dz away and the
// soldier's yaw; -1 when the numbers say nothing (too close, not finite).
int arrow_sector(float dx, float dz, float yaw);
const char* arrow_picture(int sector);  // "inf/up.jpg" ...; null outside 0..7
float arrow_alpha(double age);
// A damage number's fade, and the size of a stacked hit (27 fresh, 20 after 0.18 s).
float damage_fade(double since_last);
float hit_pop_size(double since_hit);

// ---- Status, ammunition and slots ----
// The HUD picture names of a weapon model for a style ('w', 'h', else 'b'), in lookup order.
std::vector<std::string> weapon_icon_names(std::string_view model, char style);
// The model name the HUD pictures are named by (a pack weapon's built-in look).
std::string icon_model(const WeaponDef& weapon);
struct HealthLook {
    int32_t shown = 0;   // never below 0
    float fraction = 0;  // 0..1
    bool low = false;    // below 30%: red and pulsing
};
HealthLook health_look(int32_t health);
// The art code a force's figure and mark are named by.
std::string force_art_code(std::string_view code);
// The rounds text: the magazine count alone for throwing weapons, "c/r" for guns, empty for melee.
std::string ammo_text(uint8_t weapon_class, int32_t clip, int32_t reserve);
// Low ammunition: the magazine holds a fifth or less (at least 1) of its size.
bool ammo_low(uint16_t magazine_size, int32_t clip);
// "x" and the throwable's count (magazine and reserve).
std::string throw_count_text(int32_t clip, int32_t reserve);
float slot_bar_alpha(double age);  // 0 when the bar is not shown
struct SlotCard {
    float x = 0, y = 0, w = 0, h = 0;
    int slot = -1;  // -1: the empty card
    int label = 0;  // 0 none
    bool selected = false;
};
// The slot bar's cards: columns for slots 0..2, then the throwables held in 3..5 (or one empty
// card labelled 4).
std::vector<SlotCard> slot_cards(float canvas_width, std::span<const uint16_t> slot_weapons, uint32_t current);

// ---- Scope art ----
// The picture a weapon's scope field names (its own or "scope2.bmp").
std::string scope_picture_name(std::string_view field);
struct ScopeShape {
    bool framed = false;
    bool dot = false;
    float hole_width = 1, hole_height = 1;  // fractions of the picture; 1 when no hole
};
// An opaque picture becomes a black mask (white see-through); then the hole is measured.
ScopeShape shape_scope(eng::Image& picture, std::string_view name);
// The scale k of a scope picture drawn (k h 4/3) by (k h) on a display of width x height: its
// hole spans 0.94 of the display's height, never drawn below k = 1 (the picture covers the
// height), and a display too narrow for that hole narrows it to the display's width.
float scope_scale(const ScopeShape& shape, float width, float height);

// ---- Match chat ----
// The entry's scopes, as the world's chat keys set them (F3, F4, F5, F6).
enum ChatEntryScope : int { EntryEveryone = 0, EntryTeam = 1, EntryClan = 2, EntryGlobal = 3 };
// "(Team) " for team lines, then the sender and ": " (the chat scope of the line).
std::string chat_name_part(uint8_t scope, std::string_view sender);
// 1 while the entry is open; else 1 to 9 s, then fading to nothing at 10 s (nullopt: not drawn).
std::optional<float> chat_line_alpha(double age, bool entry_open);
const char* chat_hint(int scope);
// What Enter hands the chat commands: the clan and global prefixes for plain text, and the scope
// plain text goes to (3 team, else 2 the room); nullopt for an empty line.
struct ChatSend {
    std::string text;
    uint8_t plain_scope = 2;
};
std::optional<ChatSend> chat_outgoing(std::string_view typed, int scope);

// ---- Mission panel ----
// The panel's lines: paragraphs at line feeds, words joined while within the width; after a
// paragraph no further one begins once the next line would pass the bottom.
std::vector<std::string> mission_lines(std::string_view text, const std::function<float(std::string_view)>& width,
                                       float max_width, int max_lines_before_cut);
std::string mission_bottom_line(const char* target_label, uint8_t target, uint8_t minutes, bool rounds);

// ---- Centre banners ----
const char* round_result_picture(int32_t result);  // null outside 0..2
float round_result_alpha(double age);
float round_result_height(double age);
float item_note_alpha(double age);
float centre_text_alpha(double age);
float centre_text_size(double age);

// ---- Round timer and digits ----
struct RoundClock {
    int32_t seconds = 0;  // 0..359999
    std::string text;     // m:ss
    bool amber = false;   // 30 s or less
};
RoundClock round_clock(float time_left);
struct DigitCell {
    float centre = 0;
    std::string picture;  // empty: the byte draws nothing
    char character = 0;
};
std::vector<DigitCell> digit_cells(std::string_view text, float x, float size, int align);

}  // namespace match_hud
}  // namespace lkv
