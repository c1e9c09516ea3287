// Stylesheets: the same panel before and after a 150 ms transition to a second sheet.
#include <imgui.h>

#include <cstring>

#include "Engine/UI/Style/style_sheet.h"
#include "Engine/UI/Style/style_transition.h"
#include "shot.h"

namespace ui_shot {

// The two sheets; the test checks the panels' backgrounds against them.
constexpr const char* kStyleBefore = R"(/* cool and square */
:root { primary: #3a7bd5; secondary: #5a9be5; surface: #243040; text-dim: #7d8a99; radius: 0; }
Window { background: #1b2430; border: #3c4a5c; rounding: 0; }
Text { color: #e6edf5; }
)";

constexpr const char* kStyleAfter = R"(/* warm and round */
:root { primary: #d9822b; surface: #fffaf0; text-dim: #9a8b78; accent: #f2b705; radius: 8px; }
Window { background: #f4efe6; border: #b8a88a; rounding: 10; }
Button:hover { background: lighten($accent, 10%); }
Text { color: #2b2118; }
)";

namespace {

// The style before the transition, and the widgets' values both panels show.
struct StyleState {
    ImGuiStyle before;
    bool ready = true;
    float volume = 0.6f;
};

void panel(StyleState& state, const char* title, ImVec2 pos, ImVec2 size) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
    ImGui::TextUnformatted("Squad settings");
    ImGui::Separator();
    ImGui::Checkbox("Ready", &state.ready);
    ImGui::SliderFloat("Volume", &state.volume, 0, 1);
    ImGui::Button("Join match");
    ImGui::SameLine();
    ImGui::Button("Leave");
    ImGui::TextDisabled("Dimmed text");
    ImGui::End();
}

void draw_styles(Frame& f) {
    ImGuiStyle& style = ImGui::GetStyle();
    StyleState& state = f.stage.get<StyleState>();
    if (f.index == 0) {
        // The UI layer builds its style on the first frame; the sheets go on top of it.
        Tessel::LoadStyleSheet(kStyleBefore, std::strlen(kStyleBefore), 0);
        state.before = style;
        Tessel::LoadStyleSheet(kStyleAfter, std::strlen(kStyleAfter), 150);
    }
    const ImGuiStyle now = style;
    const float w = f.width * 0.5f - 24, h = f.height - 32;
    style = state.before;
    panel(state, "Before", ImVec2(16, 16), ImVec2(w, h));
    style = now;
    ImGui::SetNextWindowFocus();
    panel(state, "After", ImVec2(f.width * 0.5f + 8, 16), ImVec2(w, h));
}

void end_styles(Stage& stage) {
    stage.drop<StyleState>();
    if (!Tessel::IsStyleTransitionActive()) return;
    Tessel::TokenColors tokens;
    Tessel::DefaultTokenColors(tokens);
    Tessel::BeginStyleTransition(tokens, 0);
}

}  // namespace

void add_scenes_style(SceneList& out) {
    Scene s;
    s.name = "styles";
    s.about = "a stylesheet before (left) and after (right) a 150 ms transition to another";
    s.draw = draw_styles;
    s.frames = 14;  // the transition ends on the tenth frame at 60 per second
    s.end = end_styles;
    out.push_back(s);
}

}  // namespace ui_shot
