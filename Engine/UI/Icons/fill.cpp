#include "Engine/UI/Icons/fill.h"

namespace Tessel {

void FillPolygon(ImDrawList*, const ImVec2*, int, ImU32) {}
void FillPolygons(ImDrawList*, const ImVec2* const*, const int*, int, ImU32, int) {}

bool PointInPolygon(ImVec2 p, const ImVec2* pts, int count) {
    if (!pts || count <= 0) return false;
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const ImVec2 a = pts[i], b = pts[j];
        if ((p.y < a.y) != (p.y < b.y) && p.x < (p.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

}  // namespace Tessel
