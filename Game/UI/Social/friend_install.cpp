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
    table.friends = friends_window;
    table.room_invite_dialog = room_invite_dialog;
    table.room_invitation = room_invitation_modal;
}

}  // namespace lkv
