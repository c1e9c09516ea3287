#pragma once
// What the sign-in file holds: the token sealed to this user of this machine where the system
// can (Windows' data protection); elsewhere the file's owner-only mode does that work.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lkv {

// The bytes to write; nullopt when the token cannot be sealed (nothing is written then).
std::optional<std::string> seal_sign_in(std::string_view token);
// The token the file's bytes hold; "" when they cannot be unsealed (another user or machine, a
// damaged file).
std::string unseal_sign_in(std::span<const uint8_t> bytes);

}  // namespace lkv
