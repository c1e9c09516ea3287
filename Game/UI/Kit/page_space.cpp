/*
 * Maps the page's 1024 by 768 units to screen pixels and draws sprites, images, outlines and text
 * through that mapping. begin_page stores the scale and origin in the kit's shared state, where
 * page_point and the drawing functions read them, so the mapping must be set before a frame's
 * first drawing. Named sprites are resolved, looked up in the atlas and handed to draw_record,
 * which tries the sharp drawing first. Text sizes follow the vertical scale. The functions that
 * take a node ID find the node under the given root and draw nothing when it is missing.
 */
#include "Game/UI/Kit/page_space.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/imgui_compat.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/kit_state.h"
#include "Game/UI/Kit/page.h"
#include "Game/UI/Kit/sharp.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Kit/ui_art.h"

namespace lkv::ui {
namespace {

namespace compat = eng::imgui_compat;

// Fetched anew on each call, because the current window changes with each Begin and End.
ImDrawList* window_list() { return ImGui::GetWindowDrawList(); }

}  // namespace

// ---- Page space ----

void set_page_space_from_canvas() {
    const CanvasRect r = canvas_rect();
    KitState::PageSpace& space = kit().space;
    // The two axes scale apart: a canvas of 1280 by 768 gives 1.25 across and 1 down, so page
    // shapes stretch with the canvas.
    space.sx = r.width * (1.0f / 1024);
    space.sy = r.height / 768;
    space.origin = ImVec2(r.x, r.y);
}

// Must be paired with end_page, which closes the window and takes the pushed styles off again.
void begin_page(const char* window_name) {
    set_page_space_from_canvas();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    // The window covers the whole display and not just the canvas, so drawing past the page's
    // edges is not cut off at the canvas.
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    // Without a background the window lets the page's pictures on the background list show
    // through, and a click on it does not raise it over other windows.
    const int flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                      ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
    ImGui::Begin(window_name, nullptr, flags);
}

void end_page() {
    // ImGui wants End whatever Begin returned. The count below must equal the number of style
    // pushes in begin_page.
    ImGui::End();
    ImGui::PopStyleVar(3);
}

// With origin (100, 0) and both scales 0.5, page point (200, 100) lands on pixel (200, 50).
ImVec2 page_point(float x, float y) {
    const KitState::PageSpace& space = kit().space;
    return ImVec2(space.origin.x + x * space.sx, space.origin.y + y * space.sy);
}
// Lengths are scaled without the origin, unlike points.
float page_dx(float length) { return length * kit().space.sx; }
float page_dy(float length) { return length * kit().space.sy; }
float page_scale_x() { return kit().space.sx; }
float page_scale_y() { return kit().space.sy; }
ImVec2 page_origin() { return kit().space.origin; }

// ---- Sprites ----

namespace {

int frames_of(const AtlasSprite* record, float height) {
    // Written as a negated comparison so that a NaN height also ends here, before the division.
    if (!(height > 0) || !record) return 1;
    // Widened to 64 bits so that the subtraction cannot overflow. Rounding absorbs small
    // differences in size: a record 63 high with frames of 16 gives 3.94, which counts as 4.
    const double frames = std::round(double(int64_t(record->bottom) - record->top) / double(height));
    // The cap comes before the conversion, since a tiny height could give a quotient that does not
    // fit an int. An upside-down record gives a negative quotient and counts as 1.
    return frames >= 1 ? int(std::min(frames, 1e6)) : 1;
}

void draw_record(ImDrawList* draw_list, const UiArt& a, std::string_view resolved, const AtlasSprite* record,
                 int frame, int frames, float left, float top, float right, float bottom, uint32_t tint) {
    const ImVec2 p0 = page_point(left, top), p1 = page_point(right, bottom);
    // The sharp drawing is tried even when the atlas has no record of the sprite; the record is
    // needed only for the atlas image below.
    if (draw_sharp_sprite(draw_list, resolved, frame, frames, p0, p1, tint, kit().space.sy) || !record) return;
    // Callers may pass any frame count, so it is raised to at least 1 here.
    const SpriteRef ref = a.sprite_of(*record, frame, std::max(frames, 1));
    if (!ref.texture) return;
    draw_list->AddImage(texture_id(ref.texture), p0, p1, ref.uv0, ref.uv1, tint);
}

}  // namespace

int sprite_frames(std::string_view name, float height) {
    const UiArt* a = art();
    if (!(height > 0) || !a) return 1;
    return frames_of(a->find_sprite(resolve_sprite_name(name)), height);
}

void draw_sprite(ImDrawList* draw_list, std::string_view name, int frame, int frames, float left, float top,
                 float right, float bottom, uint32_t tint) {
    const UiArt* a = art();
    if (!a || !draw_list) return;
    const std::string_view resolved = resolve_sprite_name(name);
    draw_record(draw_list, *a, resolved, a->find_sprite(resolved), frame, frames, left, top, right, bottom, tint);
}

// Finds the record once and uses it both to count the frames and to draw, where sprite_frames
// followed by draw_sprite would look the name up twice.
void draw_sprite_fitted(ImDrawList* draw_list, std::string_view name, int frame, float frames_height, float left,
                        float top, float right, float bottom, uint32_t tint) {
    const UiArt* a = art();
    if (!a || !draw_list) return;
    const std::string_view resolved = resolve_sprite_name(name);
    const AtlasSprite* record = a->find_sprite(resolved);
    draw_record(draw_list, *a, resolved, record, frame, frames_of(record, frames_height), left, top, right, bottom,
                tint);
}

void sprite(std::string_view name, int frame, int frames, float left, float top, float right, float bottom,
            uint32_t tint) {
    draw_sprite(window_list(), name, frame, frames, left, top, right, bottom, tint);
}

void draw_page_sprite(std::string_view name) {
    draw_sprite(ImGui::GetBackgroundDrawList(), name, 0, 1, 0, 0, 1024, 768, 0xffffffff);
}

// ---- Images and fills ----

void image(const Image& picture, float left, float top, float right, float bottom, uint32_t tint, bool fit) {
    if (!picture.texture) return;
    // Without a positive size there is no ratio to keep, and the picture is stretched over the
    // box.
    if (fit && picture.width > 0 && picture.height > 0) {
        // The smaller ratio makes the whole picture fit: one of 100 by 50 in a box of 200 by 200
        // gets scale 2, fills the width and is centred between 50 and 150 down.
        const float scale = std::min((bottom - top) / picture.height, (right - left) / picture.width);
        const float hw = picture.width * scale * 0.5f, hh = picture.height * scale * 0.5f;
        const float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
        left = cx - hw;
        right = cx + hw;
        top = cy - hh;
        bottom = cy + hh;
    }
    window_list()->AddImage(texture_id(picture.texture), page_point(left, top), page_point(right, bottom),
                            ImVec2(0, 0), ImVec2(1, 1), tint);
}

void fill(float left, float top, float right, float bottom, uint32_t colour) {
    window_list()->AddRectFilled(page_point(left, top), page_point(right, bottom), colour);
}

// Strokes a rectangle, or copies the stroke kept from an earlier frame. The nth outline of a frame
// uses the nth slot of the kit's log, so a page that draws the same outlines in the same order
// finds them all again. A changed order costs a new stroke but draws nothing wrong, because the
// key is compared first.
void frame_line(ImDrawList* draw_list, float left, float top, float right, float bottom, uint32_t colour,
                float thickness) {
    const ImVec2 p0 = page_point(left, top), p1 = page_point(right, bottom);
    // Corners snap to half pixels inside the box: 10.3 becomes 10.5 and a far edge at 50.8 becomes
    // 49.5. Movement within one pixel therefore leaves the key unchanged.
    const ImVec2 a(std::floor(p0.x) + 0.5f, std::floor(p0.y) + 0.5f), b(std::floor(p1.x) - 0.5f, std::floor(p1.y) - 0.5f);
    // The library's stroke reads its points, colour and thickness, the list's flags and fringe,
    // and the atlas's white pixel and line textures; an open path would join the outline.
    KitState::Outline::Key key;
    // These cases are drawn directly and take no slot, so the outlines after them keep their
    // places in the log. A colour with zero alpha adds no vertices, which leaves nothing to keep.
    if ((colour & IM_COL32_A_MASK) == 0 || draw_list->_Path.Size != 0 ||
        !compat::draw_list_line_uvs(draw_list, int(std::max(thickness, 1.0f)), key.lines)) {
        draw_list->AddRect(a, b, colour, 0, 0, thickness);
        return;
    }
    key.x0 = a.x;
    key.y0 = a.y;
    key.x1 = b.x;
    key.y1 = b.y;
    key.thickness = thickness;
    key.fringe = compat::draw_list_fringe(draw_list);
    key.colour = colour;
    key.flags = draw_list->Flags;
    const ImVec2 white = compat::draw_list_white_uv(draw_list);
    key.white[0] = white.x;
    key.white[1] = white.y;

    KitState::Outlines& log = kit().outlines;
    // The first kept outline of a new frame starts again at slot 0, while the slots keep their
    // contents from the frame before.
    if (log.frame != ImGui::GetFrameCount()) {
        log.frame = ImGui::GetFrameCount();
        log.next = 0;
    }
    // The log grows to the largest number of outlines a frame has needed. The reference taken next
    // stays good because nothing is added after it in this call.
    if (log.next == log.drawn.size()) log.drawn.emplace_back();
    KitState::Outline& o = log.drawn[log.next++];
    // The bytes are compared as a whole, so whatever affects the stroke must be in the key, and a
    // field added to it must be filled in above.
    if (o.vertices > 0 && std::memcmp(&o.key, &key, sizeof key) == 0) {
        draw_list->PrimReserve(o.indices, o.vertices);
        // Read after the reservation, since PrimReserve may begin a new vertex offset and set the
        // running index back to 0.
        const unsigned first = draw_list->_VtxCurrentIdx;
        if (first != o.first) {
            // Stored indices are moved to the new base: with an old first of 40 and a new one of
            // 100, index 42 becomes 102.
            for (int i = 0; i < o.indices; ++i) o.idx[i] = ImDrawIdx(o.idx[i] - o.first + first);
            o.first = first;
        }
        std::memcpy(draw_list->_VtxWritePtr, o.vtx, sizeof(ImDrawVert) * size_t(o.vertices));
        std::memcpy(draw_list->_IdxWritePtr, o.idx, sizeof(ImDrawIdx) * size_t(o.indices));
        // PrimReserve only makes room, so the write pointers and running index are advanced by
        // hand; otherwise the next shape would overwrite this one.
        draw_list->_VtxWritePtr += o.vertices;
        draw_list->_IdxWritePtr += o.indices;
        draw_list->_VtxCurrentIdx += unsigned(o.vertices);
        return;
    }
    const int vertices_before = draw_list->VtxBuffer.Size, indices_before = draw_list->IdxBuffer.Size;
    draw_list->AddRect(a, b, colour, 0, 0, thickness);
    o.key = key;
    o.vertices = draw_list->VtxBuffer.Size - vertices_before;
    o.indices = draw_list->IdxBuffer.Size - indices_before;
    // Worked back from the index after the stroke, because AddRect itself may have begun a new
    // vertex offset.
    o.first = draw_list->_VtxCurrentIdx - unsigned(o.vertices);
    bool kept = o.vertices > 0 && o.vertices <= int(std::size(o.vtx)) && o.indices <= int(std::size(o.idx));
    for (int i = 0; kept && i < o.indices; ++i) {
        o.idx[i] = draw_list->IdxBuffer[indices_before + i];
        // The subtraction is unsigned, so an index below the first wraps to a huge number and
        // fails the same test as one past the end.
        kept = unsigned(o.idx[i]) - o.first < unsigned(o.vertices);
    }
    if (!kept) {
        // A vertex count of zero marks the slot as empty, and the next outline to use it is
        // stroked afresh.
        o.vertices = 0;
        return;
    }
    std::memcpy(o.vtx, &draw_list->VtxBuffer[vertices_before], sizeof(ImDrawVert) * size_t(o.vertices));
}

// ---- Text ----

void draw_label(ImDrawList* draw_list, float left, float top, float right, float bottom, std::string_view text,
                uint32_t colour, int halign, bool bold, float size, bool clip, bool top_align) {
    if (text.empty() || !draw_list) return;
    const ImVec2 p0 = page_point(left, top), p1 = page_point(right, bottom);
    // Clipped to a box the list's clip leaves nothing of (a row or column past the screen's
    // edge): no pixel of it would show.
    if (clip) {
        const ImVec2 c0 = draw_list->GetClipRectMin(), c1 = draw_list->GetClipRectMax();
        if (!(std::min(p1.x, c1.x) > std::max(p0.x, c0.x) && std::min(p1.y, c1.y) > std::max(p0.y, c0.y))) return;
    }
    ImFont* font = bold ? font_dazudad_bold() : font_dazudad();
    // Text never goes below 6 pixels: size 12 at a scale of 0.4 would be 4.8 and is raised to 6.
    const float pixels = std::max(size * kit().space.sy, 6.0f);
    const char* begin = text.data();
    const char* end = begin + text.size();
    // Measured only for what the placing needs: a left-aligned line is as tall as its size.
    ImVec2 ts(0, 0);
    // Centred and right-aligned text needs its width, and a line break makes the height more than
    // one line. Other text skips the measuring, and its height is taken as the font size.
    if (halign == 1 || halign == 2 || std::memchr(begin, '\n', text.size()) || !(font || ImGui::GetFont())) {
        ts = compat::text_size(font, pixels, begin, end);
    } else if (!top_align) {
        ts.y = pixels;
    }
    float x = p0.x + 2 * kit().space.sx;
    if (halign == 2) x = p1.x - ts.x - 2 * kit().space.sx;
    if (halign == 1) x = (p0.x + p1.x - ts.x) / 2;
    float y = top_align ? p0.y + 2 * kit().space.sy : (p0.y + p1.y - ts.y) / 2;
    // Whole pixels keep the glyphs from being smeared between two pixels.
    x = std::floor(x);
    y = std::floor(y);
    // The shadow is black with two thirds of the text's alpha, 255 giving 170, so it fades along
    // with the text.
    const uint32_t shadow = ((colour >> 24) * 2 / 3) << 24;
    const ImVec4 box(p0.x, p0.y, p1.x, p1.y);
    compat::add_text_shadowed(draw_list, font, pixels, ImVec2(x, y), shadow, colour, begin, end, clip ? &box : nullptr);
}

void label(float left, float top, float right, float bottom, std::string_view text, uint32_t colour, int halign,
           bool bold, float size) {
    draw_label(window_list(), left, top, right, bottom, text, colour, halign, bold, size, true, false);
}

bool usable_rect(const PageNode& node, float& left, float& top, float& right, float& bottom) {
    int l = 0, t = 0, r = 0, b = 0;
    // The outputs are left untouched on failure, so index records keep their zeros. Top and bottom
    // are not compared with each other; a caller that needs a positive height must test it.
    if (!node.rect(l, t, r, b) || !(r > l && r > 0 && b > 0)) return false;
    left = float(l);
    top = float(t);
    right = float(r);
    bottom = float(b);
    return true;
}

void node_label(const PageNode& root, int id, std::string_view text, uint32_t colour, int halign, bool bold) {
    const PageNode* node = root.find(id, "TEXT");
    int l = 0, t = 0, r = 0, b = 0;
    if (!node || !node->rect(l, t, r, b)) return;
    // This reads the plain rectangle rather than the usable one, so a node written with top and
    // bottom swapped is put in order here.
    const float top = float(std::min(t, b));
    float bottom = float(std::max(t, b));
    // A box too low for a line of text is given 18 units: 100 to 104 becomes 100 to 118.
    if (bottom - top < 12) bottom = top + 18;
    // Left-aligned text is not clipped and may run past the node's right edge.
    draw_label(window_list(), float(l), top, float(r), bottom, text, colour, halign, bold, 12, halign != 0, true);
}

void node_text(const PageNode& root, int id, std::string_view text, uint32_t colour) {
    float l, t, r, b;
    if (text.empty() || !root.find_usable(id, "TEXT", l, t, r, b)) return;
    const ImVec2 p0 = page_point(l, t), p1 = page_point(r, b);
    compat::add_text_wrapped(window_list(), font_dazudad_bold(), 12 * kit().space.sy, p0, colour, text.data(),
                             text.data() + text.size(), p1.x - p0.x, ImVec4(p0.x, p0.y, p1.x, p1.y));
}

void wrapped_text(float left, float top, float right, float bottom, std::string_view text, uint32_t colour,
                  float size) {
    if (text.empty()) return;
    const ImVec2 p0 = page_point(left, top), p1 = page_point(right, bottom);
    // The text is inset by 2 units, and the wrap width below is 4 units less than the box, which
    // leaves 2 free on the right as well.
    const ImVec2 at(std::floor(p0.x + 2 * kit().space.sx), std::floor(p0.y + 1 * kit().space.sy));
    compat::add_text_wrapped(window_list(), font_dazudad_bold(), std::max(size * kit().space.sy, 6.0f), at, colour,
                             text.data(), text.data() + text.size(), p1.x - p0.x - 4 * kit().space.sx,
                             ImVec4(p0.x, p0.y, p1.x, p1.y));
}

void name_label(float left, float top, float right, float bottom, std::string_view text, int index, int halign,
                float size) {
    if (text.empty()) return;
    ImFont* font = font_dazudad_bold();
    const float pixels = std::max(size * kit().space.sy, 6.0f);
    const ImVec2 ts = compat::text_size(font, pixels, text.data(), text.data() + text.size());
    const ImVec2 p0 = page_point(left, top), p1 = page_point(right, bottom);
    float x = p0.x + 2 * kit().space.sx;
    if (halign == 2) x = p1.x - ts.x - 2 * kit().space.sx;
    if (halign == 1) x = (p0.x + p1.x - ts.x) / 2;
    const float y = (p0.y + p1.y - ts.y) / 2;
    ImDrawList* list = window_list();
    // draw_name is given no clip box, so the clip is set on the list, narrowed to what was already
    // in force, and must be popped afterwards.
    list->PushClipRect(p0, p1, true);
    draw_name(list, font, pixels, ImVec2(std::floor(x), std::floor(y)), text, index, 0xffe6e6e6);
    list->PopClipRect();
}

void flow_text(ImDrawList* draw_list, float left, float top, float right, float bottom, std::string_view text,
               uint32_t colour) {
    if (text.empty() || !draw_list) return;
    ImFont* font = font_dazudad_bold();
    const float pixels = 12 * kit().space.sy;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const ImVec2 ts = compat::text_size(font, pixels, begin, end);
    const ImVec2 p0 = page_point(left, top), p1 = page_point(right, bottom);
    // One pass is the box's width plus the text's, from just outside the right edge to just past
    // the left one.
    const float run = (p1.x - p0.x) + ts.x;
    // In a box of 300 pixels with a text of 100 and scale 1, a pass is 400, so at time 7 the
    // offset is 420 less 400, or 20. The test keeps fmod from dividing by zero.
    const float offset = run > 0 ? std::fmod(float(time()) * 60 * kit().space.sx, run) : 0;
    draw_list->PushClipRect(p0, p1, true);
    compat::add_text(draw_list, font, pixels, ImVec2(std::floor(p1.x - offset), std::floor((p0.y + p1.y - ts.y) / 2)),
                     colour, begin, end);
    draw_list->PopClipRect();
    // The text's place depends on the time, so another frame is asked for even when nothing else
    // on the page changes.
    Tessel::RequestRedraw();
}

void node_flowtext(const PageNode& root, int id, std::string_view text) {
    float l, t, r, b;
    const PageNode* node = root.find_usable(id, "FLOWTEXT", l, t, r, b);
    if (!node) return;
    bool found = false;
    uint32_t colour = node->color("COLOR", &found);
    if (!found) colour = 0xff4a4afb;
    // Text from the caller replaces the node's own message. When both are empty, flow_text returns
    // without drawing or asking for a redraw.
    const std::string msg = text.empty() ? node->str_prop("MSG") : std::string(text);
    flow_text(window_list(), l, t, r, b, msg, colour);
}

}  // namespace lkv::ui
