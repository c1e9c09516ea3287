#pragma once
// On-screen controls for touch screens: eleven round buttons and a floating movement stick over
// the match picture, turned from the window's touch points into held and pressed actions, a
// movement direction and look deltas; and the editor in which the player moves and resizes them.
// Positions are the view's pixels. Main thread only.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <vector>

namespace eng {
class Window;
}

namespace lkv {

struct Settings;

constexpr int kTouchButtonCount = 11;
constexpr int kTouchStick = 11;  // the stick is the last of the twelve controls
// The touch controls' own action number for the menu and chat buttons; no key carries it.
constexpr int kTouchMenuAction = 37;

enum TouchBehaviour : uint8_t { TouchHold = 0, TouchToggle = 1, TouchPress = 2 };

struct TouchControlLabel {
    const char* label;
    int action;
    uint8_t behaviour;
};
// The eleven buttons in layout order: on-screen label, action, behaviour.
extern const std::array<TouchControlLabel, kTouchButtonCount> touch_control_labels;

// The rectangle the controls live in, pixels.
struct TouchView {
    float x = 0, y = 0, width = 1, height = 1;
};

struct TouchControl {
    float x = 0, y = 0;  // centre
    float radius = 0;
    bool visible = false;
};

using TouchLayout = std::array<TouchControl, kTouchButtonCount + 1>;

struct TouchContact {
    enum Kind : uint8_t { stick = 0, look = 1, button = 2 };
    uint8_t kind = look;
    int32_t id = 0;
    int32_t button_index = -1;
    float last_x = 0, last_y = 0;
    float base_x = 0, base_y = 0;  // the stick's base
};

// What the frame's input pass tells the controls.
struct TouchFlags {
    bool live = false;      // no text entry, chat, menu, match end or dialog in the way
    bool alive = false;
    bool scoped = false;    // a weapon with a scope is held: AIM shows
    bool activity = false;  // keyboard or pad used this frame
};

// The controls' scale: the view's height against 1080 pixels, times the size setting.
float touch_scale(float view_height, const Settings& settings);

class TouchControls {
public:
    TouchLayout controls{};
    std::array<uint8_t, kTouchButtonCount> button_down{}, button_pressed{}, button_toggled{};
    std::vector<TouchContact> contacts;
    bool in_use = false;  // a finger touched since the last keyboard or pad use: drawn only then
    struct Stick {
        bool active = false, walk = false;
        float forward = 0, side = 0;  // a unit vector while active
        bool floating = false;        // a finger holds it
        float base_x = 0, base_y = 0, knob_x = 0, knob_y = 0;
    } stick;
    float look_dx = 0, look_dy = 0;  // degrees, this frame
    bool menu_pressed = false, chat_pressed = false;
    float scale = 1;

    TouchControls();

    // The twelve circles in the view. A stored place is a pair of fractions of the view.
    static TouchLayout layout(const TouchView& view, const Settings& settings, bool show_aim, bool editor);
    // Once a frame, before the actions are read.
    void update(const eng::Window& window, const Settings& settings, const TouchFlags& flags);
    // A button carrying the action is down or toggled on.
    bool down(int action) const;
    // A button carrying the action went down this frame.
    bool pressed(int action) const;
    void draw(ImDrawList* list, const Settings& settings) const;
    // One button: opacity 0..1; lit draws it pressed.
    static void draw_control(ImDrawList* list, const TouchControl& control, int index, float scale, float opacity,
                             bool lit);

private:
    void release_all(bool keep_toggles);
};

// The layout editor the options open: the controls over a veil, dragged into place and sized
// with a row of buttons. Keeps the drag between frames.
class TouchLayoutEditor {
public:
    int32_t dragged = -1;
    float offset_x = 0, offset_y = 0;  // centre minus pointer when the drag began

    // One frame; false when the editor is to close ("Done" or Escape).
    bool draw(Settings& edited, const TouchView& view, int32_t& selected);
};

}  // namespace lkv
