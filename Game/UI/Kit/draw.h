#pragma once
// The kit's drawing primitives on the virtual canvas: text, timers, backdrop, images, panels,
// areas, buttons, the text field, scrolling text, the spinner and the progress bar. Positions
// and sizes are canvas units; colours are draw colours (red in the low byte). Main thread only.
#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace lkv::ui {

// A drawable picture: texture id 0 means none.
struct Image {
    uint64_t texture = 0;
    float width = 0, height = 0;
};

// One frame of an atlas sprite.
struct SpriteRef {
    uint64_t texture = 0;
    ImVec2 uv0{0, 0}, uv1{1, 1};
    ImVec2 size{0, 0};
};

inline ImTextureID texture_id(uint64_t id) { return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(id)); }

// ---- Text ----
// Pixels, at size x canvas scale.
ImVec2 text_size(ImFont* font, float size, std::string_view text);
// Align 0 left, 1 centre, 2 right (any other value left); the point is the text's top.
void draw_text(ImDrawList* draw_list, ImFont* font, float size, float x, float y, uint32_t colour,
               std::string_view text, int align = 0, bool shadow = false);

// ---- Timers and eased values ----
float ease_to(const char* name, float target, float duration);
// Slides in once per key: the remaining distance, from `distance` down to 0.
float entrance(const std::string& key, float distance, float duration, float delay = 0);
float pulse(float frequency, float floor);
void forget_timers(std::string_view prefix);
// The clock value the key was first asked for (created as now).
double first_seen(const std::string& key);

// ---- Backdrop and images ----
void draw_backdrop(const Image& image, float darkness);
void draw_image_raw(ImDrawList* draw_list, const SpriteRef& sprite, float x, float y, float w, float h,
                    uint32_t colour = 0xffffffff);
void draw_image(ImDrawList* draw_list, const Image& image, float x, float y, float w, float h,
                uint32_t colour = 0xffffffff, bool crop = false);

// ---- Panel and areas ----
void draw_panel(ImDrawList* draw_list, float x, float y, float w, float h, const char* title,
                bool highlight = false);
bool begin_area(const char* id, float x, float y, float w, float h, int extra_flags = 0);
void end_area();

// ---- Buttons ----
enum ButtonStyle : int { button_default = 0, button_gold = 1, button_dark_red = 2, button_dark = 3,
                         button_red = 4, button_blue = 5 };
bool button(const char* label, float w, float h, int style = button_default, bool enabled = true);
// The button's look between two screen points: hover amount k (0..1), held, enabled; h is
// the height in canvas units that sizes the label.
void draw_button_face(ImDrawList* draw_list, ImVec2 p0, ImVec2 p1, const char* label, float h, int style, float k,
                      bool held, bool enabled);
bool button_at(const char* id, const char* label, float x, float y, float w, float h,
               int style = button_default, bool enabled = true);

// ---- Text field ----
// At most max_bytes (1..255) of the value are shown and kept, cut at a character boundary.
bool text_field(const char* id, const char* hint, std::string& value, float width, bool password = false,
                int extra_flags = 0, int max_bytes = 255);
// The bridge to a platform on-screen keyboard, which this platform has not: dormant.
void track_edit(char* buffer, int max_length);
void end_edit_frame();
const char* this_pc();

// ---- Other widgets ----
void scroll_text(ImDrawList* draw_list, std::string_view text, float x, float y, float w, float size);
void spinner_at(const char* id, float cx, float cy, float radius, const ImVec4& colour);
void draw_progress(ImDrawList* draw_list, float fraction, float x, float y, float w, float h,
                   const char* caption = nullptr);

}  // namespace lkv::ui
