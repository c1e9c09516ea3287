// The EMBLEM MAKER: a clan's vector emblem composed on a canvas from two palettes, with handles,
// sliders, swatches, a colour picker and code, undo and redo, previews at worn sizes, and Confirm
// into the founding form or to the web service.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Engine/UI/imgui_compat.h"
#include "Game/Client/App/app.h"
#include "Game/Rules/names.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Social/clan_screens.h"
#include "Game/UI/Social/emblem_edit.h"
#include "Game/UI/Social/social.h"
#include "Game/UI/Social/social_ids.h"

namespace lkv {
namespace {

namespace compat = eng::imgui_compat;

constexpr uint32_t kDim = IM_COL32(128, 128, 122, 255);
constexpr uint32_t kBright = IM_COL32(206, 206, 200, 255);
constexpr uint32_t kRowText = IM_COL32(230, 230, 226, 255);
constexpr uint32_t kGround = IM_COL32(34, 34, 31, 255);
constexpr uint32_t kChecker = IM_COL32(42, 42, 38, 255);
constexpr uint32_t kGuide = IM_COL32(255, 255, 255, 26);
constexpr uint32_t kSelection = IM_COL32(202, 228, 80, 220);
constexpr uint32_t kHover = IM_COL32(202, 228, 80, 255);

// Red, green and blue of each swatch. The position in the table sets both its place in the grid,
// eight to a row, and its control id, kEmblemSwatchFirst plus the index.
constexpr uint8_t kSwatches[16][3] = {
    {255, 255, 255}, {200, 200, 196}, {120, 120, 116}, {20, 20, 18},  {220, 40, 36},  {128, 22, 22},
    {236, 146, 38},  {224, 196, 110}, {244, 226, 80},  {202, 228, 80}, {60, 160, 60},  {40, 130, 120},
    {90, 200, 236},  {50, 100, 210},  {26, 44, 96},    {140, 70, 190},
};

// Turns a screen x into page units, so that the picker's measured right edge can place page
// controls beside it. The floor under the scale keeps the division finite.
float page_x_of(float pixels) { return (pixels - ui::page_origin().x) / std::max(ui::page_scale_x(), 0.0001f); }

// The palette's sample of a shape, centred in its cell.
void palette_cell(App& app, int shape, float l, float t, float r, float b) {
    EmblemLayer layer;
    layer.shape = uint8_t(shape);
    layer.x = layer.y = 100;
    layer.width = layer.height = 150;
    layer.red = 214;
    layer.green = 214;
    layer.blue = 208;
    const ImVec2 c = ui::page_point((l + r) / 2, (t + b) / 2);
    const float radius = 0.5f * std::min(ui::page_dy(b - t), ui::page_dx(r - l));
    // The shared renderer may be null; a local one then draws for this call alone.
    EmblemRenderer* shared = emblem_renderer(app);
    EmblemRenderer local;
    (shared ? *shared : local).draw_layer(ImGui::GetWindowDrawList(), layer, c, radius, 1.0f);
    if (ImGui::IsMouseHoveringRect(ui::page_point(l, t), ui::page_point(r, b))) {
        ImGui::SetTooltip("%s", emblem_shape_name(uint8_t(shape)));
    }
}

// A layer-list row: the layer as a small icon, then its shape's name.
void list_row(App& app, const EmblemLayer& source, float l, float t, float r, float b) {
    EmblemLayer icon = source;
    icon.x = icon.y = 100;
    icon.alpha = 255;
    // Scales the larger side to 170 and the other in proportion: 100 by 50 becomes 170 by 85. The
    // 1 in the list avoids a division by zero for a layer without size.
    const int larger = std::max<int>({source.width, source.height, 1});
    icon.width = uint8_t(int(source.width) * 170 / larger);
    icon.height = uint8_t(int(source.height) * 170 / larger);
    EmblemRenderer* shared = emblem_renderer(app);
    EmblemRenderer local;
    (shared ? *shared : local)
        .draw_layer(ImGui::GetWindowDrawList(), icon, ui::page_point(l + 13, (t + b) / 2), ui::page_dy(9), 1.0f);
    ui::label(l + 30, t, r - 4, b, emblem_shape_name(source.shape), kRowText, 0, false, 12);
}

// One row of the slider column. The id is both the control's id and the key by which slider_value
// and set_slider find the layer's field, so a new row needs a case in both.
struct Slider {
    int id;
    const char* caption;
    float top, bottom, minimum, maximum;
    const char* format;
    float rest;  // shown in brackets without a layer
};
// The ranges match the clamps in set_slider, so a value taken from the track is stored as shown
// apart from rounding. 548 has no case of its own and is served by the default branches.
constexpr Slider kSliders[] = {
    {540, "Across", 432, 450, 0, 200, "%.0f", 100},  {541, "Down", 454, 472, 0, 200, "%.0f", 100},
    {542, "Width", 476, 494, 2, 250, "%.0f", 100},   {543, "Height", 498, 516, 2, 250, "%.0f", 100},
    {544, "Turn", 520, 538, 0, 359, "%.0f deg", 0},  {547, "Weight", 566, 584, 0, 7, "%.0f", 0},
    {548, "Opacity", 588, 606, 16, 255, "%.0f", 255},
};

float slider_value(const EmblemLayer& l, int id) {
    switch (id) {
        case 540: return l.x;
        case 541: return l.y;
        case 542: return l.width;
        case 543: return l.height;
        case 544: return l.rotation;
        // The weight sits in bits 1 to 3 of flags, beside the outline bit 0 and the mirror bit
        // 0x10. Flags of 0x0b give weight 5 with the outline on.
        case 547: return float((l.flags >> 1) & 7);
        default: return l.alpha;
    }
}
// Rounds first, then limits the value while it is still a long, so the narrowing casts cannot
// wrap.
void set_slider(EmblemLayer& l, int id, float value) {
    const long v = std::lround(value);
    switch (id) {
        case 540: l.x = uint8_t(std::clamp(v, 0L, 200L)); break;
        case 541: l.y = uint8_t(std::clamp(v, 0L, 200L)); break;
        case 542: l.width = uint8_t(std::clamp(v, 2L, 250L)); break;
        case 543: l.height = uint8_t(std::clamp(v, 2L, 250L)); break;
        case 544: l.rotation = uint16_t(((v % 360) + 360) % 360); break;
        // Clears only the weight bits before putting the new ones in. Flags 0x11 with weight 5
        // become 0x11 | 0x0a = 0x1b, so outline and mirror survive.
        case 547: l.flags = uint8_t((l.flags & ~0x0e) | (std::clamp(v, 0L, 7L) << 1)); break;
        default: l.alpha = uint8_t(std::clamp(v, 16L, 255L)); break;
    }
}

}  // namespace

// Runs once a frame and both draws and edits. Keys come first, then the pointer on the canvas, the
// palettes, the layer list and its buttons, and the selected layer's controls. Undo and redo
// bookkeeping follows the edits, and Confirm comes last so that it hands over what the whole frame
// produced.
void emblem_modal(App& app) {
    UiState& ui = *app.ui_state;
    EmblemMaker& m = ui.emblem;
    bool open = true;
    if (!ui::begin_window("Emblem", 122, 92, 902, 676, "EMBLEM MAKER", &open)) {
        // A drag left running here would carry on when the window is next shown with the button
        // down.
        m.open = false;
        m.drag = 0;
        return;
    }
    // A full copy made before the first edit. record_step gets it at the end of the frame,
    // together with the moved flag that is passed to undo and redo.
    const EmblemMaker::Layers frame_start = m.mark.layers;
    bool moved = false;
    maker::clamp_selection(m);
    ImGuiIO& io = ImGui::GetIO();
    const bool shift = io.KeyShift;

    // Keys, while no field takes them and nothing is dragged.
    if (!io.WantTextInput && m.drag == 0) {
        if (compat::ctrl_letter_pressed('Z')) {
            if (shift) {
                m.redo(moved);
            } else {
                m.undo(moved);
            }
        } else if (compat::ctrl_letter_pressed('Y')) {
            m.redo(moved);
        }
        // Undo and redo can leave a list of another length, so the index is checked again before
        // it is used.
        maker::clamp_selection(m);
        if (m.selected >= 0 && compat::nav_key_pressed(compat::NavKey::del, false)) maker::remove_selected(m);
        // Asked anew because the removal just above may have left nothing selected. The four
        // arrows are separate tests, so two held together move the layer diagonally.
        if (m.selected >= 0) {
            const int step = shift ? 5 : 1;
            EmblemLayer& l = m.mark.layers[size_t(m.selected)];
            if (compat::nav_key_pressed(compat::NavKey::left, true)) maker::nudge(l, -step, 0);
            if (compat::nav_key_pressed(compat::NavKey::right, true)) maker::nudge(l, step, 0);
            if (compat::nav_key_pressed(compat::NavKey::up, true)) maker::nudge(l, 0, -step);
            if (compat::nav_key_pressed(compat::NavKey::down, true)) maker::nudge(l, 0, step);
        }
    }

    ui::bullet(140, 126, 440, "EMBLEM");

    // The canvas: square on screen, 300 units tall, centred on x 290.
    const float width = 300 * ui::page_scale_y() / std::max(ui::page_scale_x(), 0.01f);
    const float cl = 290 - width / 2, cr = 290 + width / 2;
    const ImVec2 c0 = ui::page_point(cl, 148), c1 = ui::page_point(cr, 448);
    // Kept in screen pixels, in the order left, top, right, bottom.
    m.canvas[0] = c0.x;
    m.canvas[1] = c0.y;
    m.canvas[2] = c1.x;
    m.canvas[3] = c1.y;
    ImDrawList* list = ImGui::GetWindowDrawList();
    ui::shade(cl - 1, 147, cr + 1, 449);
    list->AddRectFilled(c0, c1, kGround);
    const float cw = c1.x - c0.x, ch = c1.y - c0.y;
    for (int row = 0; row < 16; ++row) {
        // Odd rows start one column later, which staggers the squares; the ground already painted
        // shows through as the other colour.
        for (int col = row % 2; col < 16; col += 2) {
            const ImVec2 a(c0.x + cw * float(col) / 16, c0.y + ch * float(row) / 16);
            list->AddRectFilled(a, ImVec2(a.x + cw / 16, a.y + ch / 16), kChecker);
        }
    }
    list->AddLine(ImVec2((c0.x + c1.x) / 2, c0.y), ImVec2((c0.x + c1.x) / 2, c1.y), kGuide, 1);
    list->AddLine(ImVec2(c0.x, (c0.y + c1.y) / 2), ImVec2(c1.x, (c0.y + c1.y) / 2), kGuide, 1);
    draw_emblem(app, m.mark, cl, 148, cr, 448);

    // The pointer in design units.
    const ImVec2 mouse = io.MousePos;
    // With a canvas 600 pixels wide, a pointer 150 pixels from its left edge is at 50. The floor
    // of 1 pixel avoids dividing by zero, and values outside 0..200 are left as they are.
    const ImVec2 design((mouse.x - c0.x) / std::max(cw, 1.0f) * 200, (mouse.y - c0.y) / std::max(ch, 1.0f) * 200);
    // The margin of 14 units lets handles that stick out a little past the edge be caught. Clicks
    // farther off must not reach start_drag, which would take a click on a button for a miss and
    // drop the selection.
    const bool over = design.x >= -14 && design.x <= 214 && design.y >= -14 && design.y <= 214;
    auto to_screen = [&](ImVec2 d) { return ImVec2(c0.x + d.x / 200 * cw, c0.y + d.y / 200 * ch); };

    if (m.drag == 0 && ImGui::IsMouseClicked(0) && over) maker::start_drag(m, design);
    // A running drag does not ask for over, so the pointer may leave the canvas; the apply
    // functions limit what they store. A drag begun just above already acts in this frame, and for
    // a move the grab offset gives back the same centre.
    if (ImGui::IsMouseDown(0) && m.selected >= 0) {
        EmblemLayer& l = m.mark.layers[size_t(m.selected)];
        if (m.drag == 3) maker::apply_turn(l, design, shift);
        if (m.drag == 2) maker::apply_size(l, design, shift);
        if (m.drag == 1) maker::apply_move(l, m.grab, design);
    } else if (!ImGui::IsMouseDown(0)) {
        // Only the release of the button ends a drag.
        m.drag = 0;
    }
    const float wheel = ui::mouse_wheel();
    // The wheel is ignored away from the canvas, where it may be meant for a list, and during a
    // drag, which may be setting the same turn.
    if (m.selected >= 0 && over && m.drag == 0 && wheel != 0) maker::wheel_turn(m.mark.layers[size_t(m.selected)], wheel);

    // Drawn after the pointer's edits, so the frame and handles follow the layer's new box at
    // once. Positions go through to_screen, but the squares and the circle have fixed pixel sizes
    // and stay easy to catch at every scale.
    if (m.selected >= 0) {
        const EmblemLayer& l = m.mark.layers[size_t(m.selected)];
        ImVec2 corner[4];
        maker::corners(l, corner);
        ImVec2 screen[4];
        for (int i = 0; i < 4; ++i) screen[i] = to_screen(corner[i]);
        list->AddPolyline(screen, 4, kSelection, ImDrawFlags_Closed, 1);
        for (const ImVec2& s : screen) list->AddRectFilled(ImVec2(s.x - 4, s.y - 4), ImVec2(s.x + 4, s.y + 4), kSelection);
        const ImVec2 top = to_screen(EmblemRenderer::to_design(l, 0, -1)), ring = to_screen(maker::ring_handle(l));
        list->AddLine(top, ring, kSelection, 1);
        list->AddCircleFilled(ring, 5, kGround, 16);
        list->AddCircle(ring, 5, kSelection, 16, 1.5f);
    }
    ui::label(140, 452, 440, 467, "Drag a shape to move it, a corner to size it, the ring to turn it.", kDim, 0, false, 10);
    ui::label(140, 465, 440, 480, "Arrows nudge it, Delete takes it off, Ctrl+Z undoes.", kDim, 0, false, 10);

    ui::label(140, 510, 222, 528, "As it is worn", kBright, 0, false, 12);
    float x = 232;
    // All three are centred on y 522. The plate is 4 units wider than the mark, so a step of s +
    // 16 leaves 12 units between plates: they start at 232, 312 and 360.
    for (const float s : {64.0f, 32.0f, 16.0f}) {
        ui::shade(x, 520 - s / 2, x + s + 4, 524 + s / 2);
        draw_clan_mark(app, m.mark, x + 2, 522 - s / 2, x + s + 2, 522 + s / 2);
        x += s + 16;
    }

    // The palettes.
    if (ui::tab_text(kEmblemShapesTab, 456, 124, 560, 144, "Shapes", m.tab == 0)) m.tab = 0;
    if (ui::tab_text(kEmblemPicturesTab, 564, 124, 670, 144, "Pictures", m.tab == 1)) m.tab = 1;
    // Tile numbers start at 0 on both tabs. On the pictures tab kVectorShapes is added to get the
    // shape number, both for drawing a cell and for the layer that a click adds.
    const int first = m.tab == 1 ? kVectorShapes : 0;
    const int picked = ui::tiles(m.tab == 1 ? 1520 : 520, 456, 148, 670, 382, kVectorShapes, 34, -1,
                                 [&app, first](int i, float l, float t, float r, float b) {
                                     palette_cell(app, first + i, l, t, r, b);
                                 });
    // add_shape runs only for a valid pick, and since it refuses only a full emblem, its false
    // means the limit was reached.
    if (picked >= 0 && picked < kVectorShapes && !maker::add_shape(m, uint8_t(first + picked))) {
        ui::notify(ui::Toast(0), "An emblem holds %d shapes: take one off to add another.", int(Emblem::kMaxLayers));
    }
    ui::label(456, 386, 670, 401, "A click adds it to the emblem; point at one for its name.", kDim, 0, false, 10);

    // The layer list, top layer first.
    const int count = int(m.mark.layers.size());
    ui::bullet(686, 126, 884, eng::format("ON THE EMBLEM  (%zu of %d)", m.mark.layers.size(), int(Emblem::kMaxLayers)));
    // The list is stored bottom first but shown top first, so row and index are mirrored by count
    // - 1 - n in both directions. With 5 layers, index 4 is row 0 and index 1 is row 3.
    const int row = ui::row_list(kEmblemLayers, 686, 148, 884, 354, count, 22, m.selected >= 0 ? count - 1 - m.selected : -1,
                                 [&app, &m, count](int r, float l, float t, float rr, float b, bool, bool) {
                                     list_row(app, m.mark.layers[size_t(count - 1 - r)], l, t, rr, b);
                                 });
    if (row >= 0 && row < count) m.selected = count - 1 - row;
    // Taken after the list, so a row clicked in this frame already decides which buttons are live.
    const bool has = m.selected >= 0;
    if (ui::text_button(kEmblemRaise, 686, 360, 733.25f, 382, "Raise", has && m.selected < count - 1, "Over the shape above it")) {
        maker::restack(m, 1);
    }
    if (ui::text_button(kEmblemLower, 736.25f, 360, 783.5f, 382, "Lower", has && m.selected > 0, "Under the shape below it")) {
        maker::restack(m, -1);
    }
    if (ui::text_button(kEmblemCopy, 786.5f, 360, 833.75f, 382, "Copy", has && count < int(Emblem::kMaxLayers),
                        "Another of it, a little to the side")) {
        maker::copy_selected(m);
    }
    if (ui::text_button(kEmblemRemove, 836.75f, 360, 884, 382, "Remove", has, "Take the shape off the emblem (Delete)")) {
        maker::remove_selected(m);
    }

    // The selected layer's controls.
    maker::clamp_selection(m);
    // Points into the layer list, so it is taken only after the adding, copying, moving and
    // removing above. It must not be used past Start over, Surprise me, Undo or Redo, which can
    // replace or empty the list.
    EmblemLayer* sel = m.selected >= 0 ? &m.mark.layers[size_t(m.selected)] : nullptr;
    ui::bullet(456, 410, 884, sel ? "THE " + eng::to_upper(emblem_shape_name(sel->shape)) : std::string("NO SHAPE IN HAND"));
    // The weight slider is live for a layer with the outline flag, for each shape from
    // kVectorShapes on, and for shape 24; the other sliders need only a selection.
    const bool weighted = sel && ((sel->flags & 1) || sel->shape >= kVectorShapes || sel->shape == 24);
    for (const Slider& s : kSliders) {
        const bool live = s.id == 547 ? weighted : sel != nullptr;
        ui::label(456, s.top, 516, s.bottom, s.caption, live ? kBright : kDim, 0, false, 12);
        float value = sel ? slider_value(*sel, s.id) : s.rest;
        // The layer is written only when the trackbar reports a change, so merely showing a value
        // never alters it.
        if (ui::trackbar(s.id, 518, s.top, 670, s.bottom, &value, s.minimum, s.maximum, s.format, live) && sel) {
            set_slider(*sel, s.id, value);
        }
    }
    bool outline = sel && (sel->flags & 1), mirrored = sel && (sel->flags & 0x10);
    if (ui::checkbox(kEmblemOutline, 456, 544, "Outline only", &outline, sel != nullptr, "Its edge alone, not filled in") && sel) {
        // Changes bit 0 alone; the weight and mirror bits share the same byte and must survive.
        // The mirror box below does likewise with 0x10.
        sel->flags = uint8_t((sel->flags & ~1) | (outline ? 1 : 0));
    }
    if (ui::checkbox(kEmblemMirrored, 566, 544, "Mirrored", &mirrored, sel != nullptr, "Flipped left to right") && sel) {
        sel->flags = uint8_t((sel->flags & ~0x10) | (mirrored ? 0x10 : 0));
    }

    // Swatches.
    for (int i = 0; i < 16; ++i) {
        // Eight to a row: swatch 9 falls in column 1 of row 1, at 711 across and 454 down.
        const float l = 686 + 25 * float(i % 8), t = 432 + 22 * float(i / 8);
        bool hovered = false;
        const bool clicked = ui::region(kEmblemSwatchFirst + i, l, t, l + 21, t + 18, &hovered);
        const uint8_t* c = kSwatches[i];
        // Without a layer the swatches are still drawn, but faint, and the click test below
        // ignores them.
        ui::fill(l, t, l + 21, t + 18, IM_COL32(c[0], c[1], c[2], sel ? 255 : 90));
        const bool same = sel && sel->red == c[0] && sel->green == c[1] && sel->blue == c[2];
        if (same) {
            ui::frame_line(list, l, t, l + 21, t + 18, 0xffffffff, 2);
        } else {
            ui::frame_line(list, l, t, l + 21, t + 18, sel && hovered ? kHover : 0xff000000, 1);
        }
        if (clicked && sel) {
            sel->red = c[0];
            sel->green = c[1];
            sel->blue = c[2];
            ui::play_click();
        }
    }

    // The colour picker, its preview and its code.
    float rgb[3] = {sel ? float(sel->red) / 255 : 1.0f, sel ? float(sel->green) / 255 : 1.0f,
                    sel ? float(sel->blue) / 255 : 1.0f};
    ImGui::SetCursorScreenPos(ui::page_point(686, 482));
    ImGui::PushID("emblem_colour");
    if (!sel) ImGui::BeginDisabled();
    // The picker takes the hue bar, one frame height wide, and the inner spacing out of its width.
    // Adding both leaves a colour square 112 page units on a side.
    ImGui::SetNextItemWidth(ui::page_dy(112) + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x);
    const int flags = ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoTooltip |
                      ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_NoSidePreview |
                      ImGuiColorEditFlags_NoDragDrop | ImGuiColorEditFlags_PickerHueBar;
    if (ImGui::ColorPicker3("##picker", rgb, flags) && sel) {
        // The picker works in 0..1. Rounding instead of cutting gives an untouched channel its old
        // byte back: 36 / 255 * 255 may fall just short of 36 in float.
        sel->red = uint8_t(std::lround(std::clamp(rgb[0], 0.0f, 1.0f) * 255));
        sel->green = uint8_t(std::lround(std::clamp(rgb[1], 0.0f, 1.0f) * 255));
        sel->blue = uint8_t(std::lround(std::clamp(rgb[2], 0.0f, 1.0f) * 255));
    }
    // Must be read before another item is submitted, since ImGui reports the rectangle of the last
    // one.
    const float picker_right = page_x_of(ImGui::GetItemRectMax().x);
    // Pairs with BeginDisabled above. Both test sel, which must not be reassigned in between, or
    // ImGui's disabled stack would be left unbalanced.
    if (!sel) ImGui::EndDisabled();
    ImGui::PopID();
    // Held at 860 so that the preview and the code box keep at least 24 units of width up to 884,
    // however wide the picker turns out.
    const float pl = std::min(picker_right + 10, 860.0f);
    const uint32_t current = sel ? maker::rgb_of(*sel) : 0xffffffu;
    ui::fill(pl, 482, 884, 522,
             IM_COL32(current >> 16 & 0xff, current >> 8 & 0xff, current & 0xff, sel ? 255 : 60));
    ui::frame_line(list, pl, 482, 884, 522, 0xff000000, 1);
    ui::label(pl, 530, 884, 546, "Colour code", sel ? kBright : kDim, 0, false, 11);
    ui::edit_box(kEmblemColourText, pl, 548, 884, 567, m.colour_text, 7, "#RRGGBB", false, true, 0xaa000000, 0xffffffff);
    const bool typing = ImGui::IsItemActive();
    uint32_t typed = 0;
    if (sel && maker::parse_colour_code(m.colour_text, &typed) && typed != maker::rgb_of(*sel)) {
        maker::set_rgb(*sel, typed);
        m.colour_text_source = typed;  // the text keeps the typed form
    }
    const uint32_t shown = sel ? maker::rgb_of(*sel) : 0xffffffu;
    if (!typing && (shown != m.colour_text_source || m.colour_text.empty())) {
        // Padded to six digits, so 0x00ff00 reads #00FF00; parse_colour_code takes no shorter
        // form.
        m.colour_text = eng::format("#%06X", unsigned(shown));
        m.colour_text_source = shown;
    }

    // The bottom row.
    if (ui::text_button(kEmblemStartOver, 140, 634, 232, 658, "Start over", count > 0, "Take every shape off")) {
        m.mark.layers.clear();
        m.selected = -1;
    }
    if (ui::text_button(kEmblemSurprise, 238, 634, 334, 658, "Surprise me", true, "An emblem to start from")) {
        // Multiplication binds before the xor, so the layer count is spread out first and then
        // mixed with the clock, which varies the seed from click to click.
        const uint32_t seed = uint32_t(m.mark.layers.size()) * 7919u ^ clock_millis(app.now);
        m.mark.layers = EmblemMaker::surprise(seed).layers;
        // Selects the top layer of the new emblem, or nothing should it be empty.
        m.selected = int32_t(m.mark.layers.size()) - 1;
    }
    if (ui::text_button(kEmblemUndo, 340, 634, 412, 658, "Undo", !m.undo_stack.empty(), "Take the last change back (Ctrl+Z)")) {
        m.undo(moved);
    }
    if (ui::text_button(kEmblemRedo, 418, 634, 490, 658, "Redo", !m.redo_stack.empty(), "Put it back again (Ctrl+Y)")) {
        m.redo(moved);
    }
    if (m.mark.layers.empty()) {
        ui::label(500, 634, 712, 658, "With no shapes, the clan wears its Stonewatch mark.", kDim, 0, false, 11);
    }
    const bool confirm = ui::sprite_button(kEmblemConfirm, "confirm_1", 732, 626, 805, 667, true, nullptr, 3);
    const bool cancel = ui::sprite_button(kEmblemCancel, "cancel_1", 815, 626, 888, 667, true, nullptr, 3);

    // Called once, after the frame's edits, with the layers as they stood at its start and whether
    // the button is still down. An edit placed below this call would not be in the layers it sees.
    m.record_step(frame_start, moved, ImGui::IsMouseDown(0));
    // The bottom row may have changed the length of the list, so the index is put right before the
    // next frame.
    maker::clamp_selection(m);

    if (confirm) {
        // The mark is clamped before it goes to either destination.
        m.mark.clamp();
        if (m.purpose == 1) {
            app.session.set_clan_mark(m.mark);
        } else {
            // Only the founding form is filled in here and nothing is sent; the session gets the
            // mark on the other branch alone.
            ui.found_mark.layers = m.mark.layers;
        }
    }
    // Cancel and the window's own close leave both the session and the founding form untouched.
    // close_window is called for the two buttons only, as the other way out is already reported
    // through open.
    if (confirm || cancel || !open) {
        m.open = false;
        m.drag = 0;
        if (confirm || cancel) ui::close_window();
    }
    ui::end_window();
}

}  // namespace lkv
