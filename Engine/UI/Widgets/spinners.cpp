/*
 * Draws looping busy indicators as ImGui draw-list geometry, working out each pose from the
 * animation clock instead of storing progress per spinner. Spinner fills in a style for SpinnerEx,
 * which reserves the layout box, stops there when the box is clipped, and otherwise passes a
 * fade-in alpha to DrawSpinner. DrawSpinner resolves unset values into a Pose and switches on the
 * kind; it can also be called directly with a centre and an alpha. The fade is the state kept per
 * widget, keyed by ImGui ID. SpinnerSize serves both layout and drawing, so changing a box also
 * moves the shapes fitted to it.
 */
#include "Engine/UI/Widgets/spinners.h"

#include <algorithm>
#include <cmath>

#include "Engine/UI/Icons/stroke.h"
#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/tessel_math.h"

namespace Tessel {

namespace {

constexpr float kTau = 6.28318530717959f;

// The colour's own alpha times k, clamped to 0..1.
ImU32 fade(ImU32 color, float k) {
    float a = float((color >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f * std::clamp(k, 0.0f, 1.0f);
    // Adding 0.5 before the cast rounds to the nearest byte: alpha 255 with k = 0.45 gives 114.75,
    // stored as 115.
    return (color & ~IM_COL32_A_MASK) | (ImU32(std::clamp(a, 0.0f, 1.0f) * 255.0f + 0.5f) << IM_COL32_A_SHIFT);
}

// Round caps and joins, no trim; a non-zero end colour runs along the length.
StrokeStyle stroke_style(ImU32 color, float width, ImU32 end_color = 0) {
    StrokeStyle s;
    s.Color = color;
    s.Width = width;
    s.Cap = LineCap_Round;
    s.Join = LineJoin_Round;
    s.MiterLimit = 4.0f;
    s.EndColor = end_color;
    s.TrimStart = 0.0f;
    s.TrimEnd = 1.0f;
    return s;
}

// Values already resolved for one draw call. speed must be positive because phase() divides by it;
// DrawSpinner floors it at 0.05, which stretches a period of 1 to 20.
struct Pose {
    ImDrawList* dl;
    ImVec2 c;
    float r, t, a, speed;
    ImU32 c1, c2;
    float phase(float period, float offset) const { return LoopPhase(period / speed, offset, false); }
};

void arc_chase(const Pose& p, ImU32 color) {
    float period = 1.4f / p.speed;
    float f = p.phase(1.4f, 0);
    // This period must match the one phase() uses for f, so that the cycle count steps as f wraps.
    // Each cycle moves the base on by 0.78 turn, which is where the tail stopped, so the arc does
    // not jump: u runs 0, 0.78, 0.56. Taking the remainder in double keeps the float angle small
    // however long the clock has run.
    double cycles = std::floor(GetAnimationTime() / double(period));
    float u = float(std::fmod(cycles * 0.78, 1.0));
    // The head travels in the first half of the cycle and the tail catches up in the second. At f
    // = 0.5 the arc spans 0.78 + 0.06 = 0.84 turn; at either end of the cycle it is down to 0.06.
    float head = Ease(QuadInOut, std::min(2 * f, 1.0f));
    float tail = Ease(QuadInOut, std::max(2 * f - 1, 0.0f));
    float spin = kTau * p.phase(1.9f * 1.4f, 0) - kPi / 2;
    StrokeStyle s = stroke_style(fade(color, p.a), p.t);
    // Pulling the centre line in by half the thickness keeps the stroke's outer edge at r.
    StrokeArc(p.dl, p.c, p.r - p.t / 2, kTau * (0.78f * tail + u) + spin, kTau * (0.78f * head + u + 0.06f) + spin, &s);
}

}  // namespace

ImVec2 SpinnerSize(int kind, float r) {
    switch (kind) {
    case SpinnerKind_Bars: return ImVec2(3.2f * r, 2 * r);
    case SpinnerKind_BouncingDots: return ImVec2(3 * r, 1.4f * r);
    default: return ImVec2(2 * r, 2 * r);
    }
}

void Spinner(const char* label, float radius, float thickness, ImU32 color, float speed) {
    SpinnerStyle style;
    style.Radius = radius;
    style.Thickness = thickness;
    style.Color = color;
    style.Speed = speed;
    SpinnerEx(label, style);
}

void SpinnerEx(const char* label, const SpinnerStyle& style) {
    // The ID keys the fade, so spinners with the same label in one ID scope share it; a null label
    // counts as an empty one.
    ImGuiID id = ImGui::GetID(label ? label : "");
    float r = style.Radius > 0 ? style.Radius : ImGui::GetFontSize() * 0.5f;
    ImVec2 size = SpinnerSize(style.Kind, r);
    ImVec2 pos = ImGui::GetCursorScreenPos();
    // Must run before Dummy, which moves the cursor that this test measures from.
    bool visible = ImGui::IsRectVisible(size);
    ImGui::Dummy(size);
    if (!visible) return;
    // Reached only when visible, so a clipped spinner does not touch its fade. The explicit start
    // value makes a new spinner rise from zero.
    TweenStyle fade_in;
    fade_in.Duration = 0.18f;
    fade_in.Ease = CubicOut;
    fade_in.HasFrom = true;
    fade_in.From[0] = 0;
    float a = AnimateVisibility(id, true, fade_in);
    SpinnerStyle resolved = style;
    resolved.Radius = r;
    DrawSpinner(ImGui::GetWindowDrawList(), ImVec2(pos.x + size.x * 0.5f, pos.y + size.y * 0.5f), resolved, a);
}

void DrawSpinner(ImDrawList* dl, ImVec2 c, const SpinnerStyle& style, float alpha) {
    // The negated test also rejects a NaN alpha.
    if (!dl || !(alpha > 0)) return;
    Pose p;
    p.dl = dl;
    p.c = c;
    p.r = style.Radius > 0 ? style.Radius : ImGui::GetFontSize() * 0.5f;
    p.t = style.Thickness > 0 ? style.Thickness : std::max(1.5f, 0.2f * p.r);
    p.a = std::min(alpha, 1.0f);
    // With the floor as first argument a NaN speed becomes 0.05 too, because std::max keeps its
    // first argument when the comparison fails.
    p.speed = std::max(0.05f, style.Speed);
    p.c1 = style.Color ? style.Color : ImGui::GetColorU32(ImGuiCol_Text);
    p.c2 = style.SecondaryColor ? style.SecondaryColor : ImGui::GetColorU32(ImGuiCol_PlotHistogram);
    const float r = p.r, t = p.t, a = p.a;
    ImVec2 size = SpinnerSize(style.Kind, r);
    float left = c.x - size.x / 2, top = c.y - size.y / 2;

    switch (style.Kind) {
    case SpinnerKind_ArcChase: arc_chase(p, p.c1); break;
    case SpinnerKind_Arc: {
        // Minus a quarter turn puts phase 0 at twelve o'clock, since screen y grows downwards.
        float from = kTau * p.phase(1, 0) - kPi / 2;
        StrokeStyle s = stroke_style(fade(p.c1, a), t);
        StrokeArc(dl, c, r - t / 2, from, from + 1.5f * kPi, &s);
        break;
    }
    case SpinnerKind_Comet: {
        float from = kTau * p.phase(0.9f, 0) - kPi / 2;
        // Transparent at the tail, the colour at the head.
        StrokeStyle s = stroke_style(fade(p.c1, 0), t, fade(p.c1, a));
        // The sweep is 0.82 of a turn, leaving a gap between head and tail.
        StrokeArc(dl, c, r - t / 2, from, from + 5.152212f, &s);
        break;
    }
    case SpinnerKind_DotRing: {
        float s = 0.16f * r;
        float f = p.phase(0.9f, 0);
        for (int i = 0; i < 8; ++i) {
            // The lag behind the sweep, wrapped into 0..1 and then inverted, so the dot just
            // passed is largest and brightest. At f = 0.5 dot 4 gets 1, dot 3 gets 0.875 and dot
            // 5, next in line, 0.125.
            float l = f - float(i) / 8;
            if (l < 0) l += 1;
            l = 1 - l;
            float angle = kTau * float(i) / 8 - kPi / 2;
            dl->AddCircleFilled(ImVec2(c.x + std::cos(angle) * 0.84f * r, c.y + std::sin(angle) * 0.84f * r),
                                (0.45f * l + 0.55f) * s, fade(p.c1, (0.75f * l + 0.25f) * a));
        }
        break;
    }
    case SpinnerKind_Bars: {
        // Five bars and four gaps fill the width exactly: at r = 10 the box is 32 wide, a gap 2.56
        // and a bar 4.352.
        float g = 0.08f * size.x;
        float e = (size.x - 4 * g) / 5;
        for (int i = 0; i < 5; ++i) {
            float v = std::sin(kTau * p.phase(1.1f, -0.12f * float(i)));
            float h = ((0.5f * v + 0.5f) * 0.65f + 0.35f) * size.y;
            float x = left + float(i) * (e + g);
            dl->AddRectFilled(ImVec2(x, c.y - h / 2), ImVec2(x + e, c.y + h / 2), fade(p.c1, a), e / 2);
        }
        break;
    }
    case SpinnerKind_Pulse: {
        float width = std::max(1.0f, 0.12f * r);
        for (int i = 0; i < 3; ++i) {
            float f = p.phase(1.8f, float(i) / 3);
            float q = Ease(QuadOut, f);
            // The squared falloff reaches zero as the ring reaches r, so its restart at 0.15r
            // leaves no visible jump at the rim. At f = 0.5 the radius is 0.7875r and the alpha a
            // quarter.
            StrokeStyle s = stroke_style(fade(p.c1, (1 - f) * (1 - f) * a), width);
            StrokeCircle(dl, c, (0.85f * q + 0.15f) * r, &s);
        }
        dl->AddCircleFilled(c, 0.16f * r, fade(p.c1, a));
        break;
    }
    case SpinnerKind_BouncingDots: {
        // The second bound keeps three dots within 6/7 of the width, so gaps remain if the box
        // proportions change. At the top of a hop the centre sits m below the box's top edge, so
        // the dot just touches it.
        float m = std::min(0.22f * size.y, size.x / 7);
        float lift = size.y / 2 - m;
        float step = 2 * m + (size.x - 6 * m) / 2;
        for (int i = 0; i < 3; ++i) {
            float f = p.phase(1.2f, -0.15f * float(i));
            // Half a sine gives one hop in the first half of the period, then the dot rests at
            // mid-height.
            float v = f < 0.5f ? std::sin(kTau * f) : 0.0f;
            dl->AddCircleFilled(ImVec2(left + m + float(i) * step, top + size.y / 2 - lift * v), m,
                                fade(p.c1, (0.55f * v + 0.45f) * a));
        }
        break;
    }
    case SpinnerKind_Orbit: {
        StrokeStyle ring = stroke_style(fade(p.c1, 0.18f * a), std::max(1.0f, 0.06f * r));
        StrokeCircle(dl, c, 0.72f * r, &ring);
        float outer = kTau * p.phase(1.1f, 0) - kPi / 2;
        dl->AddCircleFilled(ImVec2(c.x + std::cos(outer) * 0.72f * r, c.y + std::sin(outer) * 0.72f * r), 0.2f * r,
                            fade(p.c1, a));
        // The opposite sign makes this dot circle against the outer one, starting from the bottom.
        float inner = kPi / 2 - kTau * p.phase(1.7f, 0);
        dl->AddCircleFilled(ImVec2(c.x + std::cos(inner) * 0.4f * r, c.y + std::sin(inner) * 0.4f * r), 0.14f * r,
                            fade(p.c2, a));
        dl->AddCircleFilled(c, 0.1f * r, fade(p.c1, 0.8f * a));
        break;
    }
    case SpinnerKind_TwinArcs: {
        float theta = kTau * p.phase(1.2f, 0);
        StrokeStyle lead = stroke_style(fade(p.c1, a), t);
        // Both outer arcs sweep 0.9 pi and start half a turn apart, leaving 0.1 pi between their
        // end points before the caps.
        StrokeArc(dl, c, r - t / 2, theta, theta + 2.8274333f, &lead);
        StrokeStyle trail = stroke_style(fade(p.c1, 0.35f * a), t);
        StrokeArc(dl, c, r - t / 2, theta + kPi, theta + 5.969026f, &trail);
        // The inner arc needs a centre-line radius above t, that is r > 3.4t; at r = 20 it goes
        // once t reaches about 5.88. Its outer edge is at r - 2t, one thickness inside the outer
        // arcs.
        if (t < r - 2.4f * t) {
            StrokeStyle inner = stroke_style(fade(p.c2, a), 0.8f * t);
            StrokeArc(dl, c, r - 2.4f * t, -1.35f * theta, -1.35f * theta + 3.7699115f, &inner);
        }
        break;
    }
    case SpinnerKind_TrackArc: {
        StrokeStyle track = stroke_style(fade(ImGui::GetColorU32(ImGuiCol_FrameBg), a), t);
        StrokeCircle(dl, c, r - t / 2, &track);
        // Resolved again from the style because p.c1 falls back to the text colour, while this
        // kind falls back to the histogram colour.
        arc_chase(p, style.Color ? style.Color : ImGui::GetColorU32(ImGuiCol_PlotHistogram));
        break;
    }
    default: break;
    }
}

}  // namespace Tessel
