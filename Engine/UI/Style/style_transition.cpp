#include "Engine/UI/Style/style_transition.h"

#include <algorithm>
#include <cmath>

#include "Engine/UI/tessel_hooks.h"

namespace Tessel {

namespace {

struct Transition {
    bool active = false;
    bool restart = false;  // set by a start, cleared by its first update
    float length_ms = 0;
    double elapsed = 0;    // seconds of frame time since the first update
    ImGuiStyle start;
    ImGuiStyle target;
};

Transition& transition() {
    static Transition t;
    return t;
}

struct BlurHook {
    BlurHookFn callback = nullptr;
    void* user_data = nullptr;
};

BlurHook& blur_hook() {
    static BlurHook h;
    return h;
}

float cubic_in_out(float t) {
    if (t < 0.5f) return 4 * t * t * t;
    float u = -2 * t + 2;
    return 1 - u * u * u / 2;
}

float to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float to_srgb(float c) {
    if (c <= 0) return 0;
    float s = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
    return std::clamp(s, 0.0f, 1.0f);
}

ImVec4 to_oklab(const ImVec4& c) {
    float r = to_linear(c.x), g = to_linear(c.y), b = to_linear(c.z);
    float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return ImVec4(0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
                  1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
                  0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s, c.w);
}

ImVec4 from_oklab(const ImVec4& c) {
    float l = c.x + 0.3963377774f * c.y + 0.2158037573f * c.z;
    float m = c.x - 0.1055613458f * c.y - 0.0638541728f * c.z;
    float s = c.x - 0.0894841775f * c.y - 1.2914855480f * c.z;
    l = l * l * l;
    m = m * m * m;
    s = s * s * s;
    return ImVec4(to_srgb(4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s),
                  to_srgb(-1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s),
                  to_srgb(-0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s), c.w);
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

ImVec2 lerp(const ImVec2& a, const ImVec2& b, float t) {
    return ImVec2(lerp(a.x, b.x, t), lerp(a.y, b.y, t));
}

void blend(const ImGuiStyle& a, const ImGuiStyle& b, float p, ImGuiStyle& out) {
    for (int i = 0; i < ImGuiCol_COUNT; ++i) out.Colors[i] = LerpColorOkLab(a.Colors[i], b.Colors[i], p);
    out.WindowPadding = lerp(a.WindowPadding, b.WindowPadding, p);
    out.WindowRounding = lerp(a.WindowRounding, b.WindowRounding, p);
    out.WindowBorderSize = lerp(a.WindowBorderSize, b.WindowBorderSize, p);
    out.ChildRounding = lerp(a.ChildRounding, b.ChildRounding, p);
    out.ChildBorderSize = lerp(a.ChildBorderSize, b.ChildBorderSize, p);
    out.PopupRounding = lerp(a.PopupRounding, b.PopupRounding, p);
    out.PopupBorderSize = lerp(a.PopupBorderSize, b.PopupBorderSize, p);
    out.FramePadding = lerp(a.FramePadding, b.FramePadding, p);
    out.FrameRounding = lerp(a.FrameRounding, b.FrameRounding, p);
    out.FrameBorderSize = lerp(a.FrameBorderSize, b.FrameBorderSize, p);
    out.ItemSpacing = lerp(a.ItemSpacing, b.ItemSpacing, p);
    out.ItemInnerSpacing = lerp(a.ItemInnerSpacing, b.ItemInnerSpacing, p);
    out.ScrollbarRounding = lerp(a.ScrollbarRounding, b.ScrollbarRounding, p);
    out.GrabRounding = lerp(a.GrabRounding, b.GrabRounding, p);
    out.TabRounding = lerp(a.TabRounding, b.TabRounding, p);
}

}  // namespace

ImVec4 LerpColorOkLab(ImVec4 a, ImVec4 b, float t) {
    if (!(t > 0)) return a;
    if (t >= 1) return b;
    if (a.w <= 0) a = ImVec4(b.x, b.y, b.z, a.w);
    if (b.w <= 0) b = ImVec4(a.x, a.y, a.z, b.w);
    ImVec4 la = to_oklab(a), lb = to_oklab(b);
    return from_oklab(ImVec4(lerp(la.x, lb.x, t), lerp(la.y, lb.y, t), lerp(la.z, lb.z, t),
                             lerp(la.w, lb.w, t)));
}

void BeginStyleTransition(const TokenColors& tokens, float length_ms) {
    Transition& t = transition();
    if (!(length_ms > 0)) {
        ApplyTokenColors(tokens);
        t.active = false;
        return;
    }
    ImGuiStyle& style = ImGui::GetStyle();
    t.start = style;
    ApplyTokenColors(tokens);
    t.target = style;
    style = t.start;
    t.length_ms = length_ms;
    t.elapsed = 0;
    t.active = true;
    t.restart = true;
}

ImGuiStyle* StyleTransitionTarget() {
    Transition& t = transition();
    return t.active ? &t.target : nullptr;
}

bool IsStyleTransitionActive() { return transition().active; }

// The frame hook. Progress follows the UI library's frame time (which tests set), eased in and
// out: 0 on the first update after a start, then rising to 1 over the length.
void UpdateStyleTransition() {
    Transition& t = transition();
    if (!t.active) return;
    float p = 0;
    if (t.restart) {
        t.restart = false;
        t.elapsed = 0;
    } else {
        t.elapsed += std::max(ImGui::GetIO().DeltaTime, 0.0f);
        double duration = t.length_ms / 1000.0;
        p = cubic_in_out(float(std::min(t.elapsed / duration, 1.0)));
    }
    ImGuiStyle& style = ImGui::GetStyle();
    if (p >= 0.9999f) {
        style = t.target;
        t.active = false;
        return;
    }
    blend(t.start, t.target, p, style);
}

void SetBlurHook(BlurHookFn callback, void* user_data) {
    blur_hook().callback = callback;
    blur_hook().user_data = user_data;
}

BlurHookFn GetBlurHook() { return blur_hook().callback; }

void* GetBlurHookUserData() { return blur_hook().user_data; }

}  // namespace Tessel
