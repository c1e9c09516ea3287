#include "ui_layer_scene.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <cmath>
#include <vector>

#include "Engine/Core/clock.h"
#include "Engine/Platform/window.h"
#include "Engine/UI/ui_fonts.h"
#include "Engine/UI/ui_layer.h"

namespace devcheck {
namespace {

constexpr float kClear[4] = {24 / 255.0f, 28 / 255.0f, 36 / 255.0f, 1};
constexpr uint8_t kClearRgb[3] = {24, 28, 36};
// The default style's colours (dark): the focused title bar, a hovered button.
constexpr uint8_t kTitleRgb[3] = {41, 74, 122};
constexpr uint8_t kHoveredRgb[3] = {66, 150, 250};

// The UI's motions (0.2 s at most) have settled after this on the layer's clock.
constexpr double kSettle = 0.35;

struct Frame {
    float button[4] = {0, 0, 0, 0};  // the button's rectangle as last drawn
};

// Where both systems hold the same face: Wine's Tahoma, which the Windows check puts into the
// system's font folder and Debian keeps in Wine's own (fonts-wine).
std::filesystem::path tahoma_folder() {
#ifdef _WIN32
    return eng::system_font_folder();
#else
    return "/usr/share/wine/fonts";
#endif
}

void draw_frame(eng::Device& d, eng::UiLayer& ui, ImFont* face, int& clicks, Frame& frame, eng::Image* picture) {
    d.begin_frame(kClear);
    ui.begin_frame(1.0f);
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(180, 110));
    ImGui::Begin("Layer", nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
    ImGui::PushFont(face ? face : ui.regular());
    ImGui::TextUnformatted("Quorvane Brackenfall");
    ImGui::PopFont();
    ImGui::Text("Clicks: %d", clicks);
    if (ImGui::Button("Press", ImVec2(-1, 28))) ++clicks;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    frame.button[0] = a.x;
    frame.button[1] = a.y;
    frame.button[2] = b.x;
    frame.button[3] = b.y;
    ImGui::End();
    ui.end_frame();
    if (picture) d.read_back(*picture);
    d.present();
}

#ifdef _WIN32
// The system's mouse, as a player's hand moves it: absolute motion over the primary screen and a
// left button, queued for the window under the pointer.
void system_mouse(eng::Window& window, float x, float y, DWORD buttons) {
    POINT p{LONG(x), LONG(y)};
    ClientToScreen(window.handle, &p);
    const int sw = std::max(GetSystemMetrics(SM_CXSCREEN) - 1, 1), sh = std::max(GetSystemMetrics(SM_CYSCREEN) - 1, 1);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = LONG((int64_t(p.x) * 65535 + sw / 2) / sw);
    in.mi.dy = LONG((int64_t(p.y) * 65535 + sh / 2) / sh);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
    SendInput(1, &in, sizeof(in));
}
#endif

// Hands the window what the system delivered, until it holds what was sent (a loaded machine
// may take a while; a press and its release must not share a frame). Two seconds: a hang guard.
template <class Arrived>
void pump_until(eng::Window& window, Arrived arrived) {
    const double give_up = eng::clock_seconds() + 2.0;
    do {
#ifdef _WIN32
        Sleep(5);
#endif
        window.pump();
    } while (!arrived() && eng::clock_seconds() < give_up);
}

}  // namespace

bool draw_ui_layer(eng::Device& d, eng::Window* window, UiLayerRun& out, std::string& error) {
    eng::Window headless;
    eng::Window& w = window && window->handle ? *window : headless;
    eng::UiLayer ui;
    std::error_code ec;
    ui.font_folder = std::filesystem::temp_directory_path(ec) / "device_check_no_fonts";
    ui.fixed_frame_time = 1.0f / 60;
    if (!ui.init(w, d, nullptr)) {
        error = "the UI layer did not start";
        return false;
    }
    // Added before the first frame, which builds the atlas the device's back end uploads.
    ui.font_folder = tahoma_folder();
    ImFont* face = ui.load_font("tahoma.ttf", 16);
    out.face = face ? (ui.font_folder / "tahoma.ttf").string() : "";
    out.real_input = w.handle != nullptr;
    out.clicks = 0;
    Frame frame;
    draw_frame(d, ui, face, out.clicks, frame, nullptr);  // lays the window out
    const float bx = frame.button[0] + 12, by = (frame.button[1] + frame.button[3]) / 2;
    // Over the button, down, up: a frame each.
    for (int step = 0; step < 3; ++step) {
#ifdef _WIN32
        if (out.real_input) {
            system_mouse(w, bx, by, step == 1 ? MOUSEEVENTF_LEFTDOWN : step == 2 ? MOUSEEVENTF_LEFTUP : 0);
            pump_until(w, [&] {
                if (step > 0) return ImGui::GetIO().MouseDown[0] == (step == 1);
                float x = 0, y = 0;
                return w.cursor_pos(x, y) && std::fabs(x - bx) < 2 && std::fabs(y - by) < 2;
            });
        }
#endif
        if (!out.real_input) {
            ui.synthetic_pointer[0] = bx;
            ui.synthetic_pointer[1] = by;
            ui.test_input_on = true;
            if (step > 0) ui.test_input.button(0, step == 1);
        }
        draw_frame(d, ui, face, out.clicks, frame, nullptr);
    }
    // Until the motions have settled (the layer's fixed step without a window, the clock with one).
    const double until = eng::clock_seconds() + kSettle;
    for (int n = 0; n < int(kSettle * 60) || (out.real_input && eng::clock_seconds() < until); ++n) {
        if (out.real_input) pump_until(w, [] { return true; });
        draw_frame(d, ui, face, out.clicks, frame, nullptr);
    }
    out.result.picture.width = d.width;
    out.result.picture.height = d.height;
    draw_frame(d, ui, face, out.clicks, frame, &out.result.picture);
    ui.shutdown();

    auto probe = [&](const char* what, int32_t x, int32_t y, const uint8_t rgb[3], int32_t tolerance) {
        Probe p;
        p.what = what;
        p.x = x;
        p.y = y;
        std::copy(rgb, rgb + 3, p.rgb);
        p.tolerance = tolerance;
        out.result.probes.push_back(p);
    };
    probe("title bar", 10 + 120, 10 + 4, kTitleRgb, 4);
    probe("hovered button", int32_t(frame.button[2]) - 6, int32_t(frame.button[1]) + 4, kHoveredRgb, 4);
    probe("background", d.width / 2, d.height - 4, kClearRgb, 2);
    return true;
}

bool ui_layer_fonts(eng::Device& d, eng::Window* window, std::string& from_files, std::string& folder,
                    std::string& error) {
    eng::Window headless;
    eng::Window& w = window && window->handle ? *window : headless;
    eng::UiLayer ui;
    folder = ui.font_folder.string();
    ui.fixed_frame_time = 1.0f / 60;
    if (!ui.init(w, d, nullptr)) {
        error = "the UI layer did not start with the system's fonts";
        return false;
    }
    bool all = true;
    for (ImFont* f : ui.fonts) all = all && f;
    // The atlas's sources: a file's carries the file's name, the built-in font its own.
    std::vector<std::string> files;
    for (const ImFontConfig& config : ImGui::GetIO().Fonts->ConfigData) {
        const std::string name = config.Name;
        if (config.MergeMode || name.rfind("ProggyClean", 0) == 0) continue;
        if (std::find(std::begin(ui.fonts), std::end(ui.fonts), config.DstFont) != std::end(ui.fonts))
            files.push_back(name);
    }
    from_files = std::to_string(files.size());
    const char* sep = " (";
    for (const std::string& name : files) {
        from_files += sep;
        from_files += name;
        sep = "; ";
    }
    if (!files.empty()) from_files += ")";
    if (all) {
        d.begin_frame(kClear);
        ui.begin_frame(1.0f);
        ImGui::Begin("Fonts");
        for (ImFont* f : ui.fonts) {
            ImGui::PushFont(f);
            ImGui::TextUnformatted("Quorvane");
            ImGui::PopFont();
        }
        ImGui::End();
        ui.end_frame();
        d.present();
    }
    ui.shutdown();
    if (!all) error = "a font is still missing after the fall-backs";
    return all;
}

}  // namespace devcheck
