/*
 * Turns closed contours into solid triangles in an ImGui draw list, with an optional fading rim
 * for antialiasing. FillPolygons cleans the contours into one point array, classes each as fill,
 * hole or neither by how the others enclose it, and turns fills and holes in opposite directions.
 * MergeHoles then joins a fill and its holes into one ring, and ClipEars cuts that ring into
 * triangles. These steps pass data through the arrays of GeometryScratch, so MergeHoles must run
 * before ClipEars for the same fill. Drawing space is reserved only once the triangles are known,
 * so the early returns leave the draw list untouched.
 */
#include "Engine/UI/Icons/fill.h"

#include <algorithm>
#include <cmath>

#include "Engine/UI/Icons/stroke.h"
#include "Engine/UI/imgui_compat.h"

namespace Tessel {
namespace {

namespace compat = eng::imgui_compat;

// Checked after a contour is appended, so exactly 20000 points still draw. A rim at most doubles
// the points, which bounds one call at 40000 vertices.
constexpr int kMaxPoints = 20000;

// Shoelace sum whose sign gives the direction: (0,0), (1,0), (1,1), (0,1) gives +1, and the
// reverse order gives -1.
float SignedArea(const ImVec2* p, int n) {
    float sum = 0;
    for (int j = 0; j < n; ++j) {
        const ImVec2 a = p[(j + n - 1) % n], b = p[j];
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5f * sum;
}

// Cross product of the edges ab and bc: positive at a convex corner of a ring with positive area,
// zero when the points are in line.
float Turn(ImVec2 a, ImVec2 b, ImVec2 c) { return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x); }

// Inside or on the triangle, either orientation.
bool InTriangle(ImVec2 p, ImVec2 a, ImVec2 b, ImVec2 c) {
    const float d1 = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    const float d2 = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
    const float d3 = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
    // A zero counts for neither sign, so a point on an edge is not rejected.
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
    const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

bool Near(ImVec2 a, ImVec2 b) { return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f; }

// Cuts the outer's holes into its ring by bridges from each hole's rightmost point.
void MergeHoles(GeometryScratch& g, int outer) {
    const ImVector<ImVec2>& pts = g.AllPoints;
    ImVector<int>& ring = g.Ring;
    ring.resize(0);
    for (int i = 0; i < g.Sizes[outer]; ++i) ring.push_back(g.Starts[outer] + i);
    for (;;) {
        int hole = -1, m_index = -1;
        // Holes are taken from the largest x down, so a bridge running right from one hole meets
        // the outline or holes already joined to the ring.
        for (int c = 0; c < g.Sizes.Size; ++c) {
            if (g.Kinds[c] != -1 || g.Parents[c] != outer) continue;
            for (int i = 0; i < g.Sizes[c]; ++i) {
                const int idx = g.Starts[c] + i;
                if (m_index < 0 || pts[idx].x > pts[m_index].x) {
                    hole = c;
                    m_index = idx;
                }
            }
        }
        if (hole < 0) return;
        // Marks the hole as handled before a bridge is sought. Without this, a hole that finds no
        // bridge would be picked again forever.
        g.Parents[hole] = -2;
        const ImVec2 m = pts[m_index];

        int bridge = -1;  // ring position
        float best_x = 0;
        ImVec2 hit(0, 0);
        // Casts a ray from M towards +x and keeps the nearest ring edge it hits. The edge's
        // right-hand end is the first choice of bridge vertex.
        for (int i = 0; i < ring.Size; ++i) {
            const int ib = (i + 1) % ring.Size;
            const ImVec2 a = pts[ring[i]], b = pts[ring[ib]];
            // Level edges would divide by zero in the crossing formula below.
            if (a.y == b.y) continue;
            if (m.y < std::min(a.y, b.y) || m.y > std::max(a.y, b.y)) continue;
            const float x = a.x + (m.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (x < m.x) continue;
            if (bridge < 0 || x < best_x) {
                best_x = x;
                hit = ImVec2(x, m.y);
                bridge = a.x > b.x ? i : ib;
            }
        }
        if (bridge < 0) continue;  // no bridge: the hole stays uncut
        const ImVec2 p = pts[ring[bridge]];
        int winner = bridge;
        float best_cos = -2, best_dist = 0;
        // A ring vertex inside the triangle M, hit, p could block the straight line from M to p.
        // Of those vertices, the one at the smallest angle to the ray wins, and the nearer one on
        // a tie.
        for (int i = 0; i < ring.Size; ++i) {
            if (i == bridge) continue;
            const ImVec2 v = pts[ring[i]];
            if (v.x < m.x || !InTriangle(v, m, hit, p)) continue;
            const float dist = std::hypot(v.x - m.x, v.y - m.y);
            if (!(dist > 0)) continue;
            const float cosv = (v.x - m.x) / dist;
            if (cosv > best_cos || (cosv == best_cos && dist < best_dist)) {
                best_cos = cosv;
                best_dist = dist;
                winner = i;
            }
        }
        // Splice: ring up to the bridge vertex, the hole once around from M back to M, the
        // bridge vertex again, then the rest of the ring.
        const int size = g.Sizes[hole], start = g.Starts[hole];
        // M and the bridge vertex both appear twice, so the ring grows by the hole's size plus 2:
        // a square hole in a square gives 4 + 4 + 2 = 10 entries.
        const int offset = m_index - start;
        const int bridge_point = ring[winner];
        ImVector<int>& tmp = g.RingSplice;
        tmp.resize(0);
        for (int i = 0; i <= winner; ++i) tmp.push_back(ring[i]);
        for (int k = 0; k <= size; ++k) tmp.push_back(start + (offset + k) % size);
        tmp.push_back(bridge_point);
        for (int i = winner + 1; i < ring.Size; ++i) tmp.push_back(ring[i]);
        ring.swap(tmp);
    }
}

// Ear clipping of the working ring; triangles (point indices) are appended to out.
void ClipEars(GeometryScratch& g, ImVector<int>& out) {
    const ImVector<ImVec2>& pts = g.AllPoints;
    const ImVector<int>& ring = g.Ring;
    int m = ring.Size;
    if (m < 3) return;
    auto emit = [&](int a, int b, int c) {
        out.push_back(ring[a]);
        out.push_back(ring[b]);
        out.push_back(ring[c]);
    };
    if (m == 3) {
        emit(0, 1, 2);
        return;
    }
    // Prev and Next link positions in the ring, not point indices, because a bridged point occurs
    // at more than one position.
    g.Prev.resize(m);
    g.Next.resize(m);
    for (int i = 0; i < m; ++i) {
        g.Prev[i] = (i + m - 1) % m;
        g.Next[i] = (i + 1) % m;
    }
    const long long m0 = m;
    // Bounds the tries since the last cut, so a ring that yields no more ears ends the loop with
    // its remainder unfilled.
    const long long limit = m0 * m0 + 16;
    long long s = 0;
    int cur = 0;
    while (m > 3 && s < limit) {
        const int a = g.Prev[cur], c = g.Next[cur];
        const ImVec2 pa = pts[ring[a]], pb = pts[ring[cur]], pc = pts[ring[c]];
        const float k = Turn(pa, pb, pc);
        bool ear = k > 1e-9f;
        if (ear) {
            for (int v = g.Next[c]; v != a; v = g.Next[v]) {
                const ImVec2 pv = pts[ring[v]];
                // Copies made by a bridge coincide with a corner of the ear. They would count as
                // lying on the triangle and block it.
                if (Near(pv, pa) || Near(pv, pb) || Near(pv, pc)) continue;
                if (InTriangle(pv, pa, pb, pc)) {
                    ear = false;
                    break;
                }
            }
        }
        ++s;
        if (!ear) {
            // The test loosens as tries without a cut add up. With 10 corners left, a corner in
            // line may go after 28 tries, and one that isn't reflex after 56, even with points
            // inside it.
            const bool degenerate = s > 2LL * m + 8 && std::fabs(k) <= 1e-9f;
            const bool forced = s > 4LL * m + 16 && k >= 0;
            if (!degenerate && !forced) {
                cur = c;
                continue;
            }
        }
        // A flat corner is unlinked without a triangle, since it covers no area.
        if (std::fabs(k) > 1e-9f) emit(a, cur, c);
        g.Next[a] = c;
        g.Prev[c] = a;
        --m;
        s = 0;
        cur = c;
    }
    if (m == 3) {
        const int a = g.Prev[cur], c = g.Next[cur];
        if (std::fabs(Turn(pts[ring[a]], pts[ring[cur]], pts[ring[c]])) > 1e-9f) emit(a, cur, c);
    }
}

}  // namespace

// Even-odd test that counts edges crossed to the right of p. The half-open comparison counts a
// vertex level with p once where the outline passes through, and it rules out level edges before
// the division.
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

// A lone contour has nothing around it and is classed as a fill, whichever way it runs.
void FillPolygon(ImDrawList* draw_list, const ImVec2* points, int count, ImU32 color) {
    if (!draw_list || !points || count <= 2) return;
    FillPolygons(draw_list, &points, &count, 1, color, FillRule_NonZero);
}

void FillPolygons(ImDrawList* draw_list, const ImVec2* const* contours, const int* counts,
                  int contour_count, ImU32 color, int fill_rule) {
    if (!draw_list || !contours || !counts || contour_count <= 0) return;
    if ((color & IM_COL32_A_MASK) == 0) return;
    GeometryScratch& g = GetGeometryScratch();
    g.AllPoints.resize(0);
    g.Starts.resize(0);
    g.Sizes.resize(0);
    g.Areas.resize(0);
    for (int c = 0; c < contour_count; ++c) {
        if (!contours[c] || counts[c] <= 0) continue;
        CleanPath(contours[c], counts[c], true, g.Clean);
        if (g.Clean.Size <= 2) continue;
        const float area = SignedArea(g.Clean.Data, g.Clean.Size);
        // Written as a negation so that a NaN area is skipped too.
        if (!(std::fabs(area) >= 1e-6f)) continue;
        g.Starts.push_back(g.AllPoints.Size);
        g.Sizes.push_back(g.Clean.Size);
        g.Areas.push_back(area);
        for (const ImVec2& p : g.Clean) g.AllPoints.push_back(p);
        if (g.AllPoints.Size > kMaxPoints) return;  // too much to fill: nothing is drawn
    }
    const int n = g.Sizes.Size;
    if (n == 0 || g.AllPoints.Size == 0) return;
    const bool even_odd = fill_rule == FillRule_EvenOdd;
    ImVec2* pts = g.AllPoints.Data;

    g.Kinds.resize(n);
    g.Parents.resize(n);
    for (int i = 0; i < n; ++i) {
        // One point stands for the whole contour, so the classing relies on contours that nest or
        // lie apart rather than cross.
        const ImVec2 first = pts[g.Starts[i]];
        int contained = 0, winding = 0;
        for (int j = 0; j < n; ++j) {
            if (j == i || !PointInPolygon(first, pts + g.Starts[j], g.Sizes[j])) continue;
            ++contained;
            winding += g.Areas[j] > 0 ? 1 : -1;
        }
        if (even_odd) {
            g.Kinds[i] = contained % 2 == 0 ? 1 : -1;
        } else {
            // A contour bounds the fill only where the winding changes between zero and nonzero.
            // Inside a +1 contour, another +1 goes from 1 to 2 and gets kind 0, while a -1 goes
            // from 1 to 0 and becomes a hole.
            const bool before = winding != 0;
            const bool after = winding + (g.Areas[i] > 0 ? 1 : -1) != 0;
            g.Kinds[i] = (!before && after) ? 1 : (before && !after) ? -1 : 0;
        }
        g.Parents[i] = -1;
    }
    // Fills end up with positive area and holes with negative, as the ear test and the rim's
    // outward side need. This waits until all contours are classed, because the winding above
    // reads the original signs.
    for (int i = 0; i < n; ++i) {
        if (g.Kinds[i] == 0 || (g.Areas[i] > 0) == (g.Kinds[i] > 0)) continue;
        std::reverse(pts + g.Starts[i], pts + g.Starts[i] + g.Sizes[i]);
        g.Areas[i] = -g.Areas[i];
    }
    for (int i = 0; i < n; ++i) {
        if (g.Kinds[i] != -1) continue;
        float best = 0;
        for (int j = 0; j < n; ++j) {
            if (g.Kinds[j] != 1 || !PointInPolygon(pts[g.Starts[i]], pts + g.Starts[j], g.Sizes[j]))
                continue;
            // The smallest enclosing fill owns the hole: between fills of area 100 and 16, the one
            // of 16 is chosen.
            const float a = std::fabs(g.Areas[j]);
            if (g.Parents[i] < 0 || a < best) {
                best = a;
                g.Parents[i] = j;
            }
        }
    }

    ImVector<int>& tris = g.Triangles;
    tris.resize(0);
    for (int i = 0; i < n; ++i) {
        if (g.Kinds[i] != 1) continue;
        MergeHoles(g, i);
        ClipEars(g, tris);
    }

    const bool aa = compat::draw_list_aa_fill(draw_list);
    const float f = aa ? compat::draw_list_fringe(draw_list) : 0.0f;
    int fringe_points = 0;
    if (aa)
        for (int i = 0; i < n; ++i)
            if (g.Kinds[i] != 0) fringe_points += g.Sizes[i];

    // Points of kind 0 get vertices as well, so a triangle's point index maps to its vertex by
    // adding the base. An antialiased square takes 4 + 4 vertices and 6 + 24 indices.
    const int vtx_count = g.AllPoints.Size + fringe_points;
    const int idx_count = tris.Size + 6 * fringe_points;
    if (idx_count == 0) return;
    draw_list->PrimReserve(idx_count, vtx_count);
    const ImVec2 uv = compat::draw_list_white_uv(draw_list);
    const ImU32 clear = color & ~IM_COL32_A_MASK;
    // Read after PrimReserve, which can move the buffers and restart the vertex index.
    const unsigned base = draw_list->_VtxCurrentIdx;
    ImDrawVert* vtx = draw_list->_VtxWritePtr;
    ImDrawIdx* idx = draw_list->_IdxWritePtr;
    for (const ImVec2& p : g.AllPoints) *vtx++ = ImDrawVert{p, uv, color};
    for (int t : tris) *idx++ = static_cast<ImDrawIdx>(base + static_cast<unsigned>(t));
    unsigned next_vertex = base + static_cast<unsigned>(g.AllPoints.Size);
    for (int c = 0; aa && c < n; ++c) {
        if (g.Kinds[c] == 0) continue;
        const int size = g.Sizes[c];
        const ImVec2* ring = pts + g.Starts[c];
        for (int h = 0; h < size; ++h) {
            const ImVec2 p = ring[h], prev = ring[(h + size - 1) % size], nxt = ring[(h + 1) % size];
            ImVec2 d0(p.x - prev.x, p.y - prev.y), d1(nxt.x - p.x, nxt.y - p.y);
            const float l0 = std::hypot(d0.x, d0.y), l1 = std::hypot(d1.x, d1.y);
            d0 = l0 > 1e-6f ? ImVec2(d0.x / l0, d0.y / l0) : ImVec2(0, 0);
            d1 = l1 > 1e-6f ? ImVec2(d1.x / l1, d1.y / l1) : ImVec2(0, 0);
            ImVec2 o(d0.y, -d0.x);
            // Miter offset that moves both edges out by one unit: directions (1,0) then (0,1) give
            // (1,-1). When the path almost doubles back, den nears zero and the normal of the
            // incoming edge stays in use.
            const float den = 1 + d0.x * d1.x + d0.y * d1.y;
            if (den > 0.001f) o = ImVec2((d0.y + d1.y) / den, -(d0.x + d1.x) / den);
            const float ol = std::hypot(o.x, o.y);
            // Keeps a sharp corner from throwing a long spike: den = 0.1 would give a length of
            // about 4.47, cut to 3.
            if (ol > 3) o = ImVec2(o.x * 3 / ol, o.y * 3 / ol);
            *vtx++ = ImDrawVert{ImVec2(p.x + o.x * f, p.y + o.y * f), uv, clear};
        }
        const unsigned core = base + static_cast<unsigned>(g.Starts[c]);
        // Each edge gets a quad of two triangles from the solid vertices to their transparent
        // partners, which were written in the same ring order.
        for (int h = 0; h < size; ++h) {
            const unsigned h1 = static_cast<unsigned>((h + 1) % size), h0 = static_cast<unsigned>(h);
            *idx++ = static_cast<ImDrawIdx>(core + h0);
            *idx++ = static_cast<ImDrawIdx>(core + h1);
            *idx++ = static_cast<ImDrawIdx>(next_vertex + h1);
            *idx++ = static_cast<ImDrawIdx>(core + h0);
            *idx++ = static_cast<ImDrawIdx>(next_vertex + h1);
            *idx++ = static_cast<ImDrawIdx>(next_vertex + h0);
        }
        next_vertex += static_cast<unsigned>(size);
    }
    // Hands the write positions back to ImGui. The next index has advanced by exactly the reserved
    // vertex count, which later primitives depend on.
    draw_list->_VtxWritePtr = vtx;
    draw_list->_IdxWritePtr = idx;
    draw_list->_VtxCurrentIdx = next_vertex;
}

}  // namespace Tessel
