#pragma once
// The world's HUD drawn without a window: a world staged for drawing (every soldier alive, the
// camera set up) and a UI context of the test's own at 1600 x 900 on the kit's canvas.
#include <imgui.h>

#include "Game/UI/Kit/canvas.h"
#include "Game/World/Match/world_test_support.h"

namespace lkv::testing {

// Call after making the rig: the App's kit context must be current.
inline ImGuiContext* open_ui_context() {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1600, 900);
    io.IniFilename = nullptr;  // nothing written beside the program
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ui::fit_canvas(1600, 900, {});
    return context;
}

inline GameWorld& staged_world(WorldRig& rig, const proto::MatchLoad& load) {
    GameWorld& w = rig.make();
    test_access(w).take_roster(load, 0);
    w.alive = 1;
    for (auto& [id, s] : w.soldiers) s.alive = 1;
    w.camera.eye = {0, 170, 0};
    w.camera.setup(16.0f / 9.0f);
    return w;
}

}  // namespace lkv::testing
