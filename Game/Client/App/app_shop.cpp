// The rewards window's opening and the start of a capsule turn, which the menu bar, the shop's
// pages and the App's event step all reach; and the tour's fixed roll for the web service's draws.
#include <algorithm>

#include "Game/Client/App/app.h"

namespace lkv {

void App::open_rewards(int tab) {
    ui_state->rewards_open = true;
    if (tab >= 0) ui_state->rewards_tab = tab;
    session.request_rewards();
}

bool App::turn_capsule() {
    UiState& ui = *ui_state;
    const ShopConfig::Capsule* capsule =
        session.find_capsule(uint16_t(std::clamp<int32_t>(ui.capsule, 0, 0xFFFF)));
    CapsuleTurn& turn = ui.capsule_turn;
    if (!capsule || !capsule->listed || turn.shaking() || session.coins < capsule->coins) return false;
    session.turn_capsule(capsule->id);
    turn = CapsuleTurn{};
    turn.capsule = capsule->id;
    turn.started = now;
    sounds.play_menu(4);
    sounds.play_menu(5);
    return true;
}

void App::set_dev_shop_roll(int32_t n) {
    // A development route: no real service has it, and no address elsewhere may be told of it.
    if (!is_loopback_url(session.client.base_address())) return;
    eng::json::Value body = eng::json::Value::object();
    body["dev_shop_roll"] = eng::json::Value(double(n));
    session.client.post("/v1/dev/settings", body, {}, 15);
}

}  // namespace lkv
