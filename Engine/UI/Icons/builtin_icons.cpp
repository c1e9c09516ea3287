// The built-in icon drawings, written against the painter in the 24-unit design box. House
// rules: strokes stay within 2..22 so a 2-unit stroke never leaves the box; closed outlines are
// what the duotone and solid variants fill, so each silhouette is one closed stroke.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "Engine/UI/Icons/icons.h"
#include "Engine/UI/tessel_math.h"

namespace Tessel {
namespace {

using P = IconPainter;

// The list's array lives until the calling statement ends, so its pointer and length are passed on
// without a copy.
void Poly(P& p, bool closed, float r, std::initializer_list<ImVec2> pts) {
    p.Polyline(pts.begin(), static_cast<int>(pts.size()), closed, r);
}
// Makes a filled patch without an outline, used for small details such as the nose of the skull
// and the eye holes of the mask.
void Fill(P& p, std::initializer_list<ImVec2> pts) {
    p.FillPoly(pts.begin(), static_cast<int>(pts.size()));
}

// A path of cubic curves: the start point, then control, control, end for each curve.
void Curve(P& p, bool closed, float r, std::initializer_list<ImVec2> pts) {
    // The first point is read without a check, so the list must not be empty.
    const ImVec2* q = pts.begin();
    p.PathClear();
    p.PathLineTo(q[0].x, q[0].y);
    // Takes whole groups of three; each curve starts where the last one ended. Seven points give i
    // = 1 and i = 4, so two curves, and one or two points left over at the end would be ignored.
    for (size_t i = 1; i + 2 < pts.size(); i += 3)
        p.PathBezierTo(q[i].x, q[i].y, q[i + 1].x, q[i + 1].y, q[i + 2].x, q[i + 2].y);
    p.PathStroke(closed, r);
}

// Draws a shared sub-drawing moved to (cx, cy) and scaled by k about the box centre: the painter's
// mapping is changed for the scope, so stroke widths and dots keep their pixel size.
struct Place {
    // The painter is borrowed, and the other two fields hold its mapping from before the change.
    // Place objects can nest, because each one builds on the mapping it found.
    P& p;
    ImVec2 origin;
    float scale;
    Place(P& painter, float cx, float cy, float k) : p(painter), origin(painter.Origin), scale(painter.Scale) {
        // Solves for the origin that puts the box centre at (cx, cy). With cx = 17.2 and k = 0.55
        // the shift is 17.2 - 6.6 = 10.6, and x = 12 then lands at 10.6 + 0.55 * 12 = 17.2. The
        // saved values are used throughout, so the order of these two assignments does not matter.
        p.Origin = ImVec2(origin.x + scale * (cx - 12 * k), origin.y + scale * (cy - 12 * k));
        p.Scale = scale * k;
    }
    // Runs at the end of the enclosing block, so a Place needs a name and a block of its own if
    // anything is to be drawn at normal size after it.
    ~Place() {
        p.Origin = origin;
        p.Scale = scale;
    }
    // A copy would put the old mapping back a second time, perhaps in the middle of another
    // drawing.
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
};

// Arc with an arrow head at its end, pointing along the direction of travel.
void ArcArrow(P& p, float cx, float cy, float r, float a0, float a1, float head) {
    p.Arc(cx, cy, r, r, a0, a1);
    // The direction of travel is a quarter turn from the radius: ahead of it when the angle grows,
    // behind it when it falls. Y grows downwards, so growing angles run clockwise on screen. An
    // arc ending at 1.25 pi from below gets a head at 1.75 pi, up and to the right.
    const float dir = a1 > a0 ? a1 + kPi / 2 : a1 - kPi / 2;
    p.ArrowHead(cx + r * std::cos(a1), cy + r * std::sin(a1), dir, head);
}

// Rectangle of half length hl and half width hw turned by angle about (cx, cy).
void TurnedRect(P& p, float cx, float cy, float hl, float hw, float angle, float r) {
    const float c = std::cos(angle), s = std::sin(angle);
    // Turns a point given along the length (u) and across it (v) into box coordinates.
    auto at = [&](float u, float v) { return ImVec2(cx + u * c - v * s, cy + u * s + v * c); };
    // The corners go round in order; swapping two of them would make the outline cross itself.
    Poly(p, true, r, {at(-hl, -hw), at(hl, -hw), at(hl, hw), at(-hl, hw)});
}

// Spreads count strokes evenly about the box centre, each from radius r0 to r1. The phase is the
// angle of the first one in radians, and 0 points right.
void Rays(P& p, int count, float r0, float r1, float phase) {
    for (int i = 0; i < count; ++i) {
        const float a = phase + 2 * kPi * static_cast<float>(i) / static_cast<float>(count);
        p.Line(12 + r0 * std::cos(a), 12 + r0 * std::sin(a), 12 + r1 * std::cos(a), 12 + r1 * std::sin(a));
    }
}

// ---- shared sub-drawings -------------------------------------------------------------------

void Target(P& p) {
    // The circle reaches from 4.8 to 19.2, so each of the four ticks crosses it. IconId_NoScope
    // draws a slash over this same shape.
    p.Ellipse(12, 12, 7.2f, 7.2f);
    p.Line(12, 1.8f, 12, 6.2f);
    p.Line(12, 17.8f, 12, 22.2f);
    p.Line(1.8f, 12, 6.2f, 12);
    p.Line(17.8f, 12, 22.2f, 12);
    p.Dot(12, 12, 1.3f);
}

void Skull(P& p) {
    p.PathClear();
    // Runs 252 degrees clockwise over the top and ends at the lower right, about (18, 14.5). The
    // jaw must therefore start on its right side; beginning at the left would draw a line across
    // the face. Closing the path joins the left jaw to the start of the arc.
    p.PathArcTo(12, 10.2f, 7.4f, 0.8f * kPi, 2.2f * kPi);
    p.PathLineTo(16.4f, 17.2f);
    p.PathLineTo(16.4f, 20.4f);
    p.PathLineTo(7.6f, 20.4f);
    p.PathLineTo(7.6f, 17.2f);
    p.PathStroke(true, 1.5f);
    p.FillCircle(9, 11.6f, 2);
    p.FillCircle(15, 11.6f, 2);
    Fill(p, {{12, 14.2f}, {13.2f, 16.2f}, {10.8f, 16.2f}});
}

void Padlock(P& p, bool open) {
    // The open shackle is the closed one moved right by 3.8, with its left end hanging free at y =
    // 9.6 and a leg only on the right. Both forms are the end positions of IconMorph_LockUnlock,
    // so a change here needs the same change there.
    if (open) {
        p.Arc(15.8f, 9.6f, 4.4f, 4.4f, kPi, 2 * kPi);
        p.Line(20.2f, 9.6f, 20.2f, 11.4f);
    } else {
        p.Arc(12, 9.6f, 4.4f, 4.4f, kPi, 2 * kPi);
        p.Line(7.6f, 9.6f, 7.6f, 11.4f);
        p.Line(16.4f, 9.6f, 16.4f, 11.4f);
    }
    p.Rect(4.6f, 11.4f, 19.4f, 20.8f, 2);
    p.Dot(12, 16, 1.2f);
}

void EyeShape(P& p) {
    // The upper lid runs left to right and the lower lid back to the start. The control points
    // only pull: with controls at y = 5.6 the lid peaks at 7.2, which still clears the top of the
    // iris at 8.6.
    Curve(p, true, 0, {{2.2f, 12},
                      {7, 5.6f}, {17, 5.6f}, {21.8f, 12},
                      {17, 18.4f}, {7, 18.4f}, {2.2f, 12}});
    p.Ellipse(12, 12, 3.4f, 3.4f);
}

void Microphone(P& p) {
    p.Rect(9.2f, 2.6f, 14.8f, 13.4f, 2.8f);
    // From 0 to pi is the lower half of a circle on screen. Its lowest point is 12 + 5.6 = 17.6,
    // where the stem begins.
    p.Arc(12, 12, 5.6f, 5.6f, 0, kPi);
    p.Line(12, 17.6f, 12, 21.2f);
}

// Ends at x = 12.6, which leaves the right part of the box to the sound waves or the mute cross.
void SpeakerBody(P& p) {
    Poly(p, true, 1, {{3.4f, 9}, {7.4f, 9}, {12.6f, 4.4f}, {12.6f, 19.6f}, {7.4f, 15}, {3.4f, 15}});
}

// Outline and tail are one closed path. The rows of the body end at y = 16, and the tail drops to
// 20.2.
void Bubble(P& p) {
    Poly(p, true, 2, {{3, 4.4f}, {21, 4.4f}, {21, 16}, {10.4f, 16}, {5.8f, 20.2f}, {6.2f, 16}, {3, 16}});
}

void Magnifier(P& p) {
    p.Ellipse(10.4f, 10.4f, 6.6f, 6.6f);
    // On the diagonal the ring's edge lies at 10.4 + 6.6 * 0.707 = 15.07, so the handle starts
    // right at the ring.
    p.Line(15.2f, 15.2f, 20.8f, 20.8f);
}

// The fuse is optional because IconId_Defuse puts its tick in that corner. The neck is drawn
// either way, and the fuse continues from its end at (16.8, 7.8).
void BombShape(P& p, bool fuse) {
    p.Ellipse(10.6f, 14, 7, 7);
    p.Arc(10.6f, 14, 4, 4, 1.1f * kPi, 1.4f * kPi);
    p.Line(15.2f, 9.4f, 16.8f, 7.8f);
    if (fuse) {
        p.CubicCurve(16.8f, 7.8f, 17.8f, 6.8f, 19.2f, 7.2f, 20.2f, 5.4f);
        p.Dot(20.6f, 3.4f, 1.2f);
    }
}

// The shift dy moves both chevrons together. IconId_Level passes -2.6, which lifts the lower feet
// from 17 to 14.4 and makes room for its bar at 20.4.
void RankChevrons(P& p, float dy) {
    Poly(p, false, 1, {{5, 11 + dy}, {12, 6 + dy}, {19, 11 + dy}});
    Poly(p, false, 1, {{5, 17 + dy}, {12, 12 + dy}, {19, 17 + dy}});
}

void ClipboardBase(P& p) {
    p.Rect(4.6f, 4.4f, 19.4f, 21, 2);
    // The clip straddles the board's top edge at 4.4 and reaches down to 6.2, so contents have to
    // start below that.
    p.Rect(8.8f, 2.6f, 15.2f, 6.2f, 1);
}

// Both links lie on the rising diagonal, and apart moves them away from each other along it. At 0
// the centres are about 9.05 apart and the half lengths add up to 10.8, so the links overlap by
// about 1.75. At 1.3 the distance is about 12.73, which leaves a gap of 1.93.
void ChainLinks(P& p, float apart) {
    TurnedRect(p, 8.8f - apart, 15.2f + apart, 5.4f, 2.9f, -kPi / 4, 2.6f);
    TurnedRect(p, 15.2f + apart, 8.8f - apart, 5.4f, 2.9f, -kPi / 4, 2.6f);
}

// The undo arrow; mirrored it is redo.
void CurvedArrow(P& p, bool mirror) {
    // Mirrors a coordinate about the box centre, so 4.6 becomes 19.4. Angles are not covered by
    // this and are chosen separately below.
    auto X = [mirror](float x) { return mirror ? 24 - x : x; };
    p.PathClear();
    p.PathLineTo(X(4.6f), 9.4f);
    // Both versions go from the top of the circle to its bottom, the plain one by way of the right
    // side and the mirrored one by way of the left. That is why the mirrored start is 1.5 pi: it
    // is the same point as -0.5 pi, but the angle then falls through pi instead of rising through
    // 0.
    p.PathArcTo(X(14.4f), 14.4f, 5, mirror ? 1.5f * kPi : -0.5f * kPi, 0.5f * kPi);
    p.PathLineTo(X(8), 19.4f);
    p.PathStroke(false, 0);
    p.ArrowHead(X(4.6f), 9.4f, mirror ? 0 : kPi, 4);
}

void SkipMark(P& p, bool back) {
    // The same mirroring as in CurvedArrow. The bar at 19 stands beyond the tip at 16 and moves to
    // 5 beyond 8 when the mark points back.
    auto X = [back](float x) { return back ? 24 - x : x; };
    Poly(p, true, 1.6f, {{X(5), 5}, {X(16), 12}, {X(5), 19}});
    p.Line(X(19), 5, X(19), 19);
}

void Page(P& p) {
    Poly(p, true, 1.4f, {{5, 2.6f}, {14.4f, 2.6f}, {19.4f, 7.6f}, {19.4f, 21.4f}, {5, 21.4f}});
    // Draws the folded corner from the two ends of the slanted edge, so its first and last points
    // must equal those of the outline above.
    Poly(p, false, 0.8f, {{14.4f, 2.6f}, {14.4f, 7.6f}, {19.4f, 7.6f}});
}

// The sidebar, panel and columns icons draw their dividers to exactly these edges, so a new frame
// size means changing those lines as well.
void WindowFrame(P& p) { p.Rect(2.6f, 4, 21.4f, 20, 2); }

// Four open corners of the square from lo to hi, each with arms of length len. With 3.4, 20.6 and
// 5 the gap in each side is 7.2; with arms of 3 it is 11.2, which IconId_Boundary uses for an
// extra dash.
void CornerBrackets(P& p, float lo, float hi, float len) {
    Poly(p, false, 1, {{lo, lo + len}, {lo, lo}, {lo + len, lo}});
    Poly(p, false, 1, {{hi - len, lo}, {hi, lo}, {hi, lo + len}});
    Poly(p, false, 1, {{hi, hi - len}, {hi, hi}, {hi - len, hi}});
    Poly(p, false, 1, {{lo + len, hi}, {lo, hi}, {lo, hi - len}});
}

void BellShape(P& p) {
    // Unlike the eye, this path does not return to its start: closing it draws the straight lower
    // rim from (20, 17.4) to (4, 17.4).
    Curve(p, true, 1, {{4, 17.4f},
                      {5.8f, 15.6f}, {6, 13.8f}, {6, 10.8f},
                      {6, 7}, {8.6f, 4.2f}, {12, 4.2f},
                      {15.4f, 4.2f}, {18, 7}, {18, 10.8f},
                      {18, 13.8f}, {18.2f, 15.6f}, {20, 17.4f}});
    p.Arc(12, 18.8f, 2.4f, 2.4f, 0, kPi);
    p.Line(12, 2.4f, 12, 4.2f);
}

void CircledCheck(P& p) {
    p.Ellipse(12, 12, 9.2f, 9.2f);
    p.CheckMark(12.2f, 12.4f, 1.05f);
}

// The x is the centre line, with 2.4 to either side. The two curves meet at the tip, and a line
// marks the rim of the case. IconId_Ammo uses 8.2 and 15.8, which leaves 2.8 between the bullets.
void Bullet(P& p, float x) {
    p.PathClear();
    p.PathLineTo(x - 2.4f, 20.6f);
    p.PathLineTo(x - 2.4f, 10.4f);
    p.PathBezierTo(x - 2.4f, 7, x - 1.6f, 4.6f, x, 3.2f);
    p.PathBezierTo(x + 1.6f, 4.6f, x + 2.4f, 7, x + 2.4f, 10.4f);
    p.PathLineTo(x + 2.4f, 20.6f);
    p.PathStroke(true, 0.8f);
    p.Line(x - 2.4f, 16.8f, x + 2.4f, 16.8f);
}

void Knife(P& p) {
    // The blade is the closed shape; guard and handle are single strokes, so only the blade is an
    // outline that can be filled.
    Poly(p, true, 1, {{9.2f, 12.6f}, {20.6f, 3.4f}, {16.6f, 14.2f}, {11.4f, 14.8f}});
    p.Line(7.4f, 11.8f, 12.2f, 16.6f);
    p.Line(8.2f, 15.8f, 3.8f, 20.2f);
}

void Grenade(P& p) {
    p.Ellipse(11, 14.4f, 6.6f, 6.8f);
    // The neck ends at 7.6, which is also the top of the body: 14.4 - 6.8.
    p.Rect(8.6f, 5, 13.4f, 7.6f, 1);
    Poly(p, false, 1, {{13.4f, 5.4f}, {17.2f, 4.2f}, {19.6f, 7.4f}});
    p.Line(7.8f, 14.4f, 14.2f, 14.4f);
}

void Dashed(P& p, float x1, float y1, float x2, float y2, int dashes) {
    for (int i = 0; i < dashes; ++i) {
        // Dashes and gaps have equal length and the line both starts and ends with a dash, so n
        // dashes divide it into 2n - 1 parts. Three dashes cover 0 to 1/5, 2/5 to 3/5 and 4/5 to
        // 1. One dash gives the whole line, and none draws nothing.
        const float t0 = (static_cast<float>(i) * 2) / (2 * static_cast<float>(dashes) - 1);
        const float t1 = (static_cast<float>(i) * 2 + 1) / (2 * static_cast<float>(dashes) - 1);
        p.Line(x1 + (x2 - x1) * t0, y1 + (y2 - y1) * t0, x1 + (x2 - x1) * t1, y1 + (y2 - y1) * t1);
    }
}

void Signal(P& p, bool off) {
    p.FillCircle(12, 12, 2.6f);
    p.Arc(12, 12, 6, 6, -0.75f, 0.75f);
    // Adding pi to both angles turns the right-hand wave to the left side. Each inner wave covers
    // 0.75 radians, about 43 degrees, above and below the horizontal.
    p.Arc(12, 12, 6, 6, kPi - 0.75f, kPi + 0.75f);
    p.Arc(12, 12, 9.6f, 9.6f, -0.7f, 0.7f);
    p.Arc(12, 12, 9.6f, 9.6f, kPi - 0.7f, kPi + 0.7f);
    if (off) p.Line(4, 4, 20, 20);
}

// Crescent between a circle and a second circle cut out of it.
void Crescent(P& p) {
    const float r1 = 8.8f, cx2 = 16.6f, cy2 = 7.6f, r2 = 6.8f;
    // Intersections of the two circles.
    const float dx = cx2 - 12, dy = cy2 - 12, d = std::sqrt(dx * dx + dy * dy);
    // The distance from the box centre, towards the second centre, to the line through both
    // crossing points. Here d is about 6.37 and this comes to about 5.63.
    const float a = (r1 * r1 - r2 * r2 + d * d) / (2 * d);
    // Half the distance between the crossing points, about 6.76 here. The max keeps the square
    // root from a negative argument if new radii or centres leave the circles just touching or
    // apart.
    const float h = std::sqrt(std::max(0.0f, r1 * r1 - a * a));
    const float mx = 12 + a * dx / d, my = 12 + a * dy / d;
    const ImVec2 i1(mx + h * dy / d, my - h * dx / d), i2(mx - h * dy / d, my + h * dx / d);
    // The two crossings lie near (11.4, 3.2) and (20.7, 13.0). Each is needed as an angle about
    // both centres, since each arc is drawn about its own.
    float a1 = std::atan2(i1.y - 12, i1.x - 12), a2 = std::atan2(i2.y - 12, i2.x - 12);
    float b1 = std::atan2(i1.y - cy2, i1.x - cx2), b2 = std::atan2(i2.y - cy2, i2.x - cx2);
    // Outer arc the long way round (away from the cut), inner arc back through the cut.
    while (a2 <= a1) a2 += 2 * kPi;
    // The first angles are about -1.64 and 0.11, only 1.75 apart, which is the short way through
    // the cut. Adding a full turn gives 4.64, so the outer arc runs from 0.11 to 4.64, about 260
    // degrees by way of the bottom and the left.
    if (a2 - a1 < kPi) a1 += 2 * kPi;
    while (b1 <= b2) b1 += 2 * kPi;
    // Keeps the inner arc to the short side, the one that faces the box centre. Here the
    // difference is about 2.93, below pi, so nothing changes.
    if (b1 - b2 > kPi) b1 -= 2 * kPi;
    p.PathClear();
    // The outer arc ends at the upper crossing and the inner arc starts there and runs back to the
    // lower one. Swapping the angles of one arc alone would join them with a line across the moon.
    p.PathArcTo(12, 12, r1, a2, a1);
    p.PathArcTo(cx2, cy2, r2, b1, b2);
    p.PathStroke(true, 0.6f);
}

// ---- the icons -----------------------------------------------------------------------------

void Gear(P& p) {
    p.PathClear();
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * kPi / 4;
        // Each tooth adds two tip points at radius 9.6 and two points of the gap at 7.2. The
        // angles must keep growing or the outline folds over itself: from a they are -0.2, 0.2,
        // 0.38 and 0.405, and the next tooth starts at 0.585. So 0.38 has to stay below pi / 8,
        // about 0.39.
        const float pts[4][2] = {{a - 0.2f, 9.6f}, {a + 0.2f, 9.6f}, {a + 0.38f, 7.2f}, {a + kPi / 4 - 0.38f, 7.2f}};
        for (const auto& q : pts) p.PathLineTo(12 + q[1] * std::cos(q[0]), 12 + q[1] * std::sin(q[0]));
    }
    p.PathStroke(true, 0.7f);
    p.Ellipse(12, 12, 3, 3);
}

void Trophy(P& p) {
    p.PathClear();
    p.PathLineTo(7, 3.4f);
    p.PathLineTo(17, 3.4f);
    p.PathLineTo(17, 8.6f);
    // The two curves meet at the lowest point of the bowl, (12, 14.6), where the stem starts.
    // Closing the path draws the left wall.
    p.PathBezierTo(17, 12.2f, 14.8f, 14.6f, 12, 14.6f);
    p.PathBezierTo(9.2f, 14.6f, 7, 12.2f, 7, 8.6f);
    p.PathStroke(true, 1);
    // Half circles that bulge outwards: the left handle passes through pi and the right one
    // through 0.
    p.Arc(7, 7.2f, 2.8f, 2.8f, 0.5f * kPi, 1.5f * kPi);
    p.Arc(17, 7.2f, 2.8f, 2.8f, -0.5f * kPi, 0.5f * kPi);
    p.Line(12, 14.6f, 12, 18.2f);
    p.Rect(8, 18.4f, 16, 20.8f, 1);
}

void Octagon(P& p) {
    p.PathClear();
    for (int i = 0; i < 8; ++i) {
        // The offset of an eighth of pi puts two corners at equal height, so the sign stands on a
        // flat edge instead of a point.
        const float a = kPi / 8 + static_cast<float>(i) * kPi / 4;
        p.PathLineTo(12 + 9.4f * std::cos(a), 12 + 9.4f * std::sin(a));
    }
    p.PathStroke(true, 1);
}

void Loader(P& p) {
    for (int i = 0; i < 8; ++i) {
        // The spokes go clockwise from the top and grow from 0.3 to full strength: i = 3 gives 0.6
        // and i = 7 gives 1. Without a Recorder the spokes all come out alike.
        if (p.Recorder) p.Recorder->GroupOpacity = 0.3f + 0.7f * static_cast<float>(i) / 7;
        const float a = -kPi / 2 + static_cast<float>(i) * kPi / 4;
        p.Line(12 + 4.4f * std::cos(a), 12 + 4.4f * std::sin(a), 12 + 9 * std::cos(a), 12 + 9 * std::sin(a));
    }
    // Sets the opacity to 1 and not to the value found at the start, so a group opacity set by the
    // caller does not survive this icon.
    if (p.Recorder) p.Recorder->GroupOpacity = 1;
}

void Ruler(P& p) {
    const float a = -kPi / 4, c = std::cos(a), s = std::sin(a);
    TurnedRect(p, 12, 12, 10, 3.6f, a, 1);
    // Five ticks, 3.2 apart along the ruler. The even ones are 2.4 long and the odd ones 1.2. The
    // test also works for negative i, because -1 % 2 is -1 in C++ and so not 0.
    for (int i = -2; i <= 2; ++i) {
        // Ticks grow from the upper edge (v = -3.6) inwards.
        const float u = static_cast<float>(i) * 3.2f, v = i % 2 == 0 ? -1.2f : -2.4f;
        // The same turn as in TurnedRect, written out for the points (u, -3.6) and (u, v), so the
        // ticks start on the edge of the turned body.
        p.Line(12 + u * c + 3.6f * s, 12 + u * s - 3.6f * c, 12 + u * c - v * s, 12 + u * s + v * c);
    }
}

}  // namespace

// Draws one icon by its id with the painter's current mapping. Ids that share a picture share a
// case, so changing one changes the other. A case that uses Place or other locals has braces, both
// to end their scope and because a jump to a later label may not pass their initialisation.
void DrawBuiltinIcon(IconPainter& p, int id) {
    switch (id) {
    case IconId_People:
    case IconId_Players:
        PersonFigure(p, 12, 10.4f, 0.8f);
        // The side figures stand 7 units to either side of the middle one and are smaller, which
        // makes them look farther back.
        PersonFigureSide(p, 5, 12, 0.6f, false);
        PersonFigureSide(p, 19, 12, 0.6f, true);
        break;
    case IconId_Friends:
        PersonFigure(p, 9.4f, 10.6f, 0.8f);
        PersonFigureSide(p, 17.6f, 11.4f, 0.64f, true);
        break;
    case IconId_Backpack:
        p.Rect(5, 7, 19, 21.2f, 3.4f);
        // The arc is centred on the bag's top edge, so both ends of the carrying loop rest on it.
        p.Arc(12, 7, 3.4f, 3.4f, kPi, 2 * kPi);
        p.Rect(8.4f, 13.6f, 15.6f, 18, 1);
        break;
    case IconId_Cart:
        // One open stroke: handle, post, floor and back along the rim. It ends at x = 6.2, close
        // to the post, which passes 5.94 at that height, so the basket looks closed.
        Poly(p, false, 1, {{2.4f, 3.6f}, {5.2f, 3.6f}, {7.6f, 15.2f}, {18.4f, 15.2f}, {20.8f, 7.2f}, {6.2f, 7.2f}});
        p.FillCircle(9, 19.6f, 1.8f);
        p.FillCircle(17, 19.6f, 1.8f);
        break;
    case IconId_Shield:
        Poly(p, true, 2, {{12, 2.4f}, {20, 5.6f}, {20, 12.2f}, {12, 21.2f}, {4, 12.2f}, {4, 5.6f}});
        p.Star(12, 10.6f, 4.2f, true);
        break;
    case IconId_HousePlus:
        Poly(p, true, 1.5f, {{4, 10.4f}, {12, 3.4f}, {20, 10.4f}, {20, 20.6f}, {4, 20.6f}});
        p.PlusSign(12, 14.8f, 3);
        break;
    case IconId_DoorIn:
        // The frame is open on the side the arrow comes from, and the arrow ends inside it.
        // IconId_DoorOut mirrors the frame but not the arrow: both arrows point right, and there
        // the arrow starts inside.
        Poly(p, false, 2, {{13, 3.4f}, {19.8f, 3.4f}, {19.8f, 20.6f}, {13, 20.6f}});
        p.Arrow(3.4f, 12, 14.4f, 12, 4.4f);
        break;
    case IconId_Crosshair: Target(p); break;
    case IconId_Person: PersonFigure(p, 12, 11, 0.98f); break;
    case IconId_Trophy: Trophy(p); break;
    case IconId_Gear: Gear(p); break;
    case IconId_DoorOut:
        Poly(p, false, 2, {{11, 3.4f}, {4.2f, 3.4f}, {4.2f, 20.6f}, {11, 20.6f}});
        p.Arrow(9.6f, 12, 20.6f, 12, 4.4f);
        break;
    case IconId_Newspaper:
        p.Rect(3.4f, 4.2f, 20.6f, 19.8f, 2);
        p.FillRect(7.4f, 8.4f, 10.4f, 10.6f, 0.2f);
        p.Line(14, 8.2f, 17.4f, 8.2f);
        p.Line(14, 11.4f, 17.4f, 11.4f);
        p.Line(6.8f, 15.4f, 17.4f, 15.4f);
        break;
    case IconId_Envelope:
        p.Rect(2.8f, 5.2f, 21.2f, 18.8f, 2);
        Poly(p, false, 1, {{3.6f, 6.6f}, {12, 12.8f}, {20.4f, 6.6f}});
        break;
    case IconId_Power:
        // The angles are -0.36 pi and 1.36 pi, so the ring covers about 310 degrees. The remaining
        // gap of about 50 degrees is centred on the top, where the vertical stroke passes.
        p.Arc(12, 12.8f, 7.8f, 7.8f, -1.1309735f, 4.2725663f);
        p.Line(12, 2.6f, 12, 11.2f);
        break;
    case IconId_Question:
    case IconId_Help:
        p.Ellipse(12, 12, 9.4f, 9.4f);
        p.PathClear();
        // Three quarters of a circle, from the left over the top and the right to the bottom at
        // (12, 12.2). The stem carries straight on down from there.
        p.PathArcTo(12, 9.4f, 2.8f, kPi, 2.5f * kPi);
        p.PathLineTo(12, 13.4f);
        p.PathStroke(false, 0);
        p.Dot(12, 16.8f, 1.1f);
        break;
    case IconId_PersonPlus:
    case IconId_AddFriend:
        // The figure has the same place and size as in the remove and block icons, so a button
        // that changes between them keeps the person still.
        PersonFigure(p, 9.6f, 11, 0.78f);
        p.Line(15.4f, 8.4f, 21, 8.4f);
        p.Line(18.2f, 5.6f, 18.2f, 11.2f);
        break;
    case IconId_Calendar:
        p.Rect(3.4f, 5, 20.6f, 20.6f, 2);
        p.Line(3.4f, 9.8f, 20.6f, 9.8f);
        p.Line(8, 3, 8, 6.6f);
        p.Line(16, 3, 16, 6.6f);
        for (float y : {13.8f, 17.2f})
            for (float x : {8.2f, 12.0f, 15.8f}) p.Dot(x, y, 1.1f);
        break;
    case IconId_Skull:
    case IconId_Kills: Skull(p); break;
    case IconId_Headshot: {
        p.Ellipse(12, 12, 9.4f, 9.4f);
        // Placed after the ring, so only the skull shrinks. It then reaches from about 6.7 to 17.6
        // in height, inside the ring's 2.6 to 21.4.
        Place at(p, 12, 12.4f, 0.62f);
        Skull(p);
        break;
    }
    case IconId_KnifeKill:
    case IconId_Knife: Knife(p); break;
    case IconId_GrenadeKill:
    case IconId_GrenadeItem: Grenade(p); break;
    case IconId_Explosion: {
        static const float kRays[14][2] = {{-90, 9.9f}, {-62, 4.3f}, {-28, 8.4f}, {8, 4.8f},   {42, 9.5f},
                                           {74, 4.1f},  {110, 9.0f}, {140, 4.7f}, {168, 9.8f}, {198, 4.2f},
                                           {228, 8.2f}, {258, 4.9f}, {292, 9.4f}, {322, 4.4f}};
        ImVec2 pts[14];
        for (int i = 0; i < 14; ++i) {
            // The table holds degrees and distances from the centre, long and short in turn to
            // make spikes. Y grows downwards, so -90 points up: the first pair lands at (12, 2.1).
            const float a = kRays[i][0] * kPi / 180;
            pts[i] = ImVec2(12 + kRays[i][1] * std::cos(a), 12 + kRays[i][1] * std::sin(a));
        }
        p.Polyline(pts, 14, true, 0.35f);
        break;
    }
    case IconId_Fire:
        // Both flames end on their start point, so each is a closed silhouette without a straight
        // closing edge. The 19 points of the outer one give six curves.
        Curve(p, true, 0, {{12, 2.6f},
                          {14.6f, 6.6f}, {19, 9.2f}, {19, 14.2f},
                          {19, 18.4f}, {15.8f, 21.2f}, {12, 21.2f},
                          {8.2f, 21.2f}, {5, 18.4f}, {5, 14.2f},
                          {5, 11.2f}, {6.8f, 9.2f}, {8.2f, 8},
                          {8.6f, 10.4f}, {9.6f, 11.6f}, {10.8f, 11.8f},
                          {10.4f, 8.4f}, {10.6f, 5}, {12, 2.6f}});
        Curve(p, true, 0, {{12, 13},
                          {13.2f, 14.4f}, {14.6f, 15.4f}, {14.6f, 16.6f},
                          {14.6f, 18}, {13.4f, 18.8f}, {12, 18.8f},
                          {10.6f, 18.8f}, {9.4f, 18}, {9.4f, 16.6f},
                          {9.4f, 15.4f}, {10.8f, 14.4f}, {12, 13}});
        break;
    case IconId_Wallbang:
        // The wall has a hole from 8.2 to 15.8, and the arrow runs through the middle of it at 12.
        p.Rect(9.4f, 3.2f, 14.6f, 8.2f, 1);
        p.Rect(9.4f, 15.8f, 14.6f, 20.8f, 1);
        p.Arrow(2.8f, 12, 21.2f, 12, 4.2f);
        p.Dot(17.8f, 7.6f, 0.9f);
        p.Dot(17.8f, 16.4f, 0.9f);
        break;
    case IconId_LongShot:
        p.Ellipse(17.4f, 6.6f, 3.8f, 3.8f);
        p.Dot(17.4f, 6.6f, 1.1f);
        // Stops short of the target: the ring's edge on this diagonal is near (14.7, 9.3), and the
        // line ends at (13.6, 10.4).
        Dashed(p, 3.4f, 20.6f, 13.6f, 10.4f, 3);
        break;
    case IconId_NoScope:
        Target(p);
        p.Line(4.2f, 4.2f, 19.8f, 19.8f);
        break;
    case IconId_Backstab:
        PersonFigure(p, 8.6f, 11, 0.74f);
        Poly(p, true, 0.6f, {{14.2f, 9.4f}, {19.8f, 13.2f}, {18, 15}});
        p.Line(18.2f, 16.4f, 21, 19.2f);
        break;
    case IconId_Assist:
        PersonFigure(p, 9.2f, 11, 0.76f);
        p.Ellipse(18, 6.8f, 3.6f, 3.6f);
        p.PlusSign(18, 6.8f, 1.6f);
        break;
    case IconId_Revenge:
        p.PathClear();
        p.PathLineTo(5, 20.6f);
        p.PathLineTo(5, 11);
        // Goes up on the left, clockwise over the top and down on the right. The head then points
        // along pi / 2, which is down on screen.
        p.PathArcTo(11, 11, 6, kPi, 2 * kPi);
        p.PathLineTo(17, 16.4f);
        p.PathStroke(false, 0);
        p.ArrowHead(17, 17.6f, kPi / 2, 4);
        break;
    case IconId_FirstBlood:
        Curve(p, true, 0, {{12, 2.8f},
                          {15, 7.2f}, {18.6f, 10.8f}, {18.6f, 14.6f},
                          {18.6f, 18.4f}, {15.6f, 21}, {12, 21},
                          {8.4f, 21}, {5.4f, 18.4f}, {5.4f, 14.6f},
                          {5.4f, 10.8f}, {9, 7.2f}, {12, 2.8f}});
        Poly(p, false, 0.6f, {{10.4f, 12.6f}, {12.4f, 11.2f}, {12.4f, 17.6f}});
        break;
    case IconId_DoubleKill: {
        {
            // The inner block puts the mapping back before the second skull is placed. Without it
            // the second Place would build on the first and shrink the skull to 0.55 * 0.55, about
            // 0.3.
            Place a(p, 6.8f, 12, 0.55f);
            Skull(p);
        }
        Place b(p, 17.2f, 12, 0.55f);
        Skull(p);
        break;
    }
    case IconId_Streak:
        Poly(p, true, 1, {{13.4f, 2.6f}, {5.4f, 13.4f}, {11.6f, 13.4f}, {10.4f, 21.4f}, {18.6f, 10.4f}, {12.4f, 10.4f}});
        break;
    case IconId_Damage:
        p.Ellipse(12, 12, 9, 9);
        // Starts and ends on the ring, whose top is at y = 3 and whose bottom is at 21, so the
        // crack splits the whole disc.
        Poly(p, false, 0, {{12, 3}, {10.2f, 8.4f}, {13.8f, 11.4f}, {10.4f, 15.6f}, {12.2f, 21}});
        break;
    case IconId_HitMarker:
        // The strokes stop 3 units from the centre lines, which leaves the aiming point free.
        p.Line(4.4f, 4.4f, 9, 9);
        p.Line(19.6f, 4.4f, 15, 9);
        p.Line(4.4f, 19.6f, 9, 15);
        p.Line(19.6f, 19.6f, 15, 15);
        break;
    case IconId_Armour:
        Poly(p, true, 1.6f, {{6, 3.4f}, {9.4f, 5.2f}, {14.6f, 5.2f}, {18, 3.4f}, {21, 6.6f}, {19, 10.4f},
                             {19, 20.6f}, {5, 20.6f}, {5, 10.4f}, {3, 6.6f}});
        p.Line(12, 9, 12, 16.6f);
        break;
    case IconId_Health:
        // A single outline of twelve corners rather than two crossed bars, so that a filled
        // variant has one silhouette without an overlap. The arms are 5.2 wide.
        Poly(p, true, 1.2f, {{9.4f, 3.4f}, {14.6f, 3.4f}, {14.6f, 9.4f}, {20.6f, 9.4f}, {20.6f, 14.6f}, {14.6f, 14.6f},
                             {14.6f, 20.6f}, {9.4f, 20.6f}, {9.4f, 14.6f}, {3.4f, 14.6f}, {3.4f, 9.4f}, {9.4f, 9.4f}});
        break;
    case IconId_Ammo:
        Bullet(p, 8.2f);
        Bullet(p, 15.8f);
        break;
    case IconId_Rifle:
        // The long guns all face right, with the muzzle between x = 21.4 and 21.8, so they line up
        // in a list. The barrel is a separate stroke that starts at the front edge of the body.
        Poly(p, true, 1, {{2.4f, 8.6f}, {7.2f, 10}, {16.4f, 10}, {16.4f, 14.4f}, {7.2f, 14.4f}, {2.4f, 16.2f}});
        p.Line(16.4f, 12.2f, 21.6f, 12.2f);
        Poly(p, false, 0.8f, {{11.8f, 14.4f}, {12.6f, 19.6f}, {15.4f, 19.2f}, {15, 14.4f}});
        p.Line(9, 14.4f, 8.2f, 18.4f);
        p.Line(9.6f, 7.4f, 13.4f, 7.4f);
        break;
    case IconId_Smg:
        p.Rect(5, 8.4f, 18.2f, 13.4f, 1);
        p.Line(18.2f, 10.9f, 21.4f, 10.9f);
        p.Line(14.6f, 13.4f, 15.4f, 20.2f);
        p.Line(8.8f, 13.4f, 7.8f, 18.6f);
        Poly(p, false, 0.6f, {{5, 10.9f}, {2.6f, 10.9f}, {2.6f, 15.4f}});
        break;
    case IconId_Sniper:
        Poly(p, true, 1, {{2.2f, 11}, {7, 12.2f}, {16.6f, 12.2f}, {16.6f, 15.8f}, {7, 15.8f}, {2.2f, 17.8f}});
        p.Line(16.6f, 14, 21.8f, 14);
        p.Rect(7.4f, 5.4f, 15.6f, 8.8f, 1.6f);
        // The two mounts reach exactly from the bottom of the scope at 8.8 to the top of the body
        // at 12.2, and have to move with either.
        p.Line(9.6f, 8.8f, 9.6f, 12.2f);
        p.Line(13.4f, 8.8f, 13.4f, 12.2f);
        p.Line(9.4f, 15.8f, 8.6f, 19.8f);
        break;
    case IconId_Shotgun:
        Poly(p, true, 1, {{2.2f, 9.6f}, {7.2f, 11}, {13, 11}, {13, 15}, {7.2f, 15}, {2.2f, 17}});
        p.Line(13, 11.8f, 21.8f, 11.8f);
        p.Rect(14.4f, 14.4f, 19.6f, 16.8f, 1);
        break;
    case IconId_MachineGun:
        Poly(p, true, 1, {{2.2f, 8.6f}, {6.6f, 9.8f}, {15.6f, 9.8f}, {15.6f, 14}, {6.6f, 14}, {2.2f, 15.4f}});
        p.Line(15.6f, 11.9f, 21.8f, 11.9f);
        // Both legs start at one point on the barrel and spread by 2 units to each side.
        p.Line(18.6f, 11.9f, 16.6f, 19.6f);
        p.Line(18.6f, 11.9f, 20.6f, 19.6f);
        p.Rect(8.6f, 14, 13.4f, 18.6f, 0.8f);
        Poly(p, false, 0.8f, {{9, 9.8f}, {9.8f, 6.6f}, {13.2f, 6.6f}, {13.8f, 9.8f}});
        break;
    case IconId_Pistol:
        Poly(p, true, 0.8f, {{3.6f, 6.4f}, {20.4f, 6.4f}, {20.4f, 10.8f}, {11.4f, 10.8f}, {10.2f, 19.6f}, {5, 19.6f}, {6.6f, 10.8f}, {3.6f, 10.8f}});
        // The trigger guard begins and ends on the lower edge of the slide at 10.8, its first
        // point being the corner where the grip meets it.
        Poly(p, false, 1, {{11.4f, 10.8f}, {12, 14.2f}, {14.6f, 14.2f}, {15, 10.8f}});
        break;
    case IconId_C4:
        p.Rect(3.4f, 7, 20.6f, 19.8f, 1.6f);
        p.Rect(6.6f, 10.2f, 12, 13.2f, 0.6f);
        p.Line(15, 10.4f, 17.4f, 10.4f);
        p.Line(15, 13, 17.4f, 13);
        for (float x : {7.2f, 10.2f, 13.2f, 16.2f}) p.Dot(x, 16.4f, 1);
        p.Line(17, 7, 19.4f, 3.2f);
        break;
    case IconId_Rocket:
        Poly(p, true, 1, {{12, 2.4f}, {15.4f, 6.6f}, {15.4f, 15.6f}, {8.6f, 15.6f}, {8.6f, 6.6f}});
        // The fins are open strokes that start and end on the body's side, since the body already
        // supplies the missing edge. The right one is the left one mirrored about x = 12.
        Poly(p, false, 1, {{8.6f, 11.2f}, {5.4f, 15}, {5.4f, 17.8f}, {8.6f, 15.6f}});
        Poly(p, false, 1, {{15.4f, 11.2f}, {18.6f, 15}, {18.6f, 17.8f}, {15.4f, 15.6f}});
        p.Line(12, 18.4f, 12, 21.2f);
        p.Dot(12, 9, 1.3f);
        break;
    case IconId_Helmet:
        p.PathClear();
        // The dome ends at its right side, so the brim is added from right to left and closing the
        // path returns to the dome's left end.
        p.PathArcTo(12, 13.4f, 8.2f, kPi, 2 * kPi);
        p.PathLineTo(21.6f, 16.6f);
        p.PathLineTo(2.4f, 16.6f);
        p.PathStroke(true, 1);
        p.Arc(12, 13.4f, 4.4f, 4.4f, 1.15f * kPi, 1.5f * kPi);
        p.Line(6.6f, 16.6f, 7.8f, 20.2f);
        p.Line(17.4f, 16.6f, 16.2f, 20.2f);
        break;
    case IconId_Vest:
        Poly(p, true, 1.5f, {{7.6f, 3}, {10.4f, 3}, {12, 5.6f}, {13.6f, 3}, {16.4f, 3}, {19.6f, 8}, {19.6f, 20.8f}, {4.4f, 20.8f}, {4.4f, 8}});
        p.Rect(7.2f, 13.4f, 10.6f, 17.6f, 0.8f);
        p.Rect(13.4f, 13.4f, 16.8f, 17.6f, 0.8f);
        break;
    case IconId_Boots:
        Poly(p, true, 1.2f, {{6.4f, 3.2f}, {12.8f, 3.2f}, {12.8f, 12.6f}, {19.2f, 14.8f}, {21, 17.4f}, {21, 20.6f}, {4.8f, 20.6f}, {6.4f, 12.6f}});
        p.Line(12.8f, 7.4f, 10, 7.4f);
        p.Line(4.8f, 17.2f, 20.8f, 17.2f);
        break;
    case IconId_Gloves:
        // One walk around the whole hand: up and down each finger with the tips at different
        // heights, then out to the thumb and back to the cuff.
        Poly(p, true, 1.2f, {{6.6f, 20.6f}, {6, 11}, {6, 6.2f}, {8.4f, 6.2f}, {8.8f, 10}, {8.8f, 4.2f}, {11.2f, 4.2f},
                             {11.4f, 9.6f}, {11.8f, 3.2f}, {14.2f, 3.2f}, {14.2f, 9.8f}, {14.8f, 4.8f}, {17.2f, 4.8f},
                             {17.2f, 12}, {19.4f, 9.4f}, {21.2f, 10.8f}, {17.4f, 17.4f}, {16.6f, 20.6f}});
        p.Line(6.6f, 17.4f, 16.8f, 17.4f);
        break;
    case IconId_Mask:
        // Three curves: the brow from left to right, then each cheek by way of the chin at (12,
        // 19.6). The eye holes below are mirror images about x = 12.
        Curve(p, true, 1, {{3.4f, 7.4f},
                          {8, 5.4f}, {16, 5.4f}, {20.6f, 7.4f},
                          {20.6f, 14}, {17, 19.6f}, {12, 19.6f},
                          {7, 19.6f}, {3.4f, 14}, {3.4f, 7.4f}});
        Fill(p, {{6.6f, 10.4f}, {10.6f, 11}, {9.2f, 12.8f}, {7.2f, 12.4f}});
        Fill(p, {{17.4f, 10.4f}, {13.4f, 11}, {14.8f, 12.8f}, {16.8f, 12.4f}});
        break;
    case IconId_Magazine:
        Poly(p, true, 1, {{8.4f, 3}, {14.6f, 3}, {15.4f, 9}, {17.2f, 20.6f}, {11, 20.6f}, {9.2f, 9}});
        p.Line(10.4f, 7, 13.8f, 7);
        break;
    case IconId_Scope:
        Poly(p, true, 1, {{2.4f, 7.4f}, {6.6f, 9.4f}, {17.4f, 9.4f}, {21.6f, 7.4f}, {21.6f, 15}, {17.4f, 13}, {6.6f, 13}, {2.4f, 15}});
        p.Line(12, 9.4f, 12, 5.8f);
        p.Line(8, 13, 8, 17);
        p.Line(16, 13, 16, 17);
        p.Line(5.6f, 18.6f, 18.4f, 18.6f);
        break;
    case IconId_Suppressor:
        p.Rect(6.4f, 8.4f, 21, 15.6f, 2.4f);
        p.Line(2.4f, 12, 6.4f, 12);
        p.Line(11, 8.4f, 11, 15.6f);
        p.Line(15.8f, 8.4f, 15.8f, 15.6f);
        break;
    case IconId_Laser:
        p.Rect(2.4f, 9.2f, 10, 14.8f, 1.2f);
        // Two dashes split the 9 units into three parts, so the beam shows from 12.6 to 15.6 and
        // from 18.6 to 21.6. The small strokes stand at the gap.
        Dashed(p, 12.6f, 12, 21.6f, 12, 2);
        p.Line(17, 8.2f, 18.6f, 6.4f);
        p.Line(17, 15.8f, 18.6f, 17.6f);
        break;
    case IconId_Grip:
        p.Rect(3.2f, 3.8f, 20.8f, 7.6f, 1);
        Poly(p, true, 2, {{8.6f, 7.6f}, {15.4f, 7.6f}, {14.6f, 20.6f}, {9.4f, 20.6f}});
        p.Line(10.4f, 12, 13.6f, 12);
        p.Line(10.6f, 15.6f, 13.4f, 15.6f);
        break;
    case IconId_Deaths:
        p.PathClear();
        p.PathLineTo(5.4f, 20.6f);
        p.PathLineTo(5.4f, 9.8f);
        // The arc begins at 12 - 6.6 = 5.4, the x of the left side, so it carries on from the line
        // without a step.
        p.PathArcTo(12, 9.8f, 6.6f, kPi, 2 * kPi);
        p.PathLineTo(18.6f, 20.6f);
        p.PathStroke(true, 1);
        p.Line(12, 7.4f, 12, 15.4f);
        p.Line(9.2f, 10, 14.8f, 10);
        break;
    case IconId_Ratio:
        p.Line(12, 3.4f, 12, 20.6f);
        p.Line(4.6f, 6.4f, 19.4f, 6.4f);
        // Each pan hangs from the beam at y = 6.4. The half circle below has radius 2.4 and so
        // meets both feet of the triangle.
        Poly(p, false, 0.5f, {{2.4f, 13}, {4.8f, 6.4f}, {7.2f, 13}});
        Poly(p, false, 0.5f, {{16.8f, 13}, {19.2f, 6.4f}, {21.6f, 13}});
        p.Arc(4.8f, 13, 2.4f, 2.4f, 0, kPi);
        p.Arc(19.2f, 13, 2.4f, 2.4f, 0, kPi);
        p.Line(8, 20.6f, 16, 20.6f);
        break;
    case IconId_Accuracy:
        p.Ellipse(12, 12, 9.2f, 9.2f);
        p.Ellipse(12, 12, 5, 5);
        p.Dot(12, 12, 1.4f);
        break;
    case IconId_Score:
    case IconId_Star: p.Star(12, 12, 9.4f, true); break;
    case IconId_StarOutline: p.Star(12, 12, 9.2f, false); break;
    case IconId_Medal:
        p.Line(7.4f, 2.6f, 10.2f, 9);
        p.Line(16.6f, 2.6f, 13.8f, 9);
        p.Ellipse(12, 15.2f, 5.8f, 5.8f);
        p.Star(12, 15.4f, 3, true);
        break;
    case IconId_Crown:
    case IconId_Host:
        Poly(p, true, 1, {{3.4f, 7}, {8, 12}, {12, 4.8f}, {16, 12}, {20.6f, 7}, {18.6f, 18}, {5.4f, 18}});
        p.Line(5.4f, 21, 18.6f, 21);
        break;
    case IconId_Chevron: RankChevrons(p, 0); break;
    case IconId_Level:
        RankChevrons(p, -2.6f);
        p.Line(5, 20.4f, 19, 20.4f);
        break;
    case IconId_Graph:
        Poly(p, false, 1, {{3.4f, 3.4f}, {3.4f, 20.6f}, {20.6f, 20.6f}});
        Poly(p, false, 1, {{7, 16}, {10.6f, 10.8f}, {14, 13.6f}, {19.4f, 6.6f}});
        break;
    case IconId_TrendUp:
        // IconId_TrendDown is this picture mirrored about y = 12, so 17.4 becomes 6.6. A change of
        // shape belongs in both.
        Poly(p, false, 1, {{2.8f, 17.4f}, {9, 11.2f}, {13, 15.2f}, {21, 7.2f}});
        Poly(p, false, 1, {{15.6f, 7.2f}, {21, 7.2f}, {21, 12.6f}});
        break;
    case IconId_TrendDown:
        Poly(p, false, 1, {{2.8f, 6.6f}, {9, 12.8f}, {13, 8.8f}, {21, 16.8f}});
        Poly(p, false, 1, {{15.6f, 16.8f}, {21, 16.8f}, {21, 11.4f}});
        break;
    case IconId_Coin:
        p.Ellipse(12, 12, 9.2f, 9.2f);
        p.Ellipse(12, 12, 5.4f, 5.4f);
        break;
    case IconId_Cash:
        p.Rect(2.4f, 6, 21.6f, 18, 1.6f);
        p.Ellipse(12, 12, 2.8f, 2.8f);
        p.Dot(5.8f, 12, 1);
        p.Dot(18.2f, 12, 1);
        break;
    case IconId_Gem:
        Poly(p, true, 0.8f, {{7, 4}, {17, 4}, {21, 9}, {12, 20.6f}, {3, 9}});
        p.Line(3, 9, 21, 9);
        Poly(p, false, 0, {{9.2f, 9}, {12, 4.6f}, {14.8f, 9}});
        break;
    case IconId_PriceTag:
        Poly(p, true, 1.6f, {{3, 3}, {11.4f, 3}, {21, 12.6f}, {12.6f, 21}, {3, 11.4f}});
        p.Dot(7.6f, 7.6f, 1.3f);
        break;
    case IconId_Lock:
    case IconId_Private: Padlock(p, false); break;
    case IconId_Unlock: Padlock(p, true); break;
    case IconId_Crate:
        p.Rect(3.4f, 3.4f, 20.6f, 20.6f, 1.4f);
        p.Line(3.4f, 8.6f, 20.6f, 8.6f);
        p.Line(3.4f, 15.4f, 20.6f, 15.4f);
        p.Line(7.4f, 15.4f, 16.6f, 8.6f);
        break;
    case IconId_Gift:
        p.Rect(4, 10.6f, 20, 20.8f, 1.2f);
        p.Rect(2.8f, 7, 21.2f, 10.6f, 1);
        p.Line(12, 7, 12, 20.8f);
        // Both loops leave the middle of the lid and come back to it, mirrored about x = 12.
        p.CubicCurve(12, 7, 9, 2, 5.6f, 4, 8.4f, 7);
        p.CubicCurve(12, 7, 15, 2, 18.4f, 4, 15.6f, 7);
        break;
    case IconId_Key:
        p.Ellipse(7.8f, 12, 4.4f, 4.4f);
        p.Line(12.2f, 12, 21, 12);
        p.Line(17.4f, 12, 17.4f, 15.4f);
        p.Line(20.8f, 12, 20.8f, 14.6f);
        break;
    case IconId_Percent:
        p.Line(18.4f, 5.6f, 5.6f, 18.4f);
        p.Ellipse(7.2f, 7.2f, 2.6f, 2.6f);
        p.Ellipse(16.8f, 16.8f, 2.6f, 2.6f);
        break;
    case IconId_Restock:
        Poly(p, false, 1.2f, {{3.6f, 10.4f}, {3.6f, 20.6f}, {20.4f, 20.6f}, {20.4f, 10.4f}});
        p.Arrow(12, 2.8f, 12, 15.4f, 4.6f);
        break;
    case IconId_Timer:
    case IconId_Clock:
        p.Ellipse(12, 12, 9.2f, 9.2f);
        // Both hands are one stroke that bends at the centre, which avoids two line ends lying on
        // top of each other there.
        Poly(p, false, 0.6f, {{12, 6.6f}, {12, 12}, {15.6f, 14.2f}});
        break;
    case IconId_Trash:
        p.Line(3.6f, 6.2f, 20.4f, 6.2f);
        Poly(p, false, 0.8f, {{9, 6.2f}, {9.6f, 3.2f}, {14.4f, 3.2f}, {15, 6.2f}});
        Poly(p, true, 1.2f, {{5.6f, 6.2f}, {18.4f, 6.2f}, {17.2f, 20.8f}, {6.8f, 20.8f}});
        p.Line(10.2f, 10.2f, 10.4f, 16.8f);
        p.Line(13.8f, 10.2f, 13.6f, 16.8f);
        break;
    case IconId_Bundle:
        p.Rect(3, 12.4f, 11.2f, 20.8f, 1);
        p.Rect(12.8f, 12.4f, 21, 20.8f, 1);
        p.Rect(7.8f, 2.8f, 16.2f, 10.4f, 1);
        break;
    case IconId_Chat:
        Bubble(p);
        for (float x : {8.0f, 12.0f, 16.0f}) p.Dot(x, 10.2f, 1.1f);
        break;
    case IconId_TeamChat: {
        // The rear bubble is left open where the front one lies. The front one is scaled to start
        // at about x = 8.1 and y = 9.2, and this outline stops at x = 6 on the left and y = 6.4 on
        // the right, so the two do not touch.
        Poly(p, false, 1.4f, {{6, 12.8f}, {3, 12.8f}, {3, 3.6f}, {16.2f, 3.6f}, {16.2f, 6.4f}});
        Place at(p, 14.2f, 14.4f, 0.68f);
        Bubble(p);
        break;
    }
    case IconId_Mic: Microphone(p); break;
    case IconId_MicMute:
        Microphone(p);
        p.Line(3.8f, 3.8f, 20.2f, 20.2f);
        break;
    case IconId_Speaker:
    case IconId_Volume:
        SpeakerBody(p);
        p.Arc(13, 12, 3.6f, 3.6f, -0.8f, 0.8f);
        p.Arc(13, 12, 7.4f, 7.4f, -0.8f, 0.8f);
        break;
    case IconId_SpeakerMute:
        SpeakerBody(p);
        p.Cross(18, 12, 2.6f);
        break;
    case IconId_RemoveFriend:
        PersonFigure(p, 9.6f, 11, 0.78f);
        p.Line(15.4f, 8.4f, 21, 8.4f);
        break;
    case IconId_Block:
        PersonFigure(p, 9.6f, 11, 0.78f);
        p.Ellipse(17.8f, 7.8f, 3.8f, 3.8f);
        // The slash ends on the ring: 3.8 * 0.707 is about 2.7, and 17.8 less that is 15.1.
        p.Line(15.1f, 10.5f, 20.5f, 5.1f);
        break;
    case IconId_Report:
        Octagon(p);
        p.Line(12, 7.2f, 12, 12.8f);
        p.Dot(12, 16.4f, 1.1f);
        break;
    case IconId_Online: Signal(p, false); break;
    case IconId_Offline: Signal(p, true); break;
    case IconId_Map:
        // The upper and lower edges step by the same 2.2 units, so the panels look folded. The two
        // fold lines join corners of this outline.
        Poly(p, true, 1, {{3, 5.4f}, {9, 3.2f}, {15, 5.4f}, {21, 3.2f}, {21, 18.6f}, {15, 20.8f}, {9, 18.6f}, {3, 20.8f}});
        p.Line(9, 3.2f, 9, 18.6f);
        p.Line(15, 5.4f, 15, 20.8f);
        break;
    case IconId_ModeTdm:
        PersonFigure(p, 6.6f, 11, 0.6f);
        PersonFigure(p, 17.4f, 11, 0.6f);
        p.Line(12, 4, 12, 20);
        break;
    case IconId_ModeFfa:
        PersonFigure(p, 12, 11.4f, 0.6f);
        p.Line(3.2f, 3.2f, 6, 6);
        p.Line(20.8f, 3.2f, 18, 6);
        p.Line(3.2f, 20.8f, 6, 18);
        p.Line(20.8f, 20.8f, 18, 18);
        break;
    case IconId_ModeBomb:
    case IconId_Bomb: BombShape(p, true); break;
    case IconId_Defuse: {
        // Drawn before the Place so that it keeps its own size. A fuse on the scaled bomb would
        // end near (17.5, 6), right under this tick, which is why the bomb is drawn without one.
        p.CheckMark(18.4f, 5.4f, 0.56f);
        Place at(p, 10.4f, 13, 0.82f);
        BombShape(p, false);
        break;
    }
    case IconId_Flag:
        p.Line(5, 3, 5, 21);
        Poly(p, true, 1, {{5, 3.8f}, {19.6f, 3.8f}, {16, 8.6f}, {19.6f, 13.4f}, {5, 13.4f}});
        break;
    case IconId_Ready:
    case IconId_CheckCircle: CircledCheck(p); break;
    case IconId_Spectate:
    case IconId_Eye: EyeShape(p); break;
    case IconId_EyeOff:
        EyeShape(p);
        // The same slash as in IconMorph_EyeEyeOff; keep the two in step.
        p.Line(3.4f, 3.4f, 20.6f, 20.6f);
        break;
    case IconId_Round:
        // Clockwise from just right of the top nearly all the way round. The space left is 0.5 +
        // 0.2 = 0.7 radians, about 40 degrees, with the arrow head at its left end.
        ArcArrow(p, 12, 12, 8.4f, -0.5f * kPi + 0.5f, 1.5f * kPi - 0.2f, 3.8f);
        p.Dot(12, 12, 1.6f);
        break;
    case IconId_Check: p.CheckMark(12, 12, 1.9f); break;
    case IconId_Cross:
    case IconId_Close: p.Cross(12, 12, 7.2f); break;
    case IconId_Plus: p.PlusSign(12, 12, 8.4f); break;
    case IconId_Minus: p.Line(3.8f, 12, 20.2f, 12); break;
    // Each of the four chevrons is centred 0.8 units against its direction, 12.8 for left and 11.2
    // for right.
    case IconId_ChevronLeft: p.Chevron(12.8f, 12, 4.2f, 6.2f, -1, 0); break;
    case IconId_ChevronRight: p.Chevron(11.2f, 12, 4.2f, 6.2f, 1, 0); break;
    case IconId_ChevronUp: p.Chevron(12, 12.8f, 4.2f, 6.2f, 0, -1); break;
    case IconId_ChevronDown: p.Chevron(12, 11.2f, 4.2f, 6.2f, 0, 1); break;
    case IconId_ArrowLeft: p.Arrow(20.2f, 12, 3.8f, 12, 5); break;
    case IconId_ArrowRight: p.Arrow(3.8f, 12, 20.2f, 12, 5); break;
    case IconId_Menu:
        // Three bars from 3.8 to 20.2, a half length of 8.2 about the centre. IconMorph_MenuClose
        // starts from exactly these, so other values here would make the picture jump when the
        // animation begins.
        for (float y : {6.6f, 12.0f, 17.4f}) p.Line(3.8f, y, 20.2f, y);
        break;
    case IconId_More:
        for (float x : {5.2f, 12.0f, 18.8f}) p.Dot(x, 12, 1.3f);
        break;
    case IconId_Info:
        p.Ellipse(12, 12, 9.4f, 9.4f);
        p.Dot(12, 7.6f, 1.1f);
        p.Line(12, 11.2f, 12, 16.6f);
        break;
    case IconId_Warning:
        Poly(p, true, 2, {{12, 3.2f}, {21.8f, 20.2f}, {2.2f, 20.2f}});
        p.Line(12, 9.8f, 12, 14.6f);
        p.Dot(12, 17.4f, 1.1f);
        break;
    case IconId_Refresh:
        // Two arcs of 0.8 pi, half a turn apart and both clockwise. That leaves a gap of 0.2 pi,
        // 36 degrees, after each head.
        ArcArrow(p, 12, 12, 8, 1.1f * kPi, 1.9f * kPi, 3.6f);
        ArcArrow(p, 12, 12, 8, 0.1f * kPi, 0.9f * kPi, 3.6f);
        break;
    case IconId_Search: Magnifier(p); break;
    case IconId_ZoomIn:
        Magnifier(p);
        // The plus is centred in the lens at 10.4 and not in the box. IconId_ZoomOut keeps just
        // the horizontal stroke.
        p.Line(7.4f, 10.4f, 13.4f, 10.4f);
        p.Line(10.4f, 7.4f, 10.4f, 13.4f);
        break;
    case IconId_ZoomOut:
        Magnifier(p);
        p.Line(7.4f, 10.4f, 13.4f, 10.4f);
        break;
    case IconId_Filter:
        Poly(p, true, 1.2f, {{3, 4}, {21, 4}, {14, 12.4f}, {14, 19.6f}, {10, 21}, {10, 12.4f}});
        break;
    case IconId_Sort:
        p.Arrow(7.6f, 19.6f, 7.6f, 4.4f, 4);
        p.Arrow(16.4f, 4.4f, 16.4f, 19.6f, 4);
        break;
    case IconId_Brightness:
        p.Ellipse(12, 12, 4.2f, 4.2f);
        for (int i = 0; i < 8; ++i) {
            const float a = static_cast<float>(i) * kPi / 4;
            p.Dot(12 + 8.4f * std::cos(a), 12 + 8.4f * std::sin(a), 1.2f);
        }
        break;
    case IconId_Fullscreen:
        // Each arrow starts near the middle and ends at a corner, so the end points are given
        // second.
        p.Arrow(9.4f, 9.4f, 3.6f, 3.6f, 4.2f);
        p.Arrow(14.6f, 9.4f, 20.4f, 3.6f, 4.2f);
        p.Arrow(9.4f, 14.6f, 3.6f, 20.4f, 4.2f);
        p.Arrow(14.6f, 14.6f, 20.4f, 20.4f, 4.2f);
        break;
    case IconId_Keyboard:
        p.Rect(2.2f, 5.4f, 21.8f, 18.6f, 2);
        for (float y : {9.2f, 12.2f})
            for (float x : {6.0f, 10.0f, 14.0f, 18.0f}) p.Dot(x, y, 1);
        p.Line(7.6f, 15.4f, 16.4f, 15.4f);
        break;
    case IconId_Mouse:
        p.Rect(6, 2.8f, 18, 21.2f, 6);
        p.Line(12, 6.4f, 12, 9.8f);
        break;
    case IconId_Monitor:
        p.Rect(2.6f, 3.4f, 21.4f, 16.6f, 1.8f);
        p.Line(12, 16.6f, 12, 20.4f);
        p.Line(7.6f, 20.6f, 16.4f, 20.6f);
        break;
    case IconId_Ping:
        p.Line(5, 20, 5, 16.6f);
        p.Line(9.6f, 20, 9.6f, 13);
        p.Line(14.4f, 20, 14.4f, 9);
        p.Line(19, 20, 19, 4.6f);
        break;
    case IconId_Save:
        Poly(p, true, 1.6f, {{3.4f, 3.4f}, {16.6f, 3.4f}, {20.6f, 7.4f}, {20.6f, 20.6f}, {3.4f, 20.6f}});
        // The shutter and the label are open strokes whose ends lie on the outline, at its top and
        // at its bottom edge.
        Poly(p, false, 0.8f, {{7.6f, 3.4f}, {7.6f, 8.2f}, {15, 8.2f}, {15, 3.4f}});
        Poly(p, false, 0.8f, {{7.4f, 20.6f}, {7.4f, 13.6f}, {16.6f, 13.6f}, {16.6f, 20.6f}});
        break;
    case IconId_Folder:
        Poly(p, true, 1.4f, {{2.6f, 5}, {9.4f, 5}, {11.6f, 7.4f}, {21.4f, 7.4f}, {21.4f, 19.6f}, {2.6f, 19.6f}});
        break;
    case IconId_Edit:
        Poly(p, true, 0.8f, {{16.4f, 3.6f}, {20.4f, 7.6f}, {8.4f, 19.6f}, {3.6f, 20.4f}, {4.4f, 15.6f}});
        p.Line(13.6f, 6.4f, 17.6f, 10.4f);
        break;
    case IconId_Copy:
        p.Rect(8.4f, 8.4f, 20.6f, 20.6f, 2);
        // The rear sheet shows only where the front one leaves it visible, and its ends stop 2.8
        // units before the front sheet's edges at 8.4.
        Poly(p, false, 2, {{5.6f, 15.6f}, {3.4f, 15.6f}, {3.4f, 3.4f}, {15.6f, 3.4f}, {15.6f, 5.6f}});
        break;
    // These three corners and the 2 are the starting shape of IconMorph_PlayPause, and the two
    // bars of IconId_Pause are its end.
    case IconId_Play: Poly(p, true, 2, {{6.8f, 4}, {19.8f, 12}, {6.8f, 20}}); break;
    case IconId_Pause:
        p.Rect(6, 4, 10, 20, 1);
        p.Rect(14, 4, 18, 20, 1);
        break;
    case IconId_Stop: p.Rect(5, 5, 19, 19, 2); break;
    case IconId_SkipBack: SkipMark(p, true); break;
    case IconId_SkipForward: SkipMark(p, false); break;
    case IconId_Record:
        p.Ellipse(12, 12, 9.2f, 9.2f);
        p.FillCircle(12, 12, 5);
        break;
    case IconId_Repeat:
        // The second stroke is the first turned by half a turn about the centre. Each stops 0.6
        // before the point given to its arrow head.
        Poly(p, false, 2, {{4, 13}, {4, 7}, {19.4f, 7}});
        p.ArrowHead(20, 7, 0, 3.4f);
        Poly(p, false, 2, {{20, 11}, {20, 17}, {4.6f, 17}});
        p.ArrowHead(4, 17, kPi, 3.4f);
        break;
    case IconId_Shuffle:
        Poly(p, false, 1.4f, {{3, 7.2f}, {7.8f, 7.2f}, {16.2f, 16.8f}, {20.6f, 16.8f}});
        Poly(p, false, 1.4f, {{3, 16.8f}, {7.8f, 16.8f}, {16.2f, 7.2f}, {20.6f, 7.2f}});
        p.ArrowHead(20.8f, 7.2f, 0, 3.2f);
        p.ArrowHead(20.8f, 16.8f, 0, 3.2f);
        break;
    case IconId_Undo: CurvedArrow(p, false); break;
    case IconId_Redo: CurvedArrow(p, true); break;
    case IconId_Cut:
        p.Ellipse(6.6f, 17.4f, 2.8f, 2.8f);
        p.Ellipse(17.4f, 17.4f, 2.8f, 2.8f);
        // The blades cross: each starts at one ring and ends at the top on the other side.
        p.Line(8.6f, 15.4f, 19.4f, 3.4f);
        p.Line(15.4f, 15.4f, 4.6f, 3.4f);
        break;
    case IconId_Clipboard:
        ClipboardBase(p);
        p.Line(8.4f, 11, 15.6f, 11);
        p.Line(8.4f, 15, 15.6f, 15);
        break;
    case IconId_Paste:
        ClipboardBase(p);
        p.Arrow(12, 9.4f, 12, 17.8f, 3.6f);
        break;
    case IconId_Link: ChainLinks(p, 0); break;
    case IconId_Unlink:
        ChainLinks(p, 1.3f);
        // Short strokes in the two corners beside the break, the second pair being the first
        // turned by half a turn.
        p.Line(3.4f, 8.2f, 5.6f, 9);
        p.Line(8.2f, 3.4f, 9, 5.6f);
        p.Line(20.6f, 15.8f, 18.4f, 15);
        p.Line(15.8f, 20.6f, 15, 18.4f);
        break;
    case IconId_Move:
        p.Line(12, 3, 12, 21);
        p.Line(3, 12, 21, 12);
        p.ArrowHead(12, 3, -kPi / 2, 3);
        p.ArrowHead(12, 21, kPi / 2, 3);
        p.ArrowHead(3, 12, kPi, 3);
        p.ArrowHead(21, 12, 0, 3);
        break;
    case IconId_Rotate:
        ArcArrow(p, 12, 12.6f, 8, 0.9f * kPi, 1.9f * kPi, 3.6f);
        p.Rect(8.4f, 13.4f, 15.6f, 20.6f, 1);
        break;
    case IconId_Crop:
        // Two angles that cross at (6.4, 6.4) and (17.6, 17.6), which marks out the kept area.
        // Each is the other turned by half a turn.
        Poly(p, false, 0, {{6.4f, 2.6f}, {6.4f, 17.6f}, {21.4f, 17.6f}});
        Poly(p, false, 0, {{2.6f, 6.4f}, {17.6f, 6.4f}, {17.6f, 21.4f}});
        break;
    case IconId_Scale:
        p.Rect(3.4f, 10.6f, 13.4f, 20.6f, 1.4f);
        p.Arrow(11.6f, 12.4f, 20.4f, 3.6f, 5);
        break;
    case IconId_Pointer:
        Poly(p, true, 1, {{5.4f, 3.2f}, {18.8f, 13}, {12.6f, 13.8f}, {9.4f, 19.8f}});
        break;
    case IconId_Ruler: Ruler(p); break;
    case IconId_Magnet:
        p.PathClear();
        p.PathLineTo(5, 3.4f);
        p.PathLineTo(5, 12);
        // From pi down to 0 passes pi / 2, the bottom of the circle, and so makes a U. Going up to
        // 2 pi would end at the same point by way of the top.
        p.PathArcTo(12, 12, 7, kPi, 0);
        p.PathLineTo(19, 3.4f);
        p.PathStroke(false, 0);
        p.Line(2.8f, 7.6f, 7.2f, 7.6f);
        p.Line(16.8f, 7.6f, 21.2f, 7.6f);
        break;
    case IconId_File: Page(p); break;
    case IconId_FileText:
        Page(p);
        p.Line(8.4f, 12, 15.6f, 12);
        p.Line(8.4f, 16, 15.6f, 16);
        break;
    case IconId_FilePlus:
        Page(p);
        p.PlusSign(12.2f, 14.4f, 3);
        break;
    case IconId_FolderOpen:
        // The back of the folder starts at the flap's lower left corner and ends on the flap's
        // upper edge at 10.4, so the flap covers the rest.
        Poly(p, false, 1.4f, {{2.6f, 19.6f}, {2.6f, 5}, {9.4f, 5}, {11.6f, 7.4f}, {19, 7.4f}, {19, 10.4f}});
        Poly(p, true, 1.2f, {{2.6f, 19.6f}, {5.6f, 10.4f}, {21.8f, 10.4f}, {18.6f, 19.6f}});
        break;
    case IconId_Image:
        p.Rect(2.8f, 4, 21.2f, 20, 2);
        p.FillCircle(8.2f, 9.4f, 1.8f);
        Poly(p, false, 1, {{3.4f, 18}, {9, 12.8f}, {13, 16.2f}, {16, 13.4f}, {20.6f, 17.6f}});
        break;
    case IconId_Download:
        p.Arrow(12, 3, 12, 15, 5.4f);
        Poly(p, false, 1.6f, {{3.4f, 15.6f}, {3.4f, 20.6f}, {20.6f, 20.6f}, {20.6f, 15.6f}});
        break;
    case IconId_Upload:
        // The tray is the one of IconId_Download; only the arrow's two ends are swapped.
        p.Arrow(12, 15, 12, 3, 5.4f);
        Poly(p, false, 1.6f, {{3.4f, 15.6f}, {3.4f, 20.6f}, {20.6f, 20.6f}, {20.6f, 15.6f}});
        break;
    case IconId_Archive:
        p.Rect(2.6f, 3.6f, 21.4f, 8.4f, 1);
        Poly(p, false, 1.4f, {{4.4f, 8.4f}, {4.4f, 20.6f}, {19.6f, 20.6f}, {19.6f, 8.4f}});
        p.Line(9.8f, 12.6f, 14.2f, 12.6f);
        break;
    case IconId_Code:
        p.Chevron(6.6f, 12, 3.4f, 5.6f, -1, 0);
        p.Chevron(17.4f, 12, 3.4f, 5.6f, 1, 0);
        p.Line(13.8f, 4.4f, 10.2f, 19.6f);
        break;
    case IconId_Terminal:
        p.Rect(2.4f, 3.6f, 21.6f, 20.4f, 2);
        p.Chevron(7.8f, 11.2f, 2.4f, 3, 1, 0);
        p.Line(12, 15.6f, 17, 15.6f);
        break;
    case IconId_Database:
        p.Ellipse(12, 5.6f, 7.8f, 2.8f);
        p.Line(4.2f, 5.6f, 4.2f, 18.4f);
        p.Line(19.8f, 5.6f, 19.8f, 18.4f);
        // Only the front halves of the lower rims are drawn, as the back ones would be hidden. The
        // sides stand at 12 - 7.8 and 12 + 7.8, where the arcs end.
        p.Arc(12, 12, 7.8f, 2.8f, 0, kPi);
        p.Arc(12, 18.4f, 7.8f, 2.8f, 0, kPi);
        break;
    case IconId_Server:
        p.Rect(3, 3.4f, 21, 11, 1.6f);
        p.Rect(3, 13, 21, 20.6f, 1.6f);
        p.Dot(6.8f, 7.2f, 1.1f);
        p.Dot(6.8f, 16.8f, 1.1f);
        p.Line(11, 7.2f, 17.4f, 7.2f);
        p.Line(11, 16.8f, 17.4f, 16.8f);
        break;
    case IconId_Package:
        Poly(p, true, 1, {{3.4f, 7.6f}, {6, 3.4f}, {18, 3.4f}, {20.6f, 7.6f}, {20.6f, 20.6f}, {3.4f, 20.6f}});
        p.Line(3.4f, 7.6f, 20.6f, 7.6f);
        p.Line(12, 3.4f, 12, 11.6f);
        break;
    case IconId_Recent:
        // Clockwise from the top through 315 degrees. IconId_History starts at the same point but
        // its angle falls, so it runs the other way, and its hands are mirrored to match.
        ArcArrow(p, 12, 12, 9, -0.5f * kPi, 1.25f * kPi, 3.4f);
        Poly(p, false, 0.6f, {{12, 7}, {12, 12}, {15.4f, 14}});
        break;
    case IconId_History:
        ArcArrow(p, 12, 12, 9, 1.5f * kPi, -0.25f * kPi, 3.4f);
        Poly(p, false, 0.6f, {{12, 7}, {12, 12}, {8.6f, 14}});
        break;
    case IconId_Table:
        p.Rect(3, 4, 21, 20, 1.6f);
        p.Line(3, 9.4f, 21, 9.4f);
        p.Line(3, 14.6f, 21, 14.6f);
        p.Line(9.4f, 4, 9.4f, 20);
        break;
    case IconId_Tag:
        Poly(p, true, 1.4f, {{8, 4.6f}, {20.6f, 4.6f}, {20.6f, 19.4f}, {8, 19.4f}, {3.2f, 12}});
        p.Dot(8.6f, 12, 1.2f);
        break;
    case IconId_Hash:
        p.Line(9.6f, 3.4f, 7.6f, 20.6f);
        p.Line(16.4f, 3.4f, 14.4f, 20.6f);
        p.Line(4, 8.6f, 20.6f, 8.6f);
        p.Line(3.4f, 15.4f, 20, 15.4f);
        break;
    case IconId_Tree:
        Poly(p, true, 1, {{12, 2.6f}, {18, 9.6f}, {15, 9.6f}, {19.6f, 15.6f}, {4.4f, 15.6f}, {9, 9.6f}, {6, 9.6f}});
        p.Line(12, 15.6f, 12, 21.2f);
        break;
    case IconId_Chart:
        p.Rect(4, 12, 8, 20.6f, 0.8f);
        p.Rect(10, 5.4f, 14, 20.6f, 0.8f);
        p.Rect(16, 9.4f, 20, 20.6f, 0.8f);
        break;
    case IconId_Home:
        Poly(p, true, 1.2f, {{3.4f, 10.6f}, {12, 3.4f}, {20.6f, 10.6f}, {20.6f, 20.6f}, {3.4f, 20.6f}});
        Poly(p, false, 0.8f, {{9.6f, 20.6f}, {9.6f, 14.6f}, {14.4f, 14.6f}, {14.4f, 20.6f}});
        break;
    case IconId_ArrowUp: p.Arrow(12, 20.2f, 12, 3.8f, 5); break;
    case IconId_ArrowDown: p.Arrow(12, 3.8f, 12, 20.2f, 5); break;
    case IconId_ExternalLink:
        // The frame is open at the top right, where the arrow leaves it.
        Poly(p, false, 1.6f, {{10.4f, 4.4f}, {4, 4.4f}, {4, 20}, {19.6f, 20}, {19.6f, 13.6f}});
        p.Arrow(11, 13, 20.2f, 3.8f, 5.6f);
        break;
    case IconId_Sidebar:
        WindowFrame(p);
        p.Line(9.4f, 4, 9.4f, 20);
        break;
    case IconId_Panel:
        WindowFrame(p);
        p.Line(2.6f, 14.4f, 21.4f, 14.4f);
        break;
    case IconId_Columns:
        WindowFrame(p);
        p.Line(8.9f, 4, 8.9f, 20);
        p.Line(15.1f, 4, 15.1f, 20);
        break;
    case IconId_Grid:
        p.Rect(3, 3, 10.6f, 10.6f, 1.4f);
        p.Rect(13.4f, 3, 21, 10.6f, 1.4f);
        p.Rect(3, 13.4f, 10.6f, 21, 1.4f);
        p.Rect(13.4f, 13.4f, 21, 21, 1.4f);
        break;
    case IconId_List:
        for (float y : {6.4f, 12.0f, 17.6f}) {
            p.Dot(4.6f, y, 1.1f);
            p.Line(9, y, 20.6f, y);
        }
        break;
    case IconId_Layers:
        Poly(p, true, 1, {{12, 3}, {21, 7.6f}, {12, 12.2f}, {3, 7.6f}});
        // The lower sheets show just their front edges. Each is the top sheet's lower edge moved
        // down by another 4.4 units.
        Poly(p, false, 1, {{3, 12}, {12, 16.6f}, {21, 12}});
        Poly(p, false, 1, {{3, 16.4f}, {12, 21}, {21, 16.4f}});
        break;
    case IconId_Maximize:
        p.Rect(3.6f, 3.6f, 20.4f, 20.4f, 1.6f);
        p.Line(3.6f, 8, 20.4f, 8);
        break;
    case IconId_Restore:
        p.Rect(3.6f, 8.4f, 15.6f, 20.4f, 1.4f);
        // The rear window begins on the front one's top edge at 8.4 and ends on its right edge at
        // 15.6, so no hidden line is drawn.
        Poly(p, false, 1.4f, {{8.4f, 8.4f}, {8.4f, 3.6f}, {20.4f, 3.6f}, {20.4f, 15.6f}, {15.6f, 15.6f}});
        break;
    case IconId_Minimize: p.Line(5, 18.6f, 19, 18.6f); break;
    case IconId_MoreVertical:
        for (float y : {5.2f, 12.0f, 18.8f}) p.Dot(12, y, 1.3f);
        break;
    case IconId_DragHandle:
        for (float y : {5.6f, 12.0f, 18.4f}) {
            p.Dot(9, y, 1.2f);
            p.Dot(15, y, 1.2f);
        }
        break;
    case IconId_Frame: CornerBrackets(p, 3.4f, 20.6f, 5); break;
    case IconId_FrameAll:
        CornerBrackets(p, 3.4f, 20.6f, 5);
        p.Rect(8.4f, 8.4f, 15.6f, 15.6f, 1);
        break;
    case IconId_Focus:
        p.Ellipse(12, 12, 3.2f, 3.2f);
        for (int i = 0; i < 4; ++i) {
            const float a = static_cast<float>(i) * kPi / 2;
            // Each quarter loses 0.35 radians at both ends. The arcs cover about 50 degrees each,
            // and the gaps of about 40 lie to the right, below, left and above.
            p.Arc(12, 12, 8.8f, 8.8f, a + 0.35f, a + kPi / 2 - 0.35f);
        }
        break;
    case IconId_Bell: BellShape(p); break;
    case IconId_BellOff:
        BellShape(p);
        p.Line(3.4f, 3.4f, 20.6f, 20.6f);
        break;
    case IconId_XCircle:
        p.Ellipse(12, 12, 9.2f, 9.2f);
        p.Cross(12, 12, 3.6f);
        break;
    case IconId_AlertCircle:
        p.Ellipse(12, 12, 9.2f, 9.2f);
        p.Line(12, 7, 12, 12.6f);
        p.Dot(12, 16.4f, 1.1f);
        break;
    case IconId_Loader: Loader(p); break;
    case IconId_Pin:
        Poly(p, true, 1, {{9, 3}, {15, 3}, {14.2f, 9}, {17.6f, 13.4f}, {6.4f, 13.4f}, {9.8f, 9}});
        p.Line(12, 13.4f, 12, 21.2f);
        break;
    case IconId_Bookmark:
        Poly(p, true, 1.4f, {{5.6f, 3}, {18.4f, 3}, {18.4f, 21}, {12, 16.2f}, {5.6f, 21}});
        break;
    case IconId_Heart:
        // Starts at the lower tip, goes up the left side, dips at (12, 6.6) between the lobes and
        // returns down the right. The right half mirrors the left about x = 12.
        Curve(p, true, 0, {{12, 20.6f},
                          {5, 15.6f}, {2.8f, 12.2f}, {2.8f, 8.6f},
                          {2.8f, 5.6f}, {5, 3.6f}, {7.6f, 3.6f},
                          {9.6f, 3.6f}, {11.2f, 4.8f}, {12, 6.6f},
                          {12.8f, 4.8f}, {14.4f, 3.6f}, {16.4f, 3.6f},
                          {19, 3.6f}, {21.2f, 5.6f}, {21.2f, 8.6f},
                          {21.2f, 12.2f}, {19, 15.6f}, {12, 20.6f}});
        break;
    case IconId_Share:
        p.Ellipse(17.8f, 5.4f, 2.6f, 2.6f);
        p.Ellipse(6.2f, 12, 2.6f, 2.6f);
        p.Ellipse(17.8f, 18.6f, 2.6f, 2.6f);
        // The lines stop at the rims of the circles: (8.5, 10.7) is about 2.64 from the centre of
        // the left one, whose radius is 2.6.
        p.Line(8.5f, 10.7f, 15.5f, 6.7f);
        p.Line(8.5f, 13.3f, 15.5f, 17.3f);
        break;
    case IconId_Send:
        Poly(p, true, 1, {{2.8f, 10.8f}, {21.2f, 2.8f}, {14.6f, 21.2f}, {11.2f, 12.8f}});
        p.Line(11.2f, 12.8f, 21.2f, 2.8f);
        break;
    case IconId_Inbox:
        Poly(p, true, 1.6f, {{2.8f, 13}, {6.6f, 4}, {17.4f, 4}, {21.2f, 13}, {21.2f, 20.4f}, {2.8f, 20.4f}});
        Poly(p, false, 0.8f, {{2.8f, 13}, {8.4f, 13}, {9.8f, 16}, {14.2f, 16}, {15.6f, 13}, {21.2f, 13}});
        break;
    case IconId_Sparkle:
        Poly(p, true, 0.6f, {{11, 3}, {12.8f, 10.2f}, {20, 12}, {12.8f, 13.8f}, {11, 21}, {9.2f, 13.8f}, {2.6f, 12}, {9.2f, 10.2f}});
        p.PlusSign(18.6f, 5.2f, 1.8f);
        break;
    case IconId_Globe:
        p.Ellipse(12, 12, 9.4f, 9.4f);
        // A narrow ellipse with the globe's own height, so the meridians meet its rim at the
        // poles.
        p.Ellipse(12, 12, 4, 9.4f);
        p.Line(2.6f, 12, 21.4f, 12);
        break;
    case IconId_Cube:
        Poly(p, true, 1, {{12, 2.6f}, {20.2f, 7.3f}, {20.2f, 16.7f}, {12, 21.4f}, {3.8f, 16.7f}, {3.8f, 7.3f}});
        // The outline is a hexagon. This bend and the vertical line meet in the middle, and
        // together they separate the top and the two sides.
        Poly(p, false, 0.6f, {{3.8f, 7.3f}, {12, 12}, {20.2f, 7.3f}});
        p.Line(12, 12, 12, 21.4f);
        break;
    case IconId_Wire:
        p.CubicCurve(4, 18, 8, 4, 16, 20, 20, 6);
        p.Dot(4, 18, 1.6f);
        p.Dot(20, 6, 1.6f);
        break;
    case IconId_Road:
        p.Line(8.4f, 3, 3.4f, 21);
        p.Line(15.6f, 3, 20.6f, 21);
        Dashed(p, 12, 3.4f, 12, 20.6f, 3);
        break;
    case IconId_Street:
        p.Line(12, 9, 12, 21.2f);
        Poly(p, true, 1, {{4, 3.4f}, {17.6f, 3.4f}, {20.6f, 6.2f}, {17.6f, 9}, {4, 9}});
        p.Line(8.4f, 21.2f, 15.6f, 21.2f);
        break;
    case IconId_Route:
        p.Ellipse(5.4f, 18, 2.2f, 2.2f);
        p.Ellipse(18.6f, 5.6f, 2.2f, 2.2f);
        p.PathClear();
        p.PathLineTo(8.6f, 18);
        p.PathLineTo(14.6f, 18);
        // The path turns twice. This arc goes from the bottom of its circle by the right side to
        // the top, with the angle falling; the one after it goes by the left side, with the angle
        // rising. Each line ends where the next arc starts, for example at 14.8 + 3.2 = 18.
        p.PathArcTo(14.6f, 14.8f, 3.2f, 0.5f * kPi, -0.5f * kPi);
        p.PathLineTo(9.4f, 11.6f);
        p.PathArcTo(9.4f, 8.6f, 3, 0.5f * kPi, 1.5f * kPi);
        p.PathLineTo(15.4f, 5.6f);
        p.PathStroke(false, 0);
        break;
    case IconId_Zone:
        for (int i = 0; i < 8; ++i) {
            const float a = static_cast<float>(i) * kPi / 4;
            // Eight dashes of about 0.5 radians, with 0.28 radians left open between neighbours.
            p.Arc(12, 12, 9, 9, a + 0.14f, a + kPi / 4 - 0.14f);
        }
        p.Dot(12, 12, 1.5f);
        break;
    case IconId_Marker:
        Poly(p, true, 1.4f, {{12, 3}, {18.6f, 11.4f}, {12, 21}, {5.4f, 11.4f}});
        p.Dot(12, 11.4f, 1.3f);
        break;
    case IconId_Boundary:
        CornerBrackets(p, 3.4f, 20.6f, 3);
        // One dash in the middle of each side, inside the gap from 6.4 to 17.6 that the short
        // corner arms leave.
        p.Line(10, 3.4f, 14, 3.4f);
        p.Line(10, 20.6f, 14, 20.6f);
        p.Line(3.4f, 10, 3.4f, 14);
        p.Line(20.6f, 10, 20.6f, 14);
        break;
    case IconId_Chunk:
        p.Rect(3.4f, 3.4f, 20.6f, 20.6f, 1.4f);
        p.Line(12, 3.4f, 12, 20.6f);
        p.Line(3.4f, 12, 20.6f, 12);
        p.FillRect(5.4f, 5.4f, 10, 10, 0.2f);
        break;
    case IconId_Stream:
        // The control points are 3.4 above and then 3.4 below the line, which makes a wave that
        // starts and ends at its own height.
        for (float y : {6.4f, 12.0f, 17.6f}) p.CubicCurve(3, y, 8, y - 3.4f, 16, y + 3.4f, 21, y);
        break;
    case IconId_Texture:
        p.Rect(3, 3, 21, 21, 1.6f);
        p.Line(3.8f, 10.4f, 10.4f, 3.8f);
        p.Line(4.2f, 19.8f, 19.8f, 4.2f);
        p.Line(13.6f, 20.2f, 20.2f, 13.6f);
        break;
    case IconId_Traffic:
        p.Rect(7.4f, 2.6f, 16.6f, 21.4f, 3.4f);
        for (float y : {7.2f, 12.0f, 16.8f}) p.FillCircle(12, y, 1.9f);
        break;
    case IconId_Gauge:
        // Sweeps 252 degrees over the top and leaves the dial open at the bottom.
        p.Arc(12, 14, 8.6f, 8.6f, 0.8f * kPi, 2.2f * kPi);
        p.Line(12, 14, 16.4f, 8.4f);
        p.Dot(12, 14, 1.6f);
        break;
    case IconId_Sun:
        p.Ellipse(12, 12, 4.4f, 4.4f);
        // The rays start 2.8 units outside the disc, whose radius is 4.4.
        Rays(p, 8, 7.2f, 9.6f, 0);
        break;
    case IconId_Moon: Crescent(p); break;
    case IconId_Cloud:
        p.PathClear();
        // The three arcs run anticlockwise with falling angles: right bump from bottom to top, the
        // large one over the top, then the left bump down to the bottom. Their ends nearly touch
        // and the path bridges the small steps. Closing it draws the flat base at y = 19.
        p.PathArcTo(17.4f, 15, 4, 0.5f * kPi, -0.5f * kPi);
        p.PathArcTo(12, 11.4f, 5.6f, -0.1f, -0.95f * kPi);
        p.PathArcTo(6.6f, 15, 4, -0.5f * kPi, -1.5f * kPi);
        p.PathStroke(true, 0.6f);
        break;
    case IconId_MapPin:
        p.PathClear();
        // Ends at the lower right. The single point below forms the tip, and closing the path
        // draws the other flank.
        p.PathArcTo(12, 9.6f, 6.8f, 0.85f * kPi, 2.15f * kPi);
        p.PathLineTo(12, 21.4f);
        p.PathStroke(true, 1);
        p.Ellipse(12, 9.6f, 2.4f, 2.4f);
        break;
    case IconId_Compass:
        p.Ellipse(12, 12, 9.4f, 9.4f);
        Poly(p, true, 0.6f, {{16, 8}, {13.4f, 13.4f}, {8, 16}, {10.6f, 10.6f}});
        break;
    case IconId_Palette:
        p.PathClear();
        // Clockwise from the lower right by way of the left and the top to the right side. The two
        // curves then cut the bay and return almost to where the arc began, near (16.2, 20.2).
        p.PathArcTo(12, 12, 9.2f, 0.35f * kPi, 1.95f * kPi);
        p.PathBezierTo(21.4f, 13, 16.4f, 12.4f, 15.6f, 15);
        p.PathBezierTo(15, 17.2f, 17.6f, 19, 16.2f, 20.6f);
        p.PathStroke(true, 0.6f);
        for (const ImVec2 d : {ImVec2(7.6f, 9.4f), ImVec2(11.4f, 6.8f), ImVec2(15.6f, 8), ImVec2(7.4f, 14.2f)})
            p.Dot(d.x, d.y, 1.3f);
        break;
    case IconId_Brush:
        p.Line(20.6f, 3.4f, 13.4f, 10.8f);
        // Three curves, after which the closing edge runs from (11.8, 15.6) back to the ferrule
        // end at (10.6, 12.2).
        Curve(p, true, 1, {{10.6f, 12.2f},
                          {7.2f, 12.4f}, {5.8f, 15}, {5.8f, 17},
                          {5.8f, 18.8f}, {4.8f, 20}, {3.2f, 20.6f},
                          {7.6f, 21}, {11.8f, 19.6f}, {11.8f, 15.6f}});
        break;
    case IconId_Camera:
        Poly(p, true, 2, {{2.6f, 7.4f}, {7.4f, 7.4f}, {9.2f, 4.4f}, {14.8f, 4.4f}, {16.6f, 7.4f}, {21.4f, 7.4f}, {21.4f, 19.6f}, {2.6f, 19.6f}});
        p.Ellipse(12, 13.2f, 3.8f, 3.8f);
        break;
    case IconId_Bulb:
        p.PathClear();
        // Three quarters of a circle, open downwards. It ends at the lower right, so the neck is
        // added from right to left.
        p.PathArcTo(12, 9.4f, 6.4f, 0.75f * kPi, 2.25f * kPi);
        p.PathLineTo(14.6f, 16.2f);
        p.PathLineTo(9.4f, 16.2f);
        p.PathStroke(true, 1);
        p.Line(9.4f, 19, 14.6f, 19);
        p.Line(10.6f, 21.4f, 13.4f, 21.4f);
        break;
    case IconId_Bug:
        p.Ellipse(12, 14, 4.6f, 6.2f);
        p.Arc(12, 7.8f, 2.8f, 2.8f, kPi, 2 * kPi);
        p.Line(12, 10.4f, 12, 19.6f);
        p.Line(10.2f, 5.4f, 8.4f, 3.2f);
        p.Line(13.8f, 5.4f, 15.6f, 3.2f);
        // Runs for -1 and 1. The factor s mirrors the three legs about x = 12, so both sides come
        // from one set of numbers.
        for (int side = -1; side <= 1; side += 2) {
            const float s = static_cast<float>(side);
            p.Line(12 + 4.4f * s, 11, 12 + 8.2f * s, 9);
            p.Line(12 + 4.6f * s, 14.4f, 12 + 8.8f * s, 14.4f);
            p.Line(12 + 4.2f * s, 17.8f, 12 + 8 * s, 20);
        }
        break;
    case IconId_Wrench:
        // The jaw opens to the upper right: the gap of 1.8 radians is centred on -pi / 4. The
        // handle starts on the opposite side of the ring.
        p.Arc(15.6f, 8.4f, 5, 5, -kPi / 4 + 0.9f, -kPi / 4 + 2 * kPi - 0.9f);
        p.Line(12.1f, 11.9f, 4.2f, 19.8f);
        break;
    case IconId_Wifi:
        p.Dot(12, 18.6f, 1.4f);
        // Quarter circles about the dot, centred on 1.5 pi, which is straight up.
        for (float r : {5.0f, 9.5f, 14.0f}) p.Arc(12, 18.6f, r, r, 1.25f * kPi, 1.75f * kPi);
        break;
    case IconId_Battery:
        p.Rect(2.4f, 7, 19.6f, 17, 2);
        p.Line(21.4f, 10.4f, 21.4f, 13.6f);
        p.FillRect(5.4f, 10, 11.6f, 14, 0.2f);
        break;
    case IconId_Cpu:
        p.Rect(6, 6, 18, 18, 1.6f);
        p.Rect(9.6f, 9.6f, 14.4f, 14.4f, 0.6f);
        // Each v serves as an x for the pins above and below and as a y for those at the sides,
        // giving two pins on each side. They start at the body's edges, 6 and 18.
        for (float v : {9.6f, 14.4f}) {
            p.Line(v, 2.6f, v, 6);
            p.Line(v, 18, v, 21.4f);
            p.Line(2.6f, v, 6, v);
            p.Line(18, v, 21.4f, v);
        }
        break;
    case IconId_Plug:
        p.PathClear();
        p.PathLineTo(6.4f, 8.6f);
        p.PathLineTo(17.6f, 8.6f);
        p.PathLineTo(17.6f, 11.6f);
        // The two curves meet at (12, 17.4), where the cable is attached.
        p.PathBezierTo(17.6f, 15, 15.2f, 17.4f, 12, 17.4f);
        p.PathBezierTo(8.8f, 17.4f, 6.4f, 15, 6.4f, 11.6f);
        p.PathStroke(true, 1);
        p.Line(9.2f, 3, 9.2f, 8.6f);
        p.Line(14.8f, 3, 14.8f, 8.6f);
        p.Line(12, 17.4f, 12, 21.4f);
        break;
    case IconId_Music:
        p.Ellipse(7.2f, 17.8f, 2.8f, 2.2f);
        p.Ellipse(16.8f, 15.8f, 2.8f, 2.2f);
        // The stems rise from the right rim of the note heads: 7.2 + 2.8 = 10 and 16.8 + 2.8 =
        // 19.6.
        p.Line(10, 17.6f, 10, 5.4f);
        p.Line(19.6f, 15.6f, 19.6f, 3.4f);
        p.Line(10, 5.4f, 19.6f, 3.4f);
        break;
    case IconId_Video:
        p.Rect(2.4f, 6, 15.6f, 18, 2);
        Poly(p, true, 1, {{15.6f, 10.4f}, {21.6f, 6.8f}, {21.6f, 17.2f}, {15.6f, 13.6f}});
        break;
    case IconId_Headphones:
        // The band ends at 3.4 and 20.6, the outer edges of the two cups.
        p.Arc(12, 13, 8.6f, 8.6f, kPi, 2 * kPi);
        p.Rect(3.4f, 13, 7.4f, 20.6f, 1.6f);
        p.Rect(16.6f, 13, 20.6f, 20.6f, 1.6f);
        break;
    case IconId_Gamepad:
        p.Rect(2.4f, 6.4f, 21.6f, 17.6f, 5.4f);
        p.PlusSign(7.8f, 12, 2.2f);
        p.Dot(15.6f, 10.8f, 1.1f);
        p.Dot(18.2f, 13.4f, 1.1f);
        break;
    case IconId_Book:
        // The pages are two closed outlines that share the spine from (12, 6.4) to (12, 20.4).
        Poly(p, true, 1, {{12, 6.4f}, {12, 20.4f}, {2.6f, 18.4f}, {2.6f, 4.4f}});
        Poly(p, true, 1, {{12, 6.4f}, {21.4f, 4.4f}, {21.4f, 18.4f}, {12, 20.4f}});
        break;
    case IconId_Sliders:
        p.Line(4, 6, 20, 6);
        p.Line(14, 3.4f, 14, 8.6f);
        p.Line(4, 12, 20, 12);
        p.Line(8, 9.4f, 8, 14.6f);
        p.Line(4, 18, 20, 18);
        p.Line(16, 15.4f, 16, 20.6f);
        break;
    case IconId_Flask:
        Poly(p, true, 1.4f, {{9.4f, 3}, {14.6f, 3}, {14.6f, 9}, {20.4f, 19.2f}, {19.2f, 21}, {4.8f, 21}, {3.6f, 19.2f}, {9.4f, 9}});
        p.Line(6.6f, 15, 17.4f, 15);
        break;
    // An unknown id draws nothing and is not reported.
    default: break;
    }
}

// Draws the state between two icons: t = 0 is the first one named and t = 1 the second. Most kinds
// repeat the numbers of the still icons at both ends, so a caller can change from the icon to the
// morph without a jump. Those numbers have to be kept equal by hand.
void DrawIconMorph(IconPainter& p, int kind, float t) {
    // An easing curve that overshoots is cut off here, since values outside the range would give
    // negative lengths and opacities below.
    t = std::clamp(t, 0.0f, 1.0f);
    // Changes the strength of whatever is drawn next, and does nothing without a Recorder. Each
    // use is followed by fade(1), so the following parts are opaque again.
    auto fade = [&p](float opacity) {
        if (p.Recorder) p.Recorder->GroupOpacity = opacity;
    };
    switch (kind) {
    case IconMorph_MenuClose:
        // The outer bars move to the centre while they turn by 45 degrees in opposite directions.
        // The half length grows from 8.2 to 10.18, because 10.18 * 0.707 = 7.2, the size that
        // IconId_Close passes. At t = 0.5 the bars are at 9.3 and 14.7 and turned by 22.5 degrees.
        p.LineAt(12, 6.6f + 5.4f * t, 8.2f + 1.98f * t, kPi * t / 4);
        p.LineAt(12, 17.4f - 5.4f * t, 8.2f + 1.98f * t, -kPi * t / 4);
        // The middle bar is gone by the halfway point, before the others meet there. At t = 0.25
        // it has half its strength and a half length of 6.15. The test also keeps 1 - 2t from
        // going below zero.
        if (t < 0.5f) {
            fade(1 - 2 * t);
            p.LineAt(12, 12, 8.2f * (1 - t), 0);
            fade(1);
        }
        break;
    case IconMorph_PlayPause: {
        // The triangle is given as four corners, with its tip doubled at t = 0, so that the tip
        // can split into the right edge of the first bar. Halfway the corners are (6.4, 4), (14.9,
        // 8), (14.9, 16) and (6.4, 20).
        const ImVec2 pts[4] = {{6.8f - 0.8f * t, 4}, {19.8f - 9.8f * t, 12 - 8 * t}, {19.8f - 9.8f * t, 12 + 8 * t}, {6.8f - 0.8f * t, 20}};
        p.Polyline(pts, 4, true, 2 - t);
        // The second bar grows from a height of zero at y = 12 while it fades in. The first
        // instants are left out, as the bar would be almost flat then.
        if (t > 0.02f) {
            fade(t);
            p.Rect(14, 12 - 8 * t, 18, 12 + 8 * t, 1);
            fade(1);
        }
        break;
    }
    case IconMorph_PlusMinus:
        // The horizontal stroke shortens by 0.2 at each end, since the minus icon runs from 3.8 to
        // 20.2 and the plus reaches from 3.6 to 20.4.
        p.Line(3.6f + 0.2f * t, 12, 20.4f - 0.2f * t, 12);
        // The upright stroke shrinks and fades together. It is dropped just before the end, when
        // next to nothing of it is left.
        if (t < 0.98f) {
            fade(1 - t);
            p.LineAt(12, 12, 8.4f * (1 - t), kPi / 2);
            fade(1);
        }
        break;
    case IconMorph_PlusClose:
        // The plus turns by 45 degrees and its arms grow from 8.4 to 10.18, the same diagonal
        // length as in the menu morph.
        p.LineAt(12, 12, 8.4f + 1.78f * t, kPi * t / 4);
        p.LineAt(12, 12, 8.4f + 1.78f * t, kPi * t / 4 + kPi / 2);
        break;
    case IconMorph_ChevronRightDown: {
        const float a = kPi * t / 2, c = std::cos(a), s = std::sin(a);
        // The corners of the chevron that points right. They are turned about the box centre and
        // not their own, so the quarter turn carries the tip from (15.4, 12) to (12, 15.4).
        const ImVec2 src[3] = {{7, 5.8f}, {15.4f, 12}, {7, 18.2f}};
        ImVec2 pts[3];
        for (int i = 0; i < 3; ++i) {
            const float dx = src[i].x - 12, dy = src[i].y - 12;
            pts[i] = ImVec2(12 + dx * c - dy * s, 12 + dx * s + dy * c);
        }
        p.Polyline(pts, 3, false, 1);
        break;
    }
    case IconMorph_ArrowLeftRight: {
        // Both ends swing round the centre by half a turn. At t = 0 the arrow runs from 20.2 to
        // 3.8 and points left, at t = 0.5 it points up, and at t = 1 the ends have changed places.
        const float c = 8.2f * std::cos(kPi * t), s = 8.2f * std::sin(kPi * t);
        p.Arrow(12 + c, 12 + s, 12 - c, 12 - s, 5);
        break;
    }
    case IconMorph_CheckCross: {
        const ImVec2 check[3] = {{2.88f, 12}, {8.96f, 18.46f}, {21.12f, 4.78f}};
        // The first half takes the tick away: its share falls from 1 to 0 at t = 0.5. Past that
        // the value is negative and is handed on without a clamp.
        p.PartialPolyline(check, 3, 1 - 2 * t, 1);
        const ImVec2 d1[2] = {{4.8f, 4.8f}, {19.2f, 19.2f}};
        const ImVec2 d2[2] = {{19.2f, 4.8f}, {4.8f, 19.2f}};
        // The diagonals follow one after the other, the first from t = 0.5 to 0.75 and the second
        // from 0.75 to 1. At t = 0.6 the first is drawn to 0.4 of its length. Both reach 7.2 units
        // from the centre on each axis.
        p.PartialPolyline(d1, 2, std::clamp((t - 0.5f) / 0.25f, 0.0f, 1.0f), 0);
        p.PartialPolyline(d2, 2, std::clamp((t - 0.75f) / 0.25f, 0.0f, 1.0f), 0);
        break;
    }
    case IconMorph_EyeEyeOff: {
        EyeShape(p);
        const ImVec2 slash[2] = {{3.4f, 3.4f}, {20.6f, 20.6f}};
        // The eye stays as it is and only the slash grows, from the upper left corner to the lower
        // right.
        p.PartialPolyline(slash, 2, t, 0);
        break;
    }
    case IconMorph_LockUnlock: {
        auto s = [](float x) {
            x = std::clamp(x, 0.0f, 1.0f);
            // Smooth step: starts and ends with zero speed, and 0.5 gives 0.5. The clamp lets each
            // movement below wait for its own part of t and then hold its end value.
            return x * x * (3 - 2 * x);
        };
        // Three movements overlap: h lifts the shackle until t = 0.45, m lowers it from 0.55 on,
        // and v moves it sideways from 0.35 to the end.
        const float h = s(t / 0.45f), m = s((t - 0.55f) / 0.45f), v = s((t - 0.35f) / 0.65f);
        // The shackle is highest, at 7.4, between t = 0.45 and 0.55, and is back at 9.6 at the
        // end. At t = 0.5 it has moved only about 0.5 of its 3.8 units to the right.
        const float sx = 12 + 3.8f * v, sy = 9.6f - 2.2f * (h - m);
        p.Arc(sx, sy, 4.4f, 4.4f, kPi, 2 * kPi);
        // The left leg shrinks as v grows: its lower end goes from the body's edge at 11.4 up to
        // sy, where the length is zero. The right leg reaches down to 11.4 throughout.
        p.Line(sx - 4.4f, sy, sx - 4.4f, (sy - 11.4f) * v + 11.4f);
        p.Line(sx + 4.4f, sy, sx + 4.4f, 11.4f);
        p.Rect(4.6f, 11.4f, 19.4f, 20.8f, 2);
        p.Dot(12, 16, 1.2f);
        break;
    }
    case IconMorph_MicMicMute: {
        Microphone(p);
        // The end points are those of the slash in IconId_MicMute, so both have to be changed
        // together.
        const ImVec2 slash[2] = {{3.8f, 3.8f}, {20.2f, 20.2f}};
        p.PartialPolyline(slash, 2, t, 0);
        break;
    }
    default: break;
    }
}

}  // namespace Tessel
