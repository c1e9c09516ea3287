/*
 * Turns a progress value into an eased one, solves cubic timing curves, and converts and blends
 * colours. Ease settles both ends of the range before its switch, so the formulas there see only
 * values strictly between 0 and 1, and some kinds hand over to EaseOutBounce or SolveCubicBezier.
 * LerpColor takes both colours through ColorToSpace, mixes them there and returns through
 * ColorFromSpace, so those two must stay exact inverses of each other. Nothing is stored between
 * calls: a result depends on the arguments alone.
 */
#include "Engine/UI/Motion/motion.h"

#include <algorithm>
#include <cmath>

#include "Engine/UI/tessel_math.h"

namespace Tessel {
namespace {

// The constants depend on each other. c3 is c1 + 1, which makes BackOut start at 1 - c3 + c1 = 0,
// and BackInOut uses c2 + 1 in the same way. Changing one alone makes a curve jump.
constexpr float c1 = 1.70158f;
constexpr float c2 = 2.5949094f;
constexpr float c3 = 2.70158f;
// 0.75 * c4 is a quarter turn, so the sine in ElasticOut is -1 at t = 0 and the curve starts from
// 0.
constexpr float c4 = 2.0943952f;
constexpr float c5 = 1.3962635f;

float pow2(float x) { return std::exp2(x); }

}  // namespace

// Four parabolas of equal steepness, each shifted to the middle of its own span and raised to its
// own floor. For t = 0.5 the shifted value is about -0.04545, giving 0.015625 + 0.75 = 0.765625.
// The range is not checked here, so direct callers must pass 0 to 1.
float EaseOutBounce(float t) {
    constexpr float n = 7.5625f;
    if (t < 0.36363637f) return n * t * t;
    if (t < 0.72727275f) {
        t -= 0.54545456f;
        return n * t * t + 0.75f;
    }
    if (t < 0.90909094f) {
        t -= 0.8181818f;
        return n * t * t + 0.9375f;
    }
    t -= 0.95454544f;
    return n * t * t + 0.984375f;
}

float Ease(int kind, float t) {
    if (!(t > 0)) return 0;  // NaN lands at the start
    // Several formulas miss 1 at the end; ExpoOut would stop at 1 - 1/1024.
    if (t >= 1) return 1;
    // Runs from 2 down to 0 and is 1 at the halfway point, so second halves of the form 1 - u^n /
    // 2 start at 0.5. For CubicInOut at 0.75, u is 0.5 and the result is 0.9375.
    const float u = 2 - 2 * t;
    switch (kind) {
        case QuadIn: return t * t;
        case QuadOut: return (2 - t) * t;
        case QuadInOut: return t < 0.5f ? 2 * t * t : 1 - u * u / 2;
        case CubicIn: return t * t * t;
        case CubicOut: {
            float s = t - 1;
            return s * s * s + 1;
        }
        case CubicInOut: return t < 0.5f ? 4 * t * t * t : 1 - u * u * u / 2;
        case ExpoOut: return 1 - pow2(-10 * t);
        // The max keeps a negative value out of the square root, which would return NaN.
        case CircOut: return std::sqrt(std::max(0.0f, 1 - (t - 1) * (t - 1)));
        case BackOut: {
            float s = t - 1;
            return 1 + c3 * s * s * s + c1 * s * s;
        }
        case ElasticOut: return std::sin((10 * t - 0.75f) * c4) * pow2(-10 * t) + 1;
        case BounceOut: return EaseOutBounce(t);
        case SineIn: return 1 - std::cos(t * kPi / 2);
        case SineOut: return std::sin(t * kPi / 2);
        case SineInOut: return -(std::cos(kPi * t) - 1) / 2;
        case QuartIn: return t * t * t * t;
        case QuartOut: {
            float s = 1 - t;
            return 1 - s * s * s * s;
        }
        case QuartInOut: return t < 0.5f ? 8 * t * t * t * t : 1 - u * u * u * u / 2;
        case QuintIn: return t * t * t * t * t;
        case QuintOut: {
            float s = 1 - t;
            return 1 - s * s * s * s * s;
        }
        case QuintInOut: return t < 0.5f ? 16 * t * t * t * t * t : 1 - u * u * u * u * u / 2;
        case ExpoIn: return pow2(10 * t - 10);
        case ExpoInOut:
            return t < 0.5f ? pow2(20 * t - 10) / 2 : (2 - pow2(10 - 20 * t)) / 2;
        case CircIn: return 1 - std::sqrt(std::max(0.0f, 1 - t * t));
        case CircInOut:
            return t < 0.5f ? (1 - std::sqrt(std::max(0.0f, 1 - 4 * t * t))) / 2
                            : (std::sqrt(std::max(0.0f, 1 - u * u)) + 1) / 2;
        case BackIn: return c3 * t * t * t - c1 * t * t;
        case BackInOut: {
            // 7.189819 is 2 * (c2 + 1) and 3.5949094 below is c2 + 1, so both halves give 0.5 at
            // the middle.
            if (t < 0.5f) return (2 * t) * (2 * t) * (7.189819f * t - c2) / 2;
            float s = 2 * t - 2;
            return (s * s * (3.5949094f * s + c2) + 2) / 2;
        }
        case ElasticIn: return -pow2(10 * t - 10) * std::sin((10 * t - 10.75f) * c4);
        case ElasticInOut: {
            float s = std::sin((20 * t - 11.125f) * c5);
            return t < 0.5f ? -pow2(20 * t - 10) * s / 2 : pow2(10 - 20 * t) * s / 2 + 1;
        }
        case BounceIn: return 1 - EaseOutBounce(1 - t);
        case BounceInOut:
            return t < 0.5f ? (1 - EaseOutBounce(1 - 2 * t)) / 2 : (EaseOutBounce(2 * t - 1) + 1) / 2;
        case CubicBezier: return SolveCubicBezier(0.25f, 0.1f, 0.25f, 1.0f, t);
        // Rounds down to a quarter: 0.74 gives 0.5 and 0.76 gives 0.75. The value 1 comes only
        // from the early return.
        case Steps: return std::floor(4 * t) / 4;
        default: return t;
    }
}

// Finds the curve parameter s at which x equals t, then returns y at that s.
float SolveCubicBezier(float x1, float y1, float x2, float y2, float t) {
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    // With x1 and x2 in this range x never decreases as s grows, which the bisection relies on.
    // The y values are left alone so that curves can overshoot.
    x1 = std::clamp(x1, 0.0f, 1.0f);
    x2 = std::clamp(x2, 0.0f, 1.0f);
    // Polynomial coefficients for a curve from (0, 0) to (1, 1). For x1 = x2 = 0.25 they are cx =
    // 0.75, bx = -0.75 and ax = 1.
    const float cx = 3 * x1, bx = 3 * (x2 - x1) - cx, ax = 1 - cx - bx;
    const float cy = 3 * y1, by = 3 * (y2 - y1) - cy, ay = 1 - cy - by;
    auto x_at = [&](float s) { return ((ax * s + bx) * s + cx) * s; };
    auto y_at = [&](float s) { return ((ay * s + by) * s + cy) * s; };

    float s = t;
    for (int i = 0; i < 8; ++i) {
        float e = x_at(s) - t;
        if (std::fabs(e) < 1e-5f) return y_at(s);
        float d = (3 * ax * s + 2 * bx) * s + cx;
        // Dividing by a slope this small would throw s far off, so the search is left to
        // bisection.
        if (std::fabs(d) < 1e-6f) break;
        s -= e / d;
    }
    // Newton stalled (flat spot) or wandered: bisection always converges on a monotonic x.
    float lo = 0, hi = 1;
    // Newton may have left s outside 0 to 1, so the search starts afresh inside the full interval.
    s = t;
    for (int i = 0; i < 32; ++i) {
        float x = x_at(s);
        if (std::fabs(x - t) < 1e-5f) break;
        if (x < t) lo = s;
        else hi = s;
        s = (lo + hi) / 2;
    }
    return y_at(s);
}

namespace {

float srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float c) {
    float v;
    // Written so that NaN ends up at 0 together with negative values.
    if (!(c > 0)) v = 0;
    else if (c <= 0.0031308f) v = 12.92f * c;
    else v = 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
    return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

ImVec4 ColorToSpace(const ImVec4& c, int space) {
    if (space != LinearRgb && space != OkLab) return c;
    float r = srgb_to_linear(c.x), g = srgb_to_linear(c.y), b = srgb_to_linear(c.z);
    if (space == LinearRgb) return ImVec4(r, g, b, c.w);
    // cbrt accepts negative input, where pow with a fractional exponent would give NaN. The
    // weights in each row add up to 1, so white gives l = m = s = 1.
    float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return ImVec4(0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
                  1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
                  0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s, c.w);
}

ImVec4 ColorFromSpace(const ImVec4& c, int space) {
    if (space != LinearRgb && space != OkLab) return c;
    float r = c.x, g = c.y, b = c.z;
    if (space == OkLab) {
        float l = c.x + 0.3963377774f * c.y + 0.2158037573f * c.z;
        float m = c.x - 0.1055613458f * c.y - 0.0638541728f * c.z;
        float s = c.x - 0.0894841775f * c.y - 1.2914855480f * c.z;
        // Cubing undoes the cube root. The matrix after it can yield channels outside 0 to 1,
        // which linear_to_srgb clamps.
        l = l * l * l;
        m = m * m * m;
        s = s * s * s;
        r = 4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s;
        g = -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s;
        b = -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s;
    }
    return ImVec4(linear_to_srgb(r), linear_to_srgb(g), linear_to_srgb(b), c.w);
}

ImVec4 LerpColor(const ImVec4& from_in, const ImVec4& to_in, float t, int space) {
    // The ends return the caller's colour untouched, free of conversion rounding and still with a
    // transparent end's own colour.
    if (!(t > 0)) return from_in;
    if (t >= 1) return to_in;
    ImVec4 from = from_in, to = to_in;
    // Only the colour is borrowed, alpha stays. Clear black to opaque red at 0.5 therefore gives
    // (1, 0, 0, 0.5). If both ends are transparent, both use the colour of to.
    if (from.w <= 0) from = ImVec4(to.x, to.y, to.z, from.w);
    if (to.w <= 0) to = ImVec4(from.x, from.y, from.z, to.w);
    ImVec4 a = ColorToSpace(from, space), b = ColorToSpace(to, space);
    ImVec4 mixed(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                 a.w + (b.w - a.w) * t);
    return ColorFromSpace(mixed, space);
}

}  // namespace Tessel
