// Closing ghosts, the modal dim fade, wheel glides and drag scrolling in headless frames.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/Motion/motion_test_frames.h"
#include "Engine/UI/imgui_compat.h"

namespace Tessel {
namespace {

using WindowMotionTest = MotionFrames;

// Highest alpha over the lists of this frame's draw data with the given name; -1 when none.
int named_alpha(const char* name) {
    const ImDrawData* data = ImGui::GetDrawData();
    int a = -1;
    for (int i = 0; data && i < data->CmdListsCount; ++i) {
        const ImDrawList* dl = data->CmdLists[i];
        if (dl->_OwnerName && std::strcmp(dl->_OwnerName, name) == 0) {
            for (const ImDrawVert& v : dl->VtxBuffer) a = std::max<int>(a, int(v.col >> IM_COL32_A_SHIFT));
        }
    }
    return a;
}

void scroller(const char* name, int lines, ImGuiWindowFlags flags = 0) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin(name, nullptr, flags);
    for (int i = 0; i < lines; ++i) ImGui::Text("line %d", i);
    ImGui::End();
}

TEST_F(WindowMotionTest, ClosedWindowLeavesAGhostThatFadesAndGoes) {
    struct Case {
        const char* what;
        float duration_scale;
        bool reopen;  // the window comes back while its ghost fades
    };
    const Case cases[] = {{"fades out", 1, false}, {"window returns", 1, true}, {"motion off", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetMotionSettings().DurationScale = c.duration_scale;
        const float dt = 0.02f;  // 0.10 s close: five frames
        for (int i = 0; i < 10; ++i) frame(dt, [] { scroller("closing", 3); });
        std::vector<int> ghost;
        for (int i = 0; i < 8; ++i) {
            frame(dt, [&] {
                if (c.reopen && i >= 2) scroller("closing", 3);
            });
            ghost.push_back(named_alpha("##MotionGhost"));
        }
        if (c.duration_scale == 0) {
            for (int a : ghost) EXPECT_EQ(a, -1);
        } else if (c.reopen) {  // the ghost goes the frame its window is back
            EXPECT_GT(ghost[1], 0);
            for (size_t i = 2; i < ghost.size(); ++i) EXPECT_EQ(ghost[i], -1);
        } else {
            EXPECT_EQ(ghost[0], 255);  // the frame it closes looks like the last one
            for (int i = 1; i < 5 && ghost[i] >= 0; ++i) EXPECT_LT(ghost[i], ghost[i - 1]);
            // QuadOut over 0.1 s: 1 - QuadOut(0.2) of the alpha is left one frame later.
            EXPECT_NEAR(ghost[1], std::lround(255 * (1 - Ease(QuadOut, 0.2f))), 2);
            EXPECT_EQ(ghost[6], -1);  // gone after its duration (one frame of float slack)
            EXPECT_EQ(ghost[7], -1);
        }
        GetMotionSettings() = MotionSettings();
        for (int i = 0; i < 3; ++i) frame(dt, [] {});  // let any ghost go
    }
}

TEST_F(WindowMotionTest, DimOfAClosedModalFadesToNothing) {
    const float dt = 0.03f;  // 0.15 s fade: five frames
    bool close = false;
    auto modal = [&] {
        if (!ImGui::IsPopupOpen("ask")) ImGui::OpenPopup("ask");
        if (ImGui::BeginPopupModal("ask")) {
            ImGui::TextUnformatted("sure?");
            if (close) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
    };
    for (int i = 0; i < 12; ++i) frame(dt, modal);  // the library's dim is at full strength
    EXPECT_EQ(named_alpha("##MotionDim"), -1);       // open: the library draws its own dim
    close = true;
    frame(dt, modal);
    const float dim = ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg].w;
    EXPECT_NEAR(named_alpha("##MotionDim"), std::lround(255 * dim), 1);
    std::vector<int> alphas;
    for (int i = 0; i < 7; ++i) {
        frame(dt, [] {});
        alphas.push_back(named_alpha("##MotionDim"));
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(alphas[size_t(i)], 255 * dim * (1 - (i + 1) * dt / 0.15f), 1.5) << i;
    }
    EXPECT_EQ(alphas[5], -1);
    EXPECT_EQ(alphas[6], -1);
    EXPECT_EQ(ImGui::GetCurrentContext()->DimBgRatio, 0.0f);
}

TEST_F(WindowMotionTest, WheelGlidesToTheSumOfItsNotchesWithoutOvershoot) {
    struct Case {
        const char* what;
        int lines;
        float wheel;  // per notch, five notches on five frames
        bool reduced;
        int expect;  // -1: the window's scroll limit
    };
    const Case cases[] = {
        {"five notches down", 200, -1, false, 5 * 26},  // 2 x 13 px font per notch
        {"past the end stops at the limit", 14, -1, false, -1},
        {"up at the top stays put", 200, 1, false, 0},
        {"reduced motion jumps the library's way", 200, -1, true, 5 * 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetMotionSettings().ReducedMotion = c.reduced;
        ImGui::GetIO().MousePos = ImVec2(150, 100);
        const std::string name = std::string("wheel ") + c.what;
        for (int i = 0; i < 3; ++i) frame(0.016f, [&] { scroller(name.c_str(), c.lines); });
        ImGuiWindow* w = ImGui::FindWindowByName(name.c_str());
        std::vector<float> scroll;
        for (int i = 0; i < 40; ++i) {
            ImGui::GetIO().MouseWheel = i < 5 ? c.wheel : 0;
            frame(0.016f, [&] { scroller(name.c_str(), c.lines); });
            scroll.push_back(w->Scroll.y);
        }
        const float target = c.expect >= 0 ? float(c.expect) : w->ScrollMax.y;
        if (c.expect < 0) {
            EXPECT_LT(target, 130.0f);
        }
        for (size_t i = 1; i < scroll.size(); ++i) {
            EXPECT_LE(scroll[i - 1], scroll[i]);  // one way only
            EXPECT_LE(scroll[i], target);
            EXPECT_EQ(scroll[i], std::floor(scroll[i]));  // whole pixels
        }
        EXPECT_EQ(scroll.back(), target);
        if (!c.reduced && c.expect > 0) {
            EXPECT_LT(scroll[4], target);  // it glides
        }
        GetMotionSettings() = MotionSettings();
    }
}

TEST_F(WindowMotionTest, NavigationHighlightGlidesBetweenItems) {
    eng::imgui_compat::headless_init();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    auto body = [] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 300));
        ImGui::SetNextWindowFocus();
        ImGui::Begin("nav");
        for (const char* label : {"one", "two", "three"}) {
            ImGui::Button(label, ImVec2(100, 40));
            ImGui::Dummy(ImVec2(1, 30));
        }
        ImGui::End();
    };
    // Top of the highlight drawn in the highlight colour (the library's and the glide's).
    auto top = [] {
        const ImU32 col = ImGui::GetColorU32(ImGuiCol_NavHighlight);
        float y = 1e9f;
        for (const ImDrawVert& v : ImGui::FindWindowByName("nav")->DrawList->VtxBuffer)
            if (v.col == col) y = std::min(y, v.pos.y);
        return y;
    };
    const float dt = 0.02f;  // 0.10 s glide: five frames
    auto press_down = [&] {
        io.KeysDown[ImGuiKey_DownArrow] = true;
        frame(dt, body);
        io.KeysDown[ImGuiKey_DownArrow] = false;
        frame(dt, body);
    };
    for (int i = 0; i < 3; ++i) frame(dt, body);
    press_down();  // shows the highlight on the first item
    for (int i = 0; i < 10; ++i) frame(dt, body);
    const float first = top();
    press_down();
    const float gliding = top();
    for (int i = 0; i < 10; ++i) frame(dt, body);
    const float second = top();
    ASSERT_LT(first, 1e9f);
    EXPECT_GT(second, first + 60);
    EXPECT_LT(gliding, second - 1);  // a highlight between the two items
    EXPECT_GT(gliding, first);
}

class DragScrollTest : public MotionFrames {
protected:
    void SetUp() override {
        MotionFrames::SetUp();
        GetMotionSettings().DragScrollWithMouse = true;
    }
    // Presses at (150, y0), moves the pointer by dy per frame for the given frames, releases.
    void drag(const char* name, float y0, float dy, int frames, const std::function<void()>& body) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(150, y0);
        io.MouseDown[0] = true;
        frame(dt, body);
        for (int i = 0; i < frames; ++i) {
            io.MousePos.y += dy;
            frame(dt, body);
        }
        io.MouseDown[0] = false;
        frame(dt, body);
        (void)name;
    }
    float dt = 1.0f / 60;
};

TEST_F(DragScrollTest, ThresholdIsTwiceTheLibrarysAndADragCancelsThePress) {
    struct Case {
        float first;  // pointer travel upward over two frames
        float more;   // then over a third frame
        bool scrolls;
    };
    for (const Case c : {Case{10, 0, false}, Case{13, 6, true}}) {
        SCOPED_TRACE(c.first);
        const std::string name = "threshold " + std::to_string(int(c.first));
        bool clicked = false;
        auto body = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 200));
            ImGui::Begin(name.c_str());
            clicked |= ImGui::Button("under the finger", ImVec2(280, 300));
            for (int i = 0; i < 40; ++i) ImGui::Text("line %d", i);
            ImGui::End();
        };
        for (int i = 0; i < 3; ++i) frame(dt, body);
        ImGuiWindow* w = ImGui::FindWindowByName(name.c_str());
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(150, 120);
        io.MouseDown[0] = true;
        for (float step : {0.0f, c.first / 2, c.first / 2, c.more}) {
            io.MousePos.y -= step;
            frame(dt, body);
        }
        io.MouseDown[0] = false;
        for (int i = 0; i < 60; ++i) frame(dt, body);
        EXPECT_EQ(w->Scroll.y > 0, c.scrolls);
        EXPECT_EQ(clicked, !c.scrolls);  // a drag cancels the button's press
        EXPECT_EQ(w->Pos.x, 0.0f);       // and never moves the window
        EXPECT_EQ(w->Pos.y, 0.0f);
    }
}

TEST_F(DragScrollTest, ScrollbarThumbIsDraggedTheLibrarysWay) {
    auto body = [] { scroller("thumb", 200); };
    for (int i = 0; i < 3; ++i) frame(dt, body);
    ImGuiWindow* w = ImGui::FindWindowByName("thumb");
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(w->Pos.x + w->Size.x - 5, w->InnerRect.Min.y + 4);  // on the thumb
    io.MouseDown[0] = true;
    for (int i = 0; i < 6; ++i) {
        frame(dt, body);
        io.MousePos.y += 8;  // the thumb goes down: the contents scroll down too
    }
    io.MouseDown[0] = false;
    for (int i = 0; i < 30; ++i) frame(dt, body);
    EXPECT_GT(w->Scroll.y, 100.0f);
}

TEST_F(DragScrollTest, FlingDecaysAndStops) {
    auto body = [] { scroller("fling", 400); };
    for (int i = 0; i < 3; ++i) frame(dt, body);
    ImGuiWindow* w = ImGui::FindWindowByName("fling");
    drag("fling", 180, -15, 12, body);  // 900 px/s upward
    const float at_release = w->Scroll.y;
    EXPECT_GT(at_release, 80.0f);
    std::vector<float> steps;
    float last = at_release;
    for (int i = 0; i < 240; ++i) {
        frame(dt, body);
        steps.push_back(w->Scroll.y - last);
        last = w->Scroll.y;
    }
    EXPECT_GT(steps[0], 10.0f);  // it carries on
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_LE(steps[i], steps[i - 1] + 1) << i;
    // Friction 3.5/s from 900 px/s falls below 4 px/s in about 1.5 s; then nothing moves.
    for (size_t i = 100; i < steps.size(); ++i) EXPECT_EQ(steps[i], 0.0f) << i;
    EXPECT_NEAR(last - at_release, 900 / 3.5f, 0.05f * 900 / 3.5f);
    EXPECT_EQ(w->Pos.y, 0.0f);  // pressed on empty space: scrolled, not moved
}

TEST_F(DragScrollTest, PullPastTheTopStretchesLessThanTheWindowAndReturns) {
    auto body = [] { scroller("band", 200); };
    for (int i = 0; i < 3; ++i) frame(dt, body);
    ImGuiWindow* w = ImGui::FindWindowByName("band");
    const float rest_y = w->DrawList->VtxBuffer.back().pos.y;  // the last line of text drawn
    const float height = w->InnerRect.GetHeight();

    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(150, 30);
    io.MouseDown[0] = true;
    frame(dt, body);
    float stretch = 0;
    for (int i = 0; i < 30; ++i) {  // a pull of 900 px down: far more than the window
        io.MousePos.y += 30;
        frame(dt, body);
        stretch = w->DrawList->VtxBuffer.back().pos.y - rest_y;
        EXPECT_EQ(w->Scroll.y, 0.0f);
    }
    EXPECT_GT(stretch, 0.3f * height);
    EXPECT_LT(stretch, height);
    io.MouseDown[0] = false;
    frame(dt, body);
    // The outward pull dies first, then the edge springs back, never past the rest position.
    std::vector<float> shown;
    for (int i = 0; i < 60; ++i) {
        frame(dt, body);
        shown.push_back(w->DrawList->VtxBuffer.back().pos.y - rest_y);
    }
    for (float o : shown) {
        EXPECT_GE(o, 0.0f);
        EXPECT_LT(o, height);
    }
    for (size_t i = 15; i < shown.size(); ++i) EXPECT_LE(shown[i], shown[i - 1]) << i;
    EXPECT_LT(shown[30], 0.1f * stretch);
    EXPECT_EQ(shown.back(), 0.0f);
    EXPECT_EQ(w->Scroll.y, 0.0f);
}

}  // namespace
}  // namespace Tessel
