#pragma once
// An RGBA8 picture: rows top-down, four bytes per pixel in the order R, G, B, A.
#include <cstdint>
#include <vector>

namespace eng {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes

    bool empty() const { return width <= 0 || height <= 0; }
};

}  // namespace eng
