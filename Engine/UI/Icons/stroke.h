#pragma once
// Path stroking: polylines in pixels become triangles on a draw list, with caps, joins, a trim
// window and an optional gradient along the length. Anti-aliasing follows the draw list's flags.
#include <imgui.h>

namespace Tessel {

enum LineCap : int { LineCap_Butt = 0, LineCap_Round = 1, LineCap_Square = 2 };
enum LineJoin : int { LineJoin_Miter = 0, LineJoin_Round = 1, LineJoin_Bevel = 2 };

struct StrokeStyle {
    ImU32 Color = 0;
    float Width = 1.0f;
    int Cap = LineCap_Round;
    int Join = LineJoin_Round;
    float MiterLimit = 4.0f;
    ImU32 EndColor = 0;  // 0: no gradient
    float TrimStart = 0.0f;
    float TrimEnd = 1.0f;
};

// One cross-section of a stroke, left outer edge to right outer edge.
struct StrokeSection {
    ImVec2 P[4];
    float T = 0;
    unsigned char FringeOnly = 0;
    signed char Side = 0;
};

void StrokePath(ImDrawList* draw_list, const ImVec2* points, int count, const StrokeStyle* style,
                bool closed);
void StrokeArc(ImDrawList* draw_list, ImVec2 centre, float radius, float angle_from,
               float angle_to, const StrokeStyle* style, int segments = 0);
void StrokeCircle(ImDrawList* draw_list, ImVec2 centre, float radius, const StrokeStyle* style,
                  int segments = 0);
void StrokeRoundedPath(ImDrawList* draw_list, const ImVec2* points, int count,
                       float corner_radius, const StrokeStyle* style, bool closed);

// Writes the polyline with its corners rounded; returns the number of points written.
// RoundedPointBound gives the capacity that always suffices.
int RoundCorners(const ImVec2* points, int count, float corner_radius, bool closed, ImVec2* out,
                 int out_capacity);
int RoundedPointBound(const ImVec2* points, int count, float corner_radius, bool closed);

float PathLength(const ImVec2* points, int count, bool closed);
int CurveSegmentCount(float radius, float angle);

// Near-duplicate points dropped (and, when closed, trailing copies of the first point).
void CleanPath(const ImVec2* points, int count, bool closed, ImVector<ImVec2>& out);
// The piece of the path between lengths s0 and s1 (closed paths may wrap over the start).
void TrimPath(const ImVec2* points, int count, bool closed, float s0, float s1,
              ImVector<ImVec2>& out);

// Working arrays shared by every stroke and fill; contents are overwritten by each call. The
// current UI context's: drawing needs one.
struct GeometryScratch {
    ImVector<ImVec2> Clean, Trimmed, ArcPoints, Rounded;
    ImVector<ImVec2> Dirs, Normals;
    ImVector<float> Lengths, Cumulative;
    ImVector<StrokeSection> Sections;
    // Polygon filling.
    ImVector<ImVec2> AllPoints;
    ImVector<int> Starts, Sizes, Kinds, Parents;
    ImVector<float> Areas;
    ImVector<int> Ring, RingSplice, Prev, Next, Triangles;
};
GeometryScratch& GetGeometryScratch();

}  // namespace Tessel
