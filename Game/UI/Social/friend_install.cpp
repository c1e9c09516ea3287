#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Social/social.h"
#include "Game/UI/Social/social_screens.h"

namespace lkv {

FriendScreensState& friend_state(App& app) { return social_state(app).friends; }

void install_friend_screens(ScreenTable& table) {
    table.friends = friends_window;
    table.room_invite_dialog = room_invite_dialog;
    table.room_invitation = room_invitation_modal;
}

}  // namespace lkv
