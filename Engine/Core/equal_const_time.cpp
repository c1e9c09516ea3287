#include "Engine/Core/crypto.h"

namespace eng::crypto {

bool equal_const_time(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    if (a.size() != b.size()) return false;
    uint8_t diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= a[i] ^ b[i];
#if defined(__GNUC__)
    // Keeps the compiler from turning the sum into an early exit.
    __asm__("" : "+r"(diff));
#endif
    return diff == 0;
}

}  // namespace eng::crypto
