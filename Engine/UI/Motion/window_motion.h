#pragma once
// The frame hooks behind closing ghosts, the modal dim fade, the navigation highlight glide,
// wheel glides and drag scrolling; InstallMotionHooks puts them on a context in this order.
struct ImGuiContext;

namespace Tessel::window_motion {

void NewFrameStart(ImGuiContext* context);  // takes the wheel before the library applies it
void NewFrameEnd(ImGuiContext* context);    // after the tween store's upkeep
void EndFrameEnd(ImGuiContext* context);
void RenderStart(ImGuiContext* context);  // before the window appear fades
void RenderEnd(ImGuiContext* context);

}  // namespace Tessel::window_motion
