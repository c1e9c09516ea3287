// The App's instruments for the tour: the simulated pad handed to the pads, and the pointer
// steered with its left stick.
#include <algorithm>
#include <cmath>

#include "Game/Client/App/app.h"
#include "Game/UI/Kit/page_space.h"

namespace lkv {

// The push grows with the distance, full from 160 pixels on and at least 0.06, so the last stretch
// still moves: a target 80 pixels to the right gives lx 0.5. The distance returned is the one
// before this push.
float steer_stick(float px, float py, float tx, float ty, float& lx, float& ly) {
    const float dx = tx - px, dy = ty - py;
    const float d = std::sqrt(dx * dx + dy * dy);
    lx = ly = 0;
    // Written as a negation so that a NaN distance also leaves the stick centred.
    if (!(d > 2.5f)) return d;
    const float speed = std::clamp(d / 160.0f, 0.06f, 1.0f);
    lx = dx / d * speed;
    ly = -dy / d * speed;  // the stick's y is up, the screen's down
    return d;
}

void App::hand_test_pad() {
    if (!test_pad.active) {
        pads.set_test_state(nullptr);
        return;
    }
    const eng::PadState state{.buttons = test_pad.buttons,
                              .lx = test_pad.lx,
                              .ly = test_pad.ly,
                              .rx = test_pad.rx,
                              .ry = test_pad.ry,
                              .lt = test_pad.lt,
                              .rt = test_pad.rt,
                              .family = 1};
    pads.set_test_state(&state);
}

bool App::steer_test_pointer(float page_x, float page_y) {
    const ImVec2 target = ui::page_point(page_x, page_y);
    float px = pad_pointer[0], py = pad_pointer[1];
    // A negative coordinate counts as no pointer position, and steering is then reckoned from the
    // middle of the window.
    if (px < 0 || py < 0) {
        px = float(std::max(window.width, 1)) / 2;
        py = float(std::max(window.height, 1)) / 2;
    }
    // Held buttons survive the reset, while the right stick and the triggers return to rest.
    const uint32_t buttons = test_pad.buttons;
    test_pad = TestPadState{};
    test_pad.buttons = buttons;
    test_pad.active = 1;
    const float d = steer_stick(px, py, target.x, target.y, test_pad.lx, test_pad.ly);
    hand_test_pad();
    return d <= 2.5f;
}

}  // namespace lkv
