#pragma once
// What a server's own capsule may hold, and the prize a capsule turn gives for a roll of 0..999.
#include <cstddef>
#include <vector>

#include "Game/Rules/shop_config.h"

namespace lkvs {

// A prize the server itself can give: a weapon that a pack adds, kept as a server-own item. SP,
// coins, boosts, sprays and built-in weapons live in the service's account, which a server capsule
// turn does not credit.
bool server_gives(const lkv::ShopConfig::Prize& prize);

// Takes off the server's own capsules' (ids from 1000) prizes the server cannot give and the server capsules left
// without prizes; returns the number of prizes taken off.
size_t keep_server_prizes(lkv::ShopConfig& shop);

// The index of the winning prize (0 for an empty list). With one prize it wins; otherwise the roll
// is scaled to the weights' sum and the prizes are walked in order, the last one taking the rest,
// so a prize of weight 0 wins only when it is the last.
size_t draw_prize(const std::vector<lkv::ShopConfig::Prize>& prizes, int roll);

}  // namespace lkvs
