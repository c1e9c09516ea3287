/*
 * Decodes varints and text at a reader's cursor and appends the same encodings to a byte vector.
 * Reads advance one shared position, so fields must be read in the order they were written.
 */
#include "Engine/Core/bytes.h"

namespace eng {

uint64_t ByteReader::varint() {
    uint64_t result = 0;
    for (int k = 0; k < 9; ++k) {
        if (left() == 0) {
            failed = true;
            position = size;
            return result;
        }
        const uint8_t b = data[position++];
        // Low seven bits come first: AC 02 gives 0x2C + (2 << 7) = 300.
        result |= static_cast<uint64_t>(b & 0x7F) << (7 * k);
        if (!(b & 0x80)) return result;
    }
    if (left() == 0) {
        failed = true;
        position = size;
        return result;
    }
    // The tenth byte carries only bit 63; a further continuation is never valid.
    const uint8_t b = data[position++];
    if (b & 0x80) {
        failed = true;
        return 0;
    }
    return result | (static_cast<uint64_t>(b & 1) << 63);
}

std::string ByteReader::string(uint64_t max) {
    const uint64_t count = varint();
    // Checked before the string is built, so a corrupt count can neither force a huge allocation
    // nor read past the end.
    if (count > max || count > left()) {
        failed = true;
        return {};
    }
    if (count == 0) return {};
    std::string text(reinterpret_cast<const char*>(data + position), static_cast<size_t>(count));
    position += count;
    return text;
}

std::string ByteReader::fixed_string(uint64_t width) {
    // Consumes the full width wherever the NUL falls, keeping the next field aligned.
    const std::span<const uint8_t> field = take(width);
    if (field.empty()) return {};
    const char* p = reinterpret_cast<const char*>(field.data());
    const void* nul = std::memchr(p, 0, field.size());
    return std::string(p, nul ? static_cast<const char*>(nul) - p : field.size());
}

}  // namespace eng

namespace eng::net {

void put_varint(std::vector<uint8_t>& out, uint64_t value) {
    // Zero skips the loop and still emits one byte; the largest value takes ten.
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

void put_string(std::vector<uint8_t>& out, std::string_view text) {
    // Counts bytes without a terminator, so embedded NULs survive.
    put_varint(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

void put_vec3(std::vector<uint8_t>& out, const Vec3& v) {
    put(out, v.x);
    put(out, v.y);
    put(out, v.z);
}

}  // namespace eng::net
