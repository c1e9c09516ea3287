#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstdlib>

#include "Engine/Core/crypto.h"

namespace eng::crypto {

void random_bytes(std::span<uint8_t> out) {
    uint8_t* p = out.data();
    size_t n = out.size();
    while (n > 0) {
        ULONG piece = n < (1u << 20) ? ULONG(n) : (1u << 20);
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, p, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            // Seeds and nonces come from here; predictable bytes would be worse than stopping.
            std::fputs("random_bytes: the system's random generator failed\n", stderr);
            std::abort();
        }
        p += piece;
        n -= piece;
    }
}

}  // namespace eng::crypto
