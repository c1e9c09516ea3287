#pragma once
// The vector vocabulary icons are written in. Icons use a 24 by 24 design box (y down); the
// painter maps design units to pixels (pixel = Origin + Scale x point) and either draws at once
// (no recorder) or records shapes for later rendering.
#include <imgui.h>

#include "Engine/UI/Icons/fill.h"
#include "Engine/UI/Icons/shape_recorder.h"
#include "Engine/UI/Icons/stroke.h"

namespace Tessel {

// Working point lists of painters without a recorder (the current UI context's).
struct IconScratch {
    ImVector<ImVec2> ScratchPoints, StrokeBuffer, PathPoints;
};
IconScratch& GetIconScratch();

struct IconPainter {
    ImDrawList* DrawList = nullptr;
    ImVec2 Origin = ImVec2(0, 0);
    float Scale = 1.0f;
    StrokeStyle Stroke;
    ShapeRecorder* Recorder = nullptr;

    ImVec2 Map(float x, float y) const { return ImVec2(Origin.x + Scale * x, Origin.y + Scale * y); }
    ImVector<ImVec2>& ScratchPoints();
    ImVector<ImVec2>& StrokeBuffer();
    ImVector<ImVec2>& PathPoints();

    // Primitives; coordinates, radii and corner radii in design units, angles in radians
    // (0 along +x, clockwise on screen).
    void Line(float x1, float y1, float x2, float y2);
    void Polyline(const ImVec2* points, int count, bool closed, float corner_radius = 0.0f);
    void Rect(float x1, float y1, float x2, float y2, float rounding = 0.0f);
    void Ellipse(float cx, float cy, float rx, float ry);
    void Arc(float cx, float cy, float rx, float ry, float a0, float a1);
    void CubicCurve(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
    void Dot(float cx, float cy, float k = 1.0f);
    void FillCircle(float cx, float cy, float r);
    void FillPoly(const ImVec2* points, int count);
    void FillRect(float x1, float y1, float x2, float y2, float rounding = 0.0f);
    void PathClear();
    void PathLineTo(float x, float y);
    void PathArcTo(float cx, float cy, float r, float a0, float a1);
    void PathBezierTo(float x1, float y1, float x2, float y2, float x3, float y3);
    void PathStroke(bool closed = false, float corner_radius = 0.0f);
    void Arrow(float x1, float y1, float x2, float y2, float head);
    void ArrowHead(float x, float y, float angle, float size);
    void Chevron(float x, float y, float depth, float half_width, float dir_x, float dir_y);
    void CheckMark(float x, float y, float k = 1.0f);
    void Cross(float x, float y, float h);
    void PlusSign(float x, float y, float h);
    void Star(float x, float y, float r, bool filled);
    void LineAt(float cx, float cy, float half_length, float angle);
    void PartialPolyline(const ImVec2* points, int count, float fraction,
                         float corner_radius = 0.0f);

    // Emission in pixels. Width 0 or less means the painter's stroke width.
    void EmitStroke(const ImVec2* points, int count, bool closed, float corner_radius,
                    int cap = LineCap_Round, int join = LineJoin_Round, float width = 0.0f);
    void EmitFill(const ImVec2* const* contours, const int* counts, int contour_count,
                  int fill_rule = FillRule_NonZero, float opacity = 1.0f);
};

// Head and shoulders; the side figure shows a quarter of the shoulders.
void PersonFigure(IconPainter& painter, float x, float y, float k);
void PersonFigureSide(IconPainter& painter, float x, float y, float k, bool right);

// Point generators in pixels. extra (half the stroke width) enlarges the radius used to pick the
// segment count so that a thick stroke's outer edge stays within tolerance.
void AppendArcPoints(ImVector<ImVec2>& list, ImVec2 centre, float rx, float ry, float a0, float a1,
                     float extra);
void AppendEllipsePoints(ImVector<ImVec2>& list, ImVec2 centre, float rx, float ry, float extra);
void AppendRoundedRectPoints(ImVector<ImVec2>& list, ImVec2 min, ImVec2 max, float rounding,
                             float extra);
void AppendBezierPoints(ImVector<ImVec2>& list, ImVec2 p0, ImVec2 p1, ImVec2 p2, ImVec2 p3,
                        int level = 0);
int ArcSegmentCount(float radius, float sweep);

}  // namespace Tessel
