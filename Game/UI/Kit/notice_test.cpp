// Notice routing, the notice cut and the modal's fade.
#include "Game/UI/Kit/notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/UI/Widgets/notifications.h"
#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/kit_context.h"

namespace lkv::ui {
namespace {

// Gives each test a kit context of its own, no handler and an empty notification list. The 1600 x
// 900 canvas has scale 1 and its centre at (800, 450), which the modal test's numbers rest on.
class Notices : public ::testing::Test {
protected:
    // Declared first, so it is destroyed last: the destructor's calls and the end of the frames
    // still find a current context.
    ScopedKitContext kit;
    Notices() {
        Tessel::ClearNotifications();
        set_toast_handler(nullptr);
        fit_canvas(1600, 900, {});
    }
    ~Notices() override {
        set_toast_handler(nullptr);
        Tessel::ClearNotifications();
        forget_timers("");
        set_time(0);
    }
    // The newest notification, or null when there is none; a dismissed one still counts while the
    // toolkit lists it.
    const Tessel::Notification* last() const {
        const int n = Tessel::GetNotificationCount();
        return n ? Tessel::GetNotification(n - 1) : nullptr;
    }
    Tessel::test::HeadlessFrames frames;
};

TEST_F(Notices, KindsBecomeNotificationsWithTheirDurations) {
    struct Case {
        Toast kind;
        int toolkit;
        float ms;
    };
    // The last case is a value outside the named kinds; it must fall back to an info notice with
    // the ordinary duration.
    const Case cases[] = {
        {Toast::info, Tessel::NotificationKind_Info, 4000},       {Toast::success, Tessel::NotificationKind_Success, 4000},
        {Toast::warning, Tessel::NotificationKind_Warning, 4000}, {Toast::error, Tessel::NotificationKind_Error, 6000},
        {Toast(7), Tessel::NotificationKind_Info, 4000},
    };
    for (const Case& c : cases) {
        notify(c.kind, "Room %d is full.", 4);
        ASSERT_NE(last(), nullptr);
        EXPECT_EQ(last()->Kind, c.toolkit);
        EXPECT_EQ(last()->DurationMs, c.ms);
        EXPECT_STREQ(last()->Text, "Room 4 is full.");
    }
}

TEST_F(Notices, AHandlerTakesEveryNoticeAndOutsideTextStaysText) {
    std::vector<std::pair<Toast, std::string>> lines;
    set_toast_handler([&](Toast kind, const std::string& text) { lines.emplace_back(kind, text); });
    // Were this text taken as a format, its specifiers would read arguments that do not exist. It
    // has to come back byte for byte.
    const std::string from_player = "%s%n%d 100% sure";
    notify(Toast::warning, "%s", from_player.c_str());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, Toast::warning);
    EXPECT_EQ(lines[0].second, from_player);
    EXPECT_EQ(Tessel::GetNotificationCount(), 0);

    // A finished task leaves the toolkit and its outcome goes to the handler.
    const int id = notify_progress("Downloading the pack");
    ASSERT_EQ(Tessel::GetNotificationCount(), 1);
    EXPECT_EQ(last()->Progress, 0);
    EXPECT_EQ(last()->DurationMs, 60000);
    finish_progress(id, false, "The pack did not arrive.");
    // Dismissing only marks the notification, so it can still be looked at here. The outcome has
    // added none of its own, since the handler took it.
    EXPECT_TRUE(last()->Dismissed);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].first, Toast::error);
    EXPECT_EQ(lines[1].second, "The pack did not arrive.");

    set_toast_handler(nullptr);
    notify(Toast::success, "Back to notifications.");
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_STREQ(last()->Text, "Back to notifications.");
}

// The kit's state belongs to the current context: a second one (another App, a tool) starts
// fresh and leaves the first one's handler and canvas as they were.
TEST_F(Notices, EachKitContextKeepsItsOwnHandlerAndCanvas) {
    std::vector<std::string> first, second;
    set_toast_handler([&](Toast, const std::string& text) { first.push_back(text); });
    const float scale = canvas_scale();
    {
        ScopedKitContext other;
        fit_canvas(800, 450, {});
        // Half the size in each direction must give another scale; otherwise the comparison after
        // the block would prove nothing.
        EXPECT_NE(canvas_scale(), scale);
        notify(Toast::info, "%s", "to the second");  // no handler here: a notification
        EXPECT_TRUE(first.empty());
        set_toast_handler([&](Toast, const std::string& text) { second.push_back(text); });
        notify(Toast::info, "%s", "again");
        set_toast_handler(nullptr);
    }
    // The inner context has ended, so the first one is current again, with its handler and scale
    // untouched by the calls made inside the block.
    notify(Toast::info, "%s", "to the first");
    EXPECT_EQ(first, std::vector<std::string>{"to the first"});
    EXPECT_EQ(second, std::vector<std::string>{"again"});
    EXPECT_EQ(canvas_scale(), scale);
}

TEST_F(Notices, LongNoticesAreCutBetweenCharacters) {
    std::string got;
    set_toast_handler([&](Toast, const std::string& text) { got = text; });
    const std::string ascii(600, 'a');
    notify(Toast::info, "%s", ascii.c_str());
    // 600 single-byte characters can be cut anywhere, so exactly 511 remain.
    EXPECT_EQ(got, std::string(511, 'a'));
    // 510 bytes, then three-byte syllables: the one across byte 511 goes whole.
    const std::string korean = std::string(509, 'a') + "\xea\xb0\x80\xea\xb0\x80";
    // 509 + 6 = 515 bytes is over the limit. The first syllable takes bytes 510 to 512, so a cut
    // at 511 would split it, and the text goes back to 509.
    notify(Toast::info, "%s", korean.c_str());
    EXPECT_EQ(got, std::string(509, 'a'));
    // 508 + 3 = 511 bytes: exactly at the limit, so nothing is cut.
    const std::string fits = std::string(508, 'a') + "\xea\xb0\x80";
    notify(Toast::info, "%s", fits.c_str());
    EXPECT_EQ(got, fits);
}

TEST_F(Notices, TheModalFadesInFromItsFirstFrame) {
    set_time(5);
    frames.begin();
    reset_modal("confirm");
    bool open = true;
    ASSERT_TRUE(begin_modal("confirm", "Leave the room?", 400, 200, &open));
    // At t = 0 the scale is 0.94: the window is 376 wide and 188 high. Its top is the centre 450,
    // plus the 12 of the rise, less half the height, 94, which makes 368.
    EXPECT_FLOAT_EQ(ImGui::GetWindowSize().x, 400 * 0.94f);
    EXPECT_FLOAT_EQ(ImGui::GetWindowPos().y, 450 + 12 - 100 * 0.94f);
    end_modal();
    frames.end();
    // The fade lasts 0.22 seconds, so it is now complete. reset_modal is not called again, since
    // that would start the fade over. The full-size window stands at 800 - 200 = 600 and 450 - 100
    // = 350.
    set_time(5.22);
    frames.begin();
    ASSERT_TRUE(begin_modal("confirm", "Leave the room?", 400, 200, &open));
    EXPECT_FLOAT_EQ(ImGui::GetWindowSize().x, 400);
    EXPECT_FLOAT_EQ(ImGui::GetWindowPos().x, 600);
    EXPECT_FLOAT_EQ(ImGui::GetWindowPos().y, 350);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().Alpha, 1.0f);  // the fade's alpha is popped after begin
    end_modal();
    frames.end();
}

}  // namespace
}  // namespace lkv::ui
