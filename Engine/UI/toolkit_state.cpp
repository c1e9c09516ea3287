/*
 * Keys the toolkit's record by kOwner in the current context; context_data is handed the two
 * lambdas that make and free it.
 */
#include "Engine/UI/toolkit_state.h"

namespace Tessel {

namespace {
constexpr unsigned kOwner = 0x544B5354;  // TKST
}  // namespace

ToolkitState* CurrentToolkitState() {
    return static_cast<ToolkitState*>(eng::imgui_compat::context_data(
        ImGui::GetCurrentContext(), kOwner, []() -> void* { return new ToolkitState; },
        [](void* state) { delete static_cast<ToolkitState*>(state); }));
}

}  // namespace Tessel
