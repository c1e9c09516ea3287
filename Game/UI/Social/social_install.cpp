/*
 * Puts a fresh SocialState into the screen table's social slot, then has the clan and friend
 * halves register their screens there.
 */
#include "Game/UI/Social/social.h"
#include "Game/UI/Social/social_screens.h"

#include <memory>

namespace lkv {

bool invitation_may_show(const App& app) { return !app.ui_state->options_open; }

void install_social_screens(App& app) {
    app.screens.layer_states[size_t(ScreenLayer::social)] = std::make_unique<SocialState>();
    install_clan_screens(app.screens);
    install_friend_screens(app.screens);
}

}  // namespace lkv
