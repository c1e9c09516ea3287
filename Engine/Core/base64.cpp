/*
 * Converts bytes to base64 text and back, where encoding picks one of two alphabets and decoding
 * accepts both, even mixed in one text, with or without '=' padding.
 */
#include "Engine/Core/encoding.h"

namespace eng {
namespace {

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

}  // namespace

std::string base64_encode(std::span<const uint8_t> bytes, bool url_safe) {
    static constexpr char kStandard[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static constexpr char kUrlSafe[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const char* alphabet = url_safe ? kUrlSafe : kStandard;
    std::string text;
    // Rounds up to whole groups of four characters, so 4 bytes reserve 8; unpadded text may come
    // out shorter.
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        text += alphabet[group >> 18];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
        text += alphabet[group & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The absent bytes count as zero bits: a lone 0xFF gives the values 63 and 48, then two
        // '=' in the standard alphabet.
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (rest == 2) group |= uint32_t(bytes[i + 1]) << 8;
        text += alphabet[group >> 18];
        text += alphabet[(group >> 12) & 63];
        if (rest == 2) text += alphabet[(group >> 6) & 63];
        if (!url_safe) text.append(3 - rest, '=');
    }
    return text;
}

bool base64_decode(std::string_view text, std::vector<uint8_t>& out) {
    out.clear();
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    int bit_count = 0;
    for (char c : text) {
        if (c == '=') return true;
        const int value = base64_value(c);
        // On failure, out keeps the bytes decoded before the bad character.
        if (value < 0) return false;
        // At most 6 bits are still waiting when a character arrives, so the mask drops only bits
        // already written out.
        bits = (bits << 6 | uint32_t(value)) & 0xFFFFFF;
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            out.push_back(uint8_t(bits >> bit_count));
        }
    }
    return true;
}

}  // namespace eng
