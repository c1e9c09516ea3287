#pragma once
// Small looping "busy" animations laid out like any widget at the cursor. Every kind turns on the
// animation clock, so spinners of one kind and speed move in step and stop with its time scale.
#include <imgui.h>

namespace Tessel {

enum SpinnerKind : int {
    SpinnerKind_ArcChase = 0,
    SpinnerKind_Arc = 1,
    SpinnerKind_Comet = 2,
    SpinnerKind_DotRing = 3,
    SpinnerKind_Bars = 4,
    SpinnerKind_Pulse = 5,
    SpinnerKind_BouncingDots = 6,
    SpinnerKind_Orbit = 7,
    SpinnerKind_TwinArcs = 8,
    SpinnerKind_TrackArc = 9,
    SpinnerKind_Count = 10,
};

struct SpinnerStyle {
    int Kind = SpinnerKind_ArcChase;  // other values reserve a 2r square and draw nothing
    float Radius = 0;                 // <= 0: half the font size
    float Thickness = 0;              // <= 0: max(1.5, 0.2 x radius)
    ImU32 Color = 0;                  // 0: the style's text colour
    ImU32 SecondaryColor = 0;         // 0: the style's histogram colour
    float Speed = 1;                  // periods are divided by max(0.05, Speed)
};

// The chasing arc.
void Spinner(const char* label, float radius = 0, float thickness = 0, ImU32 color = 0, float speed = 1);
void SpinnerEx(const char* label, const SpinnerStyle& style);
// Draws one pose at a centre; nothing without a draw list or with alpha <= 0.
void DrawSpinner(ImDrawList* draw_list, ImVec2 centre, const SpinnerStyle& style, float alpha);
// The layout box of a kind at a resolved radius.
ImVec2 SpinnerSize(int kind, float radius);

}  // namespace Tessel
