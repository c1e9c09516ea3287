// The Stonewatch-look window and the skinned widgets, lists, card grid and list box in headless
// frames with the pointer, wheel and keys injected.
#include "Game/UI/Kit/skin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/UI/Kit/kit_context.h"
#include "Game/UI/Kit/kit_test_support.h"
#include "Game/UI/Kit/page_test_support.h"
#include "Game/UI/Kit/page_widgets.h"

namespace lkv::ui {
namespace {

using test::frame_of;
using test::sheet_images;

class Skin : public ::testing::Test {
protected:
    ScopedKitContext kit;
    ~Skin() override { set_hint_target(nullptr); }
    // Press and release at a page point over three frames; `draw` runs in each.
    template <class Draw>
    void click(float x, float y, Draw&& draw) {
        f.mouse(x, y, false);
        f.frame(draw);
        f.mouse(x, y, true);
        f.frame(draw);
        f.mouse(x, y, false);
        f.frame(draw);
    }
    std::vector<test::Quad> quads_of(uint32_t colour) {
        std::vector<test::Quad> out;
        for (const auto& q : test::quads(*ImGui::GetWindowDrawList())) {
            if (q.colour == colour) out.push_back(q);
        }
        return out;
    }
    test::PageFrames f;
};

TEST_F(Skin, WindowEscapeAgainstActiveItemAndTheOneShotFlag) {
    bool open = true;
    std::string text = "abc";
    auto window = [&] {
        if (begin_window("test.window", 100, 100, 500, 400, "Options", &open)) {
            edit_box(1, 120, 140, 300, 160, text, 64);
            end_window();
        }
    };
    f.mouse(0, 0);
    f.frame(window);
    // Escape while the edit box is being typed in: the box takes it, the window stays.
    click(200, 150, window);
    f.frames.press(ImGui::GetIO().KeyMap[ImGuiKey_Escape]);
    f.frame(window);
    f.frames.release_keys();
    EXPECT_TRUE(open);
    // Nothing active: Escape closes it, but not in the one frame after flag_next_window.
    f.frame(window);
    f.frames.press(ImGui::GetIO().KeyMap[ImGuiKey_Escape]);
    f.frame([&] {
        flag_next_window();
        window();
    });
    EXPECT_TRUE(open);
    f.frames.release_keys();
    f.frame(window);
    f.frames.press(ImGui::GetIO().KeyMap[ImGuiKey_Escape]);
    f.frame(window);
    f.frames.release_keys();
    EXPECT_FALSE(open);
}

TEST_F(Skin, SpriteButtonFramesAndTextButtonPress) {
    for (auto [frame_count, hovered, pressed] : {std::tuple{1, 0, 0}, std::tuple{2, 1, 1}, std::tuple{3, 1, 2}}) {
        const int frames = frame_count;  // a copy: clang 14's lambdas cannot capture a binding
        int seen_hover = -1, seen_press = -1;
        auto draw = [&](int* out) {
            return [&, out] {
                const size_t before = sheet_images(*ImGui::GetWindowDrawList()).size();
                sprite_button(3, "start_1", 10, 10, 110, 34, true, nullptr, frames);
                const auto all = sheet_images(*ImGui::GetWindowDrawList());
                if (all.size() > before) *out = frame_of(all.back(), "start_1", frames);
            };
        };
        f.mouse(50, 20);
        f.frame(draw(&seen_hover));
        f.frame(draw(&seen_hover));
        f.mouse(50, 20, true);
        f.frame(draw(&seen_press));
        f.mouse(50, 20, false);
        f.frame([] {});
        EXPECT_EQ(seen_hover, hovered) << frames;
        EXPECT_EQ(seen_press, pressed) << frames;
    }
    EXPECT_EQ(button_frame(3, false, true, true), 0);
    // Disabled: hint shown, no click, no sound.
    std::string hint;
    set_hint_target(&hint);
    bool clicked = false;
    click(50, 20, [&] { clicked |= sprite_button(4, "start_1", 10, 10, 110, 34, false, "Soon", 3); });
    EXPECT_FALSE(clicked);
    EXPECT_EQ(f.clicks, 0);
    EXPECT_EQ(hint, "Soon");
}

TEST_F(Skin, RadioCheckboxStepper) {
    bool value = false;
    std::string hint;
    set_hint_target(&hint);
    bool changed = false;
    click(5, 9, [&] { changed |= checkbox(1, 0, 0, "Music", &value, false, "Locked"); });
    EXPECT_FALSE(changed);
    EXPECT_FALSE(value);
    EXPECT_EQ(hint, "Locked");
    click(5, 9, [&] { changed |= checkbox(1, 0, 0, "Music", &value, true); });
    EXPECT_TRUE(changed);
    EXPECT_TRUE(value);
    bool picked = false;
    click(30, 9, [&] { picked |= radio(2, 0, 0, "Low", false); });  // on the caption: in the region
    EXPECT_TRUE(picked);
    // A disabled stepper: both arrows in frame 0, dim, and 0 whatever is clicked.
    int step = 0;
    click(5, 10, [&] { step |= stepper(3, 0, 0, 120, 20, "Medium", false); });
    EXPECT_EQ(step, 0);
    f.frame([&] {
        const size_t before = sheet_images(*ImGui::GetWindowDrawList()).size();
        stepper(3, 0, 0, 120, 20, "Medium", false);
        const auto all = sheet_images(*ImGui::GetWindowDrawList());
        ASSERT_EQ(all.size(), before + 3);  // field, two arrows
        EXPECT_EQ(frame_of(all[before + 1], "m_left_1", 3), 0);
        EXPECT_EQ(all[before + 1].colour, 0x46ffffffu);
    });
    click(115, 10, [&] { step = std::max(step, stepper(3, 0, 0, 120, 20, "Medium", true)); });
    EXPECT_EQ(step, 1);
}

TEST_F(Skin, TrackbarDragWheelAndBounds) {
    float value = 0.5f;
    auto bar = [&](float lo, float hi, const char* format = nullptr) {
        return [&, lo, hi, format] { trackbar(1, 0, 0, 210, 20, &value, lo, hi, format); };
    };
    // Dragged past either end: the bounds. Track from 5 to 205 without a format.
    f.mouse(100, 10);
    f.frame(bar(0, 1));
    f.mouse(100, 10, true);
    f.frame(bar(0, 1));
    f.mouse(400, 10, true);
    f.frame(bar(0, 1));
    EXPECT_FLOAT_EQ(value, 1);
    f.mouse(-300, 10, true);
    f.frame(bar(0, 1));
    EXPECT_FLOAT_EQ(value, 0);
    f.mouse(105, 10, true);
    f.frame(bar(0, 1));
    EXPECT_NEAR(value, 0.5f, 0.01f);  // the pointer lands on whole pixels
    f.mouse(105, 10, false);
    f.frame(bar(0, 1));
    // With a format the track ends 46 units sooner: 5..159.
    f.mouse(82, 10, true);
    f.frame(bar(0, 1, "%.1f"));
    f.frame(bar(0, 1, "%.1f"));
    EXPECT_NEAR(value, 0.5f, 0.01f);
    f.mouse(82, 10, false);
    f.frame(bar(0, 1));
    // The wheel: a twentieth of the range a notch, clamped; reversed bounds clamp the same way.
    value = 0.5f;
    f.wheel(1);
    f.frame(bar(0, 1));
    EXPECT_NEAR(value, 0.55f, 1e-5f);
    value = 0.98f;
    f.wheel(1);
    f.frame(bar(0, 1));
    EXPECT_FLOAT_EQ(value, 1);
    value = 5;
    f.wheel(1);
    f.frame(bar(10, 0));
    EXPECT_NEAR(value, 4.5f, 1e-5f);
    value = 0.2f;
    f.wheel(1);
    f.frame(bar(10, 0));
    EXPECT_FLOAT_EQ(value, 0);
    // Equal bounds: dragging sets the bound.
    value = 3;
    f.mouse(100, 10, true);
    f.frame(bar(7, 7));
    f.frame(bar(7, 7));
    EXPECT_FLOAT_EQ(value, 7);
    f.mouse(100, 10, false);
    f.frame(bar(7, 7));
}

TEST_F(Skin, PickListScrollsToCurrent) {
    std::vector<std::string> items;
    for (int i = 0; i < 60; ++i) items.push_back("Item " + std::to_string(i));
    // 5 rows fit (92 units high).
    auto row_of_selection = [&](int current) {
        float y = -1;
        f.frame([&] {
            const size_t before = sheet_images(*ImGui::GetWindowDrawList()).size();
            pick_list(7, 0, 0, 200, 92, items, current);
            for (size_t i = before; i < sheet_images(*ImGui::GetWindowDrawList()).size(); ++i) {
                const auto d = sheet_images(*ImGui::GetWindowDrawList())[i];
                if (frame_of(d, "list_selected_1", 1) == 0) y = d.min.y;
            }
        });
        return int(std::lround((y / page_scale_y() - 1) / 18));
    };
    EXPECT_EQ(row_of_selection(50), 4);  // far down: the last visible row
    EXPECT_EQ(row_of_selection(10), 0);  // above the view: the first
    EXPECT_EQ(row_of_selection(12), 2);  // in view: no scroll
    // Exactly as many items as rows: no thumb, and the wheel does nothing.
    f.mouse(50, 40);
    f.wheel(-3);
    f.frame([&] {
        pick_list(8, 0, 0, 200, 92, std::span(items.data(), 5), 0);
        EXPECT_TRUE(quads_of(0xff565c5c).empty());
    });
}

TEST_F(Skin, RowListTilesAndThumb) {
    // A list lower than one row still shows one (and the partly visible next); row heights below 1
    // count as 1.
    std::vector<int> seen;
    f.frame([&] { row_list(1, 0, 0, 200, 12, 5, 20, -1, [&](int i, float, float, float, float, bool, bool) { seen.push_back(i); }); });
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    seen.clear();
    f.frame([&] { row_list(2, 0, 0, 200, 12, 3, 0, -1, [&](int i, float, float, float, float, bool, bool) { seen.push_back(i); }); });
    EXPECT_EQ(seen.size(), 3u);
    f.frame([&] { tiles(3, 0, 0, 200, 100, 5, -10, 0, nullptr); });

    // Tiles of 30 in cells of 34 from (4, 4): a click in a gap gives -1, on a tile its index.
    int result = -2;
    click(4 + 34 + 32, 20, [&] { result = tiles(4, 0, 0, 200, 200, 20, 30, -1, nullptr); });
    EXPECT_EQ(result, -1);
    click(4 + 34 + 10, 4 + 34 + 10, [&] { result = std::max(result, tiles(4, 0, 0, 200, 200, 20, 30, -1, nullptr)); });
    EXPECT_EQ(result, 6);  // five columns: row 1, column 1

    // The thumb never gets shorter than 12 units.
    f.frame([&] {
        float scroll = 0;
        scroll_buttons(5, 0, 0, 19, 300, &scroll, 9990, 10, 10000);
        const auto thumb = quads_of(0xff565c5c);
        ASSERT_EQ(thumb.size(), 1u);
        EXPECT_NEAR(thumb[0].max.y - thumb[0].min.y, page_dy(12), 1e-3f);
    });
}

class Cards : public Skin {
protected:
    Page page = parse_page_text("*PAGE\n{\n*BTNON3BTNCTRL\n{\n*ID 9\n*RECT 0 0 642 200\n}\n}\n");
    std::vector<Card> cards;
    int draw(int count, int selected = -1, bool buttons = false, bool* button_clicked = nullptr) {
        cards.clear();
        return node_cards(page, 9, count, selected, [&](const Card& c) {
            cards.push_back(c);
            if (buttons && card_button(c.index, "buy_1", c.left + 10, c.top + 10) && button_clicked) *button_clicked = true;
        });
    }
};

TEST_F(Cards, LayoutWheelAndPaging) {
    f.mouse(900, 700);
    f.frame([&] { draw(4); });
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_FLOAT_EQ(cards[2].left, 2 + 2 * 213);
    EXPECT_FLOAT_EQ(cards[3].top, 2 + 152);
    EXPECT_FLOAT_EQ(cards[3].right - cards[3].left, 203);
    // 4 cards: 304 high in a 198 view; the wheel moves 76 a notch, paging 152, both stop at 106.
    f.mouse(100, 100);
    f.frame([&] { draw(4); });
    f.wheel(-1);
    f.frame([&] { draw(4); });
    f.frame([&] { draw(4); });
    EXPECT_FLOAT_EQ(cards[0].top, 2 - 76);
    f.wheel(-1);
    f.frame([&] { draw(4); });
    f.frame([&] { draw(4); });
    EXPECT_FLOAT_EQ(cards[3].top, 2 + 152 - 106);
    // The paging buttons come after the cards: their step shows from the next frame.
    click(650, 10, [&] { draw(4); });  // page up: one row, not below 0
    f.frame([&] { draw(4); });
    EXPECT_FLOAT_EQ(cards[0].top, 2);
    click(650, 190, [&] { draw(4); });  // page down: to the maximum
    f.frame([&] { draw(4); });
    EXPECT_FLOAT_EQ(cards[0].top, 2 - 106);
}

TEST_F(Cards, ClippedClicksButtonsAndSelection) {
    f.mouse(900, 700);
    f.frame([&] { draw(6); });
    // Scrolled by 106: the second row's cards reach from 48 to 192, the first row's end at 40.
    f.mouse(100, 100);
    f.wheel(-2);
    f.frame([&] { draw(6); });
    int result = -2;
    click(100, 5, [&] { result = std::max(result, draw(6)); });  // card 0's visible part: 0..40
    EXPECT_EQ(result, 0);
    result = -2;
    click(100, 195, [&] { result = std::max(result, draw(6)); });  // below card 3: the gap
    EXPECT_EQ(result, -1);
    // A card button takes the click; the card does not report it too.
    bool button = false;
    result = -2;
    click(cards[4].left + 20, cards[4].top + 20, [&] { result = std::max(result, draw(6, -1, true, &button)); });
    EXPECT_TRUE(button);
    EXPECT_EQ(result, -1);
    // The selected card shows frame 2 even while hovered.
    f.mouse(cards[4].left + 100, cards[4].top + 100);
    f.frame([&] { draw(6, 4); });
    f.frame([&] {
        draw(6, 4);
        int frame = -1;
        for (const auto& d : sheet_images(*ImGui::GetWindowDrawList())) {
            if (frame_of(d, "item_bottom_1", 3) >= 0 && std::fabs(d.min.y - page_point(0, cards[4].top).y) < 0.01f &&
                std::fabs(d.min.x - page_point(cards[4].left, 0).x) < 0.01f)
                frame = frame_of(d, "item_bottom_1", 3);
        }
        EXPECT_EQ(frame, 2);
    });
}

TEST_F(Cards, ScrollStartsAtTheTopAfterAReload) {
    const std::string text = "*PAGE\n{\n*BTNON3BTNCTRL\n{\n*ID 9\n*RECT 0 0 642 200\n}\n}\n";
    f.mouse(100, 100);
    f.frame([&] { draw(9); });
    f.wheel(-1);
    f.frame([&] { draw(9); });
    f.frame([&] { draw(9); });
    EXPECT_FLOAT_EQ(cards[0].top, 2 - 76);
    page = parse_page_text(text);  // a new generation at the same address
    f.frame([&] { draw(9); });
    EXPECT_FLOAT_EQ(cards[0].top, 2);
}

class ListBox : public Skin {
protected:
    Page page = parse_page_text(
        "*PAGE\n{\n*LISTBOX\n{\n*ID 3\n*RECT 0 0 400 200\n*SCROLLID 4\n"
        "*COLUMN\n{\n*TITLE \"A\"\n*WIDTH 50\n}\n*COLUMN\n{\n*TITLE \"B\"\n*WIDTH 100\n}\n}\n"
        "*LISTBOX\n{\n*ID 5\n*RECT 0 300 400 342\n*TITLEBAR \"false\"\n}\n}\n");
    std::vector<ListRow> rows(std::vector<int> keys) {
        std::vector<ListRow> out;
        for (int k : keys) {
            ListRow r;
            r.key = k;
            r.cells = {ListCell{"k" + std::to_string(k)}, ListCell{"row"}};
            out.push_back(r);
        }
        return out;
    }
};

TEST_F(ListBox, LastColumnStretchesAndTitleBar) {
    const auto r = rows({1, 2, 3});
    f.frame([&] {
        const int first = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        node_listbox(page, 3, r, -1);
        // The last column (B) reaches the list's right edge, 381 with the scroll column: its
        // title is centred in 50..381.
        float lo = 1e9f, hi = -1e9f;
        const ImDrawList& list = *ImGui::GetWindowDrawList();
        for (int i = first; i < list.VtxBuffer.Size; ++i) {
            const ImDrawVert& v = list.VtxBuffer[i];
            if (v.col != 0xffffffff || v.pos.y > page_dy(23) || v.pos.x < page_dx(60) || v.pos.x > page_dx(380)) continue;
            lo = std::min(lo, v.pos.x);
            hi = std::max(hi, v.pos.x);
        }
        EXPECT_NEAR((lo + hi) / 2, page_point((50 + 381) / 2.0f, 0).x, 1.5f);
    });
    // TITLEBAR "false": the first row at the top, two rows in 42 units.
    int key = -2;
    f.mouse(100, 305);
    f.frame([&] { node_listbox(page, 5, r, -1); });
    f.frame([&] { key = node_listbox(page, 5, r, -1).key; });
    EXPECT_EQ(key, 1);
    f.mouse(100, 330);
    f.frame([&] { key = node_listbox(page, 5, r, -1).key; });
    EXPECT_EQ(key, 2);
}

TEST_F(ListBox, SelectionByKeyClicksAndRightClickBelowRows) {
    auto selected_row_top = [&](const std::vector<ListRow>& r, int key) {
        float y = -1;
        f.frame([&] {
            const size_t before = sheet_images(*ImGui::GetWindowDrawList()).size();
            node_listbox(page, 3, r, key);
            const auto all = sheet_images(*ImGui::GetWindowDrawList());
            for (size_t i = before; i < all.size(); ++i) {
                if (frame_of(all[i], "list_selected_1", 1) == 0) y = all[i].min.y;
            }
        });
        return y;
    };
    EXPECT_NEAR(selected_row_top(rows({1, 2, 3}), 2), page_point(0, 23 + 21).y, 0.01f);
    EXPECT_NEAR(selected_row_top(rows({2, 3, 1}), 2), page_point(0, 23).y, 0.01f);

    // Right click below the last row: right_clicked with key -1.
    ListPick pick;
    const auto r = rows({1, 2, 3});
    f.mouse(100, 150);
    f.frame([&] { node_listbox(page, 3, r, -1); });
    f.right(true);
    f.frame([&] { pick = node_listbox(page, 3, r, -1); });
    f.right(false);
    EXPECT_TRUE(pick.right_clicked);
    EXPECT_EQ(pick.key, -1);
    EXPECT_FALSE(pick.clicked);
    // A double click reports on the second click's frame, with clicked.
    bool clicked = false, doubled = false;
    auto frame = [&] {
        pick = node_listbox(page, 3, r, -1);
        clicked |= pick.clicked;
        doubled |= pick.double_clicked;
    };
    f.mouse(100, 23 + 21 + 5, false);
    f.frame(frame);
    f.mouse(100, 23 + 21 + 5, true);
    f.frame(frame);
    f.mouse(100, 23 + 21 + 5, false);
    f.frame(frame);
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(doubled);
    EXPECT_EQ(pick.key, 2);
    f.mouse(100, 23 + 21 + 5, true);
    f.frame(frame);
    EXPECT_TRUE(pick.double_clicked);
    EXPECT_EQ(pick.key, 2);
    f.mouse(100, 23 + 21 + 5, false);
    f.frame(frame);
}

TEST_F(ListBox, WheelWithoutScrollColumnAndTopAfterReload) {
    const std::string text =
        "*PAGE\n{\n*LISTBOX\n{\n*ID 5\n*RECT 0 0 400 65\n*TITLEBAR \"false\"\n"
        "*COLUMN\n{\n*TITLE \"A\"\n}\n}\n}\n";
    page = parse_page_text(text);
    const auto r = rows({10, 11, 12, 13, 14, 15, 16, 17});
    int key = -2;
    // Three rows fit; a wheel notch down scrolls three rows (to 3), the most being 5.
    f.mouse(100, 10);
    f.frame([&] { node_listbox(page, 5, r, -1); });
    f.wheel(-1);
    f.frame([&] { node_listbox(page, 5, r, -1); });
    f.frame([&] { key = node_listbox(page, 5, r, -1).key; });
    EXPECT_EQ(key, 13);
    f.wheel(-5);
    f.frame([&] { node_listbox(page, 5, r, -1); });
    f.frame([&] { key = node_listbox(page, 5, r, -1).key; });
    EXPECT_EQ(key, 15);
    // The same page read again starts at the top.
    page = parse_page_text(text);
    f.frame([&] { key = node_listbox(page, 5, r, -1).key; });
    EXPECT_EQ(key, 10);
}

TEST_F(Skin, BulletRule) {
    f.frame([&] {
        const int first = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        bullet(0, 0, 30, "A long section heading");  // the text ends past the right edge: no rule
        int rule = 0;
        const ImDrawList& list = *ImGui::GetWindowDrawList();
        for (int i = first; i < list.VtxBuffer.Size; ++i) rule += list.VtxBuffer[i].col == 0xff4e5050;
        EXPECT_EQ(rule, 0);
        const int second = list.VtxBuffer.Size;
        bullet(0, 40, 600, "Sound");
        rule = 0;
        for (int i = second; i < list.VtxBuffer.Size; ++i) rule += list.VtxBuffer[i].col == 0xff4e5050;
        EXPECT_GT(rule, 0);
    });
}

TEST_F(Skin, NodeToggle) {
    Page page = parse_page_text("*TAB\n{\n*ID 4\n*RECT 0 0 100 48\n*UNITTEX \"friend_on_off_1\"\n}\n");
    // friend_on_off_1 is 48 pixels high at 2 frames: one frame at a 48-unit RECT, so "on" shows frame 0.
    f.mouse(500, 500);
    f.frame([&] {
        const size_t before = sheet_images(*ImGui::GetWindowDrawList()).size();
        node_toggle(page, 4, false);
        EXPECT_EQ(sheet_images(*ImGui::GetWindowDrawList()).size(), before);
        node_toggle(page, 4, true);
        const auto all = sheet_images(*ImGui::GetWindowDrawList());
        ASSERT_EQ(all.size(), before + 1);
        EXPECT_EQ(frame_of(all.back(), "friend_on_off_1", 1), 0);
    });
    page = parse_page_text("*TAB\n{\n*ID 4\n*RECT 0 0 100 24\n*UNITTEX \"friend_on_off_1\"\n}\n");
    bool clicked = false;
    click(50, 12, [&] {
        clicked |= node_toggle(page, 4, true);
        const auto all = sheet_images(*ImGui::GetWindowDrawList());
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(frame_of(all.back(), "friend_on_off_1", 2), 1);
    });
    EXPECT_TRUE(clicked);
    EXPECT_EQ(f.clicks, 1);
    f.frame([&] {
        node_toggle(page, 4, false);
        EXPECT_FALSE(quads_of(0x12ffffff).empty());  // lightened under the pointer
    });
}

}  // namespace
}  // namespace lkv::ui
