// What the App hands the frame pipe each frame, and the menus' model stage.
#include <algorithm>
#include <cmath>
#include <system_error>

#include "Engine/Core/log.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/ui_state.h"

namespace lkv {

// Each side is scaled, rounded and clamped alone, so a clamp can change the picture's shape: 6000
// x 900 at scale 2 gives 8192 x 1800.
FrameSettings frame_settings_for(const int32_t render_size[2], const Settings& settings,
                                 const float display_rect[4]) {
    FrameSettings f;
    f.fidelity = settings.fidelity;
    f.settings = settings.fidelity_settings;
    f.samples = settings.antialiasing;
    const float scale = f.fidelity ? f.settings.render_scale : 1.0f;
    for (int i = 0; i < 2; ++i) {
        // std::round takes halves away from zero; a NaN scale falls back to the render size.
        const double scaled = std::round(double(render_size[i]) * double(scale));
        // The clamp comes before the cast because a double outside int32_t's range has no defined
        // conversion.
        const int32_t size = std::isfinite(scaled) ? int32_t(std::clamp(scaled, 16.0, 8192.0)) : render_size[i];
        (i == 0 ? f.width : f.height) = f.fidelity ? size : render_size[i];
    }
    std::copy(display_rect, display_rect + 4, f.window);
    return f;
}

FrameSettings App::frame_settings() const {
    // Both branches are lvalues of the same type, so the reference binds without copying the
    // Settings.
    const Settings& chosen = ui_state && ui_state->options_open ? ui_state->settings_edit : settings;
    return frame_settings_for(render_size, chosen, display_rect);
}

// The old stage goes first, so after a std::system_error model_stage stays null; other exceptions
// pass through to the caller.
void App::make_model_stage() {
    model_stage.reset();
    try {
        ModelStageHost host;
        host.device = device;
        host.folder = &client_folder;
        host.pose_names = options.pose_names;
        // The lambda holds the App's address and reads now at each call, so the App must outlive
        // the stage and stay in place.
        host.clock = [this] { return now; };
        host.registry = &pack_registry;
        model_stage = std::make_unique<ModelStage>(std::move(host));
    } catch (const std::system_error& e) {
        eng::log::print(eng::log::warn, "Model stage: its loader did not start (%s); the menus show no soldiers",
                        e.what());
    }
}

}  // namespace lkv
