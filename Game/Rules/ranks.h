#pragma once
// The 75 soldier ranks and their XP thresholds.
#include <cstdint>

namespace lkv {

constexpr int rank_count = 75;

uint8_t rank_of_xp(uint32_t xp);       // 0..74
uint32_t rank_min_xp(int rank);        // rank clamped to 0..74
const char* rank_name(int rank);       // rank clamped to 0..74
const char* rank_short_name(int rank); // rank clamped to 0..74; for the channel entry texts

}  // namespace lkv
