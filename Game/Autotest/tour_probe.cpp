// The height probe of the ladder and stairs stages: the largest step of the eye and of the feet
// a frame took, weighed to what a 1/144 s frame would have covered.
#include <algorithm>
#include <cmath>

#include "Game/Autotest/tour.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/world_install.h"

namespace lkv {

namespace {

constexpr double kProbeFrame = 1.0 / 144;

}  // namespace

double probe_scale(double frame_seconds) {
    if (!std::isfinite(frame_seconds)) return 0;
    return std::min(kProbeFrame / std::max(frame_seconds, 0.0001), 1.0);
}

void autotest_probe_start(App& app, const AutotestMovement& row, float pitch) {
    GameWorld* w = match_world(app);
    if (!w || !app.screens.layer_states[size_t(ScreenLayer::autotest)]) return;
    w->place_local_soldier({row.x, row.y, row.z}, row.yaw, pitch);
    HeightProbe& p = app.screens.layer_state<TourRun>(ScreenLayer::autotest).probe;
    p.start_feet = p.last_feet = w->move_state.position.y;
    p.last_eye = w->camera.eye.y;
    p.eye_step = p.feet_step = 0;
    p.started = app.now;
}

void autotest_probe_frame(App& app) {
    GameWorld* w = match_world(app);
    if (!w || !app.screens.layer_states[size_t(ScreenLayer::autotest)]) return;
    HeightProbe& p = app.screens.layer_state<TourRun>(ScreenLayer::autotest).probe;
    const float eye = w->camera.eye.y, feet = w->move_state.position.y;
    const float scale = float(probe_scale(app.now - p.last_sample));
    p.eye_step = std::max(p.eye_step, std::fabs(eye - p.last_eye) * scale);
    p.feet_step = std::max(p.feet_step, std::fabs(feet - p.last_feet) * scale);
    p.last_eye = eye;
    p.last_feet = feet;
    p.last_sample = app.now;
}

}  // namespace lkv
