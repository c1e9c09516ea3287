// What sign-out clears of the session's web caches.
#include "Game/Client/Web/session.h"

#include <utility>

namespace lkv {

void Session::after_sign_out() {
    // Staff views and outcome rows belong to the account leaving: on a shared computer the next
    // player must not see another account's staff data or results.
    staff_servers.reset();
    staff_account.reset();
    staff_rewards.reset();
    staff_rewards_at = 0;
    staff_results.clear();
    shop_results.clear();
    // A join offered to the account leaving, and the service's servers; the player's own stay.
    join_target.reset();
    std::erase_if(servers, [](const ServerEntry& e) { return !e.user_added; });
}

void Session::set_join_target(JoinTarget target) { join_target = std::move(target); }

}  // namespace lkv
