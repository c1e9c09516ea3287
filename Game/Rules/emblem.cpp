/*
 * Limits a clan mark's fields and converts its layers to and from hex text, 12 bytes per layer.
 * from_hex ends in clamp, so decoded layers meet the limits; to_hex writes fields as they stand.
 */
#include "Game/Rules/emblem.h"

#include <algorithm>

#include "Engine/Core/encoding.h"

namespace lkv {

void Emblem::clamp() {
    if (background == 0) background = 1;
    if (layers.size() > kMaxLayers) layers.resize(kMaxLayers);
    for (EmblemLayer& l : layers) {
        // A shape outside 0..59 falls back to 0, whereas positions and sizes move to the nearest
        // limit.
        if (l.shape >= 60) l.shape = 0;
        l.x = std::min<uint8_t>(l.x, 200);
        l.y = std::min<uint8_t>(l.y, 200);
        l.width = std::clamp<uint8_t>(l.width, 2, 250);
        l.height = std::clamp<uint8_t>(l.height, 2, 250);
        l.rotation = static_cast<uint16_t>(l.rotation % 360);
        l.alpha = std::max<uint8_t>(l.alpha, 16);
        l.flags &= 0x1F;
    }
}

std::string Emblem::to_hex() const {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(layers.size() * 24);
    for (const EmblemLayer& l : layers) {
        // This byte order must match from_hex; rotation takes two bytes, high first, so 0x0123 is
        // written 0123.
        const uint8_t bytes[12] = {l.shape, l.x, l.y, l.width, l.height,
                                   static_cast<uint8_t>(l.rotation >> 8),
                                   static_cast<uint8_t>(l.rotation & 0xFF),
                                   l.red, l.green, l.blue, l.alpha, l.flags};
        for (uint8_t b : bytes) {
            out += kDigits[b >> 4];
            out += kDigits[b & 0xF];
        }
    }
    return out;
}

void Emblem::from_hex(std::string_view text, Emblem& emblem) {
    emblem.layers.clear();
    // The length test drops a trailing part group: 28 digits yield one layer.
    for (size_t at = 0; at + 24 <= text.size() && emblem.layers.size() < kMaxLayers; at += 24) {
        uint8_t bytes[12];
        if (!eng::hex_decode(text.substr(at, 24), bytes)) break;
        EmblemLayer l;
        l.shape = bytes[0];
        l.x = bytes[1];
        l.y = bytes[2];
        l.width = bytes[3];
        l.height = bytes[4];
        l.rotation = static_cast<uint16_t>((bytes[5] << 8) | bytes[6]);
        l.red = bytes[7];
        l.green = bytes[8];
        l.blue = bytes[9];
        l.alpha = bytes[10];
        l.flags = bytes[11];
        emblem.layers.push_back(l);
    }
    // Also acts on the mark passed in: a background of 0 becomes 1, while frame and symbol stay.
    emblem.clamp();
}

}  // namespace lkv
