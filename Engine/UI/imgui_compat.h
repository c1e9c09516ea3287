#pragma once
// Every call that depends on the UI library's version (Dear ImGui 1.86, Debian's build) is here,
// so that moving to another version touches only imgui_compat.cpp. 1.86 has no input-event queue
// and no dynamic font sizes: the pointer is written into the library's io state, and fonts are
// rasterised into the atlas at each scale.
#include <filesystem>
#include <vector>

struct ImFont;
struct ImDrawList;
struct ImGuiContext;
struct ImGuiStorage;
struct ImGuiWindow;
struct ImVec2;
struct SDL_Window;
union SDL_Event;

namespace eng::imgui_compat {

// The SDL platform back end on the window: keys, buttons, text, clipboard, cursors.
bool platform_init(SDL_Window* window);
void platform_shutdown();
bool platform_event(const SDL_Event& event);
void platform_new_frame();
// Without a window: no platform back end maps the keys (keyboard navigation needs a map), and
// the display is the device's back buffer.
void headless_init();
void headless_new_frame(float width, float height, float seconds);

// Where the pointer is for this frame; x below -1e37 means there is none.
void set_pointer(float x, float y);

// The font atlas. Fonts are added at a pixel size; the Korean font carries the Hangul
// syllables (this version only rasterises the glyph ranges it is given).
void clear_fonts();
ImFont* add_font(const std::filesystem::path& file, float pixels, bool korean);
ImFont* add_default_font(float pixels);
void set_default_font(ImFont* font);

// Moves the top of the main viewport's work area down for the rest of this frame.
void shrink_work_area(float top);

// What the system's own stroking and filling read from a draw list: its anti-aliasing flags,
// fringe width and the atlas's white-pixel texture coordinate.
bool draw_list_aa_lines(const ImDrawList* list);
bool draw_list_aa_fill(const ImDrawList* list);
float draw_list_fringe(const ImDrawList* list);
ImVec2 draw_list_white_uv(const ImDrawList* list);

// The style colour of this library version that carries the system's style colour `colour`
// (Tessel::StyleColor, 63 of them, matched by name; renamed ones by their older names), or -1
// when this version has none.
int style_colour_slot(int colour);

// ---- What the UI's motions read of the library's internal state ----
// Frame hooks on a context: after NewFrame, at the start of Render, when it is destroyed.
enum class ContextHook { new_frame_end, render_start, shutdown };
unsigned add_context_hook(ImGuiContext* context, ContextHook when, void (*fn)(ImGuiContext*));
void remove_context_hook(ImGuiContext* context, unsigned hook);

// A root window begun this frame (hidden ones too: auto-sized windows skip their first frame).
struct DrawnWindow {
    ImGuiWindow* window;
    unsigned id;
    bool appearing;  // first frame begun
    bool visible;
    bool slides;  // a popup or a tooltip
};
void drawn_root_windows(std::vector<DrawnWindow>& out);
// The window's own draw list and its active, visible child windows.
ImDrawList* window_draw_list(ImGuiWindow* window);
void drawn_child_windows(ImGuiWindow* window, std::vector<ImGuiWindow*>& out);
// The library's time and frame time (seconds).
double library_time();

// Item ids of the previous frame and now; the rectangle of the last item.
unsigned previous_hovered_id();
unsigned previous_active_id();
unsigned active_id();
bool last_item_rect(ImVec2& min, ImVec2& max);
// The current window's state map (null without one).
ImGuiStorage* window_state();

}  // namespace eng::imgui_compat
