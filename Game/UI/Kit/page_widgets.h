#pragma once
// The live controls of a page-file screen: each finds its control by ID, lays an invisible UI
// button over the control's page rectangle and draws only what the page's resting picture lacks
// (hovered, pressed or chosen frames, veils, fillings, captions, values). Main thread only.
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "Game/UI/Kit/draw.h"

namespace lkv::ui {

struct PageNode;

// An invisible button with the text id inside an ID scope of the integer id, over the page
// rectangle (at least 1 x 1 pixels). Returns clicked.
bool region_at(const char* text_id, int id, float left, float top, float right, float bottom,
               bool* hovered = nullptr, bool* held = nullptr);
bool region(int id, float left, float top, float right, float bottom, bool* hovered = nullptr);
// Into the hint target when one is installed, else a tooltip; nothing for null or empty.
void set_hint(const char* text);
void set_hint_target(std::string* target);

bool node_button(const PageNode& root, int id, bool enabled = true, const char* sprite_name = nullptr,
                 const char* hint = nullptr, bool chosen = false);
// The clicked tab's ID, or -1. An empty predicate enables every tab; captions are matched to the
// usable tabs by order.
int node_tabs(const PageNode& root, int id, int current_tab, const std::function<bool(int)>& enabled = {},
              std::span<const std::string> captions = {});
void draw_text_tab(ImDrawList* draw_list, float left, float top, float right, float bottom, std::string_view caption,
                   bool chosen, bool hovered);
bool node_toggle(const PageNode& root, int id, bool on);
// -1 left button clicked, +1 right, else 0.
int node_horizbar(const PageNode& root, int id, std::string_view caption, bool enabled = true);
void node_valuebar(const PageNode& root, int id, float fraction, uint32_t tint = 0xffffffff);
void draw_durability(float left, float top, float right, float bottom, float fraction, uint32_t tint = 0xffffffff);
void node_image(const PageNode& root, int id, const Image& picture, bool fit = false);

// ---- Edit box, combo box and log ----
struct LogLine {
    std::string text;
    uint32_t color = 0xffffffff;
};

// The most bytes an edit box holds.
constexpr int kEditBoxMostBytes = 4096;
// The text is cut to the limit (1..kEditBoxMostBytes bytes, at a character boundary) every frame.
// True when Enter was pressed in it while enabled.
bool edit_box(int id, float left, float top, float right, float bottom, std::string& text, int limit,
              const char* hint = nullptr, bool password = false, bool enabled = true,
              uint32_t background = 0xaa000000, uint32_t text_colour = 0xffffffff);
bool node_edit(const PageNode& root, int id, std::string& text, const char* hint = nullptr, bool password = false);
// True in the frame an item was chosen. Without items nothing is drawn and the choice stays.
bool node_combo(const PageNode& root, int id, int& choice, std::span<const std::string> items);
void node_log(const PageNode& root, int id, std::span<const LogLine> lines);

}  // namespace lkv::ui
