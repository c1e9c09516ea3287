#pragma once
// Hex and base64 text for hashes, keys, nonces and signatures.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// The value of one hex digit of either case, or -1.
constexpr int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string hex_encode(std::span<const uint8_t> bytes);  // lower case
// The text must be exactly twice the output's length; digits of either case. On a bad digit the
// pairs before it are already written.
bool hex_decode(std::string_view text, std::span<uint8_t> out);
// Standard alphabet with padding, or the URL-safe alphabet without padding.
std::string base64_encode(std::span<const uint8_t> bytes, bool url_safe = false);
// Accepts both alphabets, even mixed; the first "=" ends the text. Any other character, white
// space included, fails. Leftover bits that make no whole byte are dropped.
bool base64_decode(std::string_view text, std::vector<uint8_t>& out);

}  // namespace eng
