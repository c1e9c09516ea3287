// The floorplan builder. Heights, normals and the shading run in doubles: collision files from
// content packs may hold coordinates near the float limit, whose differences a float cannot hold.
#include "Game/World/Match/floorplan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace lkv {

namespace {

// Above every finite height, so a pack's floor near the float limit still counts.
constexpr float kNoFloor = std::numeric_limits<float>::infinity();


// A position on the picture's grid: x and z counted in texels from the lowest corner, fractions
// kept. Texel (col, row) has its centre at col + 0.5, row + 0.5.
struct Texel {
    float u, w;
};

// Twice the signed area of (a, b, p) in texel coordinates.
float edge(const Texel& a, const Texel& b, float pu, float pw) { return (pw - a.w) * (b.u - a.u) - (pu - a.u) * (b.w - a.w); }

}  // namespace

// Bounds come first, since they fix the texel size; then each triangle is sorted by slope into the
// floor heights or the wall flags, and a last pass turns both grids into colours. The plan is
// filled only at the end, so an earlier return gives an empty one.
Floorplan make_floorplan(std::span<const eng::Vec3> vertices, std::span<const uint32_t> indices) {
    Floorplan plan;
    if (vertices.empty() || indices.size() < 3) return plan;

    double min_x = 1e300, max_x = -1e300, min_z = 1e300, max_z = -1e300, min_y = 1e300;
    bool any = false;
    for (const eng::Vec3& v : vertices) {
        // A finite vertex widens the bounds even when no triangle uses it.
        if (!finite(v)) continue;
        any = true;
        min_x = std::min(min_x, double(v.x));
        max_x = std::max(max_x, double(v.x));
        min_z = std::min(min_z, double(v.z));
        max_z = std::max(max_z, double(v.z));
        min_y = std::min(min_y, double(v.y));
    }
    if (!any) return plan;
    // At least 1 cm a side, so a single point or a flat line never makes the texel size zero.
    const double span_x = std::max(max_x - min_x, 1.0), span_z = std::max(max_z - min_z, 1.0);
    // The longer side gets all 512 texels: 10000 by 5000 cm gives 19.53 cm a texel and a picture
    // of 512 x 256.
    const double texel = std::max(span_x, span_z) / Floorplan::kMaxSide;
    // The covered extent must itself be a float.
    if (!(texel * Floorplan::kMaxSide < 3.0e38)) return plan;
    // The lower clamp widens narrow maps: at 19.53 cm a texel, 100 cm needs 6 texels but gets 16.
    const int32_t width = std::clamp(int32_t(std::ceil(span_x / texel)), Floorplan::kMinSide, Floorplan::kMaxSide);
    const int32_t height = std::clamp(int32_t(std::ceil(span_z / texel)), Floorplan::kMinSide, Floorplan::kMaxSide);

    const size_t cells = size_t(width) * size_t(height);
    std::vector<float> floor(cells, kNoFloor);
    std::vector<uint8_t> wall(cells, 0);
    auto to_texel = [&](const eng::Vec3& v) { return Texel{float((v.x - min_x) / texel), float((v.z - min_z) / texel)}; };

    const size_t count = vertices.size();
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const uint32_t ia = indices[t], ib = indices[t + 1], ic = indices[t + 2];
        if (ia >= count || ib >= count || ic >= count) continue;
        const eng::Vec3 &a = vertices[ia], &b = vertices[ib], &c = vertices[ic];
        if (!finite(a) || !finite(b) || !finite(c)) continue;
        // Widened before subtracting, as the difference of two floats near the limit would
        // overflow to infinity.
        const double e1x = double(b.x) - a.x, e1y = double(b.y) - a.y, e1z = double(b.z) - a.z;
        const double e2x = double(c.x) - a.x, e2y = double(c.y) - a.y, e2z = double(c.z) - a.z;
        const double nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        // The cosine of the slope, whichever way the triangle winds. Above 0.5 (flatter than 60
        // degrees) is floor, below 0.35 (steeper than about 69.5) is wall, and slopes between draw
        // nothing. A triangle without area gets 0 and is traced as a wall.
        const double up = length > 1e-8 ? std::abs(ny / length) : 0.0;
        const Texel ta = to_texel(a), tb = to_texel(b), tc = to_texel(c);

        if (up > 0.5) {
            const float value = float(double(a.y) / 3 + double(b.y) / 3 + double(c.y) / 3);
            const float d = edge(ta, tb, tc.u, tc.w);
            if (std::abs(d) < 1e-6f) continue;
            const int32_t c0 = std::max(int32_t(std::floor(std::min({ta.u, tb.u, tc.u}))), 0);
            const int32_t c1 = std::min(int32_t(std::ceil(std::max({ta.u, tb.u, tc.u}))), width - 1);
            const int32_t r0 = std::max(int32_t(std::floor(std::min({ta.w, tb.w, tc.w}))), 0);
            const int32_t r1 = std::min(int32_t(std::ceil(std::max({ta.w, tb.w, tc.w}))), height - 1);
            // Dividing by the signed area makes all three edge values positive inside for either
            // winding. A centre exactly on an edge counts as inside, so neighbouring triangles
            // leave no gap.
            const float inv = 1.0f / d;
            for (int32_t row = r0; row <= r1; ++row) {
                const float pw = float(row) + 0.5f;
                // Each edge's value is monotonic along a row, rounding included, so the texels
                // inside all three are one run: the row ends where the run does.
                bool inside = false;
                for (int32_t col = c0; col <= c1; ++col) {
                    const float pu = float(col) + 0.5f;
                    if (edge(ta, tb, pu, pw) * inv < 0 || edge(tb, tc, pu, pw) * inv < 0 || edge(tc, ta, pu, pw) * inv < 0) {
                        if (inside) break;
                        continue;
                    }
                    inside = true;
                    float& cell = floor[size_t(row) * size_t(width) + size_t(col)];
                    cell = std::min(cell, value);
                }
            }
        } else if (up < 0.35) {
            // An upright wall covers almost no area from above, so its three sides are walked as
            // lines instead of being filled.
            const Texel corners[3] = {ta, tb, tc};
            for (int k = 0; k < 3; ++k) {
                const Texel p = corners[k], q = corners[(k + 1) % 3];
                const float du = q.u - p.u, dw = q.w - p.w;
                // Cutting the side into n + 1 parts keeps each step under a texel: 3.2 texels give
                // n = 4 and steps of 0.64. A vertical side gives n = 0 and still divides by 1.
                const int32_t n = int32_t(std::ceil(std::max(std::abs(du), std::abs(dw))));
                for (int32_t i = 0; i <= n + 1; ++i) {
                    const float s = float(i) / float(n + 1);
                    const float u = p.u + du * s, w = p.w + dw * s;
                    // Tested before the casts, which would truncate -0.5 to texel 0.
                    if (u < 0 || w < 0) continue;
                    const int32_t col = int32_t(u), row = int32_t(w);
                    // A point on the far border can land at exactly `width` or `height`, one past
                    // the grid.
                    if (col < width && row < height) wall[size_t(row) * size_t(width) + size_t(col)] = 1;
                }
            }
        }
    }

    double lo = 1e300, hi = -1e300;
    for (float v : floor) {
        if (v < kNoFloor) {
            lo = std::min(lo, double(v));
            hi = std::max(hi, double(v));
        }
    }
    // Without any floor hi - lo is hugely negative, so this is false. Floors within 50 cm of each
    // other all take the middle shade.
    const bool graded = hi - lo > 50;
    eng::Image picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(cells * 4, 0);
    bool marked = false;
    for (size_t i = 0; i < cells; ++i) {
        uint8_t* px = &picture.pixels[i * 4];
        const bool has_floor = floor[i] < kNoFloor;
        if (!has_floor && !wall[i]) continue;
        marked = true;
        if (!has_floor) {
            px[0] = 26, px[1] = 30, px[2] = 24, px[3] = 235;
            continue;
        }
        const double t = graded ? std::clamp((double(floor[i]) - lo) / std::max(hi - lo, 1.0), 0.0, 1.0) : 0.5;
        // Runs from 76 to 180, so the additions below stay within a byte. With floors from 0 to
        // 400, one at 100 gives t = 0.25 and a = 102; a wall over it gets b = 34.
        const int a = int(t * 104 + 76);
        if (wall[i]) {
            const int b = a / 3;
            px[0] = uint8_t(b + 6), px[1] = uint8_t(b + 8), px[2] = uint8_t(b), px[3] = 245;
        } else {
            px[0] = uint8_t(a + 8), px[1] = uint8_t(a + 10), px[2] = uint8_t(a), px[3] = 205;
        }
    }
    if (!marked) return plan;
    plan.picture = std::move(picture);
    plan.origin = {float(min_x), float(min_y), float(min_z)};
    plan.texel = float(texel);
    // Taken from the whole texel counts rather than the vertex spans, so it matches the picture's
    // edges after rounding up and clamping.
    plan.extent = {float(texel * width), float(texel * height)};
    return plan;
}

}  // namespace lkv
