// Page space, page sprites and text, and the page drawing, in headless frames over the page
// "PageTest" and its sheet: draw lists are inspected, no pixels.
#include "Game/UI/Kit/page_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "Game/UI/Kit/kit_test_support.h"
#include "Game/UI/Kit/page_test_support.h"

namespace lkv::ui {
namespace {

using test::frame_of;
using test::sheet_images;
using test::test_page;

class PageSpace : public ::testing::Test {
protected:
    test::PageFrames f;
};

TEST_F(PageSpace, MappingAt1920x1080) {
    fit_canvas(1920, 1080, {});
    set_page_space_from_canvas();
    EXPECT_FLOAT_EQ(page_point(512, 384).x, 960);
    EXPECT_FLOAT_EQ(page_point(512, 384).y, 540);
    EXPECT_FLOAT_EQ(page_dx(100), 187.5f);
    EXPECT_FLOAT_EQ(page_dy(100), 140.625f);
    // A letterboxed display rectangle moves the origin.
    fit_canvas(1920, 1080, {100, 50, 1024, 768});
    set_page_space_from_canvas();
    EXPECT_FLOAT_EQ(page_point(10, 20).x, 110);
    EXPECT_FLOAT_EQ(page_point(10, 20).y, 70);
}

TEST_F(PageSpace, SpriteFramesRounding) {
    struct Case {
        const char* name;
        float height;
        int frames;
    };
    // btn_two is 48 pixels high, start_1 96.
    const Case cases[] = {
        {"btn_two", 24, 2}, {"btn_two", 32, 2} /* 1.5 rounds up */, {"btn_two", 96, 1} /* 0.5 rounds to 1 */,
        {"btn_two", 200, 1}, {"btn_two", 0, 1}, {"btn_two", -5, 1}, {"start_1", 24, 4}, {"start_1", 20, 5},
        {"no_such_sprite", 24, 1}, {"BTN_TWO", 24, 2} /* names ignore case */,
    };
    for (const Case& c : cases) EXPECT_EQ(sprite_frames(c.name, c.height), c.frames) << c.name << " " << c.height;
    set_art(nullptr);
    EXPECT_EQ(sprite_frames("btn_two", 24), 1);
}

TEST_F(PageSpace, SpriteFrameClampImageFitAndFill) {
    f.frame([&] {
        ImDrawList* list = ImGui::GetWindowDrawList();
        draw_sprite(list, "start_1", 5, 3, 10, 10, 110, 34);   // frame 5 of 3: the last
        draw_sprite(list, "start_1", -2, 4, 10, 40, 110, 64);  // below 0: the first
        draw_sprite(list, "start_1", 1, 0, 10, 70, 110, 94);   // no frames: the whole sprite
        draw_sprite(list, "missing", 0, 1, 10, 100, 110, 124);
        const auto drawn = sheet_images(*list);
        ASSERT_EQ(drawn.size(), 3u);
        EXPECT_EQ(frame_of(drawn[0], "start_1", 3), 2);
        EXPECT_EQ(frame_of(drawn[1], "start_1", 4), 0);
        EXPECT_EQ(frame_of(drawn[2], "start_1", 1), 0);
        EXPECT_FLOAT_EQ(drawn[0].min.x, page_dx(10));
        EXPECT_FLOAT_EQ(drawn[0].max.y, page_dy(34));

        // A 200 x 100 picture fitted into a 100 x 100 box: 100 x 50, centred vertically.
        const Image picture{77, 200, 100};
        image(picture, 0, 0, 100, 100, 0xffffffff, true);
        image(Image{0, 10, 10}, 0, 0, 100, 100);  // no texture: nothing
        const auto pictures = test::images_in(*list, texture_id(77));
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_FLOAT_EQ(pictures[0].min.y, page_dy(25));
        EXPECT_FLOAT_EQ(pictures[0].max.y, page_dy(75));
        EXPECT_FLOAT_EQ(pictures[0].max.x - pictures[0].min.x, page_dx(100));
    });
}

// The left edges of the glyph quads drawn after `first`, and their colours.
std::vector<test::Quad> glyphs_after(const ImDrawList& list, int first) { return test::quads(list, first); }

TEST_F(PageSpace, LabelSizesMarginsAndShadow) {
    f.frame([&] {
        ImDrawList* list = ImGui::GetWindowDrawList();
        // Align: left has a 2-unit margin, right ends 2 units inside, centre has none.
        auto extent = [&](int halign) {
            auto own = test::fresh_list();
            draw_label(own.get(), 100, 100, 300, 120, "W", 0xffffffff, halign, true, 12, false, false);
            float lo = 1e9f, hi = -1e9f;
            for (const auto& q : test::quads(*own)) {
                if (q.colour != 0xffffffff) continue;  // the shadow
                lo = std::min(lo, q.min.x);
                hi = std::max(hi, q.max.x);
            }
            return std::pair{lo, hi};
        };
        const auto [l0, r0] = extent(0);
        const auto [l2, r2] = extent(2);
        const auto [l1, r1] = extent(1);
        EXPECT_NEAR(l0, page_point(102, 0).x, 1.5f);
        EXPECT_NEAR(r2, page_point(298, 0).x, 1.5f);
        EXPECT_NEAR((l1 + r1) / 2, page_point(200, 0).x, 1.5f);
        // The shadow: a unit right and down, black at two thirds of the alpha.
        auto own = test::fresh_list();
        draw_label(own.get(), 0, 0, 100, 20, "I", 0xfff0f0f0, 0, false, 12, false, false);
        const auto q = test::quads(*own);
        ASSERT_EQ(q.size(), 2u);
        EXPECT_EQ(q[0].colour, 170u << 24);
        EXPECT_FLOAT_EQ(q[0].min.x, q[1].min.x + 1);
        // Size 4 at a scale below 1 still draws 6-pixel text: as tall as size 6 / scale.
        auto small = test::fresh_list(), six = test::fresh_list();
        draw_label(small.get(), 0, 0, 100, 20, "I", 0xffffffff, 0, false, 4, false, true);
        draw_label(six.get(), 0, 0, 100, 20, "I", 0xffffffff, 0, false, 6 / page_scale_y(), false, true);
        const auto a = test::quads(*small), b = test::quads(*six);
        ASSERT_EQ(a.size(), 2u);
        ASSERT_EQ(b.size(), 2u);
        EXPECT_FLOAT_EQ(a[1].max.y - a[1].min.y, b[1].max.y - b[1].min.y);
        (void)list;
    });
}

// A label clipped to its box draws nothing where the list's clip leaves none of the box, and
// what it always drew where some is left; an unclipped label is never held back by its box.
TEST_F(PageSpace, LabelsOutsideTheListsClip) {
    f.frame([&] {
        struct Case {
            const char* what;
            float left, top, right, bottom;
            bool clip, drawn;
        };
        // The list's clip: page 100..300 by 100..200.
        const Case cases[] = {
            {"inside", 120, 120, 280, 140, true, true},
            {"a sliver inside on the left", 20, 120, 112, 140, true, true},
            {"right of the clip", 300, 120, 400, 140, true, false},
            {"below the clip", 120, 200, 280, 220, true, false},
            {"above the clip", 120, 60, 280, 100, true, false},
            {"an empty box", 150, 120, 150, 140, true, false},
            {"an empty box, unclipped", 150, 120, 150, 140, false, true},
        };
        for (const Case& c : cases) {
            auto list = test::fresh_list();
            list->PushClipRect(page_point(100, 100), page_point(300, 200), false);
            const int commands = list->CmdBuffer.Size;
            draw_label(list.get(), c.left, c.top, c.right, c.bottom, "A label long enough to cross an edge", 0xffffffff, 0,
                       false, 12, c.clip, false);
            EXPECT_EQ(!test::quads(*list).empty(), c.drawn) << c.what;
            if (!c.drawn) {
                EXPECT_EQ(list->CmdBuffer.Size, commands) << c.what;
            }
        }
    });
}

// An outline is the library's own in every frame, drawn again or not: the vertices and indices
// its AddRect gives for the box, whatever changed since the frame before (the box, the colour,
// the thickness, the list's flags, the vertices before it, an open path it joins).
TEST_F(PageSpace, OutlinesAreTheLibrarysEveryFrame) {
    struct Outline {
        float left, top, right, bottom;
        uint32_t colour;
        float thickness;
    };
    struct Frame {
        Outline a, b;
        int flags, fills_before;
        bool open_path;
    };
    const int aa = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex |
                   ImDrawListFlags_AllowVtxOffset;
    const Outline grey{10, 10, 90, 30, 0xff4e5050, 1}, faint{10, 10, 90, 30, 0x824e5050, 1},
        moved{11, 10, 90, 31, 0x824e5050, 1}, thick{20, 40, 60, 80, 0xff50e4ca, 2}, thin{20, 40, 60, 80, 0xff50e4ca, 1};
    const Frame frames[] = {
        {grey, thick, aa, 0, false},  {grey, thick, aa, 0, false},  {faint, thin, aa, 0, false},
        {faint, thin, aa, 3, false},  {moved, thin, 0, 3, false},   {moved, thin, aa, 0, true},
        {moved, thin, aa, 0, false},  {moved, thin, aa, 0, false},
    };
    for (size_t n = 0; n < std::size(frames); ++n) {
        SCOPED_TRACE(n);
        const Frame& fr = frames[n];
        f.frame([&] {
            auto ours = test::fresh_list(), theirs = test::fresh_list();
            for (ImDrawList* list : {ours.get(), theirs.get()}) {
                list->Flags = fr.flags;
                for (int i = 0; i < fr.fills_before; ++i) list->AddRectFilled(ImVec2(0, 0), ImVec2(5, 5), 0xff000000);
            }
            for (const Outline& o : {fr.a, fr.b}) {
                if (fr.open_path) {
                    ours->PathLineTo(ImVec2(3, 3));
                    theirs->PathLineTo(ImVec2(3, 3));
                }
                frame_line(ours.get(), o.left, o.top, o.right, o.bottom, o.colour, o.thickness);
                const ImVec2 p0 = page_point(o.left, o.top), p1 = page_point(o.right, o.bottom);
                theirs->AddRect(ImVec2(std::floor(p0.x) + 0.5f, std::floor(p0.y) + 0.5f),
                                ImVec2(std::floor(p1.x) - 0.5f, std::floor(p1.y) - 0.5f), o.colour, 0, 0, o.thickness);
            }
            ASSERT_EQ(ours->VtxBuffer.Size, theirs->VtxBuffer.Size);
            ASSERT_EQ(ours->IdxBuffer.Size, theirs->IdxBuffer.Size);
            EXPECT_EQ(std::memcmp(ours->VtxBuffer.Data, theirs->VtxBuffer.Data,
                                  sizeof(ImDrawVert) * size_t(ours->VtxBuffer.Size)),
                      0);
            EXPECT_EQ(std::memcmp(ours->IdxBuffer.Data, theirs->IdxBuffer.Data,
                                  sizeof(ImDrawIdx) * size_t(ours->IdxBuffer.Size)),
                      0);
            EXPECT_EQ(ours->CmdBuffer.back().ElemCount, theirs->CmdBuffer.back().ElemCount);
        });
    }
}

TEST_F(PageSpace, NodeLabelBoxGlowAndMarquee) {
    Page page = parse_page_text(
        "*PAGE\n{\n*TEXT\n{\n*ID 5\n*RECT 10 40 200 30\n}\n*FLOWTEXT\n{\n*ID 6\n*RECT 0 100 100 120\n*MSG \"Hi\"\n}\n}\n");
    f.frame([&] {
        ImDrawList* list = ImGui::GetWindowDrawList();
        // RECT 10 40 200 30: the box runs from 30 to 48 and the text is top-aligned at 32; left
        // aligned it is not clipped.
        const int clip_cmds = list->CmdBuffer.Size;
        const int first = list->VtxBuffer.Size;
        node_label(page, 5, "I", 0xffffffff);
        const auto q = glyphs_after(*list, first);
        ASSERT_EQ(q.size(), 2u);
        EXPECT_NEAR(q[1].min.y, page_point(0, 32).y, 3);
        EXPECT_EQ(list->CmdBuffer.Size, clip_cmds);
        node_label(page, 99, "I", 0xffffffff);  // no such node
        EXPECT_EQ(list->VtxBuffer.Size, first + 8);

        // The marquee: empty text draws the MSG, in 0xff4a4afb without COLOR, and moves left at
        // 60 units a second, wrapping after box width + text width.
        auto at_time = [&](double t) {
            set_time(t);
            auto own = test::fresh_list();
            flow_text(own.get(), 0, 100, 100, 120, "Hi", 0xff4a4afb);
            const auto g = test::quads(*own);
            return g.empty() ? 0.0f : g[0].min.x;
        };
        const float x0 = at_time(0.5), x1 = at_time(1.0);
        EXPECT_NEAR(x0 - x1, page_dx(30), 1.5f);
        const int before = list->VtxBuffer.Size;
        node_flowtext(page, 6, "");
        const auto m = glyphs_after(*list, before);
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(m[0].colour, 0xff4a4afbu);
        set_time(0);
    });
}

TEST_F(PageSpace, NameGlowStep) {
    f.frame([&] {
        struct Case {
            float size;
            float step;
        };
        for (const Case c : {Case{20, 1.8f}, Case{8, 1.0f}}) {
            fit_canvas(1024, 768, {});
            set_page_space_from_canvas();
            const int first = ImGui::GetWindowDrawList()->VtxBuffer.Size;
            name_label(0, 0, 300, 40, "I", 3, 0, c.size);
            const auto q = glyphs_after(*ImGui::GetWindowDrawList(), first);
            ASSERT_EQ(q.size(), 10u);  // eight glow copies, the shadow, the name
            // Drawn from a whole pixel, the glyphs land on whole pixels: the step rounds up.
            EXPECT_FLOAT_EQ(q[9].min.x - q[0].min.x, std::ceil(c.step)) << c.size;
        }
        fit_canvas(800, 600, {});
        set_page_space_from_canvas();
    });
}

TEST_F(PageSpace, PageDrawWithHiddenIds) {
    const Page& page = test_page();
    ASSERT_TRUE(page.loaded);
    auto count_on_background = [&](std::vector<int> hidden) {
        size_t n = 0;
        f.frame([&] {
            page.draw(hidden);
            n = sheet_images(*ImGui::GetBackgroundDrawList()).size();
        });
        return n;
    };
    const size_t all = count_on_background({});
    EXPECT_GT(all, 20u);
    EXPECT_EQ(count_on_background({10}), all - 1);
    EXPECT_EQ(count_on_background({0}), all);  // ID 0 hides nothing that is drawn by the page tree
    // A hidden GADGET hides only itself: its IMAGE child is still drawn.
    EXPECT_EQ(count_on_background({140}), all);
    EXPECT_EQ(count_on_background({141}), all - 1);
    // HORIZBAR ends: 2 sprites per bar.
    EXPECT_EQ(count_on_background({50, 51}), all - 4);
}

TEST_F(PageSpace, PageDrawDetails) {
    Page page = parse_page_text(
        "*PAGE\n{\n"
        "*BUTTON\n{\n*ID 0\n*RECT 0 0 50 20\n*UNITTEX \"btn_two\"\n*BUTTON\n{\n*ID 3\n*RECT 0 30 50 50\n*UNITTEX \"btn_two\"\n}\n}\n"
        "*BUTTON\n{\n*ID 7\n*RECT 60 0 110 20\n*UNITTEX \"start_1\"\n}\n"  // 96 pixels at 20: 5 frames
        "*HORIZBAR\n{\n*ID 8\n*RECT 0 100 200 140\n*LEFTUT \"m_left_1\"\n*RIGHTUT \"m_right_1\"\n}\n"
        "*TEXT\n{\n*ID 9\n*RECT 0 200 100 220\n*TEXT \"Coins\"\n}\n*TEXT\n{\n*ID 10\n*RECT 0 200 100 220\n*TEXT \"CASH\"\n}\n"
        "*TEXT\n{\n*ID 11\n*RECT 0 230 100 250\n*TEXT \"Plain\"\n}\n"
        "*IMAGE\n{\n*ID 12\n*RECT 0 300 100 320\n}\n*IMAGE\n{\n*ID 13\n*RECT 0 330 100 350\n*BACKCOLOR 128 0 0 0\n}\n"
        "*FLOWTEXT\n{\n*RECT 0 400 100 420\n*MSG \"Go\"\n}\n"
        "*BUTTON\n{\n*ID 14\n*RECT 50 0 10 20\n*UNITTEX \"btn_two\"\n}\n}\n");
    set_time(0.5);  // the marquee has entered its box
    f.frame([&] {
        const int hidden[] = {0};
        page.draw({});
        ImDrawList* bg = ImGui::GetBackgroundDrawList();
        const auto drawn = sheet_images(*bg);
        // Buttons (ID 0 never hidden, its child, the 5-frame one), two bar ends; the inverted
        // RECT draws nothing.
        ASSERT_EQ(drawn.size(), 5u);
        EXPECT_EQ(frame_of(drawn[2], "start_1", 5), 0);
        EXPECT_NEAR(drawn[2].uv1.y - drawn[2].uv0.y, (drawn[0].uv1.y - drawn[0].uv0.y) * 96 / 48 * 2 / 5, 1e-4f);
        // HORIZBAR defaults: 14 x 16 ends, centred on the bar's middle (120).
        EXPECT_FLOAT_EQ(drawn[3].max.x - drawn[3].min.x, page_dx(14));
        EXPECT_FLOAT_EQ(drawn[3].min.y, page_point(0, 112).y);
        EXPECT_FLOAT_EQ(drawn[4].min.x, page_point(186, 0).x);
        // Texts: "Coins" and "CASH" are not drawn; "Plain" in white with its shadow. The
        // BACKCOLOR image is a half-transparent black box.
        bool box = false, plain = false;
        for (const auto& q : test::quads(*bg)) {
            box = box || (q.colour == 0x80000000u && q.max.x - q.min.x > page_dx(99));
            plain = plain || q.colour == 0xffffffffu;
        }
        EXPECT_TRUE(box);
        EXPECT_TRUE(plain);
        const int before = bg->VtxBuffer.Size;
        page.draw(hidden);  // the FLOWTEXT's ID is 0: hidden by 0
        // The marquee's two glyphs, four vertices each, are all that goes.
        EXPECT_EQ(bg->VtxBuffer.Size - before, before - 8);
    });
    set_time(0);
}

}  // namespace
}  // namespace lkv::ui
