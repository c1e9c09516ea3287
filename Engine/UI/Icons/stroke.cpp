/*
 * Turns polylines into triangles on an ImGui draw list. StrokePath cleans and trims the path and
 * hands it to StrokeCleaned, which works out segment directions, normals and lengths and has a
 * Stroker append cross-sections for caps and joins in path order. Folded inner edges are then
 * repaired, and Emit links neighbouring sections with quads. Arcs, circles and rounded paths only
 * generate points and go through StrokePath as well. The stages share the context's scratch
 * arrays, so each reads its input from a different array than the one it is filling.
 */
#include "Engine/UI/Icons/stroke.h"

#include <algorithm>
#include <cmath>

#include "Engine/UI/imgui_compat.h"
#include "Engine/UI/tessel_math.h"
#include "Engine/UI/toolkit_state.h"

namespace Tessel {
namespace {

namespace compat = eng::imgui_compat;

ImVec2 Add(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }
ImVec2 Sub(ImVec2 a, ImVec2 b) { return ImVec2(a.x - b.x, a.y - b.y); }
ImVec2 Mul(ImVec2 a, float k) { return ImVec2(a.x * k, a.y * k); }
float Dot(ImVec2 a, ImVec2 b) { return a.x * b.x + a.y * b.y; }
// Positive when b is turned from a towards positive y, which is clockwise on screen: (1,0) and
// (0,1) give 1.
float Cross(ImVec2 a, ImVec2 b) { return a.x * b.y - a.y * b.x; }
float Len(ImVec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
float Dist2(ImVec2 a, ImVec2 b) { return Dot(Sub(a, b), Sub(a, b)); }

// One stroke's working values.
struct Stroker {
    ImDrawList* List = nullptr;
    const StrokeStyle* Style = nullptr;
    bool Aa = false;
    // Ri is the half width of the full-colour core and Ro that of the outer edge, where alpha
    // reaches zero under anti-aliasing. AlphaScale dims strokes thinner than the fringe.
    float Fringe = 0, Half = 0, Ri = 0, Ro = 0, AlphaScale = 1;
    ImVector<StrokeSection>* Sections = nullptr;
    // MayFold belongs to the join being built; AnyFold remembers it for the whole stroke, so the
    // costly repair runs only when needed.
    bool MayFold = false, AnyFold = false;

    // The points run from the positive normal side to the negative one. A side of 1 marks the
    // first two as the inner edge of a fold-prone turn, -1 the last two. This member hides the
    // free Add, hence the qualified calls below.
    void Add(ImVec2 p0, ImVec2 p1, ImVec2 p2, ImVec2 p3, float t, bool fringe_only = false,
             int side = 0) {
        StrokeSection s;
        s.P[0] = p0;
        s.P[1] = p1;
        s.P[2] = p2;
        s.P[3] = p3;
        s.T = t;
        s.FringeOnly = fringe_only ? 1 : 0;
        s.Side = static_cast<signed char>(side);
        Sections->push_back(s);
    }

    void Cap(ImVec2 p, ImVec2 d, ImVec2 n, bool end);
    void Join(ImVec2 p, ImVec2 dp, ImVec2 np, float lp, ImVec2 dn, ImVec2 nn, float ln, float t);
    void RepairFolds(bool closed);
    void Emit();
};

// The start cap runs from behind the first point up to it, the end cap from the last point on.
void Stroker::Cap(ImVec2 p, ImVec2 d, ImVec2 n, bool end) {
    const float g = end ? 1.0f : -1.0f;  // outward along the path
    const float t = end ? 1.0f : 0.0f;
    const int cap = Style->Cap;
    if (cap == LineCap_Round) {
        const int k = CurveSegmentCount(Ro, kPi / 2);
        // The angle runs from tip to body for the start cap and from body to tip for the end cap,
        // so sections stay in path order. At the tip both sides meet in one point.
        for (int i = 0; i <= k + 1; ++i) {
            const float f = static_cast<float>(i) / static_cast<float>(k + 1);
            const float th = (end ? f : 1.0f - f) * kPi / 2;
            const ImVec2 along = Mul(d, g * std::sin(th)), across = Mul(n, std::cos(th));
            const ImVec2 vl = ::Tessel::Add(across, along), vr = Sub(along, across);
            Add(::Tessel::Add(p, Mul(vl, Ro)), ::Tessel::Add(p, Mul(vl, Ri)),
                ::Tessel::Add(p, Mul(vr, Ri)), ::Tessel::Add(p, Mul(vr, Ro)), t);
        }
        return;
    }
    // A square cap reaches half the width past the point; butt and unknown values stop at it.
    const float b = cap == LineCap_Square ? Half : 0.0f;
    auto section = [&](float reach, bool fringe_only) {
        const ImVec2 q = ::Tessel::Add(p, Mul(d, g * reach));
        Add(::Tessel::Add(q, Mul(n, Ro)), ::Tessel::Add(q, Mul(n, Ri)), Sub(q, Mul(n, Ri)),
            Sub(q, Mul(n, Ro)), t, fringe_only);
    };
    // The additional transparent section fades the flat end out. It lies outermost, so it comes
    // first at the start and last at the end: a square cap of width 4 with fringe 1 starts with
    // sections 3 and 2 behind the point.
    if (Aa && !end) section(b + Fringe, true);
    section(b, false);
    if (Aa && end) section(b + Fringe, true);
}

void Stroker::Join(ImVec2 p, ImVec2 dp, ImVec2 np, float lp, ImVec2 dn, ImVec2 nn, float ln,
                   float t) {
    const float cross = Cross(dp, dn), dot = Dot(dp, dn);
    // Nearly straight on: one section is enough. The dot test keeps a full reversal, whose cross
    // product is also near zero, out of this branch.
    if (std::fabs(cross) < 0.001f && dot > 0) {
        Add(::Tessel::Add(p, Mul(np, Ro)), ::Tessel::Add(p, Mul(np, Ri)), Sub(p, Mul(np, Ri)),
            Sub(p, Mul(np, Ro)), t);
        return;
    }
    const float avg = 0.5f * (lp + ln);
    // The inner edge may fold when the turn's arc at Ri is longer than the average neighbouring
    // segment. For Ri 5 and a right angle the arc is 7.85, so segments of 4 may fold and segments
    // of 10 do not. The first test spares the acos when even a half turn is too short.
    MayFold = Ri * kPi > avg && std::acos(std::clamp(dot, -1.0f, 1.0f)) * Ri > avg;
    AnyFold = AnyFold || MayFold;
    // The sign says which side is the inside of the turn: 1 for the side the normals point to. A
    // reversal counts as 1.
    const float s = (std::fabs(cross) < 1e-5f || cross > 0) ? 1.0f : -1.0f;
    const float c = Dot(np, nn);
    ImVec2 m(0, 0);
    float tan_half = 1e6f;
    const bool turns_back = !(1.0f + c > 1e-4f);
    if (!turns_back) {
        // The vector to the mitre point for a half width of 1. At a right angle its length is
        // 1.414 and tan_half is 1. A reversal has no such point, and dividing by 1 + c would blow
        // up.
        m = Mul(::Tessel::Add(np, nn), 1.0f / (1.0f + c));
        tan_half = std::sqrt(std::max(0.0f, (1.0f - c) / (1.0f + c)));
    }
    // The inner corner lies r * tan_half back along both segments, so it is pulled in when the
    // shorter one does not reach that far. At a right angle with r 5 and a shortest segment of 2
    // the shrink is 0.4.
    auto inside_point = [&](float r) {
        if (turns_back) return p;
        const float shortest = std::min(lp, ln);
        const float reach = r * tan_half;
        const float shrink = (reach > shortest && reach > 0) ? shortest / reach : 1.0f;
        return ::Tessel::Add(p, Mul(m, r * s * shrink));
    };
    const ImVec2 ii = inside_point(Ri), io = inside_point(Ro);
    const ImVec2 up = Mul(np, -s), un = Mul(nn, -s);
    const int side = MayFold ? static_cast<int>(s) : 0;
    // Swaps the two sides by turn direction so that each column stays on the same side of the
    // path; otherwise Emit would join opposite edges.
    auto section = [&](ImVec2 core, ImVec2 fringe) {
        if (s > 0)
            Add(io, ii, core, fringe, t, false, side);
        else
            Add(fringe, core, ii, io, t, false, side);
    };
    int join = Style->Join;
    if (join != LineJoin_Miter && join != LineJoin_Bevel) join = LineJoin_Round;
    if (join == LineJoin_Miter) {
        // The length of m is the ratio the limit applies to: a right angle gives 1.414 and passes
        // a limit of 4. Sharper turns beyond the limit become bevels.
        const float len = turns_back ? 1e9f : Len(m);
        if (Style->MiterLimit >= len) {
            section(Sub(p, Mul(m, s * Ri)), Sub(p, Mul(m, s * Ro)));
            return;
        }
        join = LineJoin_Bevel;
    }
    if (join == LineJoin_Bevel) {
        // Both sections share the inner points, so the outer edge is cut straight between the two
        // segment normals.
        section(::Tessel::Add(p, Mul(up, Ri)), ::Tessel::Add(p, Mul(up, Ro)));
        section(::Tessel::Add(p, Mul(un, Ri)), ::Tessel::Add(p, Mul(un, Ro)));
        return;
    }
    const float phi = std::acos(std::clamp(c, -1.0f, 1.0f));
    const int k = CurveSegmentCount(Ro, phi);
    const float sin_phi = std::sin(phi);
    for (int i = 0; i <= k; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(k);
        ImVec2 v;
        // Turns the outside vector evenly from one normal to the other at unit length. Near a half
        // turn the sine vanishes and the direction is ambiguous, so the arc is led through dp,
        // round the front of the point.
        if (sin_phi > 1e-4f)
            v = Mul(::Tessel::Add(Mul(up, std::sin((1 - g) * phi)), Mul(un, std::sin(g * phi))),
                    1.0f / sin_phi);
        else if (c < 0)
            v = ::Tessel::Add(Mul(up, std::cos(g * kPi)), Mul(dp, std::sin(g * kPi)));
        else
            v = up;
        section(::Tessel::Add(p, Mul(v, Ri)), ::Tessel::Add(p, Mul(v, Ro)));
    }
}

// Removes the loops the inner edge of a thick stroke forms at sharp turns between short segments.
void Stroker::RepairFolds(bool closed) {
    ImVector<StrokeSection>& sec = *Sections;
    const int n = sec.Size;
    // A crossing needs two segments that are not neighbours, hence at least four sections.
    if (n < 4) return;
    // Looks up to 32 sections either way. On a small ring the window shrinks so that it does not
    // overlap itself: 20 sections give 9.
    const int w = (closed && n < 66) ? n / 2 - 1 : 32;
    auto wrap = [&](int i) { return ((i % n) + n) % n; };
    // Each column is treated as a polyline of its own, and only at sections marked as turning
    // towards its side.
    for (int col = 0; col < 4; ++col) {
        const int want = col < 2 ? 1 : -1;
        int i = closed ? 0 : 1;
        while (i < n) {
            if (sec[wrap(i)].Side != want) {
                ++i;
                continue;
            }
            int next = i + 1;
            bool found = false;
            const int j_lo = closed ? i - w : std::max(0, i - w);
            // Starts with the farthest pair around the marked section and moves inwards, so a wide
            // loop is found before a smaller one within it. The gap of two skips neighbouring
            // segments, which always share an end.
            for (int j = j_lo; j <= i - 1 && !found; ++j) {
                const int l_hi = closed ? i + w : std::min(n - 2, i + w);
                for (int l = l_hi; l >= std::max(i, j + 2) && !found; --l) {
                    const ImVec2 a0 = sec[wrap(j)].P[col], a1 = sec[wrap(j + 1)].P[col];
                    const ImVec2 b0 = sec[wrap(l)].P[col], b1 = sec[wrap(l + 1)].P[col];
                    const ImVec2 da = Sub(a1, a0), db = Sub(b1, b0);
                    const float den = Cross(da, db);
                    if (std::fabs(den) < 1e-12f) continue;
                    const ImVec2 ab = Sub(b0, a0);
                    const float ta = Cross(ab, db) / den, tb = Cross(ab, da) / den;
                    // Both parameters must lie strictly inside their segments; merely touching at
                    // an end is no loop.
                    if (!(ta > 1e-4f && ta < 0.9999f && tb > 1e-4f && tb < 0.9999f)) continue;
                    const ImVec2 hit = ::Tessel::Add(a0, Mul(da, ta));
                    // Moving the loop's points onto the crossing flattens it without removing
                    // sections, so the other columns still match up.
                    for (int q = j + 1; q <= l; ++q) sec[wrap(q)].P[col] = hit;
                    found = true;
                    next = l + 1;
                }
            }
            i = next;
        }
    }
}

// Blends byte by byte, so the channel order does not matter: 0 to 255 at 0.5 gives 128. Outside 0
// to 1 the end colours are returned unchanged.
ImU32 MixColor(ImU32 c1, ImU32 c2, float t) {
    if (t <= 0) return c1;
    if (t >= 1) return c2;
    ImU32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = static_cast<float>((c1 >> shift) & 0xFF);
        const float b = static_cast<float>((c2 >> shift) & 0xFF);
        out |= (static_cast<ImU32>(a + (b - a) * t + 0.5f) & 0xFF) << shift;
    }
    return out;
}

void Stroker::Emit() {
    const ImVector<StrokeSection>& sec = *Sections;
    if (sec.Size < 2) return;
    const int per = Aa ? 4 : 2;
    // Four columns make three bands: fringe, core, fringe. Without anti-aliasing only the core is
    // left.
    const int gaps = Aa ? 3 : 1;
    // Both limits come to 60000 vertices, which a 16-bit ImDrawIdx can still address.
    const int batch_max = Aa ? 15000 : 30000;
    const ImVec2 uv = compat::draw_list_white_uv(List);
    int start = 0;
    while (start < sec.Size - 1) {
        const int end = std::min(sec.Size, start + batch_max);
        const int m = end - start;
        // Six indices for each quad: 10 anti-aliased sections reserve 162 indices and 40 vertices.
        List->PrimReserve((m - 1) * gaps * 6, m * per);
        ImDrawVert* vtx = List->_VtxWritePtr;
        ImDrawIdx* idx = List->_IdxWritePtr;
        // Read only after PrimReserve, which may begin a new vertex offset and restart the index
        // at zero.
        const unsigned base = List->_VtxCurrentIdx;
        for (int j = start; j < end; ++j) {
            const StrokeSection& s = sec[j];
            ImU32 col = Style->EndColor ? MixColor(Style->Color, Style->EndColor, s.T) : Style->Color;
            const unsigned a = (col >> IM_COL32_A_SHIFT) & 0xFF;
            const unsigned scaled =
                std::min(255u, static_cast<unsigned>(static_cast<float>(a) * AlphaScale + 0.5f));
            col = (col & ~IM_COL32_A_MASK) | (scaled << IM_COL32_A_SHIFT);
            // Keeps the colour and drops only alpha, so the edge fades out without darkening.
            const ImU32 clear = col & ~IM_COL32_A_MASK;
            const ImU32 inner = s.FringeOnly ? clear : col;
            if (Aa) {
                *vtx++ = ImDrawVert{s.P[0], uv, clear};
                *vtx++ = ImDrawVert{s.P[1], uv, inner};
                *vtx++ = ImDrawVert{s.P[2], uv, inner};
                *vtx++ = ImDrawVert{s.P[3], uv, clear};
            } else {
                *vtx++ = ImDrawVert{s.P[1], uv, inner};
                *vtx++ = ImDrawVert{s.P[2], uv, inner};
            }
        }
        for (int j = 0; j < m - 1; ++j) {
            const unsigned r0 = base + static_cast<unsigned>(j * per);
            const unsigned r1 = r0 + static_cast<unsigned>(per);
            for (int k = 0; k < gaps; ++k) {
                const unsigned uk = static_cast<unsigned>(k);
                *idx++ = static_cast<ImDrawIdx>(r0 + uk);
                *idx++ = static_cast<ImDrawIdx>(r0 + uk + 1);
                *idx++ = static_cast<ImDrawIdx>(r1 + uk + 1);
                *idx++ = static_cast<ImDrawIdx>(r0 + uk);
                *idx++ = static_cast<ImDrawIdx>(r1 + uk + 1);
                *idx++ = static_cast<ImDrawIdx>(r1 + uk);
            }
        }
        List->_VtxWritePtr = vtx;
        List->_IdxWritePtr = idx;
        // Later primitives number their vertices from this index, so it must advance by exactly
        // what was written.
        List->_VtxCurrentIdx += static_cast<unsigned>(m * per);
        if (end >= sec.Size) break;
        start = end - 1;  // batches share a section so the stroke stays connected
    }
}

// Strokes a cleaned path of at least one point.
void StrokeCleaned(ImDrawList* list, const ImVec2* pts, int n, const StrokeStyle* style,
                   bool closed) {
    GeometryScratch& g = GetGeometryScratch();
    const float h = style->Width * 0.5f;
    // A single point has no direction: a round cap gives a disc, a square cap an upright square,
    // and a butt cap draws nothing.
    if (n == 1) {
        if (style->Cap == LineCap_Round)
            list->AddCircleFilled(pts[0], h, style->Color, 0);
        else if (style->Cap == LineCap_Square)
            list->AddRectFilled(Sub(pts[0], ImVec2(h, h)), ::Tessel::Add(pts[0], ImVec2(h, h)),
                                style->Color);
        return;
    }
    if (n < 3) closed = false;
    Stroker st;
    st.List = list;
    st.Style = style;
    st.Aa = compat::draw_list_aa_lines(list);
    st.Fringe = st.Aa ? compat::draw_list_fringe(list) : 0.0f;
    st.Half = h;
    if (st.Aa) {
        // A line thinner than the fringe keeps a fixed width and gets fainter instead: width 0.5
        // with fringe 1 is drawn at half alpha.
        if (style->Width < st.Fringe) {
            st.Ri = 0;
            st.Ro = st.Fringe * 0.5f + 0.25f;
            st.AlphaScale = style->Width / st.Fringe;
        } else {
            // The fade straddles the nominal edge: width 4 with fringe 1 gives 1.5 and 2.5 around
            // a half width of 2.
            st.Ri = h - st.Fringe * 0.5f;
            st.Ro = h + st.Fringe * 0.5f;
        }
    } else {
        st.Ri = st.Ro = h;
    }
    st.Sections = &g.Sections;
    g.Sections.resize(0);

    // A closed path has one more segment, from the last point back to the first.
    const int segs = closed ? n : n - 1;
    g.Dirs.resize(segs);
    g.Normals.resize(segs);
    g.Lengths.resize(segs);
    g.Cumulative.resize(segs);
    float total = 0;
    for (int i = 0; i < segs; ++i) {
        const ImVec2 d = Sub(pts[(i + 1) % n], pts[i]);
        const float len = Len(d);
        // A segment of zero length gets an arbitrary direction rather than a division by zero.
        const ImVec2 dir = len > 0 ? Mul(d, 1.0f / len) : ImVec2(1, 0);
        g.Dirs[i] = dir;
        g.Normals[i] = ImVec2(-dir.y, dir.x);
        g.Lengths[i] = len;
        // The length before segment i, which is also how far along point i lies; divided by the
        // total it gives the gradient position.
        g.Cumulative[i] = total;
        total += len;
    }
    if (!(total > 0)) total = 1;

    if (!closed) {
        st.Cap(pts[0], g.Dirs[0], g.Normals[0], false);
        for (int j = 1; j <= n - 2; ++j)
            st.Join(pts[j], g.Dirs[j - 1], g.Normals[j - 1], g.Lengths[j - 1], g.Dirs[j],
                    g.Normals[j], g.Lengths[j], g.Cumulative[j] / total);
        st.Cap(pts[n - 1], g.Dirs[segs - 1], g.Normals[segs - 1], true);
        if (st.AnyFold) st.RepairFolds(false);
    } else {
        for (int j = 0; j < n; ++j) {
            const int p = (j + n - 1) % n;
            st.Join(pts[j], g.Dirs[p], g.Normals[p], g.Lengths[p], g.Dirs[j], g.Normals[j],
                    g.Lengths[j], g.Cumulative[j] / total);
        }
        // The repair must come before the first section is copied below, or the seam would keep
        // the unrepaired points.
        if (st.AnyFold) st.RepairFolds(true);
        if (g.Sections.Size > 0) {
            StrokeSection first = g.Sections[0];
            // The closing copy sits at position 1, so the gradient reaches its end colour there
            // instead of running back to the start colour.
            first.T = 1.0f;
            g.Sections.push_back(first);
        }
    }
    st.Emit();
}

// Rounds corners; with out null only counts. Stops when the output is full.
int RoundCornersImpl(const ImVec2* pts, int count, float radius, bool closed, ImVec2* out,
                     int cap) {
    int written = 0;
    // Counting and writing share this path, so a count with null output matches what a later write
    // with the same arguments needs.
    auto put = [&](ImVec2 p) {
        if (!out) {
            ++written;
            return true;
        }
        if (written >= cap) return false;
        out[written++] = p;
        return true;
    };
    if (!(radius > 0) || count < 3) {
        for (int i = 0; i < count; ++i)
            if (!put(pts[i])) break;
        return written;
    }
    for (int i = 0; i < count; ++i) {
        const ImVec2 p = pts[i];
        // The ends of an open path have no corner to round.
        if (!closed && (i == 0 || i == count - 1)) {
            if (!put(p)) return written;
            continue;
        }
        const ImVec2 a = pts[(i + count - 1) % count], b = pts[(i + 1) % count];
        const float la = Len(Sub(a, p)), lb = Len(Sub(b, p));
        const ImVec2 u = la < 1e-6f ? ImVec2(0, 0) : Mul(Sub(a, p), 1.0f / la);
        const ImVec2 w = lb < 1e-6f ? ImVec2(0, 0) : Mul(Sub(b, p), 1.0f / lb);
        const float f = std::acos(std::clamp(Dot(u, w), -1.0f, 1.0f));
        // Corners folded back or straight to within 0.08 radians are kept as they are; their
        // tangent would be close to zero or huge.
        if (f < 0.08f || f > kPi - 0.08f) {
            if (!put(p)) return written;
            continue;
        }
        const float th = std::tan(f * 0.5f);
        // The arc starts at most halfway along the shorter side, so arcs of neighbouring corners
        // can't overlap. A right angle with radius 10 and sides 12 and 30 gives a distance of 6
        // and thus a radius of 6.
        const float e = std::min(std::min(la, lb) * 0.5f, radius / th);
        const float r = e * th;
        const ImVec2 bis = ::Tessel::Add(u, w);
        const float bl = Len(bis);
        // The centre lies on the bisector at r / sin(f / 2) from the corner, about 8.49 for a
        // right angle and radius 6.
        const ImVec2 c = ::Tessel::Add(p, Mul(bis, bl > 0 ? r / std::sin(f * 0.5f) / bl : 0.0f));
        const ImVec2 t1 = ::Tessel::Add(p, Mul(u, e)), t2 = ::Tessel::Add(p, Mul(w, e));
        const float a1 = std::atan2(t1.y - c.y, t1.x - c.x);
        // The difference of two atan2 results can be off by a full turn; bringing it within half a
        // turn makes the arc take the short way round.
        float sweep = std::atan2(t2.y - c.y, t2.x - c.x) - a1;
        while (sweep > kPi) sweep -= 2 * kPi;
        while (sweep < -kPi) sweep += 2 * kPi;
        const int segs = CurveSegmentCount(4 * r, sweep) + 2;
        for (int k = 0; k <= segs; ++k) {
            const float ang = a1 + sweep * static_cast<float>(k) / static_cast<float>(segs);
            if (!put(ImVec2(c.x + r * std::cos(ang), c.y + r * std::sin(ang)))) return written;
        }
    }
    return written;
}

}  // namespace

GeometryScratch& GetGeometryScratch() {
    ToolkitState* state = CurrentToolkitState();
    IM_ASSERT(state && "drawing needs a current UI context");
    return state->icons.geometry;
}

float PathLength(const ImVec2* points, int count, bool closed) {
    if (!points || count < 2) return 0;
    float sum = 0;
    for (int i = 1; i < count; ++i) sum += Len(Sub(points[i], points[i - 1]));
    // The closing segment counts only from three points on, just as strokes treat shorter paths as
    // open.
    if (closed && count >= 3) sum += Len(Sub(points[0], points[count - 1]));
    return sum;
}

int CurveSegmentCount(float radius, float angle) {
    // Tiny radii are handled first, as the acos below would leave its domain.
    if (!(radius > 0.25f)) return angle > 0 ? 2 : 1;
    // The step at which a chord strays 0.25 from the arc. Radius 10 gives about 0.448, so a
    // quarter turn needs 4 segments.
    const float step = std::max(2.0f * std::acos(1.0f - 0.25f / radius), 0.001f);
    const float n = std::ceil(std::fabs(angle) / step);
    // Catches a zero angle and NaN before the cast; callers divide by the result, so it must be at
    // least 1.
    if (!(n >= 1)) return 1;
    return n > 256 ? 256 : static_cast<int>(n);
}

void CleanPath(const ImVec2* points, int count, bool closed, ImVector<ImVec2>& out) {
    out.resize(0);
    // Compares squared distances, so the limit is 0.0001 units. Measuring from the last kept point
    // lets many tiny steps add up to a kept one.
    for (int i = 0; points && i < count; ++i)
        if (out.Size == 0 || Dist2(points[i], out.back()) >= 1e-8f) out.push_back(points[i]);
    if (closed)
        while (out.Size > 2 && Dist2(out.back(), out[0]) < 1e-8f) out.pop_back();
}

void TrimPath(const ImVec2* pts, int count, bool closed, float s0, float s1, ImVector<ImVec2>& out) {
    out.resize(0);
    if (!pts || count < 2 || !(s1 > s0)) return;
    if (count < 3) closed = false;
    const float total = PathLength(pts, count, closed);
    if (!closed) {
        s0 = std::max(s0, 0.0f);
        s1 = std::min(s1, total);
        if (s0 >= s1) return;
    } else {
        if (!(total > 0)) return;
        // At most one full turn, with the start brought into the first lap. For a length of 40,
        // -10 to 10 becomes 30 to 50 and runs over the path's start.
        const float span = std::min(s1 - s0, total);
        s0 = std::fmod(s0, total);
        if (s0 < 0) s0 += total;
        s1 = s0 + span;
    }
    const int segs = closed ? count : count - 1;
    // Two laps are enough, as the start lies in the first and the span is no longer than one.
    const int walk = closed ? 2 * segs : segs;
    float run = 0;
    bool started = false;
    for (int k = 0; k < walk; ++k) {
        const int i = k % segs;
        const ImVec2 a = pts[i], b = pts[(i + 1) % count];
        const float len = Len(Sub(b, a));
        if (!(len > 0)) continue;
        const float end = run + len;
        if (!started && end >= s0) {
            const float t = (s0 - run) / len;
            out.push_back(::Tessel::Add(a, Mul(Sub(b, a), t)));
            started = true;
        }
        // Not an else: both cuts may fall on the same segment, for example at 2 and 5 on one of
        // length 10.
        if (started) {
            if (end >= s1) {
                const float t = (s1 - run) / len;
                out.push_back(::Tessel::Add(a, Mul(Sub(b, a), t)));
                return;
            }
            out.push_back(b);
        }
        run = end;
    }
}

void StrokePath(ImDrawList* draw_list, const ImVec2* points, int count, const StrokeStyle* style,
                bool closed) {
    if (!draw_list || !points || !style || count < 1 || !(style->Width > 0)) return;
    // Drawing is skipped only if both colours are transparent; a gradient may start or end at zero
    // alpha.
    if (((style->Color | style->EndColor) & IM_COL32_A_MASK) == 0) return;
    GeometryScratch& g = GetGeometryScratch();
    CleanPath(points, count, closed, g.Clean);
    if (g.Clean.Size == 0) return;
    const bool ring = closed && g.Clean.Size >= 3;
    // A single point ignores the trim, since it has no length to cut.
    const bool trims = (style->TrimStart > 0 || style->TrimEnd < 1) && g.Clean.Size > 1;
    if (!trims) {
        StrokeCleaned(draw_list, g.Clean.Data, g.Clean.Size, style, ring);
        return;
    }
    const float total = PathLength(g.Clean.Data, g.Clean.Size, ring);
    if (!(total > 0)) return;
    float start = style->TrimStart, end = style->TrimEnd;
    // Only open paths are limited to 0 to 1. A ring may use -0.25 to 0.25 for a piece across its
    // starting point.
    if (!ring) {
        start = std::max(0.0f, start);
        end = std::min(1.0f, end);
    }
    if (start >= end) return;
    // A full turn is stroked as a ring, so its ends are joined rather than capped.
    if (ring && end - start >= 1) {
        StrokeCleaned(draw_list, g.Clean.Data, g.Clean.Size, style, true);
        return;
    }
    TrimPath(g.Clean.Data, g.Clean.Size, ring, start * total, end * total, g.Trimmed);
    if (g.Trimmed.Size == 0) return;
    // The trimmed piece is cleaned again (a cut may land on a corner).
    CleanPath(g.Trimmed.Data, g.Trimmed.Size, false, g.Clean);
    // The piece is open and gets caps at both cuts, and its gradient spans the piece rather than
    // the whole path.
    StrokeCleaned(draw_list, g.Clean.Data, g.Clean.Size, style, false);
}

void StrokeArc(ImDrawList* draw_list, ImVec2 centre, float radius, float angle_from,
               float angle_to, const StrokeStyle* style, int segments) {
    if (!draw_list || !style || !(radius > 0)) return;
    // The outer edge has the larger radius and shows flat segments first, so it sets the count.
    const int k = segments > 0
                      ? segments
                      : CurveSegmentCount(style->Width * 0.5f + radius, angle_to - angle_from) + 1;
    ImVector<ImVec2>& pts = GetGeometryScratch().ArcPoints;
    pts.resize(0);
    for (int i = 0; i <= k; ++i) {
        const float a =
            angle_from + static_cast<float>(i) / static_cast<float>(k) * (angle_to - angle_from);
        pts.push_back(ImVec2(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)));
    }
    StrokePath(draw_list, pts.Data, pts.Size, style, false);
}

void StrokeCircle(ImDrawList* draw_list, ImVec2 centre, float radius, const StrokeStyle* style,
                  int segments) {
    if (!draw_list || !style || !(radius > 0)) return;
    int k = segments > 0 ? segments : CurveSegmentCount(style->Width * 0.5f + radius, 2 * kPi);
    // Eight is the minimum even when the caller asks for fewer segments.
    k = std::max(k, 8);
    ImVector<ImVec2>& pts = GetGeometryScratch().ArcPoints;
    pts.resize(0);
    // The last point stops short of the first, because the closed stroke adds the final segment.
    for (int i = 0; i < k; ++i) {
        // Starts at the top and runs clockwise on screen, so trims and gradients are measured from
        // there.
        const float a = static_cast<float>(i) / static_cast<float>(k) * 2 * kPi - kPi / 2;
        pts.push_back(ImVec2(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)));
    }
    StrokePath(draw_list, pts.Data, pts.Size, style, true);
}

int RoundCorners(const ImVec2* points, int count, float corner_radius, bool closed, ImVec2* out,
                 int out_capacity) {
    // A null output must be refused here, since the shared implementation would take it as a
    // request to count.
    if (!points || count < 1 || !out || out_capacity < 1) return 0;
    return RoundCornersImpl(points, count, corner_radius, closed, out, out_capacity);
}

int RoundedPointBound(const ImVec2* points, int count, float corner_radius, bool closed) {
    if (!points || count < 1) return 0;
    return RoundCornersImpl(points, count, corner_radius, closed, nullptr, 0);
}

void StrokeRoundedPath(ImDrawList* draw_list, const ImVec2* points, int count,
                       float corner_radius, const StrokeStyle* style, bool closed) {
    if (!draw_list || !points || !style || count < 2) return;
    // A separate array from those StrokePath fills, because it is still being read while the path
    // is cleaned.
    ImVector<ImVec2>& out = GetGeometryScratch().Rounded;
    // Sized first: one corner of a large radius may need up to 259 points.
    out.resize(std::max(1, RoundedPointBound(points, count, corner_radius, closed)));
    const int n = RoundCorners(points, count, corner_radius, closed, out.Data, out.Size);
    StrokePath(draw_list, out.Data, n, style, closed);
}

}  // namespace Tessel
