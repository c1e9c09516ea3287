// Placeholder pages (see stand_in_pages.h): plain UI-library windows over the whole canvas.
#include "Game/Client/App/stand_in_pages.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Game/Client/App/app.h"

namespace lkv {

namespace {

// One full-window page; false when the window is collapsed or clipped.
bool begin_page(App& app, const char* title) {
    const float x = app.display_rect[2] > 0 ? app.display_rect[0] : 0;
    const float y = app.display_rect[2] > 0 ? app.display_rect[1] : 0;
    const ImVec2 size = app.display_rect[2] > 0 ? ImVec2(app.display_rect[2], app.display_rect[3])
                                                : ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(x, y));
    ImGui::SetNextWindowSize(size);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    return ImGui::Begin(title, nullptr, flags);
}

void header(App& app) {
    const WebState& w = app.session.web;
    if (w.signed_in) {
        ImGui::Text("Signed in as %s (%s)", w.username.c_str(),
                    w.code_name.empty() ? "no code name yet" : w.code_name.c_str());
    } else if (w.signing_in) {
        ImGui::TextUnformatted("Signing in...");
    } else {
        ImGui::TextUnformatted("Not signed in");
    }
    ImGui::SameLine(std::max(ImGui::GetWindowWidth() - 260.0f, 300.0f));
    ImGui::Text("%s  %.0f fps", screen_name(app.screen), double(app.fps));
    ImGui::Separator();
}

void back_to_servers(App& app) {
    if (ImGui::Button("Back to the server list")) app.go(Screen::servers);
}

}  // namespace

void placeholder_screen(App& app, const char* title) {
    if (begin_page(app, title)) {
        header(app);
        back_to_servers(app);
    }
    ImGui::End();
}

}  // namespace lkv
