#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Social/social.h"
#include "Game/UI/Social/social_screens.h"

namespace lkv {

FriendScreensState& friend_state(App& app) { return social_state(app).friends; }

void social_spot(App& app, const std::string& name, float left, float top, float right, float bottom) {
    if (!app.autotest_on) return;
    const ImVec2 p = ui::page_point((left + right) / 2, (top + bottom) / 2);
    app.pages.spots[name] = {p.x, p.y, app.frame_count};
}

void install_friend_screens(ScreenTable& table) {
    table.add(ModalGroup::social, {.rank = 40, .flag = &UiState::friends_open, .draw = friends_window});
    // The dialog lives on the room screen only: any other screen of the menu bar closes it.
    const auto off_room_closes = [](App& a, bool shown) {
        if (shown && a.screen != Screen::room) a.ui_state->invite_open = false;
    };
    table.add(ModalGroup::social, {.rank = 50, .flag = &UiState::invite_open, .draw = room_invite_dialog,
                                   .step = off_room_closes});
    table.add(ModalGroup::prompts, {.rank = 30, .open = invitation_may_show, .modal = room_invitation_modal});
}

}  // namespace lkv
