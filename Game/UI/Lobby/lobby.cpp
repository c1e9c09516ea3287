// The lobby layer's entry: its pages and windows go into the App's screen table.
#include "Game/UI/Lobby/lobby.h"

#include "Game/UI/Lobby/lobby_screens.h"

namespace lkv {

uint32_t& install_generation() {
    static uint32_t generation = 0;
    return generation;
}

void install_lobby_screens(App& app) {
    install_generation() += 1;
    ScreenTable& t = app.screens;
    t.pages[size_t(Screen::boot)] = draw_boot_screen;
    t.pages[size_t(Screen::servers)] = draw_server_list;
    t.pages[size_t(Screen::codename)] = draw_codename_screen;
    t.pages[size_t(Screen::channels)] = channel_page;
    t.pages[size_t(Screen::lobby)] = lobby_page;
    t.pages[size_t(Screen::room)] = room_page;
    t.credits = draw_credits;
    t.switch_server = draw_switch_server_modal;
}

}  // namespace lkv
