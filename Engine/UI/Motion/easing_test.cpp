// Easing curves and colour blending: pure functions, checked against their formulas' key values.
#include "Engine/UI/Motion/motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tessel {
namespace {

TEST(Easing, EveryKindIsExactAtItsEndsAndOutOfRangeKindsAreLinear) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The loop runs one past each end of the valid kinds, so -1 and EaseKindCount go through the
    // same end checks as the real curves.
    for (int kind = -1; kind <= EaseKindCount; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(Ease(kind, 0.0f), 0.0f);
        EXPECT_EQ(Ease(kind, -0.5f), 0.0f);
        EXPECT_EQ(Ease(kind, nan), 0.0f);
        EXPECT_EQ(Ease(kind, 1.0f), 1.0f);
        EXPECT_EQ(Ease(kind, 7.0f), 1.0f);
        // Just below 1 this kind still returns 0.75, far outside the tolerance used below.
        if (kind == Steps) continue;  // steps jump by design
        // Every curve is finite and near its ends just inside them (no discontinuity at 0 or 1).
        float lo = Ease(kind, 1e-4f), hi = Ease(kind, 1 - 1e-4f);
        EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi));
        // The circular curves need this much room: CircOut at 0.0001 is already about 0.014,
        // because its slope is unbounded at 0.
        EXPECT_NEAR(lo, 0.0f, 0.02f);
        EXPECT_NEAR(hi, 1.0f, 0.02f);
    }
    for (float t : {0.1f, 0.37f, 0.9f}) {
        // An exact comparison works because the default branch returns t itself without any
        // arithmetic.
        EXPECT_EQ(Ease(-1, t), t);
        EXPECT_EQ(Ease(33, t), t);
    }
}

// Most in-out kinds are sampled away from 0.5, where a mistake in one half would not show as the
// shared midpoint. Several values can be checked by hand: ExpoOut at 0.1 is 1 - 2^-1 = 0.5, and
// BounceInOut at 0.25 is (1 - 0.765625) / 2 = 0.1171875.
TEST(Easing, ValuesInsideTheRange) {
    struct Case {
        int kind;
        float t, want;
    } cases[] = {
        {Linear, 0.3f, 0.3f},        {QuadIn, 0.5f, 0.25f},       {QuadOut, 0.5f, 0.75f},
        {QuadInOut, 0.25f, 0.125f},  {QuadInOut, 0.75f, 0.875f},  {CubicIn, 0.5f, 0.125f},
        {CubicOut, 0.5f, 0.875f},    {CubicInOut, 0.75f, 0.9375f}, {ExpoOut, 0.1f, 0.5f},
        {CircOut, 0.5f, 0.8660254f}, {BackOut, 0.5f, 1.0876975f}, {SineIn, 0.5f, 0.29289322f},
        {SineOut, 0.5f, 0.70710677f}, {SineInOut, 0.5f, 0.5f},    {QuartIn, 0.5f, 0.0625f},
        {QuartOut, 0.5f, 0.9375f},   {QuartInOut, 0.25f, 0.03125f}, {QuintIn, 0.5f, 0.03125f},
        {QuintOut, 0.5f, 0.96875f},  {QuintInOut, 0.75f, 0.984375f}, {ExpoIn, 0.9f, 0.5f},
        {ExpoInOut, 0.5f, 0.5f},     {CircIn, 0.5f, 0.13397460f}, {CircInOut, 0.5f, 0.5f},
        {BackIn, 0.5f, -0.0876975f}, {BackInOut, 0.5f, 0.5f},     {BounceOut, 0.5f, 0.765625f},
        {BounceOut, 0.2f, 0.3025f},  {BounceOut, 0.95f, 0.9845312f}, {BounceIn, 0.5f, 0.234375f},
        {BounceInOut, 0.25f, 0.1171875f}, {ElasticOut, 0.5f, 1.015625f},
        {ElasticIn, 0.5f, -0.015625f}, {Steps, 0.5f, 0.5f},       {Steps, 0.74f, 0.5f},
        {Steps, 0.76f, 0.75f},       {CubicBezier, 0.5f, 0.8024033f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " t " << c.t);
        // The tolerance has to cover the solver as well, which accepts a parameter once x is
        // within 0.00001 of t.
        EXPECT_NEAR(Ease(c.kind, c.t), c.want, 2e-4f);
    }
}

// Calls the solver directly with control points that Ease never passes, since its CubicBezier kind
// always uses the same four numbers.
TEST(Easing, CubicBezierSolver) {
    struct Case {
        float x1, y1, x2, y2, t, want;
    } cases[] = {
        {0.25f, 0.1f, 0.25f, 1.0f, 0.5f, 0.8024033f},  // the ease curve
        {0.0f, 0.0f, 1.0f, 1.0f, 0.3f, 0.3f},          // a straight line
        {0.42f, 0.0f, 0.58f, 1.0f, 0.5f, 0.5f},        // symmetric ease-in-out
        // x outside 0..1 is clamped: the same as (1, 0, 0, 1)
        {3.0f, 0.0f, -2.0f, 1.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(SolveCubicBezier(c.x1, c.y1, c.x2, c.y2, c.t), c.want, 2e-4f);
    }
    // y outside 0..1 overshoots.
    EXPECT_GT(SolveCubicBezier(0.3f, 1.8f, 0.6f, 1.6f, 0.6f), 1.0f);
    // The negative y1 pulls the curve below 0 early on. Results outside 0 to 1 are legal here, so
    // callers must not use them as a bounded fraction.
    EXPECT_LT(SolveCubicBezier(0.5f, -0.8f, 0.7f, 0.0f, 0.2f), 0.0f);
    // Overshooting control points do not disturb the ends, which are returned before any solving
    // and can be compared exactly.
    EXPECT_EQ(SolveCubicBezier(0.3f, 1.8f, 0.6f, 1.6f, 0.0f), 0.0f);
    EXPECT_EQ(SolveCubicBezier(0.3f, 1.8f, 0.6f, 1.6f, 1.0f), 1.0f);
    // A flat start (x'(t) = 0 at s = 0) still solves through bisection.
    float v = SolveCubicBezier(1.0f, 0.0f, 1.0f, 1.0f, 0.05f);
    // For these points x(s) is 1 - (1 - s)^3, so t = 0.05 needs s near 0.017, and y = 3s^2 - 2s^3
    // is then about 0.0009.
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 0.1f);
}

// Compares the components one by one, so a failure shows which channel is off. Calls inside a loop
// rely on SCOPED_TRACE to name the case.
void expect_color(const ImVec4& got, const ImVec4& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
    EXPECT_NEAR(got.w, want.w, tol);
}

TEST(ColorBlend, KnownBlendsInEachSpace) {
    const ImVec4 red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1), white(1, 1, 1, 1),
        black(0, 0, 0, 1), clear_black(0, 0, 0, 0);
    // The black to white cases show how the spaces differ. Linear 0.5 encodes to about 0.735 in
    // sRGB, while an OkLab lightness of 0.5 is cubed to 0.125 and encodes to about 0.389. In the
    // blue to white case the linear blue comes out near 1.08, so the expected 1.0 is the result of
    // clamping.
    struct Case {
        const char* name;
        ImVec4 from, to;
        float t;
        int space;
        ImVec4 want;
    } cases[] = {
        {"srgb midpoint", black, white, 0.5f, Srgb, ImVec4(0.5f, 0.5f, 0.5f, 1)},
        {"linear midpoint is lighter", black, white, 0.5f, LinearRgb, ImVec4(0.7353570f, 0.7353570f, 0.7353570f, 1)},
        // OkLab lightness is perceptual: the black-white midpoint is a mid grey near 0.39 sRGB.
        {"oklab grey", black, white, 0.5f, OkLab, ImVec4(0.3885729f, 0.3885729f, 0.3885729f, 1)},
        {"oklab red-green", red, green, 0.5f, OkLab, ImVec4(0.8162964f, 0.6603637f, 0.0017699f, 1)},
        {"oklab blue-white", blue, white, 0.5f, OkLab, ImVec4(0.4530147f, 0.6380804f, 1.0f, 1)},
        {"clear black takes red", clear_black, red, 0.5f, Srgb, ImVec4(1, 0, 0, 0.5f)},
        {"clear black takes red in oklab", clear_black, red, 0.5f, OkLab, ImVec4(1, 0, 0, 0.5f)},
        {"fade to clear keeps colour", blue, clear_black, 0.25f, LinearRgb, ImVec4(0, 0, 1, 0.75f)},
        {"fade to clear white keeps green in oklab", green, ImVec4(1, 1, 1, 0), 0.25f, OkLab, ImVec4(0, 1, 0, 0.75f)},
        {"equal colours stay in oklab", ImVec4(0.5f, 0.5f, 0.5f, 1), ImVec4(0.5f, 0.5f, 0.5f, 1), 0.5f, OkLab, ImVec4(0.5f, 0.5f, 0.5f, 1)},
        {"t below 0 is from exactly", red, green, -1, OkLab, red},
        {"t above 1 is to exactly", red, clear_black, 2, OkLab, clear_black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A looser tolerance than in the round trip test below, since these expected values are
        // rounded results of a whole blend.
        expect_color(LerpColor(c.from, c.to, c.t, c.space), c.want, 2e-3f);
    }
}

TEST(ColorBlend, SpacesRoundTripAndKeepAlpha) {
    // The dark colour has channels below 0.04045 and so takes the straight part of the sRGB curve,
    // while the brighter ones take the power part. Its alpha of 0 also shows that conversion alone
    // leaves transparent colours as they are.
    const ImVec4 colours[] = {{0.2f, 0.4f, 0.6f, 0.3f}, {1, 0.5f, 0, 1}, {0.02f, 0.01f, 0.0f, 0.0f},
                              {0, 0, 0, 1}, {1, 1, 1, 0.5f}};
    for (int space : {Srgb, LinearRgb, OkLab}) {
        for (const ImVec4& c : colours) {
            SCOPED_TRACE(::testing::Message() << "space " << space);
            ImVec4 inside = ColorToSpace(c, space);
            // Alpha is copied and never calculated with, so it must match exactly.
            EXPECT_EQ(inside.w, c.w);
            expect_color(ColorFromSpace(inside, space), c, 1e-4f);
        }
    }
    // The published OkLab coordinates of pure red.
    expect_color(ColorToSpace(ImVec4(1, 0, 0, 1), OkLab), ImVec4(0.6279554f, 0.2248631f, 0.1258463f, 1), 1e-4f);
    // OkLab white has lightness 1 and no chroma; black is all zero.
    expect_color(ColorToSpace(ImVec4(1, 1, 1, 1), OkLab), ImVec4(1, 0, 0, 1), 1e-4f);
    // Zeros stay zero through the matrices and cube roots, which allows a much tighter tolerance
    // than for white.
    expect_color(ColorToSpace(ImVec4(0, 0, 0, 1), OkLab), ImVec4(0, 0, 0, 1), 1e-6f);
    // Out-of-gamut points come back clamped.
    ImVec4 back = ColorFromSpace(ImVec4(1.2f, 0.4f, 0.4f, 1), OkLab);
    // Both limits are exercised: this point converts to a linear red of about 7.6, cut to 1, and
    // to negative green and blue, raised to 0.
    for (float v : {back.x, back.y, back.z}) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

}  // namespace
}  // namespace Tessel
