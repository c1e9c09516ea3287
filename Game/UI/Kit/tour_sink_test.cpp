// The tour's sink and the repeated-id check, in headless page frames: where a named widget says
// it lies, and which pairs of widgets in one frame the check calls repeats.
#include "Game/UI/Kit/tour_sink.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_test_support.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"

namespace lkv::ui {
namespace {

class TourSink : public ::testing::Test {
protected:
    test::PageFrames f;
    int32_t frame_number = 0;
    // One frame with the sink (and the check) on or off.
    void frame(const std::function<void()>& draw, bool on = true) {
        f.frame([&] {
            begin_widget_frame(++frame_number, on);
            draw();
        });
    }
    static ImVec2 centre(float l, float t, float r, float b) { return page_point((l + r) / 2, (t + b) / 2); }
};

TEST_F(TourSink, NamedWidgetRecordsItsOwnCentre) {
    std::string text;
    struct Case {
        const char* name;
        std::function<void()> draw;
        ImVec2 want;
    };
    const Case cases[] = {
        {"button", [] { text_button(1, 100, 100, 200, 124, "Find"); }, centre(100, 100, 200, 124)},
        {"edit", [&] { edit_box(2, 300, 40, 500, 62, text, 20); }, centre(300, 40, 500, 62)},
        {"region", [] { region(3, 10, 500, 50, 540); }, centre(10, 500, 50, 540)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame([&] {
            tour_name(c.name);
            c.draw();
            // Only the next widget takes the name: a later one records nothing.
            text_button(99, 600, 600, 700, 620, "Later");
        });
        const TourSpot* s = tour_spot(c.name);
        ASSERT_NE(s, nullptr);
        // Within a pixel: the UI library lays items on whole pixels.
        EXPECT_NEAR(s->x, c.want.x, 1.0f);
        EXPECT_NEAR(s->y, c.want.y, 1.0f);
        EXPECT_EQ(tour_spots().size(), 1u);
        tour_spots().clear();
    }
}

TEST_F(TourSink, SpotsAreOfTheirFrameAndOnlyWhileOn) {
    frame([] { tour_spot_page("Kick", 0, 0, 10, 10); });
    ASSERT_NE(tour_spot("Kick"), nullptr);
    frame([] {});
    EXPECT_EQ(tour_spot("Kick"), nullptr);  // drawn in an earlier frame: not there now
    tour_spots().clear();
    frame(
        [] {
            tour_name("Find");
            text_button(1, 100, 100, 200, 124, "Find");
            tour_spot_page("Kick", 0, 0, 10, 10);
        },
        false);
    EXPECT_TRUE(tour_spots().empty());
}

TEST_F(TourSink, RepeatedIdsInOneWindowAndFrame) {
    struct Case {
        const char* what;
        std::function<void()> draw;
        uint64_t repeats;
    };
    const Case cases[] = {
        {"one kind and id twice",
         [] {
             text_button(9633, 100, 100, 200, 124, "Set role");
             text_button(9633, 300, 100, 400, 124, "Set");
         },
         1},
        {"three times: logged once",
         [] {
             for (int i = 0; i < 3; ++i) region(7, 10 * float(i), 0, 10 * float(i) + 8, 8);
         },
         1},
        {"one id, two kinds",
         [] {
             text_button(5, 100, 100, 200, 124, "A");
             region(5, 300, 100, 400, 124);
         },
         0},
        {"two ids",
         [] {
             text_button(5, 100, 100, 200, 124, "A");
             text_button(6, 300, 100, 400, 124, "B");
         },
         0},
        {"one id in two scopes",
         [] {
             for (int i = 0; i < 2; ++i) {
                 ImGui::PushID(i);
                 text_button(5, 100, 100 + 30 * float(i), 200, 124 + 30 * float(i), "A");
                 ImGui::PopID();
             }
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = widget_id_repeats();
        frame(c.draw);
        EXPECT_EQ(widget_id_repeats() - before, c.repeats);
        // The check is off outside tours and forgets each frame.
        frame(c.draw, false);
        EXPECT_EQ(widget_id_repeats() - before, c.repeats);
    }
}

TEST_F(TourSink, OneIdInTwoFramesIsNoRepeat) {
    const uint64_t before = widget_id_repeats();
    frame([] { text_button(9633, 100, 100, 200, 124, "Set role"); });
    frame([] { text_button(9633, 100, 100, 200, 124, "Set role"); });
    EXPECT_EQ(widget_id_repeats(), before);
}

}  // namespace
}  // namespace lkv::ui
