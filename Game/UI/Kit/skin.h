#pragma once
// Stonewatch-look windows and the skinned widgets drawn in page space inside them: sprite and
// text buttons, captioned tabs, headings, inset boxes, radio buttons, checkboxes, steppers,
// trackbars, scrolling lists and grids, the card grid and the page list box. Widgets take an id
// of the caller's that scopes their hidden buttons; scroll positions are kept per id (per page
// node for the page forms). Main thread only.
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lkv::ui {

struct Page;

// ---- Window and buttons ----
// A modal Stonewatch-look window over the whole display; true while open (then draw the contents
// and call end_window). Closes on its close button or on Escape while no item is active.
bool begin_window(const char* name, float left, float top, float right, float bottom, const char* title,
                  bool* open = nullptr);
void end_window();
void close_window();
// The next begin_window, and only that one, ignores Escape.
void flag_next_window();
bool sprite_button(int id, const char* sprite_name, float left, float top, float right, float bottom,
                   bool enabled = true, const char* hint = nullptr, int frames = 3);
bool text_button(int id, float left, float top, float right, float bottom, std::string_view text, bool enabled = true,
                 const char* hint = nullptr);
bool tab_text(int id, float left, float top, float right, float bottom, std::string_view text, bool selected);
void bullet(float x, float y, float right, std::string_view text);
void shade(float left, float top, float right, float bottom);
// Frame of a 3-frame sprite button: disabled 0, pressed min(frames, 3) - 1, hovered
// min(frames, 2) - 1, else 0.
int button_frame(int frames, bool enabled, bool hovered, bool active);

// ---- Input widgets ----
bool radio(int id, float x, float y, std::string_view caption, bool selected, bool enabled = true,
           const char* hint = nullptr);
bool checkbox(int id, float x, float y, std::string_view caption, bool* value, bool enabled = true,
              const char* hint = nullptr);
// -1 left arrow clicked, +1 right, else 0.
int stepper(int id, float left, float top, float right, float bottom, std::string_view text, bool enabled = true);
bool trackbar(int id, float left, float top, float right, float bottom, float* value, float minimum, float maximum,
              const char* value_format = nullptr, bool enabled = true);
void push_clip(float left, float top, float right, float bottom);
void pop_clip();
ImVec2 mouse_in_page();
float mouse_wheel();

// ---- Lists and grids ----
using RowFn = std::function<void(int index, float left, float top, float right, float bottom, bool hovered,
                                 bool selected)>;
using TileFn = std::function<void(int index, float left, float top, float right, float bottom)>;
int pick_list(int id, float left, float top, float right, float bottom, std::span<const std::string> items, int current,
              bool* double_clicked = nullptr);
// Row heights and tile sizes below 1 count as 1.
int row_list(int id, float left, float top, float right, float bottom, int count, float row_height, int selected,
             const RowFn& row);
int tiles(int id, float left, float top, float right, float bottom, int count, float tile_size, int selected,
          const TileFn& tile);
void scroll_buttons(int id, float left, float top, float right, float bottom, float* scroll, float maximum,
                    int visible, int total);

// ---- Card grid ----
struct Card {
    float left = 0, top = 0, right = 0, bottom = 0;
    int index = 0;
    bool hovered = false;
    bool selected = false;
};
int node_cards(const Page& page, int id, int count, int selected, const std::function<void(const Card&)>& card);
bool card_button(int id, const char* sprite_name, float x, float y, bool enabled = true, const char* hint = nullptr);

// ---- List box ----
struct ListCell {
    std::string text;
    uint32_t color = 0xffffffff;
    int align = 0;
    bool bold = false;
    ImTextureID image = nullptr;
    ImTextureID sprite = nullptr;
    ImVec2 uv_min{0, 0}, uv_max{1, 1};
};
struct ListRow {
    std::vector<ListCell> cells;
    int key = 0;
};
struct ListColumn {
    std::string title;
    float width = 60;
};
struct ListPick {
    bool clicked = false;
    bool double_clicked = false;
    bool right_clicked = false;
    int key = -1;
};
ListPick node_listbox(const Page& page, int id, std::span<const ListRow> rows, int selected_key,
                      std::span<const std::string> titles = {});

}  // namespace lkv::ui
