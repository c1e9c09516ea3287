/*
 * Draws an emblem, a stack of up to Emblem::kMaxLayers layers, into an ImGui draw list, and maps
 * points between a layer's own box and the design square for hit tests. A layer's local
 * coordinates run from -1 to 1 with y down; they are scaled, mirrored, turned and moved by a
 * Placement, then sized to the target rectangle. Shapes below kVectorShapes come from contours
 * built once, and the rest up to kEmblemShapes are icons whose vertices are moved after drawing.
 * draw first looks for a stored copy of the same picture and replays its vertices and indices;
 * otherwise it runs draw_layer for each layer in order and may store the result. The scratch
 * vectors and the store are members shared between calls, so one renderer must not draw from two
 * threads at once.
 */
#include "Game/UI/Social/emblem_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/UI/Icons/fill.h"
#include "Engine/UI/Icons/icons.h"
#include "Engine/UI/Icons/stroke.h"

namespace lkv {
namespace {

constexpr float kPi = 3.14159265358979323846f;
// Far beyond the -1 to 1 box, so a point that cannot be mapped back fails the range test in hits.
constexpr float kOutside = 1e30f;
// The most vertices one layer makes (a detailed glyph at a large size, with anti-aliasing, takes
// under 4,000). Every device's UI back end takes vertex offsets (the OpenGL ES one cuts the lists
// at them), so every layer is drawn; only without one (a bare UI context) does a list hold
// 65,536 vertices, and a layer that might not fit is left out rather than wrap the indices into
// other shapes.
constexpr int kLayerVertexReserve = 6000;

// Whether a layer drawn after `more` vertices on top of the list's might be left out.
bool might_leave_out(const ImDrawList* list, int more) {
    // Index width and back-end support decide this before any counting: 32-bit indices, or a back
    // end with vertex offsets, never leave a layer out. With more = 0 this is the same test
    // draw_layer makes before it draws, so the two must change together.
    return sizeof(ImDrawIdx) == 2 && !(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset) &&
           list->VtxBuffer.Size + more + kLayerVertexReserve > 65536;
}

float radians(float degrees) { return degrees * kPi / 180.0f; }
// Angles are in degrees and y points down, so 0 is right, 90 is the bottom, -90 or 270 the top,
// and growing angles go clockwise on screen.
ImVec2 polar(float radius, float degrees, ImVec2 around = ImVec2(0, 0)) {
    const float a = radians(degrees);
    return ImVec2(around.x + radius * std::cos(a), around.y + radius * std::sin(a));
}

using Contour = std::vector<ImVec2>;

// The first point is not repeated at the end: 48 points at a step of 7.5 degrees stop at 352.5,
// one step short of the start.
Contour circle_points(int n, float radius, float start, float step) {
    Contour c;
    for (int k = 0; k < n; ++k) c.push_back(polar(radius, start + step * float(k)));
    return c;
}
// n points at alternating radii (even k the outer).
Contour star_points(int n, float outer, float inner, float start, float step) {
    Contour c;
    for (int k = 0; k < n; ++k) c.push_back(polar(k % 2 == 0 ? outer : inner, start + step * float(k)));
    return c;
}
// Quadratic curve from a to b, pulled towards c; t = 0 gives a and t = 1 gives b.
ImVec2 bezier(ImVec2 a, ImVec2 c, ImVec2 b, float t) {
    const float u = 1 - t;
    return ImVec2(u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y);
}

// Shape 30..59 -> its icon of the built-in set.
constexpr int kGlyphIcons[kEmblemShapes - kVectorShapes] = {
    18, 23, 108, 44, 38, 40, 43, 41, 42, 45, 46, 7, 54, 22, 48,
    49, 63, 9, 102, 47, 220, 234, 235, 236, 185, 74, 80, 131, 52, 238,
};

// A layer's transform in units where 1 is half the side of the emblem: scale first, then the turn,
// then the offset of the layer's middle from the emblem's middle. turn leaves the offset out, so
// its callers add their own.
struct Placement {
    float sx, sy, cos_t, sin_t, ox, oy;
};
Placement placement(const EmblemLayer& l) {
    Placement p;
    // The design square is 200 units wide and a local box is 2 wide, so width 200 gives scale 1
    // and width 100 gives 0.5, which is 50 design units either side of the layer's middle.
    p.sx = float(l.width) / 200.0f;
    // The mirror is a negative horizontal scale. Since scaling comes before the turn, the shape
    // flips along its own axis, whatever its rotation.
    if (l.flags & 0x10) p.sx = -p.sx;
    p.sy = float(l.height) / 200.0f;
    const float t = radians(float(l.rotation));
    p.cos_t = std::cos(t);
    p.sin_t = std::sin(t);
    // Design 100 is the middle: x = 100 gives 0, x = 0 gives -1 and x = 200 gives 1.
    p.ox = (float(l.x) - 100.0f) / 100.0f;
    p.oy = (float(l.y) - 100.0f) / 100.0f;
    return p;
}
// Rot(u sx, v sy).
ImVec2 turn(const Placement& p, float u, float v) {
    const float a = u * p.sx, b = v * p.sy;
    return ImVec2(a * p.cos_t - b * p.sin_t, a * p.sin_t + b * p.cos_t);
}

// Bits 1 to 3 of the flags, so 0 to 7. Bit 0 is the outline switch and bit 4 the mirror, and
// neither leaks into the weight.
int weight_of(const EmblemLayer& l) { return (l.flags >> 1) & 7; }

}  // namespace

// Returns -1 for any shape outside the icon range. Shape 31, for example, reads entry 1 of the
// table and gives icon 23.
int emblem_glyph_icon(int shape) {
    return shape >= kVectorShapes && shape < kEmblemShapes ? kGlyphIcons[shape - kVectorShapes] : -1;
}

// Stretches the shape to fill -1 to 1 on both axes, each by its own factor, so proportions may
// change. Fills and strokes share one bounding box and so keep their position relative to each
// other.
void EmblemShape::normalise() {
    float lo_x = 1e30f, lo_y = 1e30f, hi_x = -1e30f, hi_y = -1e30f;
    auto look = [&](const std::vector<Contour>& list) {
        for (const Contour& c : list) {
            for (const ImVec2& p : c) {
                lo_x = std::min(lo_x, p.x);
                lo_y = std::min(lo_y, p.y);
                hi_x = std::max(hi_x, p.x);
                hi_y = std::max(hi_y, p.y);
            }
        }
    };
    look(fills);
    look(strokes);
    // Written as a negated >= so that an empty shape (whose extent is hugely negative) and NaN
    // extents return here too, along with flat ones that would divide by nearly zero.
    if (!(hi_x - lo_x >= 0.0001f) || !(hi_y - lo_y >= 0.0001f)) return;
    auto map = [&](std::vector<Contour>& list) {
        for (Contour& c : list) {
            for (ImVec2& p : c) {
                p.x = 2 * (p.x - lo_x) / (hi_x - lo_x) - 1;
                p.y = 2 * (p.y - lo_y) / (hi_y - lo_y) - 1;
            }
        }
    };
    map(fills);
    map(strokes);
}

// Builds one shape's contours in local coordinates. Just the cases that set normalised are
// stretched to the full box; stretching every shape would turn the bar of case 19, 0.32 high, into
// a square.
EmblemShape EmblemRenderer::build_shape(int index) {
    EmblemShape s;
    bool normalised = false;
    auto fill = [&s](Contour c) { s.fills.push_back(std::move(c)); };
    switch (index) {
        case 1:  // Ring
            fill(circle_points(48, 1, -90, 7.5f));
            fill(circle_points(40, 0.64f, -90, 9));
            break;
        case 2: {  // Half circle, flat side down
            Contour c;
            // The arc runs from the left over the top to the right, so y covers only -1 to 0;
            // normalising moves the flat side from y = 0 down to y = 1.
            for (int k = 0; k <= 28; ++k) c.push_back(polar(1, 180 + float(k) * 180.0f / 28));
            fill(c);
            normalised = true;
            break;
        }
        case 3: {  // Quarter: the square corner at the bottom left
            Contour c{ImVec2(-1, 1)};
            // Radius 2 about the corner (-1, 1) sweeps from the top left (-1, -1) to the bottom
            // right (1, 1), so the shape already fills the box.
            for (int k = 0; k <= 20; ++k) c.push_back(polar(2, 270 + 4.5f * float(k), ImVec2(-1, 1)));
            fill(c);
            break;
        }
        case 4: fill({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}); break;
        case 5: {  // Rounded square
            Contour c;
            // Each corner centre plus the corner radius reaches the edge: 0.62 + 0.38 = 1. Corners
            // go clockwise from the top right, with a quarter turn each, and the straight sides
            // come from joining one arc's end to the next one's start.
            const ImVec2 centres[4] = {{0.62f, -0.62f}, {0.62f, 0.62f}, {-0.62f, 0.62f}, {-0.62f, -0.62f}};
            const float starts[4] = {270, 0, 90, 180};
            for (int q = 0; q < 4; ++q) {
                for (int k = 0; k <= 7; ++k) c.push_back(polar(0.38f, starts[q] + float(k) * 90.0f / 7, centres[q]));
            }
            fill(c);
            break;
        }
        case 6:  // Frame
            fill({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
            fill({{-0.66f, -0.66f}, {0.66f, -0.66f}, {0.66f, 0.66f}, {-0.66f, 0.66f}});
            break;
        case 7: fill({{0, -1}, {1, 1}, {-1, 1}}); break;
        case 8: fill({{-1, -1}, {1, 1}, {-1, 1}}); break;
        case 9: fill({{-0.55f, -1}, {0.55f, -1}, {1, 1}, {-1, 1}}); break;
        case 10: fill({{-0.45f, -1}, {1, -1}, {0.45f, 1}, {-1, 1}}); break;
        case 11: fill({{0, -1}, {1, 0}, {0, 1}, {-1, 0}}); break;
        // A pentagon of radius 1 is about 1.9 wide and does not reach y = 1, hence the stretch.
        // The stars of cases 16 and 17 have points at the top, right, bottom and left, and need
        // none.
        case 12: fill(circle_points(5, 1, -90, 72)); normalised = true; break;
        case 13: fill(circle_points(6, 1, -90, 60)); normalised = true; break;
        case 14: fill(circle_points(8, 1, -67.5f, 45)); normalised = true; break;
        case 15: fill(star_points(10, 1, 0.42f, -90, 36)); normalised = true; break;
        case 16: fill(star_points(8, 1, 0.3f, -90, 45)); break;
        case 17: fill(star_points(24, 1, 0.72f, -90, 15)); break;
        case 18:
            fill({{-0.34f, -1}, {0.34f, -1}, {0.34f, -0.34f}, {1, -0.34f}, {1, 0.34f}, {0.34f, 0.34f},
                  {0.34f, 1}, {-0.34f, 1}, {-0.34f, 0.34f}, {-1, 0.34f}, {-1, -0.34f}, {-0.34f, -0.34f}});
            break;
        case 19: fill({{-1, -0.16f}, {1, -0.16f}, {1, 0.16f}, {-1, 0.16f}}); break;
        case 20: fill({{-1, 0.25f}, {0, -1}, {1, 0.25f}, {1, 1}, {0, -0.25f}, {-1, 1}}); break;
        case 21: fill({{0, -1}, {1, 0}, {0.4f, 0}, {0.4f, 1}, {-0.4f, 1}, {-0.4f, 0}, {-1, 0}}); break;
        case 22: {  // Crescent, open to the right
            Contour c;
            for (int k = 0; k <= 34; ++k) c.push_back(polar(1, 51.6f + float(k) * 256.8f / 34));
            // The inner arc runs backwards, from 287.1 to 72.9 degrees, so that the outline stays
            // one loop. Its ends meet the outer arc's at about (0.62, -0.78) and (0.62, 0.78);
            // changing one arc's radius, centre or angles means working out the other's again.
            for (int k = 0; k <= 26; ++k) c.push_back(polar(0.82f, 287.1f - float(k) * 214.2f / 26, ImVec2(0.38f, 0)));
            fill(c);
            normalised = true;
            break;
        }
        case 23: {  // Shield
            Contour c{{-1, -1}, {1, -1}, {1, 0.05f}};
            // Both curves start at k = 1 because their first point is already in the contour. The
            // second stops at 11 and its end is added exactly below.
            for (int k = 1; k <= 12; ++k) c.push_back(bezier({1, 0.05f}, {0.95f, 0.78f}, {0, 1}, float(k) / 12));
            for (int k = 1; k <= 11; ++k) c.push_back(bezier({0, 1}, {-0.95f, 0.78f}, {-1, 0.05f}, float(k) / 12));
            c.push_back({-1, 0.05f});
            fill(c);
            break;
        }
        case 24:  // Snowflake: strokes only
            for (int j = 0; j < 6; ++j) {
                // Six arms 60 degrees apart, each a line from the middle plus two pairs of
                // branches. A branch pair gives the distance along the arm where it starts and its
                // length, and it leaves the arm at 42 degrees to either side.
                const float a = -90 + 60 * float(j);
                s.strokes.push_back({ImVec2(0, 0), polar(0.97f, a)});
                const float branches[2][2] = {{0.4f, 0.3f}, {0.66f, 0.22f}};
                for (const auto& b : branches) {
                    for (int side = -1; side <= 1; side += 2) {
                        const ImVec2 from = polar(b[0], a);
                        s.strokes.push_back({from, polar(b[1], a + 42 * float(side), from)});
                    }
                }
            }
            break;
        case 25: fill({{0.3f, -1}, {-0.75f, 0.12f}, {-0.08f, 0.12f}, {-0.35f, 1}, {0.75f, -0.22f}, {0.06f, -0.22f}}); break;
        case 26: {  // Heart
            Contour c;
            for (int k = 0; k < 48; ++k) {
                const float t = float(k) * 2 * kPi / 48;
                const float sn = std::sin(t);
                // The curve is in its own units, with x from -16 to 16, and relies on normalise to
                // fit the box. y is negated because it points down here: at t = pi it is 17, the
                // tip at the bottom.
                c.push_back(ImVec2(16 * sn * sn * sn,
                                   -(13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t))));
            }
            fill(c);
            normalised = true;
            break;
        }
        case 27: fill({{-1, 1}, {-1, -0.55f}, {-0.5f, 0.1f}, {0, -1}, {0.5f, 0.1f}, {1, -0.55f}, {1, 1}}); break;
        case 28: {  // Gear, with its hub as a hole
            Contour teeth;
            // Four points make a tooth: root, tip, tip, root. The first tooth, centred on -90, has
            // them at -101, -97.5, -82.5 and -79 degrees, and the gap to the next tooth is one
            // straight edge.
            const float offsets[4] = {-11, -7.5f, 7.5f, 11};
            const float radii[4] = {0.76f, 1, 1, 0.76f};
            for (int j = 0; j < 8; ++j) {
                for (int i = 0; i < 4; ++i) teeth.push_back(polar(radii[i], -90 + 45 * float(j) + offsets[i]));
            }
            fill(teeth);
            fill(circle_points(24, 0.34f, -90, 15));
            break;
        }
        case 29: {  // Drop
            Contour c{ImVec2(0, -1)};
            // The arc goes from the upper right round the bottom to the upper left, and straight
            // edges join it to the point at the top. Its lowest point is 0.38 + 0.62 = 1, so
            // normalising widens the drop but leaves its height.
            for (int k = 0; k <= 30; ++k) c.push_back(polar(0.62f, -32 + float(k) * 244.0f / 30, ImVec2(0, 0.38f)));
            fill(c);
            normalised = true;
            break;
        }
        default: fill(circle_points(48, 1, -90, 7.5f)); break;  // the Circle, and any other index
    }
    if (normalised) s.normalise();
    return s;
}

const std::array<EmblemShape, kVectorShapes>& EmblemRenderer::shapes() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The language makes this first build safe against concurrent calls.
    static const std::array<EmblemShape, kVectorShapes> kShapes = [] {
        std::array<EmblemShape, kVectorShapes> all;
        for (int i = 0; i < kVectorShapes; ++i) all[size_t(i)] = build_shape(i);
        return all;
    }();
    return kShapes;
}

ImVec2 EmblemRenderer::to_design(const EmblemLayer& layer, float u, float v) {
    const ImVec2 d = turn(placement(layer), u, v);
    return ImVec2(float(layer.x) + 100 * d.x, float(layer.y) + 100 * d.y);
}

// The inverse of to_design: take off the layer's middle, turn back, then divide by the scale,
// which also undoes the mirror. With x = 100, width 100 and no rotation, px = 150 gives dx = 0.5,
// and 0.5 / 0.5 = 1, the right edge. A layer of no width or height has no inverse and yields a
// point outside.
ImVec2 EmblemRenderer::from_design(const EmblemLayer& layer, float px, float py) {
    const Placement p = placement(layer);
    if (p.sx == 0 || p.sy == 0) return ImVec2(kOutside, kOutside);
    const float dx = (px - float(layer.x)) / 100, dy = (py - float(layer.y)) / 100;
    return ImVec2((dx * p.cos_t + dy * p.sin_t) / p.sx, (-dx * p.sin_t + dy * p.cos_t) / p.sy);
}

// Tests the layer's turned box, edges included, not the shape's outline: a click in the hole of a
// ring counts as a hit.
bool EmblemRenderer::hits(const EmblemLayer& layer, float px, float py) {
    const ImVec2 local = from_design(layer, px, py);
    return local.x >= -1 && local.x <= 1 && local.y >= -1 && local.y <= 1;
}

// Red goes in the lowest byte and alpha in the highest. The product is cut down to a whole number,
// so alpha 200 at opacity 0.5 gives 100.
uint32_t EmblemRenderer::layer_colour(const EmblemLayer& l, float opacity) {
    const float o = std::clamp(opacity, 0.0f, 1.0f);  // NaN falls to the transparent end below
    // Only NaN differs from itself. It passes through clamp unchanged, and converting it to an
    // integer would be undefined, so it becomes 0 here.
    const uint32_t a = o == o ? uint32_t(float(l.alpha) * o) : 0u;
    return uint32_t(l.red) | uint32_t(l.green) << 8 | uint32_t(l.blue) << 16 | std::min(a, 255u) << 24;
}

// Fixed-point scaling by 18726 / 65536, about 0.286, on each colour channel: 255 becomes 72. Alpha
// stays as it is.
uint32_t EmblemRenderer::darker(uint32_t c) {
    const uint32_t r = ((c & 0xff) * 18726) >> 16, g = (((c >> 8) & 0xff) * 18726) >> 16,
                   b = (((c >> 16) & 0xff) * 18726) >> 16;
    return r | g << 8 | b << 16 | (c & 0xff000000u);
}

// Looks for a stored picture made under the same conditions. The clip, fringe, flags and texture
// count as well as the place, because they affect the vertices or the command they belong to; a
// new input to drawing must be added both here and in keep_drawn. Call it after the clip rectangle
// is pushed, since it reads the list's current one.
EmblemRenderer::Drawn* EmblemRenderer::find_drawn(const ImDrawList* list, const Emblem& emblem, ImVec2 min, ImVec2 max,
                                                   float opacity) {
    const ImVec4 clip = list->_CmdHeader.ClipRect;
    for (Drawn& d : drawn_) {
        if (d.min.x == min.x && d.min.y == min.y && d.max.x == max.x && d.max.y == max.y && d.opacity == opacity &&
            d.clip.x == clip.x && d.clip.y == clip.y && d.clip.z == clip.z && d.clip.w == clip.w &&
            d.fringe == list->_FringeScale && d.flags == list->Flags && d.texture == list->_CmdHeader.TextureId &&
            d.emblem == emblem) {
            return &d;
        }
    }
    return nullptr;
}

void EmblemRenderer::keep_drawn(const ImDrawList* list, const Emblem& emblem, ImVec2 min, ImVec2 max, float opacity,
                                int first_vertex, int first_index) {
    Drawn* d = nullptr;
    if (drawn_.size() < kDrawnKept) {
        d = &drawn_.emplace_back();
    } else {
        // With the store full, the entry whose last draw is oldest is overwritten, so every field
        // has to be set again below.
        d = &*std::min_element(drawn_.begin(), drawn_.end(),
                               [](const Drawn& a, const Drawn& b) { return a.used < b.used; });
    }
    d->emblem = emblem;
    d->min = min;
    d->max = max;
    d->clip = list->_CmdHeader.ClipRect;
    d->opacity = opacity;
    d->fringe = list->_FringeScale;
    d->flags = list->Flags;
    d->texture = list->_CmdHeader.TextureId;
    d->vertices.assign(list->VtxBuffer.Data + first_vertex, list->VtxBuffer.Data + list->VtxBuffer.Size);
    // The number the first copied vertex had in the list's current run. The stored indices count
    // from it, so compact subtracts it, and draw uses it to shift them.
    d->base = ImDrawIdx(list->_VtxCurrentIdx - unsigned(list->VtxBuffer.Size - first_vertex));
    d->indices.assign(list->IdxBuffer.Data + first_index, list->IdxBuffer.Data + list->IdxBuffer.Size);
    d->used = draws_;
    d->frame = ImGui::GetFrameCount();
    d->frames_running = 0;
    d->compacted = false;
}

// Shrinks a stored picture in place without changing what it shows: triangles with two corners at
// one point cover nothing and go, byte-for-byte equal vertices become one, and unused vertices are
// dropped. For indices 0 1 2 3 4 5 where vertex 3 equals 0 and 4 equals 2, first_ becomes 0 1 2 0
// 2 5, four vertices remain, and the indices end as 0 1 2 0 2 3, plus the base.
void EmblemRenderer::compact(Drawn& d) {
    d.compacted = true;
    const int vertices = int(d.vertices.size()), indices = int(d.indices.size());
    ImDrawVert* vtx = d.vertices.data();
    ImDrawIdx* idx = d.indices.data();
    const unsigned base = d.base;
    const auto same_point = [](ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; };
    // The triangles left, in their order; each vertex they use is its own first for now.
    first_.assign(size_t(vertices), -1);
    int kept = 0;
    for (int t = 0; t + 2 < indices; t += 3) {
        const ImVec2 a = vtx[idx[t] - base].pos, b = vtx[idx[t + 1] - base].pos, c = vtx[idx[t + 2] - base].pos;
        if (same_point(a, b) || same_point(b, c) || same_point(a, c)) continue;
        for (int k = 0; k < 3; ++k) {
            // kept never passes t, so writing here cannot overwrite a triangle that is still to be
            // read.
            idx[kept + k] = idx[t + k];
            first_[size_t(idx[t + k] - base)] = int(idx[t + k] - base);
        }
        kept += 3;
    }
    // Sorted by their bytes, then by place: each run of alike vertices starts with the first of
    // them, which the rest stand for.
    order_.clear();
    for (int i = 0; i < vertices; ++i) {
        if (first_[size_t(i)] >= 0) order_.push_back(i);
    }
    std::sort(order_.begin(), order_.end(), [vtx](int a, int b) {
        // Comparing bytes covers position, texture coordinate and colour together, so vertices
        // that differ in colour alone stay apart. Breaking ties by place puts the lowest index at
        // the front of each run.
        const int c = std::memcmp(&vtx[a], &vtx[b], sizeof(ImDrawVert));
        return c != 0 ? c < 0 : a < b;
    });
    for (size_t k = 1; k < order_.size(); ++k) {
        // The neighbour before has already been pointed at its run's first, so one pass carries
        // that first through a run of any length.
        if (std::memcmp(&vtx[order_[k]], &vtx[order_[k - 1]], sizeof(ImDrawVert)) == 0)
            first_[size_t(order_[k])] = first_[size_t(order_[k - 1])];
    }
    // The firsts move down in their order; no vertex is written before it is read.
    place_.assign(size_t(vertices), 0);
    int next = 0;
    for (int i = 0; i < vertices; ++i) {
        // Skips both unused vertices, marked -1, and those that an earlier equal one stands for.
        if (first_[size_t(i)] != i) continue;
        place_[size_t(i)] = next;
        vtx[next++] = vtx[i];
    }
    // Two lookups: from the old vertex to the one standing for it, then to that one's new place.
    // The base is put back so that the indices keep counting from d.base.
    for (int k = 0; k < kept; ++k) idx[k] = ImDrawIdx(base + unsigned(place_[size_t(first_[size_t(idx[k] - base)])]));
    d.vertices.resize(size_t(next));
    d.indices.resize(size_t(kept));
}

void EmblemRenderer::draw(ImDrawList* list, const Emblem& emblem, ImVec2 min, ImVec2 max, float opacity) {
    if (!list || emblem.layers.empty()) return;
    // Intersected with the clip already in force. Every return below this line has to pop it
    // again.
    list->PushClipRect(min, max, true);
    // Wholly outside the clip (a row past the screen's edge), no pixel of it would show.
    if (const ImVec4 clip = list->_CmdHeader.ClipRect; !(clip.z > clip.x && clip.w > clip.y)) {
        list->PopClipRect();
        return;
    }
    draws_ += 1;
    // The same emblem at the same place draws the same pixels: what covers them is copied, not
    // made again. Made smaller once drawn on three frames running: an emblem that changes every
    // frame or two (the maker's, dragged) never pays for that.
    Drawn* d = find_drawn(list, emblem, min, max, opacity);
    if (d) {
        const int frame = ImGui::GetFrameCount();
        // A second draw in the same frame leaves the count alone, and a missed frame resets it.
        // Stored on frame 10, the picture counts 1 on frame 11 and 2 on frame 12, where it is
        // compacted before being copied.
        if (d->frame == frame - 1) {
            d->frames_running += 1;
        } else if (d->frame != frame) {
            d->frames_running = 0;
        }
        d->frame = frame;
        if (!d->compacted && d->frames_running >= 2) compact(*d);
    }
    if (d && (sizeof(ImDrawIdx) > 2 || (list->_VtxCurrentIdx + d->vertices.size() < 65536 &&
                                        !might_leave_out(list, int(d->vertices.size()))))) {
        const int vertices = int(d->vertices.size()), indices = int(d->indices.size());
        // Read before PrimReserve, which can restart the vertex numbering when 16-bit indices
        // would run past 65,535. The check above sends such a case to the slow path, so the base
        // still holds after the call.
        const ImDrawIdx base = ImDrawIdx(list->_VtxCurrentIdx);
        list->PrimReserve(indices, vertices);
        if (vertices > 0) std::memcpy(list->_VtxWritePtr, d->vertices.data(), size_t(vertices) * sizeof(ImDrawVert));
        // A steady page puts the emblem at the same place in the list each frame: its indices
        // are kept as last written, and moved only when it lands elsewhere.
        ImDrawIdx* out = list->_IdxWritePtr;
        ImDrawIdx* kept = d->indices.data();
        if (d->base != base) {
            // Wraps on purpose. With 16-bit indices, moving from base 100 to 40 gives a shift of
            // 65,476, and index 103 becomes 65,579, which wraps to 43.
            const ImDrawIdx shift = ImDrawIdx(base - d->base);
            for (int i = 0; i < indices; ++i) kept[i] = ImDrawIdx(kept[i] + shift);
            d->base = base;
        }
        if (indices > 0) std::memcpy(out, kept, size_t(indices) * sizeof(ImDrawIdx));
        // PrimReserve makes the room but leaves the write pointers and the current index to its
        // caller; without these steps, the next shape would write over this one.
        list->_VtxWritePtr += vertices;
        list->_IdxWritePtr += indices;
        list->_VtxCurrentIdx += unsigned(vertices);
        d->used = draws_;
        list->PopClipRect();
        return;
    }
    const int commands = list->CmdBuffer.Size, first_vertex = list->VtxBuffer.Size, first_index = list->IdxBuffer.Size;
    const unsigned first_current = list->_VtxCurrentIdx;
    const ImVec2 c((min.x + max.x) / 2, (min.y + max.y) / 2);
    // Half the shorter side, so in an oblong rectangle the emblem stays square and centred.
    const float r = 0.5f * std::min(max.x - min.x, max.y - min.y);
    const size_t n = std::min(emblem.layers.size(), Emblem::kMaxLayers);
    // The first layer lies at the back and later ones paint over it.
    for (size_t i = 0; i < n; ++i) draw_layer(list, emblem.layers[i], c, r, opacity);
    // Kept only when the layers went into one command in one run of indices, none left out.
    if (list->CmdBuffer.Size == commands && !might_leave_out(list, 0) &&
        list->_VtxCurrentIdx - first_current == unsigned(list->VtxBuffer.Size - first_vertex)) {
        // The list only grows, so if there is still room for a further layer now, there was room
        // before each one drawn, and the copy is complete.
        keep_drawn(list, emblem, min, max, opacity, first_vertex, first_index);
    }
    list->PopClipRect();
}

void EmblemRenderer::draw_layer(ImDrawList* list, const EmblemLayer& layer, ImVec2 centre, float radius,
                                float opacity) {
    if (!list) return;
    if (sizeof(ImDrawIdx) == 2 && !(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset) &&
        list->VtxBuffer.Size + kLayerVertexReserve > 65536) {
        return;
    }
    const uint32_t colour = layer_colour(layer, opacity);
    const Placement p = placement(layer);
    const int weight = weight_of(layer);
    const bool outline = (layer.flags & 1) != 0;
    // Local point to pixels. With width 100 and x = 150, the right edge is 0.5 from the scale plus
    // 0.5 from the offset, exactly one radius from the centre.
    auto to_screen = [&](ImVec2 local) {
        const ImVec2 d = turn(p, local.x, local.y);
        return ImVec2(centre.x + radius * (d.x + p.ox), centre.y + radius * (d.y + p.oy));
    };

    if (layer.shape >= kVectorShapes && layer.shape < kEmblemShapes) {
        // The icon is made upright at the larger of the two scales, so the move below shrinks one
        // axis at most. Width 200 and height 100 give m = 1, and heights are then halved. A layer
        // of no size stops here, before the division by unit.
        const float m = std::max(float(layer.width) / 200, float(layer.height) / 200);
        if (!(m > 0)) return;
        const float size = 2 * radius * m;
        Tessel::IconStyle style;
        style.Color = colour;
        style.SecondaryColor = darker(colour);
        // The width is set for a 24-unit icon and scaled with it: weight 2 at size 48 gives 1.9 *
        // 2 = 3.8 pixels. The floor of 1 applies before the vertices are squeezed into the layer's
        // box.
        style.StrokeWidth = std::max(1.0f, (float(weight) * 0.35f + 1.2f) * (size / 24));
        style.Variant = outline ? Tessel::IconVariant_Outline : Tessel::IconVariant_Solid;
        style.Progress = 1.0f;
        style.Rotation = 0;
        style.Scale = 1.0f;
        style.Offset = ImVec2(0, 0);
        style.Opacity = 1.0f;
        const int first = list->VtxBuffer.Size;
        Tessel::DrawIcon(list, emblem_glyph_icon(layer.shape), centre, size, style);
        const float unit = radius * m;
        // Starts at the first vertex the icon added, so that what was already in the list stays
        // put. Each position is taken back to local coordinates, then placed like a contour's
        // point, which gives icons the same turn, mirror and stretch.
        for (int i = first; i < list->VtxBuffer.Size; ++i) {
            ImVec2& pos = list->VtxBuffer[i].pos;
            pos = to_screen(ImVec2((pos.x - centre.x) / unit, (pos.y - centre.y) / unit));
        }
        return;
    }

    const auto& cache = shapes();
    // A shape number past the icons falls back to shape 0, the circle, instead of reading beyond
    // the array.
    const EmblemShape& shape = cache[layer.shape < kVectorShapes ? layer.shape : 0];
    const bool strokes = !shape.strokes.empty();
    const std::vector<Contour>& source = strokes ? shape.strokes : shape.fills;
    points_.clear();
    starts_.clear();
    counts_.clear();
    for (const Contour& c : source) {
        // Offsets rather than pointers, because points_ may move in memory while it grows.
        starts_.push_back(int(points_.size()));
        counts_.push_back(int(c.size()));
        for (const ImVec2& q : c) points_.push_back(to_screen(q));
    }
    // The layer's shorter side in pixels, so line widths follow the emblem's size. At radius 50, a
    // 100 by 100 layer gives 50, and an outline of weight 2 is 50 * 0.094 = 4.7 pixels wide.
    const float scale = float(std::min(layer.width, layer.height)) / 100 * radius;
    // A shape made of strokes has no fill to choose, so it comes this way whether or not the
    // outline flag is set.
    if (strokes || outline) {
        Tessel::StrokeStyle st;
        st.Color = colour;
        st.Width = std::max(1.0f, scale * (strokes ? float(weight) * 0.014f + 0.035f : float(weight) * 0.022f + 0.05f));
        st.Cap = strokes ? 1 : 0;
        st.Join = strokes ? 1 : 0;
        st.MiterLimit = 4;
        st.EndColor = 0;
        st.TrimStart = 0;
        st.TrimEnd = 1;
        for (size_t i = 0; i < starts_.size(); ++i) {
            Tessel::StrokePath(list, points_.data() + starts_[i], counts_[i], &st, !strokes);
        }
        return;
    }
    if (starts_.size() == 1) {
        Tessel::FillPolygon(list, points_.data(), counts_[0], colour);
        return;
    }
    contours_.clear();
    // Taken now that points_ has its final size; the pointers last until the next layer refills
    // it. The contours go in together because, filled one by one, the inner one of a ring would
    // paint over its hole.
    for (int s : starts_) contours_.push_back(points_.data() + s);
    Tessel::FillPolygons(list, contours_.data(), counts_.data(), int(contours_.size()), colour, 1);
}

}  // namespace lkv
