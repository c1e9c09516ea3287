// The page node widgets, edit box and combo box over the page "PageTest", in headless frames with
// the pointer and buttons injected: frames are read back from the draw lists.
#include "Game/UI/Kit/page_widgets.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "Engine/UI/imgui_compat.h"
#include "Game/UI/Kit/kit_context.h"
#include "Game/UI/Kit/kit_test_support.h"
#include "Game/UI/Kit/page_test_support.h"

namespace lkv::ui {
namespace {

using test::frame_of;
using test::sheet_images;
using test::test_page;

class PageWidgets : public ::testing::Test {
protected:
    ScopedKitContext kit;
    ~PageWidgets() override { set_hint_target(nullptr); }
    // Runs a frame drawing `draw` and returns the sheet images it added to the page window.
    template <class Draw>
    std::vector<test::DrawnImage> images(Draw&& draw) {
        std::vector<test::DrawnImage> out;
        f.frame([&] {
            const size_t before = sheet_images(*ImGui::GetWindowDrawList()).size();
            draw();
            auto all = sheet_images(*ImGui::GetWindowDrawList());
            out.assign(all.begin() + long(before), all.end());
        });
        return out;
    }
    bool has_colour(uint32_t colour) {
        for (const auto& q : test::quads(*ImGui::GetWindowDrawList())) {
            if (q.colour == colour) return true;
        }
        return false;
    }
    // One frame of the combo with the pointer at (x, y): what node_combo returned.
    bool combo_frame(const Page& page, int id, int& choice, std::span<const std::string> items, float x, float y,
                     bool down) {
        bool result = false;
        f.mouse(x, y, down);
        f.frame([&] { result = node_combo(page, id, choice, items); });
        return result;
    }
    // A click on the box at (x, box_y) opens the list and a click at (x, row_y) picks: what
    // node_combo returned in the frame of the pick's release.
    bool open_and_pick(const Page& page, int id, int& choice, std::span<const std::string> items, float x,
                       float box_y, float row_y) {
        combo_frame(page, id, choice, items, x, box_y, false);
        combo_frame(page, id, choice, items, x, box_y, true);
        combo_frame(page, id, choice, items, x, box_y, false);  // opens
        combo_frame(page, id, choice, items, x, row_y, false);
        combo_frame(page, id, choice, items, x, row_y, true);
        return combo_frame(page, id, choice, items, x, row_y, false);
    }
    test::PageFrames f;
};

TEST_F(PageWidgets, ButtonFramesByCountAndState) {
    const Page& page = test_page();
    struct Case {
        int id;
        const char* sprite;
        int frames;
        int hovered, pressed;  // -1: nothing drawn
    };
    const Case cases[] = {{10, "btn_one", 1, -1, -1}, {11, "btn_two", 2, 1, 1}, {12, "start_1", 4, 1, 2}};
    for (const Case& c : cases) {
        float l, t, r, b;
        ASSERT_TRUE(page.rect_of(c.id, "BUTTON", l, t, r, b));
        f.mouse((l + r) / 2, (t + b) / 2);
        images([&] { node_button(page, c.id); });  // the window learns it is under the pointer
        auto hovered = images([&] { node_button(page, c.id); });
        f.mouse((l + r) / 2, (t + b) / 2, true);
        auto pressed = images([&] { node_button(page, c.id); });
        for (auto [drawn, want] : {std::pair{&hovered, c.hovered}, std::pair{&pressed, c.pressed}}) {
            if (want < 0) {
                EXPECT_TRUE(drawn->empty()) << c.id;
            } else {
                ASSERT_EQ(drawn->size(), 1u) << c.id;
                EXPECT_EQ(frame_of((*drawn)[0], c.sprite, c.frames), want) << c.id;
            }
        }
        f.mouse(0, 760);
        images([&] { node_button(page, c.id); });
        // Chosen keeps the pressed frame with the pointer elsewhere.
        auto chosen = images([&] { node_button(page, c.id, true, nullptr, nullptr, true); });
        if (c.frames > 1) {
            ASSERT_EQ(chosen.size(), 1u);
            EXPECT_EQ(frame_of(chosen[0], c.sprite, c.frames), std::min(c.frames - 1, 2));
        }
    }
}

TEST_F(PageWidgets, DisabledButtonVeilHintAndClick) {
    const Page& page = test_page();
    std::string hint;
    set_hint_target(&hint);
    float l, t, r, b;
    ASSERT_TRUE(page.rect_of(12, "BUTTON", l, t, r, b));
    f.mouse((l + r) / 2, (t + b) / 2);
    bool clicked = false;
    f.frame([&] { node_button(page, 12, false, nullptr, "Start"); });
    f.mouse((l + r) / 2, (t + b) / 2, true);
    f.frame([&] { clicked |= node_button(page, 12, false, nullptr, "Start"); });
    f.mouse((l + r) / 2, (t + b) / 2, false);
    f.frame([&] {
        clicked |= node_button(page, 12, false, nullptr, "Start");
        EXPECT_TRUE(has_colour(0x78000000));
    });
    EXPECT_FALSE(clicked);
    EXPECT_EQ(f.clicks, 0);
    EXPECT_EQ(hint, "Start");  // into the target, not a tooltip
    // Enabled, the same press and release clicks once, with the sound.
    f.mouse((l + r) / 2, (t + b) / 2, true);
    f.frame([&] { clicked |= node_button(page, 12); });
    f.mouse((l + r) / 2, (t + b) / 2, false);
    f.frame([&] { clicked |= node_button(page, 12); });
    EXPECT_TRUE(clicked);
    EXPECT_EQ(f.clicks, 1);
    // Released away from the button: no click.
    clicked = false;
    f.mouse((l + r) / 2, (t + b) / 2, true);
    f.frame([&] { clicked |= node_button(page, 12); });
    f.mouse(900, 700, false);
    f.frame([&] { clicked |= node_button(page, 12); });
    EXPECT_FALSE(clicked);
}

TEST_F(PageWidgets, TabsCaptionsByOrderAndSilentCurrentClick) {
    // The first usable tab is captioned, the second drawn from its sprite; the TAB without a
    // usable RECT does not count, so the captions follow the order of the usable ones.
    Page page = parse_page_text(
        "*PAGE\n{\n*TABCTRL\n{\n*ID 5\n*RECT 0 0 300 24\n"
        "*TAB\n{\n*ID 9\n*RECT 0 0 0 0\n}\n"
        "*TAB\n{\n*ID 7\n*RECT 0 0 100 24\n*UNITTEX \"tab_character_1\"\n}\n"
        "*TAB\n{\n*ID 3\n*RECT 100 0 200 24\n*UNITTEX \"tab_weapon_1\"\n}\n}\n}\n");
    const std::string captions[] = {"First", ""};
    f.mouse(150, 12);
    int result = -2;
    f.frame([&] { node_tabs(page, 5, 7, {}, captions); });
    auto drawn = images([&] { result = node_tabs(page, 5, 7, {}, captions); });
    EXPECT_EQ(result, -1);
    // Tab 3 hovered, 2 frames, not chosen: frame 1 at alpha 150. Tab 7 is a text tab.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(frame_of(drawn[0], "tab_weapon_1", 2), 1);
    EXPECT_EQ(drawn[0].colour, 0x96ffffffu);
    // Chosen, the same tab shows its last frame at full alpha.
    drawn = images([&] { node_tabs(page, 5, 3, {}, captions); });
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].colour, 0xffffffffu);
    // Clicking the current tab returns it without the sound; another tab clicks.
    f.mouse(150, 12, true);
    f.frame([&] { node_tabs(page, 5, 3, {}, captions); });
    f.mouse(150, 12, false);
    f.frame([&] { result = node_tabs(page, 5, 3, {}, captions); });
    EXPECT_EQ(result, 3);
    EXPECT_EQ(f.clicks, 0);
    f.mouse(150, 12, true);
    f.frame([&] { node_tabs(page, 5, 7, {}, captions); });
    f.mouse(150, 12, false);
    f.frame([&] { result = node_tabs(page, 5, 7, {}, captions); });
    EXPECT_EQ(result, 3);
    EXPECT_EQ(f.clicks, 1);
    // A disabled tab is veiled and never clicked.
    f.mouse(150, 12, true);
    f.frame([&] { node_tabs(page, 5, 7, [](int id) { return id != 3; }, captions); });
    f.mouse(150, 12, false);
    f.frame([&] {
        result = node_tabs(page, 5, 7, [](int id) { return id != 3; }, captions);
        EXPECT_TRUE(has_colour(0x78000000));
    });
    EXPECT_EQ(result, -1);
}

TEST_F(PageWidgets, BarsAndDurability) {
    const Page& page = test_page();
    // A disabled HORIZBAR clicked on the right: 0, caption grey.
    float l, t, r, b;
    ASSERT_TRUE(page.rect_of(50, "HORIZBAR", l, t, r, b));
    int result = 5;
    f.mouse(r - 5, (t + b) / 2, true);
    f.frame([&] { node_horizbar(page, 50, "Map", false); });
    f.mouse(r - 5, (t + b) / 2, false);
    f.frame([&] {
        result = node_horizbar(page, 50, "Map", false);
        EXPECT_TRUE(has_colour(0xff929696));
    });
    EXPECT_EQ(result, 0);
    f.mouse(r - 5, (t + b) / 2, true);
    f.frame([&] { node_horizbar(page, 50, "Map", true); });
    f.mouse(r - 5, (t + b) / 2, false);
    f.frame([&] { result = node_horizbar(page, 50, "Map", true); });
    EXPECT_EQ(result, 1);

    ASSERT_TRUE(page.rect_of(60, "VALUEBAR", l, t, r, b));
    for (auto [fill, width] : {std::pair{1.5f, r - l}, std::pair{-1.0f, 0.0f}, std::pair{0.25f, (r - l) / 4}}) {
        const float fraction = fill;  // a copy: clang 14's lambdas cannot capture a binding
        const auto drawn = images([&] { node_valuebar(page, 60, fraction); });
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_NEAR(drawn[0].max.x - drawn[0].min.x, page_dx(width), 1e-3f) << fraction;
    }
    // Durability 0: only the background sprite.
    EXPECT_EQ(images([&] { draw_durability(0, 0, 100, 10, 0); }).size(), 1u);
    EXPECT_EQ(images([&] { draw_durability(0, 0, 100, 10, 0.5f); }).size(), 2u);
}

TEST_F(PageWidgets, EditLimits) {
    const std::string long_text(300, 'a');
    struct Case {
        const char* limit;  // LIMITTEXT, or null
        size_t kept;
    };
    for (const Case c : {Case{"0", 1}, Case{"1", 1}, Case{"500", 250}, Case{nullptr, 64}, Case{"20", 20}}) {
        std::string text = "*EDIT\n{\n*ID 4\n*RECT 0 0 200 20\n";
        if (c.limit) text += std::string("*LIMITTEXT ") + c.limit + "\n";
        Page page = parse_page_text(text + "}\n");
        std::string value = long_text;
        f.frame([&] { node_edit(page, 4, value); });
        EXPECT_EQ(value.size(), c.kept) << (c.limit ? c.limit : "none");
    }
    // A Korean text cut inside its second syllable keeps only whole ones.
    std::string korean = "\xed\x8f\xad\xed\x8c\x8c";  // two 3-byte syllables
    f.frame([&] { edit_box(1, 0, 0, 100, 20, korean, 4); });
    EXPECT_EQ(korean, "\xed\x8f\xad");
    // A missing or unusable EDIT: nothing, false.
    std::string untouched = long_text;
    f.frame([&] { EXPECT_FALSE(node_edit(test_page(), 999, untouched)); });
    EXPECT_EQ(untouched, long_text);
}

TEST_F(PageWidgets, EditPasswordDisabledAndEnter) {
    std::string secret = "hunter2";
    bool enter = false;
    f.mouse(50, 10);
    f.frame([&] { edit_box(2, 0, 0, 200, 20, secret, 64, nullptr, true); });
    f.mouse(50, 10, true);
    f.frame([&] { edit_box(2, 0, 0, 200, 20, secret, 64, nullptr, true); });
    f.mouse(50, 10, false);
    f.frame([&] { edit_box(2, 0, 0, 200, 20, secret, 64, nullptr, true); });
    ImGui::GetIO().AddInputCharacter('x');
    f.frame([&] { edit_box(2, 0, 0, 200, 20, secret, 64, nullptr, true); });
    EXPECT_EQ(secret, "hunter2x");  // masked on screen, clear for the caller
    f.frames.press(ImGui::GetIO().KeyMap[ImGuiKey_Enter]);
    f.frame([&] { enter = edit_box(2, 0, 0, 200, 20, secret, 64, nullptr, true); });
    f.frames.release_keys();
    EXPECT_TRUE(enter);
    // Disabled: veiled, never Enter.
    f.frames.press(ImGui::GetIO().KeyMap[ImGuiKey_Enter]);
    f.frame([&] {
        enter = edit_box(2, 0, 0, 200, 20, secret, 64, nullptr, true, false);
        EXPECT_TRUE(has_colour(0x6e000000));
    });
    f.frames.release_keys();
    EXPECT_FALSE(enter);
}

TEST_F(PageWidgets, ComboGeometryChoiceAndNoItems) {
    Page page = parse_page_text(
        "*PAGE\n{\n*COMBOBOX\n{\n*ID 1\n*RECT 0 280 200 300\n}\n"
        "*COMBOBOX\n{\n*ID 2\n*RECT 300 200 500 220\n*STYLE \"up\"\n}\n}\n");
    const std::string items[] = {"a", "b", "c", "d", "e"};
    // No items: nothing drawn, false, the choice left alone.
    int choice = 9;
    f.frame([&] {
        const int before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        EXPECT_FALSE(node_combo(page, 1, choice, {}));
        EXPECT_EQ(ImGui::GetWindowDrawList()->VtxBuffer.Size, before);
    });
    EXPECT_EQ(choice, 9);
    // A choice beyond three items shows and stores the last.
    f.frame([&] { node_combo(page, 1, choice, std::span(items, 3)); });
    EXPECT_EQ(choice, 2);

    struct Case {
        int id;
        float box_x, box_y;  // where to click to open
        float row_y;         // a point on the row to pick
        int picked;
    };
    // Down from 300: rows 300..400; up from 200: rows 100..200.
    for (const Case c : {Case{1, 100, 290, 390, 4}, Case{2, 400, 210, 110, 0}, Case{2, 400, 210, 150, 2}}) {
        choice = 1;
        EXPECT_TRUE(open_and_pick(page, c.id, choice, items, c.box_x, c.box_y, c.row_y)) << c.id << " " << c.row_y;
        EXPECT_EQ(choice, c.picked);
        // True in that frame only, and the list is closed.
        EXPECT_FALSE(combo_frame(page, c.id, choice, items, c.box_x, c.row_y, false));
    }
}

TEST_F(PageWidgets, ComboListsStayInsideTheWindow) {
    // The page maps onto the whole 800 x 600 display: its 768 units high are the window's.
    Page page = parse_page_text(
        "*PAGE\n{\n*COMBOBOX\n{\n*ID 1\n*RECT 0 700 200 720\n}\n"
        "*COMBOBOX\n{\n*ID 2\n*RECT 300 40 500 60\n*STYLE \"up\"\n}\n"
        "*COMBOBOX\n{\n*ID 3\n*RECT 600 380 800 400\n}\n}\n");
    std::vector<std::string> five = {"a", "b", "c", "d", "e"}, forty(40, "x");
    struct Case {
        int id;
        float box_x, box_y;  // where to click to open
        float row_y;         // a point on the row to pick
        int picked;
        const std::vector<std::string>* items;
    };
    // Down from 720 would pass 768: up, rows 600..700. Up from 40 would pass 0: down, rows 60..160.
    // Forty rows fit neither way: held at the window's top, rows 0..800.
    for (const Case c : {Case{1, 100, 710, 610, 0, &five}, Case{2, 400, 50, 150, 4, &five},
                         Case{3, 700, 390, 45, 2, &forty}}) {
        int choice = 1;
        EXPECT_TRUE(open_and_pick(page, c.id, choice, *c.items, c.box_x, c.box_y, c.row_y)) << c.id;
        EXPECT_EQ(choice, c.picked) << c.id;
    }
}

// The log's child window, from the frame's root windows.
ImGuiWindow* log_window() {
    std::vector<eng::imgui_compat::RootWindow> roots;
    eng::imgui_compat::root_windows(roots);
    for (const auto& root : roots) {
        std::vector<ImGuiWindow*> kids;
        eng::imgui_compat::drawn_child_windows(root.window, kids);
        if (!kids.empty()) return kids.front();
    }
    return nullptr;
}

TEST_F(PageWidgets, LogFollowsNewLinesUntilScrolledUp) {
    Page page = parse_page_text("*TEXT\n{\n*ID 3\n*RECT 0 0 300 100\n}\n");
    std::vector<LogLine> lines;
    for (int i = 0; i < 30; ++i) lines.push_back({"line " + std::to_string(i), 0xffffffff});
    eng::imgui_compat::ScrollState st{};
    auto frame = [&] {
        f.frame([&] {
            node_log(page, 3, lines);
            ImGuiWindow* child = log_window();
            ASSERT_NE(child, nullptr);
            ASSERT_TRUE(eng::imgui_compat::scroll_state(child, st));
        });
    };
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_GT(st.scroll_max[1], 0);
    EXPECT_FLOAT_EQ(st.scroll[1], st.scroll_max[1]);
    lines.push_back({"a new line", 0xff5edde0});
    frame();
    frame();
    EXPECT_FLOAT_EQ(st.scroll[1], st.scroll_max[1]);
    const float bottom = st.scroll_max[1];
    // Scrolled up by more than 4 pixels: it stays put as lines arrive.
    f.frame([&] {
        node_log(page, 3, lines);
        eng::imgui_compat::set_scroll(log_window(), 1, bottom - 20);
    });
    lines.push_back({"another", 0xffffffff});
    frame();
    frame();
    EXPECT_FLOAT_EQ(st.scroll[1], bottom - 20);
}

}  // namespace
}  // namespace lkv::ui
