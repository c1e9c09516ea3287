#pragma once
// The prize a capsule turn gives for a roll of 0..999: each prize wins in proportion to its weight.
#include <cstddef>
#include <vector>

#include "Game/Rules/shop_config.h"

namespace lkvs {

// The index of the winning prize (0 for an empty list). With one prize it wins; otherwise the roll
// is scaled to the weights' sum and the prizes are walked in order, the last one taking the rest,
// so a prize of weight 0 wins only when it is the last.
size_t draw_prize(const std::vector<lkv::ShopConfig::Prize>& prizes, int roll);

}  // namespace lkvs
