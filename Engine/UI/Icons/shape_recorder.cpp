/*
 * Replays recorded icon shapes onto a draw list, as outline, duotone or solid, at full or partial
 * progress. Points and contours go into a recorder first; AddShape then stores the bounds that
 * Render uses to tell which shapes lie inside others. Render shares the progress out over the
 * shapes by length, fills the enclosing contours unless the variant is outline, and hands the
 * shapes to DrawShape in recorded order. Recorders are reused from a pool in the current context,
 * indexed by nesting depth, so a nested recording leaves the one around it intact.
 */
#include "Engine/UI/Icons/shape_recorder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Engine/UI/Icons/fill.h"
#include "Engine/UI/Icons/stroke.h"
#include "Engine/UI/toolkit_state.h"

namespace Tessel {
namespace {

// The current context's recorders; null without a context.
ToolkitState::Icons* Pool() {
    ToolkitState* state = CurrentToolkitState();
    return state ? &state->icons : nullptr;
}

// Changes only the alpha bits: alpha 200 at factor 0.5 becomes 100. The clamp keeps the scaled
// value within its 8 bits.
ImU32 FadeAlpha(ImU32 color, float factor) {
    const float f = std::clamp(factor, 0.0f, 1.0f);
    const ImU32 a = (color >> IM_COL32_A_SHIFT) & 0xFF;
    const ImU32 scaled = static_cast<ImU32>(std::lround(static_cast<float>(a) * f));
    return (color & ~IM_COL32_A_MASK) | (scaled << IM_COL32_A_SHIFT);
}

// A shape lies inside an outer when its bounds (grown by the margin) fit and its centre is
// inside the outer's contour.
bool Inside(const ShapeRecorder& rec, const RecordedShape& shape, const RecordedShape& outer) {
    // Half the stroke width plus half a unit of slack: a shape of width 2 may stick out by 1.5.
    const float m = shape.Width * 0.5f + 0.5f;
    if (shape.MinX < outer.MinX - m || shape.MinY < outer.MinY - m || shape.MaxX > outer.MaxX + m ||
        shape.MaxY > outer.MaxY + m)
        return false;
    const RecordedContour& c = rec.Contours[outer.FirstContour];
    return PointInPolygon(ImVec2(shape.CenterX, shape.CenterY), rec.Points.Data + c.First, c.Count);
}

}  // namespace

void ShapeRecorder::AddContour(const RecordedContour& contour) { Contours.push_back(contour); }

void ShapeRecorder::AddShape(const RecordedShape& shape) {
    // The bounds are taken once, here, so the shape's points and contours must already be
    // recorded.
    RecordedShape s = shape;
    ComputeBounds(s);
    Shapes.push_back(s);
}

void ShapeRecorder::ComputeBounds(RecordedShape& shape) const {
    // Inverted extremes let the first point replace them; a shape without points keeps them.
    shape.MinX = shape.MinY = 1e30f;
    shape.MaxX = shape.MaxY = -1e30f;
    for (int c = shape.FirstContour; c < shape.FirstContour + shape.ContourCount; ++c) {
        if (c < 0 || c >= Contours.Size) continue;
        const RecordedContour& contour = Contours[c];
        for (int i = contour.First; i < contour.First + contour.Count && i < Points.Size; ++i) {
            const ImVec2 p = Points[i];
            shape.MinX = std::min(shape.MinX, p.x);
            shape.MinY = std::min(shape.MinY, p.y);
            shape.MaxX = std::max(shape.MaxX, p.x);
            shape.MaxY = std::max(shape.MaxY, p.y);
        }
    }
    shape.CenterX = 0.5f * (shape.MinX + shape.MaxX);
    shape.CenterY = 0.5f * (shape.MinY + shape.MaxY);
}

float ShapeRecorder::ShapeLength(const RecordedShape& shape) const {
    float sum = 0;
    for (int c = shape.FirstContour; c < shape.FirstContour + shape.ContourCount; ++c) {
        const RecordedContour& contour = Contours[c];
        sum += PathLength(Points.Data + contour.First, contour.Count, contour.Closed != 0);
    }
    // A fill counts for a quarter of its perimeter but at least 1, so a perimeter of 40 takes the
    // progress share of a stroke of length 10.
    return shape.Kind == 1 ? std::max(1.0f, 0.25f * sum) : sum;
}

ShapeRecorder* AcquireShapeRecorder() {
    ToolkitState::Icons* pool = Pool();
    if (!pool) return nullptr;
    // recorder_depth is the index of the next free recorder. Holding them by unique_ptr keeps
    // outer recorders at their address when the vector grows.
    while (static_cast<int>(pool->recorders.size()) <= pool->recorder_depth)
        pool->recorders.push_back(std::make_unique<ShapeRecorder>());
    ShapeRecorder* rec = pool->recorders[static_cast<size_t>(pool->recorder_depth)].get();
    ++pool->recorder_depth;
    // Resizing to zero keeps the ImVector capacity, so a reused recorder seldom allocates.
    rec->Points.resize(0);
    rec->PathPoints.resize(0);
    rec->Contours.resize(0);
    rec->Shapes.resize(0);
    rec->GroupOpacity = 1.0f;
    return rec;
}

void ReleaseShapeRecorder() {
    ToolkitState::Icons* pool = Pool();
    if (pool && pool->recorder_depth > 0) --pool->recorder_depth;
}

void DrawShape(ImDrawList* draw_list, ShapeRecorder& rec, const RecordedShape& shape, ImU32 color,
               float fraction) {
    if (!(fraction > 0)) return;
    color = FadeAlpha(color, shape.Opacity);
    if (shape.Kind == 0) {
        if (shape.ContourCount < 1) return;
        const RecordedContour& c = rec.Contours[shape.FirstContour];
        StrokeStyle style;
        style.Color = color;
        style.Width = shape.Width;
        style.Cap = shape.Cap;
        style.Join = shape.Join;
        style.MiterLimit = 4.0f;
        style.EndColor = 0;
        style.TrimStart = 0.0f;
        style.TrimEnd = fraction < 1 ? fraction : 1.0f;
        StrokePath(draw_list, rec.Points.Data + c.First, c.Count, &style, c.Closed != 0);
        return;
    }
    // The pointers lead into Points, so they are rebuilt for each fill and must not outlive a
    // change to that array.
    rec.FillContourPtrs.resize(0);
    rec.FillCounts.resize(0);
    for (int i = shape.FirstContour; i < shape.FirstContour + shape.ContourCount; ++i) {
        rec.FillContourPtrs.push_back(rec.Points.Data + rec.Contours[i].First);
        rec.FillCounts.push_back(rec.Contours[i].Count);
    }
    // A stroke grows with the fraction, a fill fades in: alpha 200 with opacity 0.5 and fraction
    // 0.5 is drawn at 50.
    FillPolygons(draw_list, rec.FillContourPtrs.Data, rec.FillCounts.Data, rec.FillCounts.Size,
                 FadeAlpha(color, fraction), shape.FillRule);
}

void Render(ImDrawList* draw_list, ShapeRecorder& rec, const IconColors& colors) {
    const int n = rec.Shapes.Size;
    if (n == 0) return;
    rec.Fractions.resize(n);
    if (colors.Progress >= 1) {
        for (int i = 0; i < n; ++i) rec.Fractions[i] = 1.0f;
    } else {
        float total = 0;
        for (const RecordedShape& s : rec.Shapes) total += rec.ShapeLength(s);
        // Shapes are drawn one after another. With lengths 30 and 10 and progress 0.5 the target
        // is 20: the first shape gets 20/30, the second clamps to 0.
        const float target = std::clamp(colors.Progress, 0.0f, 1.0f) * total;
        float run = 0;
        for (int i = 0; i < n; ++i) {
            const float len = rec.ShapeLength(rec.Shapes[i]);
            // A shape of no length, such as a dot, counts as complete, which also avoids dividing
            // by zero.
            rec.Fractions[i] = len > 0 ? std::clamp((target - run) / len, 0.0f, 1.0f) : 1.0f;
            run += len;
        }
    }
    if (colors.Variant == IconVariant_Outline) {
        for (int i = 0; i < n; ++i)
            DrawShape(draw_list, rec, rec.Shapes[i], colors.Primary, rec.Fractions[i]);
        return;
    }

    rec.Outers.resize(0);
    rec.IsOuter.resize(n);
    // ImVector's resize does not clear elements, so flags from an earlier render must be reset.
    for (int i = 0; i < n; ++i) rec.IsOuter[i] = 0;
    for (int i = 0; i < n; ++i) {
        const RecordedShape& s = rec.Shapes[i];
        if (s.Kind != 0 || s.ContourCount < 1) continue;
        const RecordedContour& c = rec.Contours[s.FirstContour];
        if (!c.Closed || c.Count < 3) continue;
        bool nested = false;
        // Only outers found so far are compared, so an enclosing shape must be recorded before the
        // shapes it contains.
        for (int o : rec.Outers)
            if (Inside(rec, s, rec.Shapes[o])) {
                nested = true;
                break;
            }
        if (nested) continue;
        rec.Outers.push_back(i);
        rec.IsOuter[i] = 1;
    }

    const bool solid = colors.Variant != IconVariant_Duotone;
    const ImU32 outer_fill = solid ? colors.Primary : colors.Secondary;
    // The fills go down before any stroke, so that no fill covers a shape drawn in the loop below.
    for (int o : rec.Outers) {
        const RecordedShape& s = rec.Shapes[o];
        const RecordedContour& c = rec.Contours[s.FirstContour];
        FillPolygon(draw_list, rec.Points.Data + c.First, c.Count,
                    FadeAlpha(outer_fill, rec.Fractions[o] * s.Opacity));
    }
    for (int i = 0; i < n; ++i) {
        const RecordedShape& s = rec.Shapes[i];
        ImU32 color = colors.Primary;
        // On a solid fill of Primary, shapes inside need Secondary to stay visible. The outers and
        // shapes outside them keep Primary, as does everything in duotone.
        if (solid && !rec.IsOuter[i]) {
            for (int o : rec.Outers)
                if (Inside(rec, s, rec.Shapes[o])) {
                    color = colors.Secondary;
                    break;
                }
        }
        DrawShape(draw_list, rec, s, color, rec.Fractions[i]);
    }
}

}  // namespace Tessel
