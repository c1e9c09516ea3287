#pragma once
// Polygon filling: one or more closed contours in pixels, holes and outer boundaries in any mix,
// under the non-zero or even-odd rule, triangulated by ear clipping.
#include <imgui.h>

namespace Tessel {

enum FillRule : int { FillRule_NonZero = 0, FillRule_EvenOdd = 1 };

void FillPolygon(ImDrawList* draw_list, const ImVec2* points, int count, ImU32 color);
void FillPolygons(ImDrawList* draw_list, const ImVec2* const* contours, const int* counts,
                  int contour_count, ImU32 color, int fill_rule);

// Even-odd crossing test.
bool PointInPolygon(ImVec2 point, const ImVec2* points, int count);

}  // namespace Tessel
