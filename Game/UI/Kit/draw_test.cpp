// The drawing kit in headless frames: draw lists are inspected, no pixels.
#include "Game/UI/Kit/draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/kit_context.h"
#include "Game/UI/Kit/kit_test_support.h"

namespace lkv::ui {
namespace {

using test::fresh_list;
using test::quads;

class DrawKit : public ::testing::Test {
protected:
    ScopedKitContext kit;
    DrawKit() {
        fit_canvas(1600, 900, {});
        set_time(0);
        set_fonts(nullptr);
    }
    ~DrawKit() override {
        forget_timers("");
        set_click_sound(nullptr);
        set_time(0);
    }
    Tessel::test::HeadlessFrames frames;
};

TEST_F(DrawKit, TextAlignAndShadow) {
    frames.begin();
    const float w = text_size(nullptr, 13, "Hello").x;
    ASSERT_GT(w, 10);
    struct Case {
        int align;
        float left;
    };
    // The headless display is 800 pixels wide: the point is at its middle.
    for (const Case& c : {Case{0, 400}, Case{1, 400 - w / 2}, Case{2, 400 - w}, Case{7, 400}}) {
        auto list = fresh_list();
        draw_text(list.get(), nullptr, 13, 400, 100, 0xffffffff, "Hello", c.align);
        float left = 1e9f;
        for (const auto& q : quads(*list)) left = std::min(left, q.min.x);
        // The first glyph's quad starts at its left bearing, within a pixel of the pen.
        EXPECT_NEAR(left, c.left, 1.5f) << c.align;
    }
    for (auto [alpha, shadow] : {std::pair{255u, 191u}, std::pair{100u, 75u}}) {
        auto list = fresh_list();
        draw_text(list.get(), nullptr, 13, 10, 10, alpha << 24 | 0xffffff, "I", 0, true);
        const auto q = quads(*list);
        ASSERT_EQ(q.size(), 2u);
        EXPECT_EQ(q[0].colour, shadow << 24);
        EXPECT_FLOAT_EQ(q[0].min.x, q[1].min.x + 1);  // one canvas unit right and down
        EXPECT_FLOAT_EQ(q[0].min.y, q[1].min.y + 1);
    }
    frames.end();
}

TEST_F(DrawKit, EntranceAndPulseFollowTheClock) {
    frames.begin();
    set_time(10);
    EXPECT_FLOAT_EQ(entrance("lobby.title", 40, 0.5f), 40);
    set_time(10.25);
    EXPECT_NEAR(entrance("lobby.title", 40, 0.5f), 40 * 0.125f, 1e-4);  // (1 - 0.5)^3
    set_time(11);
    EXPECT_FLOAT_EQ(entrance("lobby.title", 40, 0.5f), 0);
    // A zero duration counts as 0.01 s; a delay holds the full distance.
    EXPECT_FLOAT_EQ(entrance("lobby.zero", 10, 0), 10);
    set_time(11.02);
    EXPECT_FLOAT_EQ(entrance("lobby.zero", 10, 0), 0);
    EXPECT_FLOAT_EQ(entrance("lobby.late", 10, 1, 2), 10);
    set_time(12.5);
    EXPECT_FLOAT_EQ(entrance("lobby.late", 10, 1, 2), 10);
    // Forgetting the screen's timers plays its entrances again, and no other screen's.
    set_time(20);
    EXPECT_FLOAT_EQ(entrance("room.x", 5, 1), 5);
    forget_timers("lobby");
    EXPECT_FLOAT_EQ(entrance("lobby.title", 40, 0.5f), 40);
    set_time(30);
    EXPECT_FLOAT_EQ(entrance("room.x", 5, 1), 0);

    EXPECT_FLOAT_EQ(pulse(0.7f, 1), 1);
    for (double t : {0.0, 0.25, 0.5, 0.75}) {
        set_time(t);
        const float p = pulse(1, 0);
        EXPECT_NEAR(p, 0.5f + 0.5f * std::sin(2 * 3.14159265f * float(t)), 1e-4);
    }
    frames.end();
}

TEST_F(DrawKit, ButtonStylesLabelsAndClicks) {
    int clicks = 0;
    set_click_sound([&] { ++clicks; });
    // Styles 0, 9 and -1 take the grey row: at rest the top colour is its top RGB.
    for (int style : {0, 9, -1, 1, 5}) {
        frames.begin();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        ImDrawList* list = ImGui::GetWindowDrawList();
        const int before = list->VtxBuffer.Size;
        button("Play##one", 100, 30, style);
        const uint32_t top = list->VtxBuffer[before].col;
        ImGui::End();
        frames.end();
        const uint32_t expected = style == 1 ? 0xff2b6077u : style == 5 ? 0xff8c3321u : 0xff303a3du;
        EXPECT_EQ(top, expected) << style;
    }
    // "##" tails: the label shows only the part before; two tails are two ids.
    frames.begin();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 400));
    ImGui::Begin("labels", nullptr, ImGuiWindowFlags_NoDecoration);
    ImDrawList* host = ImGui::GetWindowDrawList();
    int before = host->VtxBuffer.Size;
    button("Go", 100, 30);
    const int plain = host->VtxBuffer.Size - before;
    before = host->VtxBuffer.Size;
    button("Go##a long tail", 100, 30);
    EXPECT_EQ(host->VtxBuffer.Size - before, plain);
    const ImGuiID a = ImGui::GetID("Go##a");
    const ImGuiID b = ImGui::GetID("Go##b");
    EXPECT_NE(a, b);
    ImGui::End();
    frames.end();

    // A click on an enabled button plays the sound; a disabled one never answers and draws at 0.45.
    const ImVec2 centre(50, 15);
    for (bool enabled : {true, false}) {
        clicks = 0;
        bool clicked = false;
        uint32_t border = 0;
        for (int f = 0; f < 4; ++f) {
            frames.pointer(centre.x, centre.y);
            ImGui::GetIO().MouseDown[0] = f == 1;
            frames.begin();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
            ImDrawList* list = ImGui::GetWindowDrawList();
            const int before = list->VtxBuffer.Size;
            clicked |= button("Press", 100, 30, 1, enabled);
            // After the gradient's four vertices, the border's first vertex.
            border = list->VtxBuffer[before + 4].col;
            ImGui::End();
            frames.end();
        }
        ImGui::GetIO().MouseDown[0] = false;
        EXPECT_EQ(clicked, enabled);
        EXPECT_EQ(clicks, enabled ? 1 : 0);
        EXPECT_EQ(border >> 24, enabled ? 255u : 114u);
    }
}

TEST_F(DrawKit, TextFieldKeepsAtMost255BytesWholeCharacters) {
    frames.begin();
    ImGui::Begin("host");
    std::string ascii(300, 'a');
    text_field("##name", "Name", ascii, 200);
    EXPECT_EQ(ascii, std::string(255, 'a'));
    // Three-byte Hangul: 85 whole syllables fit in 255 bytes; 254 plus a split one keeps 252.
    std::string korean;
    for (int i = 0; i < 100; ++i) korean += "\xea\xb0\x80";
    text_field("##k", "", korean, 200);
    EXPECT_EQ(korean.size(), 255u);
    std::string shifted = "x" + korean;
    text_field("##s", "", shifted, 200);
    EXPECT_EQ(shifted.size(), 253u);
    EXPECT_EQ(static_cast<unsigned char>(shifted.back()), 0x80);
    std::string short_text = "short";
    text_field("##t", "", short_text, 200, true);
    EXPECT_EQ(short_text, "short");
    ImGui::End();
    end_edit_frame();
    frames.end();
}

TEST_F(DrawKit, ProgressEndsAndSheen) {
    frames.begin();
    auto fill_width = [](float fraction, float w) {
        auto list = fresh_list();
        draw_progress(list.get(), fraction, 100, 100, w, 10);
        const auto q = quads(*list);
        // Track, then the fill (when any), then the sheen (when any): fills are 0xff8ed2f3 at top-left.
        for (const auto& quad : q) {
            if (quad.colour == 0xff8ed2f3u) return quad.max.x - quad.min.x;
        }
        return 0.0f;
    };
    EXPECT_FLOAT_EQ(fill_width(-1, 200), 0);
    EXPECT_FLOAT_EQ(fill_width(2, 200), 200);
    EXPECT_FLOAT_EQ(fill_width(0.25f, 200), 50);
    EXPECT_FLOAT_EQ(fill_width(std::nanf(""), 200), 0);
    set_time(0.5);  // sheen phase 0.4
    auto sheen_quads = [](float fraction, float w) {
        auto list = fresh_list();
        draw_progress(list.get(), fraction, 100, 100, w, 10);
        int n = 0;
        for (const auto& quad : quads(*list)) n += quad.colour == 0u;
        return n;
    };
    EXPECT_EQ(sheen_quads(1, 20), 0);  // at most 20 units of fill: no sheen
    EXPECT_EQ(sheen_quads(1, 200), 1);
    frames.end();
}

TEST_F(DrawKit, ImagesPlaceholderAndCrop) {
    frames.begin();
    {
        auto list = fresh_list();
        draw_image(list.get(), Image{}, 0, 0, 10, 10);
        ASSERT_EQ(quads(*list).size(), 1u);
        EXPECT_EQ(quads(*list)[0].colour, 0xff0a0c0cu);
        draw_image_raw(list.get(), SpriteRef{}, 0, 0, 10, 10);
        EXPECT_EQ(quads(*list).size(), 1u);  // no texture: nothing
    }
    {
        // A 200 x 100 picture cropped into a square keeps its middle half across.
        auto list = fresh_list();
        draw_image(list.get(), Image{7, 200, 100}, 0, 0, 50, 50, 0xffffffff, true);
        const ImDrawVert& v0 = list->VtxBuffer[0];
        const ImDrawVert& v2 = list->VtxBuffer[2];
        EXPECT_FLOAT_EQ(v0.uv.x, 0.25f);
        EXPECT_FLOAT_EQ(v2.uv.x, 0.75f);
        EXPECT_FLOAT_EQ(v0.uv.y, 0);
        EXPECT_FLOAT_EQ(v2.uv.y, 1);
    }
    frames.end();
}

TEST_F(DrawKit, AreasPlaceWindowsOnTheCanvas) {
    fit_canvas(3200, 1800, {});
    frames.begin();
    EXPECT_TRUE(begin_area("area", 100, 50, 300, 200));
    EXPECT_FLOAT_EQ(ImGui::GetWindowPos().x, 200);
    EXPECT_FLOAT_EQ(ImGui::GetWindowPos().y, 100);
    EXPECT_FLOAT_EQ(ImGui::GetWindowSize().x, 600);
    end_area();
    frames.end();
    fit_canvas(1600, 900, {});
    EXPECT_STREQ(this_pc(), "this PC");
}

}  // namespace
}  // namespace lkv::ui
