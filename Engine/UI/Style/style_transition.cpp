/*
 * Moves the live ImGui style gradually from a saved start to a saved target. BeginStyleTransition
 * records both styles and raises a restart flag; UpdateStyleTransition, run once per frame, asks
 * the motion engine for progress and writes the blend into the live style until it lands on the
 * target. Start, target, length and flags sit in the toolkit state of the current context, so
 * without a context these functions do nothing or report no transition.
 */
#include "Engine/UI/Style/style_transition.h"

#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/tessel_hooks.h"
#include "Engine/UI/toolkit_state.h"

namespace Tessel {

namespace {

constexpr ImGuiID kTransitionTween = 0x7A6D5445;  // "zmTE"

// The transition's part of the current context's toolkit state; null without a context.
ToolkitState::Style* transition() {
    ToolkitState* state = CurrentToolkitState();
    return state ? &state->style : nullptr;
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

ImVec2 lerp(const ImVec2& a, const ImVec2& b, float t) {
    return ImVec2(lerp(a.x, b.x, t), lerp(a.y, b.y, t));
}

// Fields not listed here keep their start value during the transition and jump to the target's
// when it ends, because the last step copies the whole style.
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
    ToolkitState::Style* t = transition();
    if (!t) return;
    // Written as a negation so that NaN also takes the immediate path.
    if (!(length_ms > 0)) {
        ApplyTokenColors(tokens);
        t->transition_active = false;
        return;
    }
    ImGuiStyle& style = ImGui::GetStyle();
    // The order matters: save the live style, let ApplyTokenColors overwrite it, copy the result
    // as target, then put the saved style back. Starting during another transition thus continues
    // from the blend now on screen. The target's sizes are also the ones live at this moment, so
    // callers set their own sizes again after each start.
    t->transition_start = style;
    ApplyTokenColors(tokens);
    t->transition_target = style;
    style = t->transition_start;
    t->transition_ms = length_ms;
    t->transition_active = true;
    t->transition_restart = true;
}

// Null after an immediate change as well, so a caller adding sizes must then write them to the
// live style.
ImGuiStyle* StyleTransitionTarget() {
    ToolkitState::Style* t = transition();
    return t && t->transition_active ? &t->transition_target : nullptr;
}

bool IsStyleTransitionActive() {
    const ToolkitState::Style* t = transition();
    return t && t->transition_active;
}

// The frame hook. Progress is a visibility tween of the motion engine, so the transition follows
// its clock and settings: 0 on the first update after a start, then rising to 1 over the length
// (essential motion: reduced motion halves the length rather than skipping it).
void UpdateStyleTransition() {
    ToolkitState::Style* found = transition();
    if (!found || !found->transition_active) return;
    ToolkitState::Style& t = *found;
    TweenStyle tween;
    // The tween counts in seconds: 250 ms becomes 0.25.
    tween.Duration = t.transition_ms / 1000;
    tween.Ease = CubicInOut;
    float p;
    if (t.transition_restart) {
        t.transition_restart = false;
        // Drops progress left over from an interrupted transition, which could otherwise make the
        // new one begin partway.
        ForgetAnimation(kTransitionTween);
        p = AnimateVisibility(kTransitionTween, false, tween);
    } else {
        p = AnimateVisibility(kTransitionTween, true, tween);
    }
    ImGuiStyle& style = ImGui::GetStyle();
    // Close enough to 1 counts as finished; the exact target is copied so that no rounding
    // remains.
    if (p >= 0.9999f) {
        style = t.transition_target;
        t.transition_active = false;
        ForgetAnimation(kTransitionTween);
        return;
    }
    blend(t.transition_start, t.transition_target, p, style);
}

}  // namespace Tessel
