#include "Engine/UI/Style/style_transition.h"

#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/tessel_hooks.h"

namespace Tessel {

namespace {

constexpr ImGuiID kTransitionTween = 0x7A6D5445;  // "zmTE"

struct Transition {
    bool active = false;
    bool restart = false;  // set by a start, cleared by its first update
    float length_ms = 0;
    ImGuiStyle start;
    ImGuiStyle target;
};

Transition& transition() {
    static Transition t;
    return t;
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

ImVec2 lerp(const ImVec2& a, const ImVec2& b, float t) {
    return ImVec2(lerp(a.x, b.x, t), lerp(a.y, b.y, t));
}

void blend(const ImGuiStyle& a, const ImGuiStyle& b, float p, ImGuiStyle& out) {
    for (int i = 0; i < ImGuiCol_COUNT; ++i) out.Colors[i] = LerpColor(a.Colors[i], b.Colors[i], p, OkLab);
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
    t.active = true;
    t.restart = true;
}

ImGuiStyle* StyleTransitionTarget() {
    Transition& t = transition();
    return t.active ? &t.target : nullptr;
}

bool IsStyleTransitionActive() { return transition().active; }

// The frame hook. Progress is a visibility tween of the motion engine, so the transition follows
// its clock and settings: 0 on the first update after a start, then rising to 1 over the length
// (essential motion: reduced motion halves the length rather than skipping it).
void UpdateStyleTransition() {
    Transition& t = transition();
    if (!t.active) return;
    TweenStyle tween;
    tween.Duration = t.length_ms / 1000;
    tween.Ease = CubicInOut;
    float p;
    if (t.restart) {
        t.restart = false;
        ForgetAnimation(kTransitionTween);
        p = AnimateVisibility(kTransitionTween, false, tween);
    } else {
        p = AnimateVisibility(kTransitionTween, true, tween);
    }
    ImGuiStyle& style = ImGui::GetStyle();
    if (p >= 0.9999f) {
        style = t.target;
        t.active = false;
        ForgetAnimation(kTransitionTween);
        return;
    }
    blend(t.start, t.target, p, style);
}

}  // namespace Tessel
