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
    // display_rect holds x, y, width and height. A width of 0 or less means that no canvas is set,
    // and the page then covers the whole display from its corner.
    const float x = app.display_rect[2] > 0 ? app.display_rect[0] : 0;
    const float y = app.display_rect[2] > 0 ? app.display_rect[1] : 0;
    const ImVec2 size = app.display_rect[2] > 0 ? ImVec2(app.display_rect[2], app.display_rect[3])
                                                : ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(x, y));
    ImGui::SetNextWindowSize(size);
    // Not coming to the front on focus keeps a click on the page from covering windows that lie
    // over it.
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
    // Starts 260 from the right edge but never left of 300: a window 1280 wide puts it at 1020,
    // one 500 wide at 300.
    ImGui::SameLine(std::max(ImGui::GetWindowWidth() - 260.0f, 300.0f));
    ImGui::Text("%s  %.0f fps", screen_name(app.screen), double(app.fps));
    ImGui::Separator();
}

void back_to_servers(App& app) {
    if (ImGui::Button("Back to the server list")) app.go(Screen::servers);
}

// Indexed by settings.renderer, so the order must match that setting's values 0 to 3.
const char* const kRendererNames[] = {"Automatic", "DirectX 12", "DirectX 11", "OpenGL"};

}  // namespace

void renderer_restart_dialog(App& app) {
    UiState& ui = *app.ui_state;
    ImGui::OpenPopup("Renderer");
    if (ImGui::BeginPopupModal("Renderer", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // The clamp keeps the lookup inside the table: a stored value of 7 would show the last
        // name.
        ImGui::Text("%s is used from the next start.",
                    kRendererNames[std::clamp(app.settings.renderer, 0, 3)]);
        if (ImGui::Button("Restart now")) {
            // The flag is cleared and the popup closed before the restart is asked for, so the
            // dialog does not stay open behind it.
            ui.renderer_restart_open = false;
            ImGui::CloseCurrentPopup();
            app.restart_with_renderer();
        }
        ImGui::SameLine();
        if (ImGui::Button("Later")) {
            ui.renderer_restart_open = false;
            ImGui::CloseCurrentPopup();
            app.post_notice(1, "Options saved. The new renderer is used from the next start.");
        }
        ImGui::EndPopup();
    }
}

void placeholder_screen(App& app, const char* title) {
    if (begin_page(app, title)) {
        header(app);
        back_to_servers(app);
    }
    // Dear ImGui wants End for each Begin, even one that returned false, so it stands outside the
    // if; the other pages do the same.
    ImGui::End();
}

namespace {

void leave_match_button(App& app) {
    if (ImGui::Button("Leave the match")) {
        // The server is told only while there is a connection to it. The request to leave is set
        // either way, so the button also works after the connection is lost.
        if (app.session.state == Session::OnServer) app.session.send_leave_match();
        app.leave_requested = true;
    }
}

}  // namespace

void loading_stand_in(App& app) {
    // The part after ### is the window's ID, so the visible title can change without making it a
    // new window.
    if (begin_page(app, "Loading###loading")) {
        header(app);
        if (app.world) {
            ImGui::ProgressBar(app.world->progress(), ImVec2(-1, 0));
            ImGui::TextWrapped("%s", app.world->step_text().c_str());
            // While loading goes well there is no button; only a failed load offers a way out
            // here.
            if (app.world->has_failed()) leave_match_button(app);
        } else {
            back_to_servers(app);
        }
    }
    ImGui::End();
}

void result_stand_in(App& app) {
    if (begin_page(app, "Result###result")) {
        header(app);
        if (app.session.state == Session::OnServer) {
            // Back to the room, as leaving the match goes.
            if (ImGui::Button("Back to the room")) app.leave_requested = true;
            if (app.autotest_on) {
                const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
                // Stores the button's centre and the current frame: the tour clicks only on a spot
                // noted in the same frame, so this has to be written each time the button is
                // drawn.
                app.pages.spots["Back to the room"] = {(a.x + b.x) / 2, (a.y + b.y) / 2, app.frame_count};
            }
        }
        back_to_servers(app);
    }
    ImGui::End();
}

void match_stand_in(App& app) {
    // The match picture lies under the page: only its lines and button are drawn over it.
    ImGui::SetNextWindowBgAlpha(0.0f);
    if (begin_page(app, "Match###match")) {
        header(app);
        if (app.world) {
            // Drawn unformatted, so a percent sign in a line is shown and not read as a format.
            for (const std::string& line : app.world->hud_lines()) ImGui::TextUnformatted(line.c_str());
        }
        leave_match_button(app);
    }
    ImGui::End();
}

}  // namespace lkv
