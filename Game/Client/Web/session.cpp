// What sign-out clears of the session's web caches.
#include "Game/Client/Web/session.h"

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
}

}  // namespace lkv
