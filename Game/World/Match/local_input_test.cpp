// The local player's view control and keys: angle limits across every source, the gate, the
// radio menu on keys and pad, and the toggles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Game/Client/App/ui_state.h"
#include "Game/World/Match/local_actions.h"
#include "Game/World/Match/local_test_support.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

using testing::frame;
using testing::hold;
using testing::standing_world;
using testing::tap;
using testing::WorldRig;

constexpr uint32_t kPadUp = 0x1, kPadDown = 0x2, kPadLeft = 0x4, kPadA = 0x1000, kPadB = 0x2000;

TEST(LocalInput, PitchAndYawStayInRangeWhateverTheSource) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float start_yaw, start_pitch;
        float dx, dy;         // mouse, one frame
        float pad_x, pad_y;   // look stick, held for the frames
        int key;              // an action held for the frames, -1 none
        int frames;
        float yaw, pitch;     // expected
    };
    const float s = 0.066f;  // sensitivity 1
    const Case cases[] = {
        {"mouse up far", 0, 0, 0, -100000, 0, 0, -1, 1, 0, 88},
        {"mouse down far", 0, 0, 0, 100000, 0, 0, -1, 1, 0, -88},
        {"mouse right across 180", 179, 0, 10 / s, 0, 0, 0, -1, 1, -171, 0},
        {"mouse left across -180", -179, 0, -10 / s, 0, 0, 0, -1, 1, 171, 0},
        {"mouse NaN ignored", 30, 10, nan, nan, 0, 0, -1, 1, 30, 10},
        {"pad up long", 0, 0, 0, 0, 0, 1, -1, 100, 0, 88},
        {"pad down long", 0, 0, 0, 0, 0, -1, -1, 100, 0, -88},
        {"pad right a second", 0, 0, 0, 0, 1, 0, -1, 100, 220 - 360 * 0, 0},
        {"pad NaN ignored", 5, 5, 0, 0, nan, nan, -1, 10, 5, 5},
        {"key up long", 0, 80, 0, 0, 0, 0, InLookUp, 100, 0, 88},
        {"key down long", 0, -80, 0, 0, 0, 0, InLookDown, 100, 0, -88},
        {"key right across 180", 170, 0, 0, 0, 0, 0, InTurnRight, 10, -176, 0},
        {"key left a second", 0, 0, 0, 0, 0, 0, InTurnLeft, 100, -140, 0},
    };
    for (const Case& c : cases) {
        WorldRig rig;
        GameWorld& w = standing_world(rig);
        rig.app.settings.pad_curve = false;
        rig.app.settings.pad_look_vertical = 1;
        w.yaw = c.start_yaw;
        w.pitch = c.start_pitch;
        rig.app.window.input.mouse_dx = c.dx;
        rig.app.window.input.mouse_dy = c.dy;
        rig.app.pads.connected = c.pad_x != 0 || c.pad_y != 0 || std::isnan(c.pad_x);
        rig.app.pads.rx = c.pad_x;
        rig.app.pads.ry = c.pad_y;
        if (c.key >= 0) hold(rig, c.key, true);
        for (int i = 0; i < c.frames; ++i) {
            frame(rig, w, 0.01f);
            ASSERT_TRUE(std::isfinite(w.yaw) && std::isfinite(w.pitch)) << c.what;
            ASSERT_LE(std::fabs(w.pitch), 88.0f) << c.what;
            ASSERT_LE(std::fabs(w.yaw), 180.0f) << c.what;
        }
        float yaw_error = std::fabs(w.yaw - (c.yaw > 180 ? c.yaw - 360 : c.yaw));
        yaw_error = std::min(yaw_error, 360 - yaw_error);
        EXPECT_LT(yaw_error, 0.05f) << c.what << " " << w.yaw;
        EXPECT_NEAR(w.pitch, c.pitch, 0.05f) << c.what;
    }
    // Levelling the view sets exactly 0; an inverted mouse looks the other way.
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    w.pitch = 41.5f;
    hold(rig, InCenterView, true);
    frame(rig, w, 0.01f);
    EXPECT_EQ(w.pitch, 0.0f);
    rig.app.settings.invert_mouse = true;
    rig.app.window.input.mouse_dy = 100;
    frame(rig, w, 0.01f);
    EXPECT_NEAR(w.pitch, 6.6f, 1e-4f);
}

TEST(LocalInput, TheGateClosesTheViewAndTheRadioMenu) {
    struct Case {
        const char* what;
        uint8_t menu, chat, over;
        bool options;
    };
    for (const Case c : {Case{"menu", 1, 0, 0, false}, Case{"chat", 0, 1, 0, false}, Case{"match over", 0, 0, 1, false},
                         Case{"options", 0, 0, 0, true}}) {
        WorldRig rig;
        GameWorld& w = standing_world(rig);
        w.radio_group = 1;
        w.menu_open = c.menu;
        w.chat_open = c.chat;
        w.match_over = c.over;
        rig.app.ui_state->options_open = c.options;
        rig.app.window.input.mouse_dx = 200;
        hold(rig, InGo, true);
        frame(rig, w, 0.1f);
        EXPECT_EQ(w.yaw, 0) << c.what;
        EXPECT_EQ(w.radio_group, -1) << c.what;
        EXPECT_EQ(w.mouse_look, 0) << c.what;
        EXPECT_NEAR(w.move_state.position.z, 0, 0.01f) << c.what;  // no movement read
    }
    // Escape opens the menu, and again closes it; not while chatting.
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    tap(rig, w, 27);
    EXPECT_EQ(w.menu_open, 1);
    tap(rig, w, 27);
    EXPECT_EQ(w.menu_open, 0);
    tap(rig, w, 'Y');
    EXPECT_EQ(w.chat_open, 1);
    EXPECT_EQ(w.chat_scope, 1u);
    tap(rig, w, 27);
    EXPECT_EQ(w.menu_open, 0);
}

// One key press, one action: Escape with the radio menu up closes it and opens nothing; the
// next Escape opens the match menu.
TEST(LocalInput, EscapeClosesTheRadioBeforeItOpensTheMenu) {
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    tap(rig, w, rig.app.settings.bindings[InRadioGeneral]);
    ASSERT_EQ(w.radio_group, 1);
    tap(rig, w, 27);
    EXPECT_EQ(w.radio_group, -1);
    EXPECT_EQ(w.menu_open, 0);
    tap(rig, w, 27);
    EXPECT_EQ(w.menu_open, 1);
}

// Keys that came in while the match loaded (a radio key, Escape, a mouse turn) are not played
// into the first frame of the match; keys pressed after are.
TEST(LocalInput, PressesWhileLoadingAreNotPlayedIntoTheMatch) {
    WorldRig rig;
    if (!rig.start_device()) GTEST_SKIP() << "no headless EGL with OpenGL ES 3 on this machine";
    GameWorld& w = rig.loaded(testing::arena_load());
    for (int i = 0; i < 10000 && !w.ready; ++i) w.update(0.016f);
    ASSERT_TRUE(w.ready);
    w.alive = 1;
    eng::Input& in = rig.app.window.input;
    const float yaw = w.yaw;
    for (const uint32_t key : {rig.app.settings.bindings[InRadioCommand], 27u}) {
        in.set_key(key, true);
        in.set_key(key, false);
    }
    in.mouse_dx = 300;
    frame(rig, w, 0.016f);
    EXPECT_EQ(w.radio_group, -1);
    EXPECT_EQ(w.menu_open, 0);
    EXPECT_EQ(w.yaw, yaw);
    tap(rig, w, rig.app.settings.bindings[InRadioCommand]);
    EXPECT_EQ(w.radio_group, 0);
    tap(rig, w, 27);
    EXPECT_EQ(w.radio_group, -1);
    EXPECT_EQ(w.menu_open, 0);
}

TEST(LocalInput, RadioKeysAndThePadMenu) {
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    const uint32_t z = rig.app.settings.bindings[InRadioCommand], x = rig.app.settings.bindings[InRadioGeneral];
    tap(rig, w, z);
    EXPECT_EQ(w.radio_group, 0);
    EXPECT_EQ(w.number_keys_taken, 1);
    tap(rig, w, z);
    EXPECT_EQ(w.radio_group, -1);  // the same key twice closes
    tap(rig, w, z);
    w.radio_line = 3;
    tap(rig, w, x);
    EXPECT_EQ(w.radio_group, 1);  // another key switches, from line 0
    EXPECT_EQ(w.radio_line, 0);
    // A digit says its line and closes the menu.
    tap(rig, w, '2');
    EXPECT_EQ(w.radio_group, -1);
    ASSERT_GE(rig.count_sent(proto::Msg::Radio), 1u);
    std::vector<uint8_t> radio;
    for (const auto& [m, reliable] : rig.sent)
        if (m[0] == uint8_t(proto::Msg::Radio) && reliable) radio = m;
    EXPECT_EQ(radio, (std::vector<uint8_t>{uint8_t(proto::Msg::Radio), 1, 1}));

    // On the pad: D-pad left opens menu 0, down moves, A says; A stays taken and does not jump.
    eng::Pads& pads = rig.app.pads;
    pads.connected = true;
    pads.buttons = kPadLeft;
    frame(rig, w, 0.01f);
    EXPECT_EQ(w.radio_group, 0);
    pads.buttons = kPadDown;
    frame(rig, w, 0.01f);
    EXPECT_EQ(w.radio_line, 1);
    pads.buttons = kPadUp;
    frame(rig, w, 0.01f);
    pads.buttons = kPadUp | kPadDown;  // up held; down pressed
    frame(rig, w, 0.01f);
    EXPECT_EQ(w.radio_line, 1);
    pads.buttons = 0;
    frame(rig, w, 0.01f);
    const size_t radios = rig.count_sent(proto::Msg::Radio);
    pads.buttons = kPadA;
    frame(rig, w, 0.01f);
    EXPECT_EQ(w.radio_group, -1);
    EXPECT_EQ(rig.count_sent(proto::Msg::Radio), radios + 1);
    for (int i = 0; i < 3; ++i) {
        frame(rig, w, 0.01f);
        EXPECT_FALSE(w.action_flags & ActJump);  // A is held but was taken by the menu
    }
    pads.buttons = 0;
    frame(rig, w, 0.01f);
    pads.buttons = kPadA;
    frame(rig, w, 0.01f);
    EXPECT_TRUE(w.action_flags & ActJump);
    // B closes the menu without a line.
    pads.buttons = kPadLeft;
    frame(rig, w, 0.01f);
    pads.buttons = kPadB;
    frame(rig, w, 0.01f);
    EXPECT_EQ(w.radio_group, -1);
    EXPECT_EQ(rig.count_sent(proto::Msg::Radio), radios + 1);
}

TEST(LocalInput, HudBloodAndCameraToggles) {
    kv1::data::fixtures::TempFolder dir("local_input");
    WorldRig rig;
    rig.app.settings_file = dir.path() / "settings.cfg";
    GameWorld& w = standing_world(rig);
    const uint32_t h = rig.app.settings.bindings[InHideHud];
    tap(rig, w, h);
    EXPECT_EQ(w.hud_hidden, 1);
    EXPECT_EQ(w.notice, "[HUD off]   Press " + eng::key_name(h) + " to bring it back.");
    rig.app.settings.bindings[InHideHud] = 'K';
    tap(rig, w, 'K');
    EXPECT_EQ(w.notice, "[HUD on]");
    tap(rig, w, 'K');
    EXPECT_EQ(w.notice, "[HUD off]   Press " + eng::key_name('K') + " to bring it back.");

    const bool blood = rig.app.settings.blood;
    tap(rig, w, rig.app.settings.bindings[InBlood]);
    EXPECT_EQ(rig.app.settings.blood, !blood);
    EXPECT_EQ(w.notice, blood ? "[Blood effect off]" : "[Blood effect on]");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "settings.cfg"));

    // The camera key toggles only in a room that allows the third person.
    const uint32_t q = rig.app.settings.bindings[InCamera];
    tap(rig, w, q);
    EXPECT_EQ(w.third_person, 0);
    w.room.third_person = true;
    tap(rig, w, q);
    EXPECT_EQ(w.third_person, 1);
    tap(rig, w, q);
    EXPECT_EQ(w.third_person, 0);
}

TEST(LocalInput, AltDigitsSayTheMacros) {
    for (const uint8_t playback : {0, 1}) {
        WorldRig rig;
        std::vector<proto::Chat> chats;
        rig.app.session.send_observer = [&chats](std::span<const uint8_t> m) {
            proto::Chat c;
            if (!m.empty() && m[0] == uint8_t(proto::Msg::Chat) && proto::decode(m, c)) chats.push_back(c);
        };
        GameWorld& w = standing_world(rig);
        w.playback = playback;
        rig.app.settings.macros = {};
        rig.app.settings.macros[9] = "Hold this corner";
        rig.app.window.input.set_key(18, true);  // Alt
        tap(rig, w, '0');
        tap(rig, w, '1');  // an empty macro says nothing
        EXPECT_EQ(w.number_keys_taken, 1);
        rig.app.window.input.set_key(18, false);
        frame(rig, w, 0.01f);
        EXPECT_EQ(w.number_keys_taken, 0);
        if (playback) {
            EXPECT_TRUE(chats.empty());
        } else {
            ASSERT_EQ(chats.size(), 1u);
            EXPECT_EQ(chats[0].scope, 2);
            EXPECT_EQ(chats[0].text, "Hold this corner");
        }
        rig.app.session.send_observer = nullptr;
    }
}

}  // namespace
}  // namespace lkv
