#pragma once
// Constants the toolkit's drawing shares.
#include <numbers>

namespace Tessel {

inline constexpr float kPi = std::numbers::pi_v<float>;

}  // namespace Tessel
