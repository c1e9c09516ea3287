// The touch controls in headless frames: touch points set by the test, the actions, stick and
// look they give the local soldier, their draw lists, and the layout editor driven by the pointer.
#include "Game/World/Match/touch_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/settings.h"
#include "Game/Rules/movement.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/kit_context.h"
#include "Game/UI/Kit/kit_test_support.h"
#include "Game/World/Match/local_actions.h"
#include "Game/World/Match/local_test_support.h"

namespace lkv {
namespace {

using testing::frame;
using testing::standing_world;
using testing::WorldRig;

constexpr int kFire = 0, kLeftFire = 1, kAim = 2, kJump = 3, kCrouch = 4, kMenu = 8, kChat = 9;

// The window's touch list as the platform keeps it: a finger goes down, moves, and is lifted.
struct Fingers {
    eng::Window& window;
    void down(int32_t id, float x, float y) {
        eng::TouchPoint t;
        t.id = id;
        t.x = t.press_x = x;
        t.y = t.press_y = y;
        t.began = 1;
        window.touches.push_back(t);
    }
    void move(int32_t id, float x, float y) {
        for (eng::TouchPoint& t : window.touches) {
            if (t.id != id) continue;
            t.x = x;
            t.y = y;
        }
    }
    void up(int32_t id) {
        for (eng::TouchPoint& t : window.touches)
            if (t.id == id) t.released = 1;
    }
    // What the window's pump does before the next frame's events.
    void roll() {
        std::erase_if(window.touches, [](const eng::TouchPoint& t) { return t.released != 0; });
        for (eng::TouchPoint& t : window.touches) t.began = 0;
    }
};

// A full-HD window with the soldier standing on the test floor.
struct TouchRig {
    WorldRig rig;
    GameWorld& w;
    Fingers fingers{rig.app.window};
    explicit TouchRig(float width = 1920, float height = 1080) : w(standing_world(rig)) {
        rig.app.window.width = int32_t(width);
        rig.app.window.height = int32_t(height);
    }
    void step(float dt = 1.0f / 60) {
        frame(rig, w, dt);
        fingers.roll();
    }
    const TouchControl& control(int i) const { return w.touch.controls[size_t(i)]; }
};

TEST(TouchLayout, PlacesSizesAndVisibility) {
    Settings st;
    const TouchView hd{0, 0, 1920, 1080};
    TouchLayout l = TouchControls::layout(hd, st, false, false);
    EXPECT_FLOAT_EQ(l[kFire].x, 1920 - 215);
    EXPECT_FLOAT_EQ(l[kFire].y, 1080 - 300);
    EXPECT_FLOAT_EQ(l[kFire].radius, 100);
    EXPECT_FLOAT_EQ(l[kMenu].x, 960 - 320);
    EXPECT_FLOAT_EQ(l[kMenu].y, 48);
    EXPECT_FLOAT_EQ(l[kTouchStick].x, 260);
    EXPECT_FLOAT_EQ(l[kTouchStick].y, 1080 - 250);
    EXPECT_FALSE(l[kAim].visible);
    EXPECT_TRUE(l[kLeftFire].visible);
    EXPECT_TRUE(TouchControls::layout(hd, st, true, false)[kAim].visible);
    EXPECT_TRUE(TouchControls::layout(hd, st, false, true)[kAim].visible);
    st.touch_left_fire = false;
    EXPECT_FALSE(TouchControls::layout(hd, st, false, true)[kLeftFire].visible);

    // The scale follows the height and the size setting; out-of-range and non-finite values from
    // a hand-edited file or an editing copy are brought back into range.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float height, touch_size, factor, radius;
    };
    for (const Case& c : {Case{540, 1, 1, 50}, Case{1080, 1.4f, 1, 140}, Case{1080, 9, 1, 140},
                          Case{1080, nan, 1, 100}, Case{1080, 1, 0.1f, 50}, Case{1080, 1, 9, 200},
                          Case{1080, 1, nan, 100}, Case{0, 1, 1, 100.0f / 1080}}) {
        Settings s;
        s.touch_size = c.touch_size;
        s.touch_layout[kFire].scale = c.factor;
        EXPECT_FLOAT_EQ(TouchControls::layout({0, 0, 1920, c.height}, s, false, false)[kFire].radius, c.radius)
            << c.height << " " << c.touch_size << " " << c.factor;
    }

    // Stored places are fractions of the view, so they survive resizing; a place with a negative
    // or non-finite fraction is the default one, fractions above 1 are the edge.
    st.touch_layout[kJump] = {0.25f, 0.5f, 1};
    st.touch_layout[kCrouch] = {nan, 0.5f, 1};
    st.touch_layout[kChat] = {3, 0.5f, 1};
    for (const TouchView& v : {TouchView{0, 0, 1920, 1080}, TouchView{0, 0, 1280, 720}, TouchView{10, 20, 800, 600}}) {
        l = TouchControls::layout(v, st, false, false);
        EXPECT_FLOAT_EQ(l[kJump].x, v.x + 0.25f * v.width);
        EXPECT_FLOAT_EQ(l[kJump].y, v.y + 0.5f * v.height);
        EXPECT_FLOAT_EQ(l[kCrouch].x, v.x + v.width - 85 * v.height / 1080);
        EXPECT_FLOAT_EQ(l[kChat].x, v.x + v.width);
    }
}

TEST(TouchControls, AFingerKeepsItsButtonAndFireLooks) {
    TouchRig t;
    t.step();
    const TouchControl fire = t.control(kFire), jump = t.control(kJump);
    t.fingers.down(1, fire.x + 10, fire.y);
    t.step();
    EXPECT_TRUE(t.w.touch.in_use);
    EXPECT_TRUE(t.w.touch.pressed(InShoot));
    EXPECT_TRUE(t.w.action_held(InShoot));
    const float yaw0 = t.w.yaw;

    // Sliding onto JUMP keeps firing, does not jump, and turns the view as a look finger does.
    t.fingers.move(1, jump.x, jump.y);
    t.step();
    EXPECT_TRUE(t.w.action_held(InShoot));
    EXPECT_FALSE(t.w.action_pressed(InShoot));
    EXPECT_FALSE(t.w.action_held(InJump));
    const float turned = (jump.x - fire.x - 10) * 140.4f / 1080;
    EXPECT_NEAR(t.w.yaw, std::remainder(yaw0 + turned, 360.0f), 1e-3f);

    t.fingers.up(1);
    t.step();
    t.step();
    EXPECT_FALSE(t.w.action_held(InShoot));
    EXPECT_TRUE(t.w.touch.contacts.empty());

    // A finger that was down before the controls saw it (no began mark) drives nothing.
    eng::TouchPoint late;
    late.id = 7;
    late.x = late.press_x = jump.x;
    late.y = late.press_y = jump.y;
    t.rig.app.window.touches.push_back(late);
    t.step();
    EXPECT_FALSE(t.w.action_held(InJump));
}

TEST(TouchControls, SecondFingerInTheStickZoneLooks) {
    TouchRig t;
    t.step();
    const TouchControl stick = t.control(kTouchStick);
    t.fingers.down(1, stick.x, stick.y);
    t.step();
    ASSERT_EQ(t.w.touch.contacts.size(), 1u);
    EXPECT_EQ(t.w.touch.contacts[0].kind, TouchContact::stick);

    t.fingers.down(2, stick.x + 200, stick.y - 100);
    t.step();
    ASSERT_EQ(t.w.touch.contacts.size(), 2u);
    EXPECT_EQ(t.w.touch.contacts[1].kind, TouchContact::look);
    const float yaw0 = t.w.yaw, pitch0 = t.w.pitch;
    t.fingers.move(2, stick.x + 200 + 108, stick.y - 100 - 54);
    t.step();
    EXPECT_NEAR(t.w.yaw, yaw0 + 108 * 0.13f, 1e-3f);
    EXPECT_NEAR(t.w.pitch, pitch0 + 54 * 0.13f, 1e-3f);
    EXPECT_FLOAT_EQ(t.w.touch.stick.base_x, stick.x);  // the stick finger stays where it was

    // A touch anywhere else looks too; above the zone line it never takes the stick.
    t.fingers.up(1);
    t.fingers.up(2);
    t.step();
    t.step();
    t.fingers.down(3, stick.x, 200);
    t.step();
    EXPECT_EQ(t.w.touch.contacts.back().kind, TouchContact::look);
}

TEST(TouchControls, StickWalksRunsAndStaysAUnitVector) {
    struct Case {
        float dx, dy;  // finger from the base, in stick radii
        bool active, walk;
        float forward, side;
    };
    const float d = std::sqrt(0.5f);
    const Case cases[] = {
        {0.10f, 0, false, false, 0, 0},    {0, -0.11f, false, false, 0, 0}, {0, -0.13f, true, true, 1, 0},
        {0.3f, 0, true, true, 0, 1},       {0, 0.59f, true, true, -1, 0},   {0, -0.61f, true, false, 1, 0},
        {-2, -2, true, false, d, -d},      {0.2f, -0.2f, true, true, d, d},
    };
    for (const Case& c : cases) {
        TouchRig t;
        t.step();
        const TouchControl stick = t.control(kTouchStick);
        const float r = stick.radius;
        t.fingers.down(1, stick.x, stick.y);
        t.step();
        t.fingers.move(1, stick.x + c.dx * r, stick.y + c.dy * r);
        t.step();
        const TouchControls::Stick& s = t.w.touch.stick;
        SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
        EXPECT_TRUE(s.floating);
        EXPECT_EQ(s.active, c.active);
        EXPECT_EQ(s.walk, c.walk);
        EXPECT_NEAR(s.forward, c.forward, 1e-5f);
        EXPECT_NEAR(s.side, c.side, 1e-5f);
        EXPECT_LE(std::hypot(s.knob_x - s.base_x, s.knob_y - s.base_y), r + 1e-3f);
        // The walk state replaces the walk flag; the soldier goes the way the stick points.
        EXPECT_EQ(t.w.walking != 0, c.active ? c.walk : t.rig.app.settings.always_run == false);
        for (int i = 0; i < 30; ++i) t.step();
        const eng::Vec3 p = t.w.move_state.position;
        if (c.active) {
            EXPECT_GT(std::hypot(p.x, p.z), 1);
            if (c.side == 0) {
                EXPECT_GT(p.z * c.forward, 1);
                EXPECT_NEAR(p.x, 0, 0.01f);
            }
        } else {
            EXPECT_NEAR(p.x, 0, 0.01f);
            EXPECT_NEAR(p.z, 0, 0.01f);
        }
    }
}

TEST(TouchControls, StickBaseStaysInsideTheView) {
    TouchRig t;
    t.step();
    const float r = t.control(kTouchStick).radius;
    t.fingers.down(1, 2, 1079);
    t.step();
    ASSERT_TRUE(t.w.touch.stick.floating);
    EXPECT_FLOAT_EQ(t.w.touch.stick.base_x, r + 12);
    EXPECT_FLOAT_EQ(t.w.touch.stick.base_y, 1080 - r - 12);
}

TEST(TouchControls, KeysAndPadHideTheControlsAndDropTheToggles) {
    for (const char* source : {"key", "pad", "escape"}) {
        SCOPED_TRACE(source);
        TouchRig t;
        t.step();
        t.fingers.down(1, t.control(kCrouch).x, t.control(kCrouch).y);
        t.fingers.down(2, t.control(kFire).x, t.control(kFire).y);
        t.step();
        t.fingers.up(1);
        t.step();
        EXPECT_TRUE(t.w.action_held(InKnee));  // toggled on
        EXPECT_TRUE(t.w.action_held(InShoot));
        const std::string what = source;
        if (what == "pad") {
            t.rig.app.pads.connected = true;
            t.rig.app.pads.active = true;
        } else {
            t.rig.app.window.input.set_key(what == "key" ? 'W' : 27, true);
        }
        t.step();
        t.rig.app.pads.active = false;
        t.rig.app.window.input.set_key('W', false);
        t.rig.app.window.input.set_key(27, false);
        if (what == "escape") {
            // Escape opens the match menu, which takes the fingers but keeps the toggle.
            EXPECT_TRUE(t.w.menu_open);
            t.step();
            EXPECT_TRUE(t.w.touch.in_use);
            EXPECT_TRUE(t.w.touch.down(InKnee));
            EXPECT_FALSE(t.w.touch.down(InShoot));
            continue;
        }
        EXPECT_FALSE(t.w.touch.in_use);
        EXPECT_FALSE(t.w.action_held(InKnee));
        EXPECT_FALSE(t.w.action_held(InShoot));  // the finger still on FIRE no longer fires
        t.step();
        EXPECT_FALSE(t.w.action_held(InShoot));
        // The next touch brings them back.
        t.fingers.down(3, t.control(kJump).x, t.control(kJump).y);
        t.step();
        EXPECT_TRUE(t.w.touch.in_use);
        EXPECT_TRUE(t.w.action_held(InJump));
    }
}

TEST(TouchControls, MenuChatToggleAndDeath) {
    TouchRig t;
    t.step();
    t.fingers.down(1, t.control(kChat).x, t.control(kChat).y);
    t.step();
    EXPECT_TRUE(t.w.chat_open);
    EXPECT_EQ(t.w.chat_scope, 0u);
    EXPECT_FALSE(t.w.mouse_look);
    t.fingers.up(1);
    t.step();
    t.w.chat_open = 0;
    t.fingers.down(2, t.control(kMenu).x, t.control(kMenu).y);
    t.step();
    EXPECT_TRUE(t.w.menu_open);
    t.fingers.up(2);
    t.step();
    // The menu takes the touches: MENU again is not read, Escape closes it.
    t.fingers.down(3, t.control(kMenu).x, t.control(kMenu).y);
    t.step();
    EXPECT_TRUE(t.w.menu_open);
    EXPECT_TRUE(t.w.touch.contacts.empty());
    t.fingers.up(3);
    t.step();
    testing::tap(t.rig, t.w, 27);
    t.fingers.roll();
    EXPECT_FALSE(t.w.menu_open);

    // CROUCH is a toggle that a second press or death undoes; SCORE is a toggle too.
    t.fingers.down(4, t.control(kCrouch).x, t.control(kCrouch).y);
    t.fingers.down(5, t.control(10).x, t.control(10).y);
    t.step();
    t.fingers.up(4);
    t.fingers.up(5);
    t.step();
    t.step();
    EXPECT_TRUE(t.w.action_flags & ActCrouch);
    EXPECT_TRUE(t.w.scores_held);
    t.w.alive = 0;
    t.step();
    t.w.alive = 1;
    t.step();
    EXPECT_FALSE(t.w.touch.down(InKnee));
    EXPECT_TRUE(t.w.touch.down(InScores));

    // Other action numbers never answer.
    for (int a : {-1, 0, 6, 36, 38, 1000}) EXPECT_FALSE(t.w.touch.down(a)) << a;
}

TEST(TouchControls, HiddenButtonsTakeNoTouches) {
    TouchRig t;
    t.rig.app.settings.touch_left_fire = false;
    t.step();
    const TouchControl left = t.control(kLeftFire), aim = t.control(kAim);
    t.fingers.down(1, left.x, left.y);
    t.fingers.down(2, aim.x, aim.y);
    t.step();
    EXPECT_FALSE(t.w.action_held(InShoot));
    EXPECT_FALSE(t.w.action_held(InZoom));
    EXPECT_EQ(t.w.touch.contacts[0].kind, TouchContact::stick);  // left fire sits in the stick zone
    EXPECT_EQ(t.w.touch.contacts[1].kind, TouchContact::look);

    // Touch controls off: nothing is read.
    t.fingers.up(1);
    t.fingers.up(2);
    t.step();
    t.rig.app.settings.touch_controls = false;
    t.step();
    t.fingers.down(3, t.control(kFire).x, t.control(kFire).y);
    t.step();
    EXPECT_FALSE(t.w.touch.in_use);
    EXPECT_FALSE(t.w.action_held(InShoot));
}

TEST(TouchControls, ViewLimitsUnderTouch) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float start_yaw, start_pitch;
        float dx, dy;  // one drag of a look finger, pixels
        float yaw, pitch;
    };
    const float k = 140.4f / 1080;
    const Case cases[] = {
        {0, 0, 0, -100000, 0, 88},          {0, 0, 0, 100000, 0, -88},         {170, 80, 20 / k, -50 / k, -170, 88},
        {-170, 0, -20 / k, 0, 170, 0},      {10, 5, inf, 0, 10, 5},            {10, 5, nan, nan, 10, 5},
        {0, 0, 1e30f, 1e30f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
        TouchRig t;
        t.step();
        t.w.yaw = c.start_yaw;
        t.w.pitch = c.start_pitch;
        t.fingers.down(1, 900, 200);
        t.step();
        t.fingers.move(1, 900 + c.dx, 200 + c.dy);
        t.step();
        if (c.dx == 1e30f) {
            // Finite but absurd: whatever comes out is in range.
            EXPECT_LE(std::fabs(t.w.yaw), 180);
        } else {
            EXPECT_NEAR(t.w.yaw, c.yaw, 0.01f);
        }
        EXPECT_TRUE(std::isfinite(t.w.pitch));
        EXPECT_LE(std::fabs(t.w.pitch), 88);
        if (c.dx != 1e30f) {
            EXPECT_NEAR(t.w.pitch, c.pitch, 0.01f);
        }
    }
}

// Draw lists: the colours the controls are drawn in, read back from the vertices.
class TouchDraw : public ::testing::Test {
protected:
    TouchDraw() { ui::fit_canvas(800, 600, {}); }
    ui::ScopedKitContext kit;
    Tessel::test::HeadlessFrames frames;

    static int count(const ImDrawList& list, uint32_t colour) {
        int n = 0;
        for (const ImDrawVert& v : list.VtxBuffer) n += v.col == colour;
        return n;
    }
    // Every vertex of the colour lies within the distance of the point.
    static bool all_near(const ImDrawList& list, uint32_t colour, float x, float y, float distance) {
        for (const ImDrawVert& v : list.VtxBuffer)
            if (v.col == colour && std::hypot(v.pos.x - x, v.pos.y - y) > distance) return false;
        return true;
    }
};

TEST_F(TouchDraw, ControlsInUse) {
    const uint32_t accent = IM_COL32(170, 220, 70, 190), dark_text = IM_COL32(10, 12, 6, 255);
    Settings st;
    st.touch_opacity = 1;
    eng::Window window;  // the headless display's size: text outside it is culled
    window.width = 800;
    window.height = 600;
    TouchControls touch;
    TouchFlags flags;
    flags.live = flags.alive = true;
    frames.begin();
    touch.update(window, st, flags);
    auto list = ui::test::fresh_list();
    touch.draw(list.get(), st);
    EXPECT_EQ(list->VtxBuffer.Size, 0);  // not in use: nothing

    Fingers fingers{window};
    const TouchControl fire = touch.controls[kFire], stick = touch.controls[kTouchStick];
    fingers.down(1, fire.x, fire.y);
    fingers.down(2, stick.x, stick.y);
    touch.update(window, st, flags);
    fingers.roll();
    fingers.move(2, stick.x, stick.y - stick.radius);  // pushed all the way: running
    touch.update(window, st, flags);
    list = ui::test::fresh_list();
    touch.draw(list.get(), st);
    // The accent fills FIRE and the running knob, nothing else; FIRE's label is dark on it.
    EXPECT_GT(count(*list, accent), 20);
    for (const ImDrawVert& v : list->VtxBuffer) {
        if (v.col != accent) continue;
        const bool on_fire = std::hypot(v.pos.x - fire.x, v.pos.y - fire.y) <= fire.radius + 1;
        const bool on_knob = std::hypot(v.pos.x - stick.x, v.pos.y - (stick.y - stick.radius)) <= 0.42f * stick.radius + 1;
        EXPECT_TRUE(on_fire || on_knob) << v.pos.x << ", " << v.pos.y;
    }
    EXPECT_GT(count(*list, dark_text), 0);
    EXPECT_TRUE(all_near(*list, dark_text, fire.x, fire.y, 0.3f * fire.radius * 2));
    // The floating stick's disc is the pressed dark, not the idle one.
    EXPECT_EQ(count(*list, IM_COL32(10, 12, 12, 75)), 0);

    // Walking: the knob in the outline colour, no accent but FIRE's.
    fingers.move(2, stick.x, stick.y - 0.3f * stick.radius);
    touch.update(window, st, flags);
    list = ui::test::fresh_list();
    touch.draw(list.get(), st);
    EXPECT_TRUE(all_near(*list, accent, fire.x, fire.y, fire.radius + 1));

    // The opacity setting scales every alpha; out of range it is clamped.
    st.touch_opacity = 0.01f;
    list = ui::test::fresh_list();
    touch.draw(list.get(), st);
    EXPECT_GT(count(*list, IM_COL32(170, 220, 70, 38)), 0);  // 190 x 0.2
    frames.end();
}

// The editor driven by the headless pointer on an 800 x 600 display (canvas scale 0.5).
class TouchEditor : public TouchDraw {
protected:
    Settings st;
    TouchLayoutEditor editor;
    int32_t selected = 0;
    const TouchView view{0, 0, 800, 600};

    bool run(float x, float y, bool button) {
        ImGui::GetIO().MouseDown[0] = button;
        frames.pointer(x, y);
        frames.begin();
        const bool open = editor.draw(st, view, selected);
        frames.end();
        return open;
    }
    // Press and release over a point: a click of a button.
    bool click(float x, float y) {
        bool open = run(x, y, false);
        open = run(x, y, true) && open;
        return run(x, y, false) && open;
    }
    // The centre of the n-th button of the row (48 x 17 pixels, 4 apart, centred).
    static ImVec2 row_button(int n) { return ImVec2(272 + 52 * float(n) + 24, (600 - 17) / 2.0f + 8.5f); }
};

TEST_F(TouchEditor, SizesResetAndClose) {
    struct Case {
        int button;
        float before, after;
    };
    for (const Case& c : {Case{0, 0.55f, 0.5f}, Case{0, 0.5f, 0.5f}, Case{0, 1.0f, 0.9f}, Case{1, 1.95f, 2.0f},
                          Case{1, 2.0f, 2.0f}, Case{1, 1.0f, 1.1f}, Case{0, std::nanf(""), 0.9f}}) {
        selected = 3;
        st.touch_layout[3].scale = c.before;
        EXPECT_TRUE(click(row_button(c.button).x, row_button(c.button).y));
        EXPECT_FLOAT_EQ(st.touch_layout[3].scale, c.after) << c.button << " " << c.before;
    }
    st.touch_layout[3] = {0.5f, 0.5f, 1.5f};
    st.touch_layout[5] = {0.2f, 0.2f, 0.6f};
    EXPECT_TRUE(click(row_button(2).x, row_button(2).y));  // Reset: the selected one only
    EXPECT_EQ(st.touch_layout[3].x, -1);
    EXPECT_EQ(st.touch_layout[3].scale, 1);
    EXPECT_FLOAT_EQ(st.touch_layout[5].x, 0.2f);
    EXPECT_TRUE(click(row_button(3).x, row_button(3).y));  // Reset all
    EXPECT_EQ(st.touch_layout[5].x, -1);
    EXPECT_EQ(st.touch_layout[5].scale, 1);
    EXPECT_FALSE(click(row_button(4).x, row_button(4).y));  // Done
    selected = 99;
    frames.press(ImGui::GetIO().KeyMap[ImGuiKey_Escape]);
    EXPECT_FALSE(run(5, 5, false));
    frames.release_keys();
    EXPECT_EQ(selected, 11);  // clamped
}

TEST_F(TouchEditor, PickAndDrag) {
    const TouchLayout l = TouchControls::layout(view, st, true, true);
    const TouchControl jump = l[kJump];
    // The library takes whole pixels of the pointer.
    const float px = std::floor(jump.x) + 3, py = std::floor(jump.y) + 2;
    run(px, py, false);
    run(px, py, true);
    EXPECT_EQ(selected, kJump);
    EXPECT_EQ(editor.dragged, kJump);
    run(203, 152, true);  // the centre keeps its offset from the pointer
    EXPECT_FLOAT_EQ(st.touch_layout[kJump].x, (203 + jump.x - px) / 800);
    EXPECT_FLOAT_EQ(st.touch_layout[kJump].y, (152 + jump.y - py) / 600);

    // Drawn: the veil, the dragged control lit in the accent (opacity at least 0.8) and the
    // selection ring around it, both where it now is.
    const float cx = 203 + jump.x - px, cy = 152 + jump.y - py, s = 600.0f / 1080;
    const ImDrawData* data = ImGui::GetDrawData();
    ASSERT_NE(data, nullptr);
    int veil = 0, lit = 0, ring = 0, ring_points = 0;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList& list = *data->CmdLists[i];
        veil += count(list, IM_COL32(0, 0, 0, 110));
        lit += count(list, IM_COL32(170, 220, 70, 152));
        ring += count(list, IM_COL32(236, 214, 132, 255)) > 0;
        EXPECT_TRUE(all_near(list, IM_COL32(170, 220, 70, 152), cx, cy, jump.radius + 1));
        for (const ImDrawVert& v : list.VtxBuffer) {
            if (v.col != IM_COL32(236, 214, 132, 255) || v.pos.y > 250) continue;  // the caption is below
            EXPECT_NEAR(std::hypot(v.pos.x - cx, v.pos.y - cy), jump.radius + 5 * s, 3 * s);
            ++ring_points;
        }
    }
    EXPECT_EQ(veil, 4);
    EXPECT_GT(lit, 10);
    EXPECT_EQ(ring, 1);
    EXPECT_GT(ring_points, 20);
    // Dragged past the corner: kept a radius inside the view.
    run(-500, -500, true);
    EXPECT_FLOAT_EQ(st.touch_layout[kJump].x, jump.radius / 800);
    EXPECT_FLOAT_EQ(st.touch_layout[kJump].y, jump.radius / 600);
    run(-500, -500, false);
    EXPECT_EQ(editor.dragged, -1);
    run(10, 10, false);
    EXPECT_FLOAT_EQ(st.touch_layout[kJump].x, jump.radius / 800);  // released: no longer follows

    // A click on the empty view or on a button picks nothing.
    run(400, 150, true);
    run(400, 150, false);
    EXPECT_EQ(selected, kJump);
    EXPECT_EQ(editor.dragged, -1);
}

}  // namespace
}  // namespace lkv
