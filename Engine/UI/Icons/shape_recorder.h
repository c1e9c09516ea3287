#pragma once
// Icons are recorded as shapes first, then rendered in a variant and with a draw-on progress.
#include <imgui.h>

namespace Tessel {

enum IconVariant : unsigned { IconVariant_Outline = 0, IconVariant_Duotone = 1, IconVariant_Solid = 2 };

struct IconColors {
    ImU32 Primary = 0;
    ImU32 Secondary = 0;
    unsigned Variant = IconVariant_Outline;
    float Progress = 1.0f;
};

struct RecordedContour {
    int First = 0;
    int Count = 0;
    unsigned char Closed = 0;
};

struct RecordedShape {
    unsigned char Kind = 0;  // 0 stroke, 1 fill
    unsigned char FillRule = 0;
    unsigned char Cap = 0;
    unsigned char Join = 0;
    int FirstContour = 0;
    int ContourCount = 0;
    float Width = 0;
    float Opacity = 1;
    float MinX = 1e30f, MinY = 1e30f, MaxX = -1e30f, MaxY = -1e30f;
    float CenterX = 0, CenterY = 0;
};

struct ShapeRecorder {
    ImVector<ImVec2> Points;
    ImVector<ImVec2> ScratchPoints, StrokeBuffer, PathPoints;
    ImVector<RecordedContour> Contours;
    ImVector<RecordedShape> Shapes;
    ImVector<float> Fractions;
    ImVector<int> Outers;
    ImVector<unsigned char> IsOuter;
    ImVector<const ImVec2*> FillContourPtrs;
    ImVector<int> FillCounts;
    float GroupOpacity = 1.0f;

    void AddContour(const RecordedContour& contour);
    void AddShape(const RecordedShape& shape);
    void ComputeBounds(RecordedShape& shape) const;
    float ShapeLength(const RecordedShape& shape) const;
};

// Recorders by nesting depth, the current UI context's; every acquire is paired with a release.
// Null without a context.
ShapeRecorder* AcquireShapeRecorder();
void ReleaseShapeRecorder();

void Render(ImDrawList* draw_list, ShapeRecorder& recorder, const IconColors& colors);
void DrawShape(ImDrawList* draw_list, ShapeRecorder& recorder, const RecordedShape& shape,
               ImU32 color, float fraction);

}  // namespace Tessel
