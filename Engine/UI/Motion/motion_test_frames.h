#pragma once
// Headless frames on a fresh library context with the motion hooks installed; tests inspect the
// draw lists and window state, no GPU.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "Engine/UI/Motion/motion.h"

namespace Tessel {

class MotionFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_ = ImGui::CreateContext();
        InstallMotionHooks(ctx_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(ctx_); }
    // One frame of the given length; body draws inside it.
    template <class Body>
    void frame(float dt, Body body) {
        ImGui::GetIO().DeltaTime = dt;
        ImGui::NewFrame();
        body();
        ImGui::Render();
    }
    static int max_alpha(const ImDrawList* dl) {
        int a = 0;
        for (const ImDrawVert& v : dl->VtxBuffer) a = std::max<int>(a, int(v.col >> IM_COL32_A_SHIFT));
        return a;
    }
    ImGuiContext* ctx_ = nullptr;
};

}  // namespace Tessel
