// A shadowed text gives the draw list exactly what its two plain draws give: the same vertices,
// indices and command counts, whatever the clip cuts off.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Engine/UI/imgui_compat.h"

namespace {

struct Drawn {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    std::vector<unsigned> counts;  // each command's element count
    unsigned current = 0;
};

Drawn drawn(const ImDrawList& list) {
    Drawn d;
    d.vertices.assign(list.VtxBuffer.Data, list.VtxBuffer.Data + list.VtxBuffer.Size);
    d.indices.assign(list.IdxBuffer.Data, list.IdxBuffer.Data + list.IdxBuffer.Size);
    for (const ImDrawCmd& c : list.CmdBuffer) d.counts.push_back(c.ElemCount);
    d.current = list._VtxCurrentIdx;
    return d;
}

TEST(ShadowedText, GivesWhatTwoPlainDrawsGive) {
    Tessel::test::HeadlessFrames frames;
    frames.begin();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    ImFont* font = ImGui::GetFont();
    struct Case {
        const char* what;
        std::string text;
        float pixels;
        ImVec2 pos;
        ImVec4 clip;
        unsigned shadow, colour;
    };
    const ImVec4 wide(0, 0, 800, 600);
    const std::string long_line(300, 'w');
    const std::vector<Case> cases = {
        {"plain", "Reporter12 (#12)", 13, ImVec2(10, 10), wide, 0xaa000000, 0xffe8ecec},
        {"scaled, off the pixel grid", "Soldier7  (#5007)", 17.4f, ImVec2(10.6f, 20.3f), wide, 0xaa000000, 0xffffffff},
        {"cut on the right", "A notice for the members of this clan", 13, ImVec2(100, 10), ImVec4(0, 0, 180, 600),
         0xaa000000, 0xffffffff},
        {"cut on the left", "Mark actioned", 13, ImVec2(10, 10), ImVec4(40, 0, 800, 600), 0xaa000000, 0xffffffff},
        {"shadow only past the right edge", "ab", 13, ImVec2(100, 10), ImVec4(0, 0, 107.5f, 600), 0xaa000000,
         0xffffffff},
        {"text above the clip, shadow in it", "Open", 13, ImVec2(10, 0), ImVec4(0, 13.5f, 800, 600), 0xaa000000,
         0xffffffff},
        {"below the clip", "Open", 13, ImVec2(10, 700), wide, 0xaa000000, 0xffffffff},
        {"no shadow alpha", "Dismissed", 13, ImVec2(10, 10), wide, 0x00000000, 0x01ffffff},
        {"nothing visible", "Dismissed", 13, ImVec2(10, 10), wide, 0, 0},
        {"spaces, tabs and a return", " a\tb \r c ", 13, ImVec2(10, 10), wide, 0xaa000000, 0xffffffff},
        {"outside the font", "caf\xc3\xa9 \xed\x95\x9c\xea\xb8\x80", 13, ImVec2(10, 10), wide, 0xaa000000,
         0xffffffff},
        {"broken UTF-8", "ab\xe2\x82", 13, ImVec2(10, 10), wide, 0xaa000000, 0xffffffff},
        {"two lines", "first\nsecond", 13, ImVec2(10, 10), ImVec4(0, 0, 800, 30), 0xaa000000, 0xffffffff},
        {"longer than a label", long_line, 13, ImVec2(10, 10), wide, 0xaa000000, 0xffffffff},
        {"empty", "", 13, ImVec2(10, 10), wide, 0xaa000000, 0xffffffff},
    };
    for (const Case& c : cases) {
        const char* begin = c.text.data();
        const char* end = begin + c.text.size();
        const auto draw = [&](bool shadowed) {
            list->_ResetForNewFrame();
            list->PushTextureID(font->ContainerAtlas->TexID);
            list->PushClipRect(ImVec2(c.clip.x, c.clip.y), ImVec2(c.clip.z, c.clip.w));
            list->AddRectFilled(ImVec2(0, 0), ImVec2(4, 4), 0xff00ff00);  // something before the text
            if (shadowed) {
                eng::imgui_compat::add_text_shadowed(list, font, c.pixels, c.pos, c.shadow, c.colour, begin, end);
            } else {
                eng::imgui_compat::add_text(list, font, c.pixels, ImVec2(c.pos.x + 1, c.pos.y + 1), c.shadow, begin, end);
                eng::imgui_compat::add_text(list, font, c.pixels, c.pos, c.colour, begin, end);
            }
            return drawn(*list);
        };
        const Drawn two = draw(false);
        const Drawn one = draw(true);
        ASSERT_EQ(one.vertices.size(), two.vertices.size()) << c.what;
        EXPECT_EQ(std::memcmp(one.vertices.data(), two.vertices.data(), two.vertices.size() * sizeof(ImDrawVert)), 0)
            << c.what;
        EXPECT_EQ(one.indices, two.indices) << c.what;
        EXPECT_EQ(one.counts, two.counts) << c.what;
        EXPECT_EQ(one.current, two.current) << c.what;
    }
    list->_ResetForNewFrame();
    list->PushClipRectFullScreen();
    frames.end();
}

}  // namespace
