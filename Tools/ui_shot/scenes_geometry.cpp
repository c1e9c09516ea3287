// Path stroking and polygon filling on their own: caps, joins, trims, gradients and rounded
// corners; fill rules on nested, opposite-winding and concave shapes.
#include <imgui.h>

#include <cmath>
#include <vector>

#include "Engine/UI/Icons/fill.h"
#include "Engine/UI/Icons/stroke.h"
#include "shot.h"

namespace ui_shot {

namespace {

constexpr float kPi = 3.14159265f;
constexpr ImU32 kInk = IM_COL32(230, 200, 120, 255);
constexpr ImU32 kGuide = IM_COL32(90, 100, 120, 255);
constexpr ImU32 kFill = IM_COL32(90, 170, 230, 255);

// Sets only what the strokes here vary, always in kInk. Trims and the end colour keep
// StrokeStyle's defaults until a caller changes them on the returned copy.
Tessel::StrokeStyle style(float width, int cap, int join) {
    Tessel::StrokeStyle s;
    s.Color = kInk;
    s.Width = width;
    s.Cap = cap;
    s.Join = join;
    return s;
}

void draw_strokes(Frame&) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    // Caps: butt, square, round, each over a thin guide that marks the end points.
    const int caps[3] = {Tessel::LineCap_Butt, Tessel::LineCap_Square, Tessel::LineCap_Round};
    // Columns start at x 60, 300 and 540. The butt cap should end on the guides, while the square
    // and round ones reach half the width, 12 pixels, beyond them. The guides are added after the
    // stroke so that they stay visible on top of it.
    for (int i = 0; i < 3; ++i) {
        const float x = 60 + 240.0f * static_cast<float>(i);
        const ImVec2 line[2] = {{x, 60}, {x + 140, 60}};
        const Tessel::StrokeStyle s = style(24, caps[i], Tessel::LineJoin_Miter);
        Tessel::StrokePath(dl, line, 2, &s, false);
        dl->AddLine(ImVec2(x, 30), ImVec2(x, 90), kGuide);
        dl->AddLine(ImVec2(x + 140, 30), ImVec2(x + 140, 90), kGuide);
    }
    // Joins: miter, bevel, round.
    const int joins[3] = {Tessel::LineJoin_Miter, Tessel::LineJoin_Bevel, Tessel::LineJoin_Round};
    for (int i = 0; i < 3; ++i) {
        const float x = 60 + 240.0f * static_cast<float>(i);
        // The arms meet at about 76 degrees, so with a width of 20 a full miter point reaches some
        // 16 pixels above the corner, a round join 10 and a bevel about 6: far enough apart to
        // tell by eye.
        const ImVec2 vee[3] = {{x, 220}, {x + 70, 130}, {x + 140, 220}};
        const Tessel::StrokeStyle s = style(20, Tessel::LineCap_Butt, joins[i]);
        Tessel::StrokePath(dl, vee, 3, &s, false);
    }
    // Trims: an arc of a circle, a closed square cut across its first point, and a gradient.
    Tessel::StrokeStyle ring = style(10, Tessel::LineCap_Round, Tessel::LineJoin_Round);
    // Trims are fractions of the path's length: 0.1 to 0.7 leaves 60 percent of the circle, 216
    // degrees.
    ring.TrimStart = 0.1f;
    ring.TrimEnd = 0.7f;
    Tessel::StrokeCircle(dl, ImVec2(130, 310), 50, &ring);
    const ImVec2 square[4] = {{320, 260}, {420, 260}, {420, 360}, {320, 360}};
    Tessel::StrokeStyle wrap = style(10, Tessel::LineCap_Butt, Tessel::LineJoin_Miter);
    // The outline is 400 long, so the stroke runs from 320 to 520, past the end and on from the
    // start. It begins at (320, 340) on the left side, turns the first corner, follows the top and
    // stops at (420, 280). The path must be closed for this.
    wrap.TrimStart = 0.8f;
    wrap.TrimEnd = 1.3f;
    Tessel::StrokePath(dl, square, 4, &wrap, true);
    const ImVec2 wave[4] = {{540, 340}, {600, 270}, {680, 350}, {740, 280}};
    Tessel::StrokeStyle grad = style(14, Tessel::LineCap_Round, Tessel::LineJoin_Round);
    grad.Color = IM_COL32(240, 90, 80, 255);
    grad.EndColor = IM_COL32(80, 140, 240, 255);
    Tessel::StrokeRoundedPath(dl, wave, 4, 30, &grad, false);
    // Rounded zigzag and thin strokes (alpha scaled below the fringe width).
    std::vector<ImVec2> zigzag;
    // Even points lie at y 450 and odd ones at 400, so each leg is about 64 pixels long and has
    // room for a corner radius of 10 at both ends.
    for (int i = 0; i < 8; ++i)
        zigzag.push_back(ImVec2(60 + 40.0f * static_cast<float>(i), i % 2 ? 400.0f : 450.0f));
    const Tessel::StrokeStyle z = style(6, Tessel::LineCap_Round, Tessel::LineJoin_Round);
    Tessel::StrokeRoundedPath(dl, zigzag.data(), static_cast<int>(zigzag.size()), 10, &z, false);
    const float widths[4] = {0.5f, 1, 2, 4};
    for (int i = 0; i < 4; ++i) {
        const float y = 400 + 16.0f * static_cast<float>(i);
        // Each line drops 8 pixels over 320, so it crosses pixel rows slowly and uneven edges
        // would show.
        const ImVec2 line[2] = {{420, y}, {740, y + 8}};
        const Tessel::StrokeStyle s = style(widths[i], Tessel::LineCap_Butt, Tessel::LineJoin_Miter);
        Tessel::StrokePath(dl, line, 2, &s, false);
    }
}

// Clockwise as seen on screen, where y grows downwards. Swapping the second and fourth corners
// reverses the direction and keeps the shape and the first point.
std::vector<ImVec2> square(ImVec2 c, float half, bool clockwise) {
    std::vector<ImVec2> s = {{c.x - half, c.y - half}, {c.x + half, c.y - half},
                             {c.x + half, c.y + half}, {c.x - half, c.y + half}};
    if (!clockwise) std::swap(s[1], s[3]);
    return s;
}

// The first point is not repeated at the end; the fill closes the contour. Every circle runs the
// same way round, which matters under the non-zero rule.
std::vector<ImVec2> circle(ImVec2 c, float r, int n) {
    std::vector<ImVec2> s;
    for (int i = 0; i < n; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
        s.push_back(ImVec2(c.x + r * std::cos(a), c.y + r * std::sin(a)));
    }
    return s;
}

// The pointers refer straight into contours, which has to stay unchanged until FillPolygons
// returns. Entry i of ptrs and of counts describe the same contour.
void fill(ImDrawList* dl, const std::vector<std::vector<ImVec2>>& contours, int rule) {
    std::vector<const ImVec2*> ptrs;
    std::vector<int> counts;
    for (const auto& c : contours) {
        ptrs.push_back(c.data());
        counts.push_back(static_cast<int>(c.size()));
    }
    Tessel::FillPolygons(dl, ptrs.data(), counts.data(), static_cast<int>(ptrs.size()), kFill, rule);
}

void draw_fills(Frame&) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    // Top row: two squares in the same direction (non-zero, even-odd), then in opposite
    // directions (non-zero, even-odd).
    const float xs[4] = {110, 300, 490, 680};
    for (int i = 0; i < 4; ++i) {
        const ImVec2 c(xs[i], 130);
        const bool opposite = i >= 2;
        const int rule = i % 2 ? Tessel::FillRule_EvenOdd : Tessel::FillRule_NonZero;
        // Only the first picture should be solid: its inner square has winding 2, which is not
        // zero. Even-odd sees two crossings and leaves a hole in the second and fourth, and in the
        // third the opposite directions cancel to 0.
        fill(dl, {square(c, 75, true), square(c, 35, !opposite)}, rule);
    }
    // Bottom row: a concave star, three nested squares (even-odd), a disc with two holes, and a
    // concave comb.
    std::vector<ImVec2> star;
    for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart, starting straight up at (110, 265), with even ones on the
        // outer radius and odd ones on the inner.
        const float a = static_cast<float>(i) * kPi / 5 - kPi / 2;
        const float r = i % 2 ? 36.0f : 85.0f;
        star.push_back(ImVec2(110 + r * std::cos(a), 350 + r * std::sin(a)));
    }
    fill(dl, {star}, Tessel::FillRule_NonZero);
    const ImVec2 c(300, 350);
    // Counting inwards the depths are 1, 2 and 3, so the outer band and the centre are filled and
    // the band between is empty.
    fill(dl, {square(c, 75, true), square(c, 50, true), square(c, 25, true)},
         Tessel::FillRule_EvenOdd);
    // The three circles run the same way, so it is even-odd that cuts the holes. They lie inside
    // the disc, 21 pixels apart; where they overlapped, the depth would be 3 and filled again.
    fill(dl, {circle(ImVec2(490, 350), 75, 64), circle(ImVec2(460, 350), 22, 32),
              circle(ImVec2(525, 350), 22, 32)},
         Tessel::FillRule_EvenOdd);
    std::vector<ImVec2> comb = {{610, 275}, {750, 275}, {750, 425}};
    // Walks the bottom edge from right to left so that the outline never crosses itself. Each step
    // cuts a slot 12 wide up to y 310, the first from x 720 to 708, leaving a spine 35 high along
    // the top.
    for (int i = 0; i < 4; ++i) {
        const float x = 720 - 30.0f * static_cast<float>(i);
        comb.push_back(ImVec2(x, 425));
        comb.push_back(ImVec2(x, 310));
        comb.push_back(ImVec2(x - 12, 310));
        comb.push_back(ImVec2(x - 12, 425));
    }
    comb.push_back(ImVec2(610, 425));
    fill(dl, {comb}, Tessel::FillRule_NonZero);
}

}  // namespace

void add_scenes_geometry(SceneList& out) {
    Scene s;
    s.name = "strokes";
    s.about = "stroke caps, joins, trims, a gradient, rounded corners and thin strokes";
    s.draw = draw_strokes;
    out.push_back(s);
    // push_back stored a copy, so the same Scene can be changed and added again; fields not set
    // here carry over.
    s.name = "fills";
    s.about = "fill rules on nested and opposite squares, a concave star, holes and a comb";
    s.draw = draw_fills;
    out.push_back(s);
}

}  // namespace ui_shot
