// A shadowed text gives the draw list exactly what its two plain draws give: the same vertices,
// indices and command counts, whatever the clip cuts off; an idle text field lays out, registers
// and draws what the library's own field does while nobody uses it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Engine/UI/imgui_compat.h"

namespace {

// What a draw list held at one moment, copied so that two runs can be compared after the list has
// been emptied and filled again.
struct Drawn {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    std::vector<unsigned> counts;  // each command's element count
    // The index the next primitive's first vertex would get: if it differed, drawing added after
    // the text would point at the wrong vertices.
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

// Each case is drawn twice into the same foreground list, first as two plain draws and then as one
// shadowed call, and the two snapshots must match. One frame stays open throughout, as the font
// and the list belong to it.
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
        // Null leaves only the list's own clip. The branch before the comparisons tells the boxes
        // apart by address, so a case has to point at the named box itself, not at an equal copy.
        const ImVec4* box = nullptr;  // clipped to it as well
    };
    const ImVec4 wide(0, 0, 800, 600);
    const ImVec4 roomy(5, 5, 300, 40), tight(5, 9, 300, 40), narrow(5, 5, 60, 40), off_the_list(-100, 5, 300, 40);
    // At even 3 pixels a glyph, 300 of them from x = 10 would reach 910, past the wide clip's
    // right edge at 800, so this line is cut as well as long.
    const std::string long_line(300, 'w');
    // Several clip edges lie between the text and its shadow, one pixel down and right. For "Open"
    // at y = 0 the text line spans 0 to 13 and the shadow's 1 to 14, so a clip starting at 13.5
    // lets only the shadow's line reach in. With "two lines" the second line spans 23 to 36, and
    // the clip ends at 30, inside it. The broken text stops after two bytes of a three-byte
    // character, where a decoder must not read past the end.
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
        {"in a box it fits", "Reporter12 (#12)", 13, ImVec2(10, 10), wide, 0xaa000000, 0xffffffff, &roomy},
        {"in a box cutting its top", "Reporter12 (#12)", 13, ImVec2(10, 8), wide, 0xaa000000, 0xffffffff, &tight},
        {"in a box cutting its end", "Reporter12 (#12)", 13, ImVec2(10, 10), wide, 0xaa000000, 0xffffffff, &narrow},
        {"in a box past the list's clip", "Reporter12 (#12)", 13, ImVec2(2, 10), ImVec4(4, 0, 800, 600), 0xaa000000,
         0xffffffff, &off_the_list},
        {"blanks in a box", "   ", 13, ImVec2(10, 10), wide, 0xaa000000, 0xffffffff, &narrow},
        {"two lines in a box", "first\nsecond", 13, ImVec2(10, 10), wide, 0xaa000000, 0xffffffff, &roomy},
    };
    for (const Case& c : cases) {
        const char* begin = c.text.data();
        const char* end = begin + c.text.size();
        const auto draw = [&](bool shadowed) {
            // The reset empties the list's texture and clip stacks along with its buffers, so both
            // are pushed again before anything is drawn.
            list->_ResetForNewFrame();
            list->PushTextureID(font->ContainerAtlas->TexID);
            list->PushClipRect(ImVec2(c.clip.x, c.clip.y), ImVec2(c.clip.z, c.clip.w));
            list->AddRectFilled(ImVec2(0, 0), ImVec2(4, 4), 0xff00ff00);  // something before the text
            if (shadowed) {
                eng::imgui_compat::add_text_shadowed(list, font, c.pixels, c.pos, c.shadow, c.colour, begin, end, c.box);
            } else {
                // The last argument intersects the box with the clip already set, as clip_to does.
                // For the box past the list's clip, (-100, 5, 300, 40) within (4, 0, 800, 600)
                // gives (4, 5, 300, 40), so text starting at x = 2 is still cut at 4.
                if (c.box) list->PushClipRect(ImVec2(c.box->x, c.box->y), ImVec2(c.box->z, c.box->w), true);
                // The shadow goes first, so that the text's vertices come later and cover it.
                eng::imgui_compat::add_text(list, font, c.pixels, ImVec2(c.pos.x + 1, c.pos.y + 1), c.shadow, begin, end);
                eng::imgui_compat::add_text(list, font, c.pixels, c.pos, c.colour, begin, end);
                if (c.box) list->PopClipRect();
            }
            // This rectangle shows whether the list's clip is back in force: after a box that was
            // pushed and popped it must not share the boxed text's command.
            list->AddRectFilled(ImVec2(0, 0), ImVec2(4, 4), 0xff0000ff);  // something after it
            return drawn(*list);
        };
        Drawn two = draw(false);
        Drawn one = draw(true);
        // The plain draws push the box even when it cuts nothing, while the shadowed call leaves
        // it out, so the command counts differ by design. For a fitting text of n indices, {6, n,
        // 6} is folded into {12 + n}, each rectangle taking 6. The case with a line break is kept
        // out of this branch, so its counts must match as they are.
        if ((c.box == &roomy && c.text.find('\n') == std::string::npos) || (c.box == &narrow && c.text == "   ")) {
            // Nothing to cut: the text goes into the command before it, and so does what follows.
            EXPECT_EQ(one.counts.size(), 1u) << c.what;
            unsigned elements = 0;
            for (unsigned n : two.counts) elements += n;
            one.counts.assign(1, elements);
            two.counts = one.counts;
        }
        // This has to stop the test on a mismatch, because the memcmp after it reads that many
        // vertices from both arrays.
        ASSERT_EQ(one.vertices.size(), two.vertices.size()) << c.what;
        EXPECT_EQ(std::memcmp(one.vertices.data(), two.vertices.data(), two.vertices.size() * sizeof(ImDrawVert)), 0)
            << c.what;
        EXPECT_EQ(one.indices, two.indices) << c.what;
        EXPECT_EQ(one.counts, two.counts) << c.what;
        EXPECT_EQ(one.current, two.current) << c.what;
    }
    // The list goes back empty and with a full-screen clip, so the last case's drawing is not part
    // of the frame about to end.
    list->_ResetForNewFrame();
    list->PushClipRectFullScreen();
    frames.end();
}

// One frame's result for the text field: the window's whole draw list, what the library recorded
// for the last item, and where the layout cursor ended up.
struct Field {
    Drawn drawn;
    // The vertices already in the window's list before the field, such as the button's; more than
    // this at the end proves that the field drew something.
    int first_vertex = 0;
    ImGuiID id = 0;
    ImGuiItemFlags in_flags = 0;
    ImGuiItemStatusFlags status = 0;
    ImRect rect, nav_rect;
    ImVec2 cursor, cursor_max;
    // stood_in is true when idle_text_field took the field on, and false when the library's own
    // was submitted.
    bool active = false, stood_in = false;
};

TEST(IdleTextField, DrawsAndRegistersWhatTheLibrarysIdleFieldDoes) {
    Tessel::test::HeadlessFrames frames;
    struct Case {
        const char* what;
        const char* text;
        const char* hint;
        float width, padding_y;
        bool disabled;
    };
    const std::vector<Case> cases = {
        {"a number", "1250", "", 54, 3.5f, false},
        {"empty with a hint", "", "YYYY-MM-DD HH:MM", 120, 3, false},
        {"empty without a hint", "", "", 120, 3, false},
        {"longer than the box", "Win 25 matches in a row without ever leaving the map", "", 80.5f, 2.25f, false},
        {"outside the font", "\xed\x95\x9c\xea\xb8\x80 caf\xc3\xa9", "", 120, 3, false},
        {"switched off", "17", "", 54, 3, true},
        {"switched off, hint shown", "", "a note", 54, 3, true},
    };
    for (const Case& c : cases) {
        const auto frame = [&](bool idle) {
            frames.begin();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(800, 600));
            ImGui::Begin("fields", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
            ImGuiWindow* window = ImGui::GetCurrentWindow();
            ImGui::Button("first");  // where the window's keyboard focus starts
            ImGui::GetStyle().FrameBorderSize = 1;  // the field's own style has none
            const ImVec2 padding(4.5f, c.padding_y);
            const unsigned frame_colour = 0x10ffffffu, text_colour = 0xffe0e4e4u;
            if (!idle) {
                ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, padding);
                ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
                ImGui::PushStyleColor(ImGuiCol_FrameBg, frame_colour);
                ImGui::PushStyleColor(ImGuiCol_Text, text_colour);
            }
            ImGui::SetCursorScreenPos(ImVec2(40.25f, 100.75f));
            ImGui::SetNextItemWidth(c.width);
            if (c.disabled) ImGui::BeginDisabled();
            Field f;
            const ImDrawList& list = *window->DrawList;
            f.first_vertex = list.VtxBuffer.Size;
            // The zeroed buffer and the limit of 95 copied bytes keep the text terminated whatever
            // its length.
            char buffer[96] = {};
            std::strncpy(buffer, c.text, sizeof buffer - 1);
            f.stood_in = idle && eng::imgui_compat::idle_text_field("##edit", c.hint, buffer, buffer + std::strlen(buffer),
                                                                    padding, text_colour, frame_colour);
            if (!f.stood_in) ImGui::InputTextWithHint("##edit", c.hint, buffer, sizeof buffer);
            f.drawn = drawn(list);
            // The item queries describe the last item submitted, so they are read before anything
            // else is added to the window.
            f.id = ImGui::GetItemID();
            f.in_flags = ImGui::GetItemFlags();
            f.status = ImGui::GetItemStatusFlags();
            f.rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            f.nav_rect = GImGui->LastItemData.NavRect;
            f.active = ImGui::IsItemActive();
            f.cursor = window->DC.CursorPos;
            f.cursor_max = window->DC.CursorMaxPos;
            if (c.disabled) ImGui::EndDisabled();
            if (!idle) {
                ImGui::PopStyleColor(2);
                ImGui::PopStyleVar(2);
            }
            ImGui::End();
            frames.end();
            return f;
        };
        for (int i = 0; i < 3; ++i) frame(false);  // the window appears, and the pad's first look settles
        const Field library = frame(false);
        const Field ours = frame(true);
        ASSERT_TRUE(ours.stood_in) << c.what;
        ASSERT_EQ(ours.drawn.vertices.size(), library.drawn.vertices.size()) << c.what;
        // Without this, two fields that both drew nothing would compare equal.
        ASSERT_GT(ours.drawn.vertices.size(), size_t(library.first_vertex)) << c.what << ": nothing drawn";
        EXPECT_EQ(std::memcmp(ours.drawn.vertices.data(), library.drawn.vertices.data(),
                              library.drawn.vertices.size() * sizeof(ImDrawVert)),
                  0)
            << c.what;
        EXPECT_EQ(ours.drawn.indices, library.drawn.indices) << c.what;
        EXPECT_EQ(ours.drawn.counts, library.drawn.counts) << c.what;
        EXPECT_EQ(ours.id, library.id) << c.what;
        EXPECT_EQ(ours.in_flags, library.in_flags) << c.what;
        EXPECT_EQ(ours.status, library.status) << c.what;
        // A rectangle is four floats without padding, so comparing bytes demands exact equality,
        // with no tolerance.
        EXPECT_EQ(std::memcmp(&ours.rect, &library.rect, sizeof(ImRect)), 0) << c.what;
        EXPECT_EQ(std::memcmp(&ours.nav_rect, &library.nav_rect, sizeof(ImRect)), 0) << c.what;
        EXPECT_EQ(ours.cursor.x, library.cursor.x) << c.what;
        EXPECT_EQ(ours.cursor.y, library.cursor.y) << c.what;
        // The furthest point the layout reached feeds the window's content size, so a difference
        // here would change its scrolling even if the drawing matched.
        EXPECT_EQ(ours.cursor_max.x, library.cursor_max.x) << c.what;
        EXPECT_EQ(ours.cursor_max.y, library.cursor_max.y) << c.what;
        EXPECT_FALSE(library.active) << c.what;
    }
}

// Under the pointer, or while it holds the keyboard, the field is the library's own.
TEST(IdleTextField, StandsAsideWhenPointedAtOrTyping) {
    Tessel::test::HeadlessFrames frames;
    char buffer[16] = "12";
    const auto frame = [&](float px, float py, bool press) {
        frames.pointer(px, py);
        ImGui::GetIO().MouseDown[0] = press;
        frames.begin();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("fields", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::Button("first");
        ImGui::SetCursorScreenPos(ImVec2(40, 100));
        ImGui::SetNextItemWidth(60);
        const bool idle = eng::imgui_compat::idle_text_field("##edit", "", buffer, buffer + std::strlen(buffer),
                                                             ImVec2(4, 3), 0xffffffffu, 0u);
        if (!idle) ImGui::InputTextWithHint("##edit", "", buffer, sizeof buffer);
        const bool active = ImGui::IsItemActive();
        ImGui::End();
        frames.end();
        return std::pair(idle, active);
    };
    // The order of these frames matters, as each builds on the state the last one left. The field
    // starts at (40, 100) and is 60 wide, so (300, 250) is in the window but off the field, while
    // (41, 101) is just inside its corner.
    for (int i = 0; i < 3; ++i) frame(300, 250, false);
    EXPECT_TRUE(frame(300, 250, false).first);
    EXPECT_FALSE(frame(41, 101, false).first);  // pointed at
    EXPECT_FALSE(frame(50, 105, true).first);   // clicked
    // The button is let go away from the field, which is no new click elsewhere, so the field
    // stays active although nothing points at it.
    const auto typing = frame(300, 250, false);  // pointer gone, the field keeps the keyboard
    EXPECT_FALSE(typing.first);
    EXPECT_TRUE(typing.second);
}

}  // namespace
