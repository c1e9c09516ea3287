// The plainest scene: a filled block and a UI window, to check the tool itself.
#include <imgui.h>

#include "shot.h"

namespace ui_shot {

namespace {

void draw_basic(Frame& f) {
    // An opaque block in the top-left quarter, straight on the background draw list.
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(16, 16), ImVec2(f.width * 0.5f - 16, f.height * 0.5f - 16),
                                                  IM_COL32(200, 60, 40, 255));
    ImGui::SetNextWindowPos(ImVec2(f.width * 0.5f + 16, 16));
    ImGui::SetNextWindowSize(ImVec2(f.width * 0.5f - 32, f.height - 32));
    ImGui::SetNextWindowFocus();
    ImGui::Begin("ui_shot", nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
    ImGui::TextUnformatted("A window drawn off-screen.");
    ImGui::Button("Button");
    ImGui::End();
}

}  // namespace

void add_scenes_basic(SceneList& out) {
    Scene s;
    s.name = "basic";
    s.about = "a red block and a window in the dark style";
    s.draw = draw_basic;
    s.frames = 12;  // past the window's appear fade (0.12 s at 60 frames per second)
    out.push_back(s);
}

}  // namespace ui_shot
