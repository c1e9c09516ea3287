#pragma once
// The 1024 x 768 page space of the Stonewatch page files, stretched over the canvas's display
// rectangle (x and y scales apart), with the sprites, images, fills and texts drawn at page
// rectangles. Main thread only; the scales persist from the last begin_page.
#include <imgui.h>

#include <cstdint>
#include <string_view>

#include "Game/UI/Kit/draw.h"

namespace lkv::ui {

struct PageNode;

// ---- Page space ----
void begin_page(const char* window_name);
void end_page();
ImVec2 page_point(float x, float y);
float page_dx(float length);
float page_dy(float length);
float page_scale_x();
float page_scale_y();
ImVec2 page_origin();
// The scales and origin from the canvas's display rectangle (what begin_page does first).
void set_page_space_from_canvas();

// ---- Sprites ----
// Frames of the sprite for a control of that height: its pixel height over the height, rounded
// (halves away from zero), at least 1; 1 without art, record or a positive height.
int sprite_frames(std::string_view name, float height);
void draw_sprite(ImDrawList* draw_list, std::string_view name, int frame, int frames, float left, float top,
                 float right, float bottom, uint32_t tint = 0xffffffff);
// draw_sprite with as many frames as sprite_frames gives for the height, the sprite found once.
void draw_sprite_fitted(ImDrawList* draw_list, std::string_view name, int frame, float frames_height, float left,
                        float top, float right, float bottom, uint32_t tint = 0xffffffff);
void sprite(std::string_view name, int frame, int frames, float left, float top, float right, float bottom,
            uint32_t tint = 0xffffffff);
// Frame 0 of the sprite over the whole page on the background list.
void draw_page_sprite(std::string_view name);

// ---- Images and fills ----
void image(const Image& picture, float left, float top, float right, float bottom, uint32_t tint = 0xffffffff,
           bool fit = false);
void fill(float left, float top, float right, float bottom, uint32_t colour);
// A one-pixel outline covering whole pixels just inside the mapped box.
void frame_line(ImDrawList* draw_list, float left, float top, float right, float bottom, uint32_t colour,
                float thickness = 1);

// ---- Text ----
// halign 0 left, 1 centre, 2 right (others left); size in page units.
void draw_label(ImDrawList* draw_list, float left, float top, float right, float bottom, std::string_view text,
                uint32_t colour, int halign, bool bold, float size, bool clip, bool top_align);
void label(float left, float top, float right, float bottom, std::string_view text, uint32_t colour,
           int halign = 0, bool bold = false, float size = 12);
void node_label(const PageNode& root, int id, std::string_view text, uint32_t colour, int halign = 0,
                bool bold = false);
void node_text(const PageNode& root, int id, std::string_view text, uint32_t colour);
void wrapped_text(float left, float top, float right, float bottom, std::string_view text, uint32_t colour,
                  float size = 12);
void name_label(float left, float top, float right, float bottom, std::string_view text, int index,
                int halign = 0, float size = 12);
// The marquee: moves leftwards at 60 page units a second on the kit clock.
void flow_text(ImDrawList* draw_list, float left, float top, float right, float bottom, std::string_view text,
               uint32_t colour);
void node_flowtext(const PageNode& root, int id, std::string_view text);

// A node's usable rectangle (right > left, right > 0, bottom > 0) as floats.
bool usable_rect(const PageNode& node, float& left, float& top, float& right, float& bottom);

}  // namespace lkv::ui
