#pragma once
// Style transitions: the whole UI style (colours and the main sizes) moves from where it is to a
// new style over a given time instead of switching in one frame, on the motion engine's clock
// and settings (reduced motion halves the time). Advanced once per frame by the
// UI layer's frame start (Tessel::UpdateStyleTransition in tessel_hooks.h). The slot of the blur
// callback, which the Direct3D 12 device's UI shutdown clears, is the render layer's.
#include <imgui.h>

#include "Engine/Render/blur_hook.h"
#include "Engine/UI/Style/style_tokens.h"

namespace Tessel {

// Toward the style derived from the tokens over length_ms; at once when length_ms <= 0 (ending
// a transition in flight where it stands). The visible style does not change this frame.
void BeginStyleTransition(const TokenColors& tokens, float length_ms);
// The style a transition in flight ends with (callers add sizes to it), or null.
ImGuiStyle* StyleTransitionTarget();
bool IsStyleTransitionActive();

}  // namespace Tessel
