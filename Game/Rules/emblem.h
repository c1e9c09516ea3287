#pragma once
// A clan mark: three picture numbers and an optional vector emblem of up to 24 layers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lkv {

struct EmblemLayer {
    uint8_t shape = 0;      // 0..59 (emblem_shape_name)
    uint8_t x = 100;        // centre on the 200 x 200 design square
    uint8_t y = 100;
    uint8_t width = 100;    // 2..250
    uint8_t height = 100;
    uint16_t rotation = 0;  // degrees, below 360
    uint8_t red = 255, green = 255, blue = 255;
    uint8_t alpha = 255;    // at least 16
    uint8_t flags = 0;      // bit 0 outline only, bits 1..3 weight, bit 4 mirrored

    bool operator==(const EmblemLayer&) const = default;
};

struct Emblem {
    static constexpr size_t kMaxLayers = 24;

    uint8_t background = 1;  // columns of the three clan-mark picture rows; 0 none for frame, symbol
    uint8_t frame = 0;
    uint8_t symbol = 1;
    std::vector<EmblemLayer> layers;

    bool operator==(const Emblem&) const = default;

    // Brings every field within its limits; never fails.
    void clamp();
    // 24 lower-case hex digits per layer; "" without layers.
    std::string to_hex() const;
    // Replaces the layers from their hex text (whole groups, at most 24, up to the first bad
    // group), then clamps the mark.
    static void from_hex(std::string_view text, Emblem& emblem);
};

// The same record under the name the wire uses.
using ClanMark = Emblem;

}  // namespace lkv
