/*
 * Passes the token through unchanged in both directions, so sealing never fails here.
 */
#include "Game/Client/Web/sign_in_seal.h"

namespace lkv {

std::optional<std::string> seal_sign_in(std::string_view token) { return std::string(token); }

std::string unseal_sign_in(std::span<const uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace lkv
