/*
 * Checks the pad arithmetic, the button names and the merging of sources in Pads, mostly without
 * hardware. A fake XInput source is handed to Pads, and each test changes its state through a raw
 * pointer, polls and looks at the public fields. The Sony side is a socket pair: the test writes
 * input reports into one end, a HidPads reader takes them from the other, and rumble reports come
 * back the same way. One test builds the real default Pads to check the order in which SDL and the
 * scanner thread start.
 */
#include "Engine/Platform/pads.h"

#include <sys/socket.h>
#include <unistd.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace eng {
namespace {

// A single pad at user 1, so finding it takes a search past user 0. asked counts every query,
// which lets a test tell a poll that searched from one that didn't.
class FakeXInput final : public XInputSource {
public:
    bool present = true;
    int asked = 0;
    XInputGamepad state;
    uint16_t left = 0, right = 0;
    int set_calls = 0;

    bool get_state(int user, XInputGamepad& out) override {
        ++asked;
        if (!present || user != 1) return false;  // the pad sits in the second slot
        out = state;
        return true;
    }
    void set_state(int user, uint16_t l, uint16_t r) override {
        EXPECT_EQ(user, 1);
        left = l;
        right = r;
        ++set_calls;
    }
};

TEST(PadMaths, StickDeadZonesAndTriggerThreshold) {
    EXPECT_EQ(xinput_stick(7000, kLeftStickDeadZone), 0.0f);
    EXPECT_EQ(xinput_stick(7848, kLeftStickDeadZone), 0.0f);
    // The edge itself still reads 0, because the dead zone is subtracted before scaling.
    EXPECT_EQ(xinput_stick(7849, kLeftStickDeadZone), 0.0f);
    EXPECT_FLOAT_EQ(xinput_stick(32767, kLeftStickDeadZone), 1.0f);
    // 32768 - 7849 is one more than the divisor, so this checks the clamp.
    EXPECT_FLOAT_EQ(xinput_stick(-32768, kLeftStickDeadZone), -1.0f);
    // 12151 / 24918, with the sign put back at the end.
    EXPECT_NEAR(xinput_stick(-20000, kLeftStickDeadZone), -0.4876f, 0.0001f);
    EXPECT_EQ(xinput_stick(8688, kRightStickDeadZone), 0.0f);
    EXPECT_NEAR(xinput_stick(20000, kRightStickDeadZone), 11311.0f / 24078.0f, 1e-6f);
    EXPECT_EQ(xinput_trigger(30), 0.0f);
    // 31 / 255: the first value above the threshold is not rescaled to start at 0.
    EXPECT_NEAR(xinput_trigger(31), 0.1216f, 0.0001f);
    EXPECT_NEAR(xinput_trigger(128), 0.502f, 0.001f);
}

TEST(PadNames, NamesCodesAndLabels) {
    EXPECT_EQ(pad_button_code("rt"), 0x20000u);
    EXPECT_EQ(pad_button_code("dpad_left"), 0x4u);
    EXPECT_EQ(pad_button_code(""), 0u);
    EXPECT_EQ(pad_button_code("GUIDE"), 0u);
    EXPECT_EQ(pad_button_name(0x1000), "A");
    EXPECT_EQ(pad_button_name(0x400), "");
    EXPECT_EQ(pad_button_label(0x20, kPadFamilyDualSense), "Create");
    EXPECT_EQ(pad_button_label(0x20, kPadFamilyDualShock4), "Share");
    EXPECT_EQ(pad_button_label(0x20, kPadFamilyXbox), "View");
    EXPECT_EQ(pad_button_label(0x800, kPadFamilyDualShock4), "-");
    EXPECT_EQ(pad_button_label(0x1000, kPadFamilyDualShock4), "Cross");
    EXPECT_EQ(pad_button_label(0x10, kPadFamilyNone), "Menu");
    // Codes and names must lead back to each other for every bit that has a name; bits without
    // one, such as 0x400, are skipped.
    for (uint32_t bit = 1; bit <= 0x20000; bit <<= 1) {
        std::string name = pad_button_name(bit);
        if (!name.empty()) {
            EXPECT_EQ(pad_button_code(name), bit) << name;
        }
    }
}

TEST(Pads, XInputSlotSearchEvery61Polls) {
    auto owned = std::make_unique<FakeXInput>();
    // Pads owns the fake from here on, so this pointer is good only as long as pads lives.
    FakeXInput* x = owned.get();
    x->present = false;
    Pads pads(std::move(owned), nullptr);
    pads.poll();
    EXPECT_EQ(x->asked, 4);  // the first poll probes every user
    // These polls see the countdown go from 60 to 1, and none of them may query a user.
    for (int i = 0; i < 60; ++i) pads.poll();
    EXPECT_EQ(x->asked, 4);
    x->present = true;
    pads.poll();  // the 62nd poll probes again
    EXPECT_EQ(pads.xinput_slot, 1);
    EXPECT_TRUE(pads.connected);
    EXPECT_EQ(pads.family, kPadFamilyXbox);
    EXPECT_EQ(pads.name, "Xbox controller");

    x->present = false;  // unplugged: gone at the next poll
    // The read of slot 1 fails and frees the slot; the countdown is still running, so no new
    // search happens in this poll.
    pads.poll();
    EXPECT_FALSE(pads.connected);
    EXPECT_EQ(pads.xinput_slot, -1);
    EXPECT_EQ(pads.buttons, 0u);
}

TEST(Pads, XInputReadingAndFirstPressed) {
    auto owned = std::make_unique<FakeXInput>();
    FakeXInput* x = owned.get();
    Pads pads(std::move(owned), nullptr);
    // 0x400 and 0x800 must be masked out, while a left trigger at 128, about 0.502, is just past
    // the half that sets its button bit.
    x->state.buttons = 0x1000 | 0x400 | 0x800;
    x->state.lx = -20000;
    x->state.left_trigger = 128;
    pads.poll();
    EXPECT_EQ(pads.buttons, 0x1000u | kPadLeftTrigger);
    EXPECT_NEAR(pads.lx, -0.4876f, 0.0001f);
    EXPECT_TRUE(pads.active);
    // A and the left trigger are both new; the lower bit is reported.
    EXPECT_EQ(pads.first_pressed(), 0x1000u);

    x->state = {};
    x->state.buttons = 0x3001;
    pads.poll();
    // Both sides of the comparison are set by hand: 0x1 and 0x2000 are new, 0x1000 was already
    // held.
    pads.buttons = 0x3001;
    pads.previous_buttons = 0x1000;
    EXPECT_EQ(pads.first_pressed(), 0x1u);
    // The fake still reports 0x3001, so the old and new buttons are equal and nothing is newly
    // pressed.
    pads.poll();
    EXPECT_EQ(pads.first_pressed(), 0u);

    pads.rumble(0.5f, 2.0f);
    // 0.5 * 65535 is 32767.5, cut down to 32767; the 2.0 is clamped to full speed.
    EXPECT_EQ(x->left, 32767);
    EXPECT_EQ(x->right, 65535);
}

TEST(Pads, SimulatedStateReplacesTheRealPads) {
    Pads pads(std::make_unique<FakeXInput>(), nullptr);
    PadState s;
    s.buttons = 0x2000;
    s.rt = 0.6f;
    s.family = kPadFamilyDualSense;
    pads.set_test_state(&s);
    pads.poll();
    EXPECT_TRUE(pads.connected);
    EXPECT_EQ(pads.name, "Test controller");
    EXPECT_EQ(pads.family, kPadFamilyDualSense);
    EXPECT_EQ(pads.buttons, 0x2000u | kPadRightTrigger);
    EXPECT_TRUE(pads.active);
    s = {};
    s.lx = 0.15f;
    s.family = 1;
    pads.set_test_state(&s);
    // Going from B and the right trigger to nothing is a change, which makes the poll active
    // whatever the sticks do.
    pads.poll();  // buttons changed
    EXPECT_TRUE(pads.active);
    pads.poll();
    EXPECT_FALSE(pads.active);  // 0.15 of motion is below 0.2
    pads.set_test_state(nullptr);
    // The simulated polls returned before the slot search, so its countdown is still 0 and this
    // first real poll finds the fake pad at once.
    pads.poll();
    EXPECT_EQ(pads.name, "Xbox controller");
}

// Linux lists one entry per thread of the process in this folder. If it can't be opened the count
// is 0, which the caller's ASSERT_GT rules out.
size_t thread_count() {
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++n;
    }
    return n;
}

// SDL's first start may fork a helper whose child hangs on a lock another thread held at the
// fork: the real pads start SDL while none of their threads runs yet. The background-events hint
// is set just before SDL_InitSubSystem, so its callback counts the threads at that moment.
TEST(Pads, SdlStartsBeforeTheScannerThread) {
    struct Seen {
        bool armed = false;
        int calls = 0;
        size_t threads = 0;
    } seen;
    // SDL calls back only when a hint's value changes, so it must differ from the "1" that the SDL
    // source sets.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "0");
    const SDL_HintCallback callback = [](void* user, const char*, const char*, const char*) {
        auto* s = static_cast<Seen*>(user);
        if (!s->armed) return;  // the call that comes with adding the callback
        ++s->calls;
        s->threads = thread_count();
    };
    SDL_AddHintCallback(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, callback, &seen);
    seen.armed = true;
    const size_t before = thread_count();
    ASSERT_GT(before, 0u);
    {
        Pads pads;
        ASSERT_NE(pads.hid, nullptr);
        EXPECT_EQ(seen.calls, 1);
        // An equal count shows that no thread had been added by the time SDL was about to start.
        EXPECT_EQ(seen.threads, before);
    }
    // seen lives on this stack, so the callback has to go before the test returns.
    SDL_DelHintCallback(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, callback, &seen);
}

// A DualSense over a fake device beside an Xbox pad.
class SonyBesideXbox : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        // SEQPACKET keeps message boundaries: one write arrives as one whole report, and drain can
        // count reports by counting receives.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
        test_end = fds[1];
        auto owned = std::make_unique<FakeXInput>();
        x = owned.get();
        auto hid = std::make_unique<HidPads>(false);
        ASSERT_TRUE(hid->adopt(fds[0], "fake", kPadFamilyDualSense, 64, 48));
        // Throws away whatever adopting the device may have sent, so later counts cover rumble
        // alone.
        drain();
        pads = std::make_unique<Pads>(std::move(owned), std::move(hid));
    }
    void TearDown() override {
        // The reader goes away together with pads, before the test's end of the socket is closed.
        pads.reset();
        close(test_end);
    }
    // Sends one input report with the sticks centred and waits until the reader has decoded it.
    // The check knows only the two values used here: 8 means nothing pressed, and anything else
    // must come out as 0x1000.
    void press(uint8_t buttons_a) {
        std::vector<uint8_t> r(64, 0);
        r[0] = 0x01;
        r[1] = r[2] = r[3] = r[4] = 128;
        r[8] = buttons_a;
        ASSERT_EQ(write(test_end, r.data(), r.size()), 64);
        // A hang guard only: the reader thread takes the report whenever it is scheduled.
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            auto f = pads->hid->freshest();
            if (f && f->second.buttons == (buttons_a == 8 ? 0u : 0x1000u)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        FAIL() << "the reader did not take the report";
    }
    // Counts and discards the waiting reports; without blocking, recv fails once none is left and
    // the loop ends.
    size_t drain() {
        size_t n = 0;
        uint8_t buffer[256];
        while (recv(test_end, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) ++n;
        return n;
    }

    int test_end = -1;
    // Borrowed: the fake belongs to pads after SetUp.
    FakeXInput* x = nullptr;
    std::unique_ptr<Pads> pads;
};

TEST_F(SonyBesideXbox, TheLastTouchedPadWins) {
    x->state.buttons = 0x1000;
    pads->poll();
    EXPECT_EQ(pads->family, kPadFamilyXbox);  // in use
    x->state.buttons = 0;
    pads->poll();
    EXPECT_EQ(pads->family, kPadFamilyXbox);  // idle, but it was the source
    press(0x28);                              // Cross on the DualSense
    pads->poll();
    EXPECT_EQ(pads->family, kPadFamilyDualSense);
    EXPECT_EQ(pads->name, "DualSense");
    EXPECT_EQ(pads->buttons, 0x1000u);
    // Releases Cross. The family is now DualSense, so the rule that keeps an idle Xbox pad no
    // longer applies.
    press(0x08);
    pads->poll();
    EXPECT_EQ(pads->family, kPadFamilyDualSense);  // both idle: the Xbox pad was not the source
}

TEST_F(SonyBesideXbox, RumbleGoesToSonyPadsOnlyOnARealChange) {
    press(0x28);
    pads->poll();
    // Rumble follows the family of the last poll, so the Sony pad must be the source first.
    ASSERT_EQ(pads->family, kPadFamilyDualSense);
    // Output reports are written by the calling thread: they are there when rumble returns.
    pads->rumble(0.5f, 0.5f);
    EXPECT_EQ(drain(), 1u);
    // Only 0.005 away from the previous call, so nothing is sent, but 0.505 becomes the new
    // reference; the 0.52 below differs from it by 0.015.
    pads->rumble(0.505f, 0.5f);
    EXPECT_EQ(drain(), 0u);
    pads->rumble(0.52f, 0.5f);
    EXPECT_EQ(drain(), 1u);
    EXPECT_EQ(x->set_calls, 0);
}

}  // namespace
}  // namespace eng
