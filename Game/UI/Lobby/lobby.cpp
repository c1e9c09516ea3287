// The lobby layer's entry: its pages and windows go into the App's screen table.
#include "Game/UI/Lobby/lobby.h"

#include "Game/UI/Lobby/lobby_screens.h"

namespace lkv {

void install_lobby_screens(App& app) {
    ScreenTable& t = app.screens;
    t.layer_states[size_t(ScreenLayer::lobby)] = std::make_unique<LobbyState>();
    t.pages[size_t(Screen::boot)] = draw_boot_screen;
    t.pages[size_t(Screen::servers)] = draw_server_list;
    t.pages[size_t(Screen::codename)] = draw_codename_screen;
    t.pages[size_t(Screen::channels)] = channel_page;
    t.pages[size_t(Screen::lobby)] = lobby_page;
    t.pages[size_t(Screen::room)] = room_page;
    t.add(ModalGroup::options, {.rank = 20, .flag = &UiState::credits_open, .draw = draw_credits});
    // While the session holds a join target and no join runs.
    const auto switching = [](const App& a) { return a.session.join_target && !a.ui_state->join_busy; };
    t.add(ModalGroup::travel, {.open = switching, .draw = draw_switch_server_modal});
}

LobbyState& lobby_state(App& app) { return app.screens.layer_state<LobbyState>(ScreenLayer::lobby); }

}  // namespace lkv
