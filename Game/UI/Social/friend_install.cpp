#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Social/social.h"
#include "Game/UI/Social/social_screens.h"

namespace lkv {

FriendScreensState& friend_state(App& app) { return social_state(app).friends; }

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
