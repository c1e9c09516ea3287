/*
 * Hooks the replay layer into the App's tables; replay_state reads the slot that the installer
 * fills, so it may be called only after install_replay_screens has run.
 */
#include <memory>

#include "Game/UI/Replay/replay.h"
#include "Game/UI/Replay/replay_state.h"

namespace lkv {

ReplayState& replay_state(App& app) { return app.screens.layer_state<ReplayState>(ScreenLayer::replay); }

void install_replay_screens(App& app) {
    app.screens.layer_states[size_t(ScreenLayer::replay)] = std::make_unique<ReplayState>();
    app.screens.pages[size_t(Screen::replay)] = &replay_screen;
    app.screens.pages[size_t(Screen::recordings)] = &recordings_page;
    app.screens.session_step = &poll_recording_download;
}

}  // namespace lkv
