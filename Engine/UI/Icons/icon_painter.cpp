/*
 * Turns icon shapes given in icon coordinates into pixel outlines, then strokes or fills them.
 * Shape methods map their coordinates, flatten curves into a reused point list and pass the result
 * to EmitStroke or EmitFill. Those two are the only exits: with a Recorder set they append points,
 * contours and a shape to it, otherwise they draw to DrawList with the current Stroke. The scratch
 * list is overwritten by the next shape, so nothing may hold on to it. Paths build up in a list of
 * their own between PathClear and PathStroke, so other shapes can be drawn in the meantime.
 */
#include "Engine/UI/Icons/icon_painter.h"

#include <algorithm>
#include <cmath>

#include "Engine/UI/tessel_math.h"
#include "Engine/UI/toolkit_state.h"

namespace Tessel {
namespace {

ImVec2 Sub(ImVec2 a, ImVec2 b) { return ImVec2(a.x - b.x, a.y - b.y); }
// Squared distance, so thresholds compared with it are squared too: 1e-8 means 0.0001 pixels.
float Dist2(ImVec2 a, ImVec2 b) {
    const ImVec2 d = Sub(a, b);
    return d.x * d.x + d.y * d.y;
}

// The floor of 12 keeps small circles round. For r = 1 the tolerance alone would give 5 segments.
int EllipseSegmentCount(float r) {
    if (r <= 0.2f) return 12;
    return std::clamp(ArcSegmentCount(r, 2 * kPi), 12, 256);
}

}  // namespace

// The buffers belong to the current UI context's state, so a context must be current whenever the
// painter draws without a Recorder.
IconScratch& GetIconScratch() {
    ToolkitState* state = CurrentToolkitState();
    IM_ASSERT(state && "drawing needs a current UI context");
    return state->icons.painter;
}

// With a Recorder set, this and the two accessors below use the recorder's own lists and never
// reach GetIconScratch, so recording does not need a UI context for them.
ImVector<ImVec2>& IconPainter::ScratchPoints() {
    return Recorder ? Recorder->ScratchPoints : GetIconScratch().ScratchPoints;
}
ImVector<ImVec2>& IconPainter::StrokeBuffer() {
    return Recorder ? Recorder->StrokeBuffer : GetIconScratch().StrokeBuffer;
}
ImVector<ImVec2>& IconPainter::PathPoints() {
    return Recorder ? Recorder->PathPoints : GetIconScratch().PathPoints;
}

// Chooses enough segments to keep each chord within 0.2 pixels of the arc: a chord spanning angle
// s strays by r * (1 - cos(s / 2)), solved here for s. For r = 10 the step is about 0.4 radians,
// so a full circle takes 16 segments. The result is always between 2 and 256.
int ArcSegmentCount(float radius, float sweep) {
    if (!(radius > 0.2f)) return 2;
    // The radius check above keeps the acos argument positive. The floor on the step prevents
    // division by zero when a huge radius rounds that argument to 1.
    const float step = std::max(2.0f * std::acos(1.0f - 0.2f / radius), 0.001f);
    const float n = std::ceil(std::fabs(sweep) / step);
    // Written as a negated test so that NaN also ends up at 2.
    if (!(n >= 2)) return 2;
    return n > 256 ? 256 : static_cast<int>(n);
}

// Appends count + 1 points, both ends included, and runs backwards when a1 < a0. The extra
// argument only raises the segment count: callers pass half the stroke width so that the outer
// edge of the line is smooth too.
void AppendArcPoints(ImVector<ImVec2>& list, ImVec2 centre, float rx, float ry, float a0, float a1,
                     float extra) {
    const int count = ArcSegmentCount(std::max(rx, ry) + extra, a1 - a0);
    for (int i = 0; i <= count; ++i) {
        const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(count);
        list.push_back(ImVec2(centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)));
    }
}

// Starts at the top and does not repeat the first point, so the contour has to be closed by
// whoever draws it.
void AppendEllipsePoints(ImVector<ImVec2>& list, ImVec2 centre, float rx, float ry, float extra) {
    const int count = EllipseSegmentCount(std::max(rx, ry) + extra);
    for (int i = 0; i < count; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(count) - kPi / 2;
        list.push_back(ImVec2(centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)));
    }
}

// Accepts the corners in any order and runs clockwise on screen. Starting in the middle of the top
// edge puts the closing seam on a straight run instead of a corner. Rounding is limited to half
// the shorter side: a 100 by 20 box with rounding 15 gets radius 10, so its short ends become half
// circles.
void AppendRoundedRectPoints(ImVector<ImVec2>& list, ImVec2 min, ImVec2 max, float rounding,
                             float extra) {
    const ImVec2 lo(std::min(min.x, max.x), std::min(min.y, max.y));
    const ImVec2 hi(std::max(min.x, max.x), std::max(min.y, max.y));
    const float r = std::clamp(rounding, 0.0f, 0.5f * std::min(hi.x - lo.x, hi.y - lo.y));
    list.push_back(ImVec2(0.5f * (lo.x + hi.x), lo.y));
    // Without this branch, a zero radius would stack several identical points on each corner.
    if (!(r > 0)) {
        list.push_back(ImVec2(hi.x, lo.y));
        list.push_back(ImVec2(hi.x, hi.y));
        list.push_back(ImVec2(lo.x, hi.y));
        list.push_back(ImVec2(lo.x, lo.y));
        return;
    }
    const ImVec2 centres[4] = {ImVec2(hi.x - r, lo.y + r), ImVec2(hi.x - r, hi.y - r),
                               ImVec2(lo.x + r, hi.y - r), ImVec2(lo.x + r, lo.y + r)};
    const int count = ArcSegmentCount(r + extra, kPi / 2);
    for (int corner = 0; corner < 4; ++corner) {
        const float a0 = static_cast<float>(corner) * kPi / 2 - kPi / 2;
        for (int i = 0; i <= count; ++i) {
            const float a = a0 + (kPi / 2) * static_cast<float>(i) / static_cast<float>(count);
            list.push_back(ImVec2(centres[corner].x + r * std::cos(a),
                                  centres[corner].y + r * std::sin(a)));
        }
    }
}

// Appends the curve after p0, which the caller must already have in the list. d1 and d2 are the
// control points' distances from the chord times its length, so the test stops once those
// distances add up to less than 0.15 pixels. If p0 equals p3 the test cannot pass and the curve is
// split, which keeps closed loops from collapsing. The level limit caps a curve at 2048 segments.
void AppendBezierPoints(ImVector<ImVec2>& list, ImVec2 p0, ImVec2 p1, ImVec2 p2, ImVec2 p3,
                        int level) {
    const ImVec2 d = Sub(p3, p0);
    const float d1 = std::fabs((p1.x - p3.x) * d.y - (p1.y - p3.y) * d.x);
    const float d2 = std::fabs((p2.x - p3.x) * d.y - (p2.y - p3.y) * d.x);
    const float len2 = d.x * d.x + d.y * d.y;
    if (0.0225f * len2 > (d1 + d2) * (d1 + d2) || level > 10) {
        list.push_back(p3);
        return;
    }
    auto mid = [](ImVec2 a, ImVec2 b) { return ImVec2(0.5f * (a.x + b.x), 0.5f * (a.y + b.y)); };
    // De Casteljau split at the midpoint: p0123 lies on the curve and is shared by both halves.
    // The first half must be appended first to keep the points in order.
    const ImVec2 p01 = mid(p0, p1), p12 = mid(p1, p2), p23 = mid(p2, p3);
    const ImVec2 p012 = mid(p01, p12), p123 = mid(p12, p23);
    const ImVec2 p0123 = mid(p012, p123);
    AppendBezierPoints(list, p0, p01, p012, p0123, level + 1);
    AppendBezierPoints(list, p0123, p123, p23, p3, level + 1);
}

void IconPainter::Line(float x1, float y1, float x2, float y2) {
    const ImVec2 pts[2] = {Map(x1, y1), Map(x2, y2)};
    EmitStroke(pts, 2, false, 0.0f);
}

// The scratch list is cleared before the input is read, so points must not refer to it. The corner
// radius is in icon units and is scaled along with the points.
void IconPainter::Polyline(const ImVec2* points, int count, bool closed, float corner_radius) {
    if (!points || count < 2) return;
    ImVector<ImVec2>& pts = ScratchPoints();
    pts.resize(0);
    for (int i = 0; i < count; ++i) pts.push_back(Map(points[i].x, points[i].y));
    EmitStroke(pts.Data, pts.Size, closed, corner_radius * Scale);
}

void IconPainter::Rect(float x1, float y1, float x2, float y2, float rounding) {
    ImVector<ImVec2>& pts = ScratchPoints();
    pts.resize(0);
    AppendRoundedRectPoints(pts, Map(x1, y1), Map(x2, y2), rounding * Scale, Stroke.Width * 0.5f);
    EmitStroke(pts.Data, pts.Size, true, 0.0f);
}

void IconPainter::Ellipse(float cx, float cy, float rx, float ry) {
    if (!(rx > 0) || !(ry > 0)) return;
    ImVector<ImVec2>& pts = ScratchPoints();
    pts.resize(0);
    AppendEllipsePoints(pts, Map(cx, cy), rx * Scale, ry * Scale, Stroke.Width * 0.5f);
    EmitStroke(pts.Data, pts.Size, true, 0.0f);
}

void IconPainter::Arc(float cx, float cy, float rx, float ry, float a0, float a1) {
    if (!(rx > 0) || !(ry > 0) || a0 == a1) return;
    ImVector<ImVec2>& pts = ScratchPoints();
    pts.resize(0);
    AppendArcPoints(pts, Map(cx, cy), rx * Scale, ry * Scale, a0, a1, Stroke.Width * 0.5f);
    // The threshold is about 0.001 short of a full turn. The last point then falls on the first,
    // so it is dropped and the outline is closed, which gives a join there instead of two caps.
    if (std::fabs(a1 - a0) >= 6.2821856f) {
        pts.pop_back();
        EmitStroke(pts.Data, pts.Size, true, 0.0f);
    } else {
        EmitStroke(pts.Data, pts.Size, false, 0.0f);
    }
}

void IconPainter::CubicCurve(float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                             float y3) {
    ImVector<ImVec2>& pts = ScratchPoints();
    pts.resize(0);
    // AppendBezierPoints leaves out the start point, so it is added here.
    pts.push_back(Map(x0, y0));
    AppendBezierPoints(pts, Map(x0, y0), Map(x1, y1), Map(x2, y2), Map(x3, y3), 0);
    EmitStroke(pts.Data, pts.Size, false, 0.0f);
}

// The radius follows the line width and not Scale: with k = 1 the dot is exactly as wide as a
// stroke. FillCircle, by contrast, scales its radius with the icon.
void IconPainter::Dot(float cx, float cy, float k) {
    const float r = k * Stroke.Width * 0.5f;
    if (!(r > 0)) return;
    ImVector<ImVec2>& pts = ScratchPoints();
    pts.resize(0);
    AppendEllipsePoints(pts, Map(cx, cy), r, r, 0.0f);
    const ImVec2* contour = pts.Data;
    const int n = pts.Size;
    EmitFill(&contour, &n, 1);
}

void IconPainter::FillCircle(float cx, float cy, float r) {
    if (!(r > 0)) return;
    ImVector<ImVec2>& pts = ScratchPoints();
    pts.resize(0);
    AppendEllipsePoints(pts, Map(cx, cy), r * Scale, r * Scale, 0.0f);
    const ImVec2* contour = pts.Data;
    const int n = pts.Size;
    EmitFill(&contour, &n, 1);
}

void IconPainter::FillPoly(const ImVec2* points, int count) {
    if (!points || count < 3) return;
    ImVector<ImVec2>& pts = ScratchPoints();
    pts.resize(0);
    for (int i = 0; i < count; ++i) pts.push_back(Map(points[i].x, points[i].y));
    const ImVec2* contour = pts.Data;
    const int n = pts.Size;
    EmitFill(&contour, &n, 1);
}

// Grows the box by half the stroke width on each side, to cover what Rect with the same arguments
// would cover with its outline. With width 2, mapped edges at 10 and 20 become 9 and 21. The
// corners are sorted first so that growth is outward even if they were given swapped. Rounding
// grows by the same amount.
void IconPainter::FillRect(float x1, float y1, float x2, float y2, float rounding) {
    const float hw = Stroke.Width * 0.5f;
    const ImVec2 a = Map(x1, y1), b = Map(x2, y2);
    const ImVec2 lo(std::min(a.x, b.x) - hw, std::min(a.y, b.y) - hw);
    const ImVec2 hi(std::max(a.x, b.x) + hw, std::max(a.y, b.y) + hw);
    ImVector<ImVec2>& pts = ScratchPoints();
    pts.resize(0);
    AppendRoundedRectPoints(pts, lo, hi, rounding * Scale + hw, 0.0f);
    const ImVec2* contour = pts.Data;
    const int n = pts.Size;
    EmitFill(&contour, &n, 1);
}

void IconPainter::PathClear() { PathPoints().resize(0); }

void IconPainter::PathLineTo(float x, float y) { PathPoints().push_back(Map(x, y)); }

// The arc's first point is appended as well, so a straight segment joins it to the path so far. If
// the two coincide, EmitStroke drops the duplicate.
void IconPainter::PathArcTo(float cx, float cy, float r, float a0, float a1) {
    AppendArcPoints(PathPoints(), Map(cx, cy), r * Scale, r * Scale, a0, a1, Stroke.Width * 0.5f);
}

// On an empty path the curve starts at its own first control point. Otherwise it continues from
// the last point, which is already in pixels and must not be mapped again.
void IconPainter::PathBezierTo(float x1, float y1, float x2, float y2, float x3, float y3) {
    ImVector<ImVec2>& path = PathPoints();
    if (path.Size == 0) path.push_back(Map(x1, y1));
    const ImVec2 p0 = path.back();
    AppendBezierPoints(path, p0, Map(x1, y1), Map(x2, y2), Map(x3, y3), 0);
}

// Empties the path afterwards, so a second call without new points draws nothing.
void IconPainter::PathStroke(bool closed, float corner_radius) {
    ImVector<ImVec2>& path = PathPoints();
    // The stroke buffer is a different list, so emitting from the path is safe.
    EmitStroke(path.Data, path.Size, closed, corner_radius * Scale);
    path.resize(0);
}

void IconPainter::Arrow(float x1, float y1, float x2, float y2, float head) {
    Line(x1, y1, x2, y2);
    const float dx = x2 - x1, dy = y2 - y1;
    // A shaft of almost no length has no usable direction, so the head is left out.
    if (dx * dx + dy * dy < 1e-8f) return;
    ArrowHead(x2, y2, std::atan2(dy, dx), head);
}

// The tip is at (x, y) and both arms run back at 45 degrees to the direction, each of length size,
// since 0.7071 is cos 45. With angle 0 and size 10 the arms end at (x - 7.07, y - 7.07) and (x -
// 7.07, y + 7.07).
void IconPainter::ArrowHead(float x, float y, float angle, float size) {
    const float k = 0.7071f * size, c = std::cos(angle), s = std::sin(angle);
    const ImVec2 pts[3] = {ImVec2(x - (c - s) * k, y - (s + c) * k), ImVec2(x, y),
                           ImVec2(x - (c + s) * k, y - (s - c) * k)};
    Polyline(pts, 3, false, 1.0f);
}

// A non-zero dir_x wins and dir_y is then ignored. The sign picks the side the tip points to and
// the magnitude multiplies the depth. The shape extends by depth both ways from (x, y), so its
// full depth is twice that.
void IconPainter::Chevron(float x, float y, float depth, float half_width, float dir_x,
                          float dir_y) {
    const float w = half_width;
    if (dir_x != 0) {
        const float d = depth * dir_x;
        const ImVec2 pts[3] = {ImVec2(x - d, y - w), ImVec2(x + d, y), ImVec2(x - d, y + w)};
        Polyline(pts, 3, false, 1.0f);
    } else {
        const float d = depth * dir_y;
        const ImVec2 pts[3] = {ImVec2(x - w, y - d), ImVec2(x, y + d), ImVec2(x + w, y - d)};
        Polyline(pts, 3, false, 1.0f);
    }
}

void IconPainter::CheckMark(float x, float y, float k) {
    const ImVec2 pts[3] = {ImVec2(x - 4.8f * k, y), ImVec2(x - 1.6f * k, y + 3.4f * k),
                           ImVec2(x + 4.8f * k, y - 3.8f * k)};
    Polyline(pts, 3, false, 1.0f);
}

void IconPainter::Cross(float x, float y, float h) {
    Line(x - h, y - h, x + h, y + h);
    Line(x + h, y - h, x - h, y + h);
}

void IconPainter::PlusSign(float x, float y, float h) {
    Line(x - h, y, x + h, y);
    Line(x, y - h, x, y + h);
}

// Alternates tips at r with notches at 0.44 * r, starting with the tip at the top: r = 10 puts the
// notches at 4.4.
void IconPainter::Star(float x, float y, float r, bool filled) {
    ImVec2 pts[10];
    for (int i = 0; i < 10; ++i) {
        const float a = static_cast<float>(i) * kPi / 5 - kPi / 2;
        const float rr = (i % 2 == 0) ? r : 0.44f * r;
        pts[i] = ImVec2(x + rr * std::cos(a), y + rr * std::sin(a));
    }
    if (filled)
        FillPoly(pts, 10);
    else
        Polyline(pts, 10, true, 1.0f);
}

void IconPainter::LineAt(float cx, float cy, float half_length, float angle) {
    const float c = std::cos(angle) * half_length, s = std::sin(angle) * half_length;
    Line(cx - c, cy - s, cx + c, cy + s);
}

// Draws the leading part of the line, measured by its length in pixels before corners are rounded.
// With segments of 10 and 30 and a fraction of 0.5 the target is 20: the first segment is kept
// whole and the second is cut at t = 10 / 30. A fraction of zero or less, or NaN, draws nothing.
void IconPainter::PartialPolyline(const ImVec2* points, int count, float fraction,
                                  float corner_radius) {
    if (!points || count < 2 || !(fraction > 0)) return;
    if (fraction >= 1) {
        Polyline(points, count, false, corner_radius);
        return;
    }
    ImVector<ImVec2>& pts = ScratchPoints();
    pts.resize(0);
    for (int i = 0; i < count; ++i) pts.push_back(Map(points[i].x, points[i].y));
    const float target = fraction * PathLength(pts.Data, pts.Size, false);
    // Every point that fits is kept: a long polyline must not lose its tail.
    int kept = 1;
    float run = 0;
    for (int i = 1; i < pts.Size; ++i) {
        // Copies, because pts is compacted in place: kept never passes i, so no unread point is
        // overwritten.
        const ImVec2 a = pts[i - 1], b = pts[i];
        const float seg = std::sqrt(Dist2(a, b));
        if (run + seg <= target) {
            pts[kept++] = b;
            run += seg;
            continue;
        }
        const float t = seg > 0 ? (target - run) / seg : 0.0f;
        pts[kept++] = ImVec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
        break;
    }
    pts.resize(kept);
    EmitStroke(pts.Data, pts.Size, false, corner_radius * Scale);
}

// Common end of all strokes: removes repeated points, settles whether the outline can be closed,
// then records or draws. The stroke buffer is cleared first, so points may come from the scratch
// or path list but not from that buffer. Null or too few points emit nothing.
void IconPainter::EmitStroke(const ImVec2* points, int count, bool closed, float corner_radius,
                             int cap, int join, float width) {
    ImVector<ImVec2>& buf = StrokeBuffer();
    buf.resize(0);
    for (int i = 0; points && i < count; ++i)
        if (buf.Size == 0 || Dist2(points[i], buf.back()) >= 1e-8f) buf.push_back(points[i]);
    // A closed outline must not end on its own first point, or the closing segment would have no
    // length and no direction. The tolerance here is 0.001 pixels.
    if (closed && buf.Size > 2) {
        while (buf.Size > 2 && Dist2(buf.back(), buf[0]) < 1e-6f) buf.pop_back();
        if (buf.Size < 3) closed = false;
    }
    // Fewer than three distinct points enclose nothing, so such an outline is stroked as an open
    // line.
    if (buf.Size < 3) closed = false;
    if (buf.Size < 2) return;
    if (PathLength(buf.Data, buf.Size, closed) < 0.001f) return;
    // A width of zero or less stands for the current stroke width.
    if (!(width > 0)) width = Stroke.Width;
    const bool round = corner_radius > 0 && buf.Size >= 3;

    if (Recorder) {
        ImVector<ImVec2>& out = Recorder->Points;
        const int first = out.Size;
        if (round) {
            // The list is first enlarged to the bound so that RoundCorners can write in place,
            // then cut back to the number of points it reports.
            const int cap_points = RoundedPointBound(buf.Data, buf.Size, corner_radius, closed);
            out.resize(first + cap_points);
            const int n = RoundCorners(buf.Data, buf.Size, corner_radius, closed, out.Data + first,
                                       cap_points);
            out.resize(first + n);
        } else {
            for (const ImVec2& p : buf) out.push_back(p);
        }
        RecordedContour contour;
        contour.First = first;
        contour.Count = out.Size - first;
        contour.Closed = closed ? 1 : 0;
        if (contour.Count < 1) return;
        Recorder->AddContour(contour);
        RecordedShape shape;
        shape.Kind = 0;
        shape.Cap = static_cast<unsigned char>(cap);
        shape.Join = static_cast<unsigned char>(join);
        shape.Width = width;
        shape.Opacity = Recorder->GroupOpacity;
        // Refers to the contour added just above, so AddContour has to run before this.
        shape.FirstContour = Recorder->Contours.Size - 1;
        shape.ContourCount = 1;
        Recorder->AddShape(shape);
        return;
    }
    // Works on a copy, so overriding width, cap and join leaves the painter's Stroke as it was.
    StrokeStyle style = Stroke;
    style.Width = width;
    style.Cap = cap;
    style.Join = join;
    if (round)
        StrokeRoundedPath(DrawList, buf.Data, buf.Size, corner_radius, &style, closed);
    else
        StrokePath(DrawList, buf.Data, buf.Size, &style, closed);
}

// Common end of all fills. While recording, the contours become one shape, so holes stay tied to
// their outer boundary, and null contours or those with fewer than three points are skipped.
void IconPainter::EmitFill(const ImVec2* const* contours, const int* counts, int contour_count,
                           int fill_rule, float opacity) {
    if (!contours || !counts || contour_count <= 0) return;
    if (Recorder) {
        const int first_contour = Recorder->Contours.Size;
        for (int c = 0; c < contour_count; ++c) {
            if (!contours[c] || counts[c] <= 2) continue;
            RecordedContour contour;
            contour.First = Recorder->Points.Size;
            contour.Count = counts[c];
            contour.Closed = 1;
            // The source may live in the painter's own lists; copy point by point.
            for (int i = 0; i < counts[c]; ++i) Recorder->Points.push_back(contours[c][i]);
            Recorder->AddContour(contour);
        }
        // Counts what was really added, so skipped contours leave no gap in the shape's range. If
        // none were usable, no shape is recorded.
        const int added = Recorder->Contours.Size - first_contour;
        if (added == 0) return;
        RecordedShape shape;
        shape.Kind = 1;
        shape.FillRule = fill_rule == FillRule_EvenOdd ? 1 : 0;
        shape.Width = 0;
        shape.Opacity = opacity * Recorder->GroupOpacity;
        shape.FirstContour = first_contour;
        shape.ContourCount = added;
        Recorder->AddShape(shape);
        return;
    }
    // Scales only the alpha bits and keeps the colour bits: alpha 255 at opacity 0.5 becomes 128.
    const float o = std::clamp(opacity, 0.0f, 1.0f);
    const ImU32 alpha = (Stroke.Color >> IM_COL32_A_SHIFT) & 0xFF;
    const ImU32 a = static_cast<ImU32>(std::lround(static_cast<float>(alpha) * o));
    const ImU32 color = (Stroke.Color & ~IM_COL32_A_MASK) | (a << IM_COL32_A_SHIFT);
    FillPolygons(DrawList, contours, counts, contour_count, color, fill_rule);
}

void PersonFigure(IconPainter& painter, float x, float y, float k) {
    painter.Ellipse(x, y - 4.6f * k, 3.4f * k, 3.4f * k);
    // The head ends at y - 1.2k and the shoulders would start at y + 2.2k, a gap of 3.4k. The
    // extra term lowers the shoulders when that falls below 2.9: at k = 0.5 the gap is 1.7, so 1.2
    // is added.
    const float cy = y + 8.6f * k + std::max(0.0f, 2.9f - 3.4f * k);
    painter.Arc(x, cy, 6.4f * k, 6.4f * k, kPi, 2 * kPi);
}

// Same head and spacing as PersonFigure, but with only one quarter of the shoulder arc: from the
// top to the right end, or from the left end to the top.
void PersonFigureSide(IconPainter& painter, float x, float y, float k, bool right) {
    painter.Ellipse(x, y - 4.6f * k, 3.4f * k, 3.4f * k);
    const float cy = y + 8.6f * k + std::max(0.0f, 2.9f - 3.4f * k);
    if (right)
        painter.Arc(x, cy, 6.4f * k, 6.4f * k, 1.5f * kPi, 2 * kPi);
    else
        painter.Arc(x, cy, 6.4f * k, 6.4f * k, kPi, 1.5f * kPi);
}

}  // namespace Tessel
