#pragma once
// Inside the social layer: its App-lifetime state and the two halves' installers.
#include "Game/Client/App/app.h"
#include "Game/UI/Social/clan_screens.h"
#include "Game/UI/Social/friend_screens.h"

namespace lkv {

// What the social windows keep while the App lives: made by install_social_screens, held by the
// screen table.
struct SocialState final : ScreenLayerState {
    ClanScreensState clans;
    FriendScreensState friends;
};

inline SocialState& social_state(App& app) {
    return app.screens.layer_state<SocialState>(ScreenLayer::social);
}

// An invitation waits while the Options modal is up.
bool invitation_may_show(const App& app);
// Each half fills its entries of the screen table.
void install_clan_screens(ScreenTable& table);
void install_friend_screens(ScreenTable& table);

}  // namespace lkv
