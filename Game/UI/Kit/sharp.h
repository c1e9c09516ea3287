#pragma once
// The sharp interface: the lobby's bitmaps redrawn as vector faces at the screen's size, for
// the sprite names of a fixed table; every other sprite is drawn from the atlas as always.
#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace lkv::ui {

enum class SharpKind : int {
    LobbyButton = 0, Button = 1, Tab = 2, SubTab = 3, ItemButton = 4, Toggle = 5, SoundToggle = 6,
    Back = 7, Exit = 8, Help = 9, Close = 10, ScrollUp = 11, ScrollDown = 12, ArrowLeft = 13,
    ArrowRight = 14, Radio = 15, Check = 16, Knob = 17, Section = 18, Title = 19, Badge = 20,
};

struct SharpSprite {
    const char* name = "";
    SharpKind kind = SharpKind::LobbyButton;
    const char* caption = "";            // may hold one line break
    const char* alt_caption = nullptr;   // shown in a state other than 0
    int icon = -1;                       // built-in icon id, -1 none
    uint32_t color = 0;                  // 0 none
};

void set_sharp_ui(bool on);
bool sharp_ui();
// The row of a sprite name (exact, case-sensitive), or null.
const SharpSprite* find_sharp(std::string_view name);
// "friend_off" and "ready" stand for the atlas's own sprites of those states when it has them.
// The result views the name passed or a fixed text.
std::string_view resolve_sprite_name(std::string_view name);

// True when a vector face was drawn (the caller then draws nothing else).
bool draw_sharp_sprite(ImDrawList* draw_list, std::string_view name, int frame, int frames, ImVec2 min, ImVec2 max,
                       uint32_t tint, float d);
void sharp_text_tab(ImDrawList* draw_list, ImVec2 min, ImVec2 max, float d, std::string_view text, bool chosen,
                    bool hovered);
void sharp_panel(ImDrawList* draw_list, ImVec2 min, ImVec2 max, uint32_t top, uint32_t bottom, uint32_t border,
                 float thickness, float alpha);
void sharp_caption(ImDrawList* draw_list, ImVec2 min, ImVec2 max, float d, std::string_view caption, int icon,
                   uint32_t colour, float size);
void draw_spaced_text(ImDrawList* draw_list, ImFont* font, float size, float x, float y, std::string_view text,
                      uint32_t colour);
float spaced_text_width(ImFont* font, float size, std::string_view text);
void sharp_icon(ImDrawList* draw_list, int icon, ImVec2 centre, float size, uint32_t colour);

}  // namespace lkv::ui
