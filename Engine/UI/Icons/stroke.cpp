#include "Engine/UI/Icons/stroke.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Tessel {

GeometryScratch& GetGeometryScratch() {
    static const std::unique_ptr<GeometryScratch> scratch = std::make_unique<GeometryScratch>();
    return *scratch;
}

void StrokePath(ImDrawList*, const ImVec2*, int, const StrokeStyle*, bool) {}
void StrokeArc(ImDrawList*, ImVec2, float, float, float, const StrokeStyle*, int) {}
void StrokeCircle(ImDrawList*, ImVec2, float, const StrokeStyle*, int) {}
void StrokeRoundedPath(ImDrawList*, const ImVec2*, int, float, const StrokeStyle*, bool) {}
int RoundCorners(const ImVec2* points, int count, float, bool, ImVec2* out, int cap) {
    if (!points || count < 1 || !out || cap < 1) return 0;
    const int n = std::min(count, cap);
    for (int i = 0; i < n; ++i) out[i] = points[i];
    return n;
}
int RoundedPointBound(const ImVec2*, int count, float, bool) { return count * 260 + 4; }
float PathLength(const ImVec2* points, int count, bool closed) {
    if (!points || count < 2) return 0;
    float sum = 0;
    for (int i = 1; i < count; ++i)
        sum += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    if (closed && count >= 3)
        sum += std::hypot(points[0].x - points[count - 1].x, points[0].y - points[count - 1].y);
    return sum;
}
int CurveSegmentCount(float, float) { return 1; }
void CleanPath(const ImVec2*, int, bool, ImVector<ImVec2>& out) { out.resize(0); }
void TrimPath(const ImVec2*, int, bool, float, float, ImVector<ImVec2>& out) { out.resize(0); }

}  // namespace Tessel
