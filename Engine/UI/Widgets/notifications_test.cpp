// Notifications over headless frames at 60 frames a second.
#include "Engine/UI/Widgets/notifications.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/UI/Widgets/widget_test_frames.h"

namespace Tessel {
namespace {

// The frames member is built before SetUp and destroyed after TearDown, so the calls in both run
// while it exists. Tests that post more than 8 notices have to raise the maximum first.
class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearNotifications();
        SetMaxNotifications(8);
        SetNotificationPosition(NotificationPosition_BottomRight);
    }
    void TearDown() override { ClearNotifications(); }

    void frame() {
        frames.begin();
        RenderNotifications();
        frames.end();
    }
    void frames_for(float seconds) {
        // Rounds to whole frames: 0.9 s is 54 frames and 0.15 s is 9.
        for (int i = 0; i < int(seconds * 60 + 0.5f); ++i) frame();
    }
    // Repeats the rule of the private live() in notifications.cpp and has to change along with it.
    static int live_count() {
        int n = 0;
        for (int i = 0; i < GetNotificationCount(); ++i) {
            const Notification* r = GetNotification(i);
            n += !r->Dismissed && r->ElapsedMs < r->DurationMs;
        }
        return n;
    }
    // Must build the same name as RenderNotifications. Null until the notice has been drawn once.
    static ImGuiWindow* window_of(int id) {
        char name[32];
        std::snprintf(name, sizeof(name), "##notify_%d", id);
        return ImGui::FindWindowByName(name);
    }

    test::HeadlessFrames frames;
};

TEST_F(NotificationsTest, TheMaximumDismissesTheOldestLiveOnes) {
    struct Case {
        int max_set;
        int posts;
        int live_after;
        int dismissed_oldest;  // how many of the first posts were dismissed
    };
    // Maximums of 0 and -4 act as 1, and 100 as 64. With 66 posts at 64, each of the last two
    // dismisses the oldest live notice, which the full array then drops, so 64 live ones remain
    // and none is seen as dismissed.
    for (Case c : {Case{6, 7, 6, 1}, Case{6, 6, 6, 0}, Case{1, 3, 1, 2}, Case{0, 2, 1, 1}, Case{-4, 2, 1, 1},
                   Case{64, 64, 64, 0}, Case{100, 66, 64, 0}}) {
        ClearNotifications();
        SetMaxNotifications(c.max_set);
        // No frame runs between the posts, so nothing ages or is removed and the counts show the
        // work of Notify alone.
        for (int i = 0; i < c.posts; ++i) Notify(NotificationKind_Info, 0, "n%d", i);
        EXPECT_EQ(live_count(), c.live_after) << c.max_set << " " << c.posts;
        int dismissed = 0;
        for (int i = 0; i < GetNotificationCount(); ++i) dismissed += GetNotification(i)->Dismissed;
        EXPECT_EQ(dismissed, c.dismissed_oldest) << c.max_set << " " << c.posts;
        for (int i = 0; i < c.dismissed_oldest; ++i) EXPECT_TRUE(GetNotification(i)->Dismissed);
    }
}

TEST_F(NotificationsTest, TheSixtyFifthRecordPushesOutTheOldestAtOnce) {
    SetMaxNotifications(64);
    int first = Notify(NotificationKind_Info, 0, "first");
    for (int i = 1; i < 64; ++i) Notify(NotificationKind_Info, 0, "n%d", i);
    ASSERT_EQ(GetNotificationCount(), 64);
    // The 65th: the maximum dismisses the oldest live one, and the full array drops it too.
    int last = Notify(NotificationKind_Warning, 0, "last");
    EXPECT_EQ(GetNotificationCount(), 64);
    // Ids are handed out in sequence, so the second notice is now at the front.
    EXPECT_EQ(GetNotification(0)->Id, first + 1);
    EXPECT_EQ(GetNotification(63)->Id, last);
    // Dropping is silent: the dropped id is unknown from now on.
    DismissNotification(first);
    SetNotificationProgress(first, 0.5f);
    // Progress starts at -1, so a value still below 0 in all 64 records shows that the update for
    // the dropped id hit none of them.
    for (int i = 0; i < 64; ++i) EXPECT_LT(GetNotification(i)->Progress, 0);
}

TEST_F(NotificationsTest, DurationsAndUnknownIds) {
    struct Case {
        float given;
        float stored;
    };
    // Zero and negative durations get the default of 3 seconds; even 1 ms is kept as given.
    for (Case c : {Case{0, 3000}, Case{-5, 3000}, Case{1, 1}, Case{6000, 6000}}) {
        int id = Notify(NotificationKind_Error, c.given, "x");
        EXPECT_EQ(GetNotification(GetNotificationCount() - 1)->Id, id);
        EXPECT_EQ(GetNotification(GetNotificationCount() - 1)->DurationMs, c.stored) << c.given;
    }
    int before = GetNotificationCount();
    DismissNotification(0);
    DismissNotification(99999);
    SetNotificationProgress(0, 1);
    EXPECT_EQ(GetNotificationCount(), before);
    // Four posts stay under the fixture's maximum of 8, so a dismissed record here could only come
    // from the calls with unknown ids.
    for (int i = 0; i < before; ++i) EXPECT_FALSE(GetNotification(i)->Dismissed);
}

TEST_F(NotificationsTest, TextIsCutAtACharacterBoundaryAndNeverUsedAsAFormat) {
    const std::string hangul = "\xED\x95\x9C";  // one syllable, three bytes
    std::string korean;
    for (int i = 0; i < 100; ++i) korean += hangul;
    struct Case {
        std::string text;
        size_t length;
    };
    // The limit is 255 bytes: 300 letters are cut and 255 just fit. One byte before the syllables
    // leaves room for 84 of them, 1 + 252 = 253, and two bytes give 254.
    for (const Case& c : {Case{std::string(300, 'a'), 255}, Case{std::string(255, 'b'), 255},
                          Case{korean, 255},              // 85 syllables fill 255 bytes exactly
                          Case{"A" + korean, 253},        // 255 would split the 85th syllable
                          Case{"AB" + korean, 254},       // and here too
                          Case{"100%s %n %d", 11}}) {     // outside text stays text
        int id = Notify(NotificationKind_Info, 0, "%s", c.text.c_str());
        const Notification* n = GetNotification(GetNotificationCount() - 1);
        ASSERT_EQ(n->Id, id);
        EXPECT_EQ(std::strlen(n->Text), c.length) << c.text.substr(0, 12);
        EXPECT_EQ(std::string(n->Text), c.text.substr(0, c.length));
    }
}

// The second runs out after 60 frames. At 0.9 + 0.2 s the notice is about 0.1 s into its fade and
// still stored; 0.3 s later the fade has ended and the record is gone.
TEST_F(NotificationsTest, TimeRunsOutThenTheNoticeFadesAndIsRemoved) {
    Notify(NotificationKind_Success, 1000, "done");
    frames_for(0.9f);
    ASSERT_EQ(GetNotificationCount(), 1);
    EXPECT_NEAR(GetNotification(0)->ElapsedMs, 900, 1);
    frames_for(0.2f);  // time is up: fading out
    ASSERT_EQ(GetNotificationCount(), 1);
    frames_for(0.3f);  // the 0.26 s fade is over
    EXPECT_EQ(GetNotificationCount(), 0);
}

TEST_F(NotificationsTest, HoveringHoldsTheTimeUnlessDismissed) {
    int id = Notify(NotificationKind_Info, 0, "hold");
    // A position far outside every window, so the notice starts out unhovered.
    frames.pointer(-3e38f, -3e38f);
    frames_for(1.5f);  // half way
    ImGuiWindow* w = window_of(id);
    ASSERT_NE(w, nullptr);
    frames.pointer(w->Pos.x + w->Size.x / 2, w->Pos.y + w->Size.y / 2);
    // Hover is recorded while drawing, after the ageing, so this frame still adds its time. The
    // held value must be read after it.
    frame();  // learns it is hovered
    float held = GetNotification(0)->ElapsedMs;
    frames_for(5.0f);  // far past its 3 s
    ASSERT_EQ(GetNotificationCount(), 1);
    EXPECT_TRUE(GetNotification(0)->Hovered);
    EXPECT_EQ(GetNotification(0)->ElapsedMs, held);

    // Dismissed while hovered: it ages and fades out all the same.
    DismissNotification(id);
    // The pointer has not moved, so this also shows that hover does not stop a dismissed notice
    // from fading out.
    frames_for(0.4f);
    EXPECT_EQ(GetNotificationCount(), 0);
}

TEST_F(NotificationsTest, PointerLeavingLetsTheTimeRunAgain) {
    int id = Notify(NotificationKind_Info, 0, "x");
    frame();
    frame();  // an auto-sized window is measured on its first frame and placed on its second
    ImGuiWindow* w = window_of(id);
    ASSERT_NE(w, nullptr);
    // The window is still sliding in, but leftward and by less than 28 pixels, so a point 5 pixels
    // inside its left edge stays over it.
    frames.pointer(w->Pos.x + 5, w->Pos.y + 5);
    frames_for(0.5f);
    float held = GetNotification(0)->ElapsedMs;
    frames_for(0.5f);
    EXPECT_EQ(GetNotification(0)->ElapsedMs, held);
    frames.pointer(-3e38f, -3e38f);
    frames_for(0.5f);
    // Half a second is 500 ms, but the first frame still sees the hover recorded before the
    // pointer left. Asking for 400 leaves room for that.
    EXPECT_GT(GetNotification(0)->ElapsedMs, held + 400);
}

TEST_F(NotificationsTest, TheCloseButtonInThePaddingTakesAClick) {
    int id = Notify(NotificationKind_Error, 0, "close me");
    frames_for(0.5f);  // slid in and settled
    ImGuiWindow* w = window_of(id);
    ASSERT_NE(w, nullptr);
    // The button's centre: 19u from the right edge, 5u from the top, 14u square.
    frames.pointer(w->Pos.x + w->Size.x - 12, w->Pos.y + 12);
    // An ImGui button fires on release, so the click takes three frames: pointer over it, button
    // down, button up.
    frame();
    ImGui::GetIO().MouseDown[0] = true;
    frame();
    ImGui::GetIO().MouseDown[0] = false;
    frame();
    // The record can still be read because the fade after a dismissal outlasts this frame.
    EXPECT_TRUE(GetNotification(0)->Dismissed);
}

TEST_F(NotificationsTest, TheTextFadesWithItsWindow) {
    int id = Notify(NotificationKind_Info, 0, "fading in");
    frame();
    frame();
    frame();  // about a third of the way in
    ImGuiWindow* w = window_of(id);
    ASSERT_NE(w, nullptr);
    ImU32 most = 0;
    // Takes the strongest alpha of all vertices in the window, text included. Text that ignored
    // the fade would bring it to 255, while the lower bound shows that something is drawn at all.
    for (const ImDrawVert& v : w->DrawList->VtxBuffer) most = std::max(most, v.col >> 24);
    EXPECT_GT(most, 0u);
    EXPECT_LT(most, 200u);
}

TEST_F(NotificationsTest, ASecondDrawInTheSameFrameDoesNothing) {
    Notify(NotificationKind_Info, 0, "x");
    // One frame of 0.1 s; ageing twice would give 200 ms instead of 100.
    frames.begin(0.1f);
    RenderNotifications();
    RenderNotifications();
    frames.end();
    EXPECT_NEAR(GetNotification(0)->ElapsedMs, 100, 0.01f);
}

TEST_F(NotificationsTest, PlacementAnchorsStacksAndSlides) {
    const float u = 13.0f / 13.0f;  // built-in font at 13 px
    struct Case {
        int code;
        float corner_x, corner_y;  // where the newest window's anchored corner rests
        bool left, top;
    };
    // The last case is an unknown code, which has to behave like the bottom right.
    for (Case c : {Case{NotificationPosition_BottomRight, 800 - 20 * u, 600 - 20 * u, false, false},
                   Case{NotificationPosition_BottomLeft, 20 * u, 600 - 20 * u, true, false},
                   Case{NotificationPosition_TopRight, 800 - 20 * u, 20 * u, false, true},
                   Case{NotificationPosition_TopLeft, 20 * u, 20 * u, true, true},
                   Case{7, 800 - 20 * u, 600 - 20 * u, false, false}}) {
        ClearNotifications();
        SetNotificationPosition(c.code);
        // The older notice gets half a second to settle before the newer one pushes it away from
        // the corner.
        int older = Notify(NotificationKind_Info, 0, "older");
        frames_for(0.5f);
        int newer = Notify(NotificationKind_Warning, 0, "newer");
        frame();
        frame();  // measured on its first frame, placed on its second
        ImGuiWindow* w = window_of(newer);
        ASSERT_NE(w, nullptr);
        // On its first frames it sits off toward its slide side.
        float x = c.left ? w->Pos.x : w->Pos.x + w->Size.x;
        if (c.left) {
            EXPECT_LT(x, c.corner_x - 5) << c.code;
        } else {
            EXPECT_GT(x, c.corner_x + 5) << c.code;
        }
        // Long enough for the fade, the slide and the spring to come to rest before positions are
        // compared.
        frames_for(1.0f);
        w = window_of(newer);
        ImGuiWindow* o = window_of(older);
        ASSERT_NE(o, nullptr);
        x = c.left ? w->Pos.x : w->Pos.x + w->Size.x;
        float y = c.top ? w->Pos.y : w->Pos.y + w->Size.y;
        EXPECT_NEAR(x, c.corner_x, 0.5f) << c.code;
        EXPECT_NEAR(y, c.corner_y, 0.5f) << c.code;
        // The older one has moved away from the corner by the newer one's height and the gap.
        float gap = c.top ? o->Pos.y - (w->Pos.y + w->Size.y) : w->Pos.y - (o->Pos.y + o->Size.y);
        // The gap is the 6u that RenderNotifications adds to each height when it stacks.
        EXPECT_NEAR(gap, 6 * u, 0.5f) << c.code;
    }
}

TEST_F(NotificationsTest, ReducedMotionHasNoSlideAndHalfFades) {
    GetMotionSettings().ReducedMotion = true;
    int id = Notify(NotificationKind_Info, 0, "calm");
    frame();
    frame();
    ImGuiWindow* w = window_of(id);
    ASSERT_NE(w, nullptr);
    // Without a slide the right edge is on the anchor, 800 - 20 = 780, while the notice is still
    // fading in.
    EXPECT_NEAR(w->Pos.x + w->Size.x, 800 - 20, 0.01f);
    DismissNotification(id);
    frames_for(0.15f);  // half of 0.26 s, and a frame to spare
    EXPECT_EQ(GetNotificationCount(), 0);
}

TEST_F(NotificationsTest, ClearRemovesWithoutAFade) {
    Notify(NotificationKind_Info, 0, "a");
    Notify(NotificationKind_Info, 0, "b");
    frame();
    ClearNotifications();
    EXPECT_EQ(GetNotificationCount(), 0);
    frame();
    // ImGui keeps a window's record after it stops being submitted, so the test accepts either no
    // window or one that is not active.
    EXPECT_EQ(window_of(1) ? window_of(1)->Active : false, false);
}

TEST_F(NotificationsTest, ColoursAndIcons) {
    struct Case {
        int kind;
        float alpha;
        ImU32 colour;
    };
    // Alpha 0.5 rounds to 128 of 255; 2 and -1 are clamped to fully opaque and fully transparent.
    for (Case c : {Case{NotificationKind_Info, 1, IM_COL32(0x42, 0x85, 0xF4, 255)},
                   Case{NotificationKind_Success, 0.5f, IM_COL32(0x34, 0xA8, 0x53, 128)},
                   Case{NotificationKind_Warning, 2, IM_COL32(0xFB, 0xBC, 0x04, 255)},
                   Case{NotificationKind_Error, -1, IM_COL32(0xEA, 0x43, 0x35, 0)}}) {
        EXPECT_EQ(NotificationColor(c.kind, c.alpha), c.colour) << c.kind;
    }
    frames.begin();
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    // Kinds 0 and 5 lie just outside the four that have an icon and must add no vertices.
    for (int kind = 0; kind <= 5; ++kind) {
        int before = dl->VtxBuffer.Size;
        DrawNotificationIcon(dl, kind, ImVec2(10, 10), 16, IM_COL32_WHITE);
        bool drawn = dl->VtxBuffer.Size > before;
        EXPECT_EQ(drawn, kind >= 1 && kind <= 4) << kind;
        for (int i = before; i < dl->VtxBuffer.Size; ++i) {
            // Everything stays inside the icon's box (with the stroke and its fringe).
            EXPECT_GE(dl->VtxBuffer[i].pos.x, 10 - 4.0f) << kind;
            EXPECT_LE(dl->VtxBuffer[i].pos.x, 26 + 4.0f) << kind;
        }
    }
    // A null draw list must simply be ignored.
    DrawNotificationIcon(nullptr, NotificationKind_Info, ImVec2(0, 0), 16, IM_COL32_WHITE);
    frames.end();
}

}  // namespace
}  // namespace Tessel
