#pragma once
// Headless UI frames for the widget tests: a context of their own with the built-in font, no
// GPU, a clock the test sets (each frame's delta time), and the animation upkeep run after
// NewFrame as the UI core would.
#include <imgui.h>

#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/imgui_compat.h"

namespace Tessel::test {

class HeadlessFrames {
public:
    explicit HeadlessFrames(float font_pixels = 13) {
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        eng::imgui_compat::headless_init();
        eng::imgui_compat::add_default_font(font_pixels);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~HeadlessFrames() {
        if (open_) ImGui::EndFrame();
        ImGui::DestroyContext(context_);
    }
    HeadlessFrames(const HeadlessFrames&) = delete;
    HeadlessFrames& operator=(const HeadlessFrames&) = delete;

    void begin(float seconds = 1.0f / 60) {
        eng::imgui_compat::headless_new_frame(800, 600, seconds);
        ImGui::NewFrame();
        AnimationNewFrame();
        open_ = true;
    }
    void end() {
        ImGui::Render();
        open_ = false;
    }
    // Keys held for the next frame only: set before begin(), released by release_keys().
    void press(int key_index, bool ctrl = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[key_index] = true;
        io.KeyCtrl = ctrl;
    }
    void release_keys() {
        ImGuiIO& io = ImGui::GetIO();
        for (bool& k : io.KeysDown) k = false;
        io.KeyCtrl = false;
    }
    void pointer(float x, float y) { eng::imgui_compat::set_pointer(x, y); }

private:
    ImGuiContext* context_ = nullptr;
    bool open_ = false;
};

}  // namespace Tessel::test
