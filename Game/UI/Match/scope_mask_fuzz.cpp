// libFuzzer target: any bytes as a scope picture (decoded as the scope art reads it, or taken as
// raw pixels of a small size the first bytes give) mask and measure without reading outside the
// picture, give hole fractions in (0, 1] and a scale of at least 1; an opaque picture becomes
// black.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Game/Data/Archives/texture.h"
#include "Game/UI/Match/hud_logic.h"

namespace {

void check(eng::Image& picture, bool dot) {
    const bool opaque = [&] {
        const size_t n = size_t(std::max(picture.width, 0)) * size_t(std::max(picture.height, 0));
        if (picture.pixels.size() < n * 4) return false;
        for (size_t i = 0; i < n; ++i)
            if (picture.pixels[i * 4 + 3] < 250) return false;
        return n > 0;
    }();
    const lkv::match_hud::ScopeShape shape = lkv::match_hud::shape_scope(picture, dot ? "dot_x.png" : "scope2.bmp");
    if (shape.dot != dot) std::abort();
    for (float f : {shape.hole_width, shape.hole_height})
        if (!(f > 0 && f <= 1)) std::abort();
    // On a 16:9 display every hole fits and the picture still covers the height.
    const float k = lkv::match_hud::scope_scale(shape, 1600, 900);
    if (!std::isfinite(k) || k < 1 || shape.hole_height * k > 1.0001f) std::abort();
    if (opaque) {
        for (size_t i = 0; i < picture.pixels.size() / 4; ++i)
            if (picture.pixels[i * 4] | picture.pixels[i * 4 + 1] | picture.pixels[i * 4 + 2]) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    eng::Image raw;
    raw.width = 1 + data[0] % 64;
    raw.height = 1 + data[1] % 64;
    raw.pixels.assign(size_t(raw.width) * size_t(raw.height) * 4, 0);
    for (size_t i = 0; i < raw.pixels.size(); ++i) raw.pixels[i] = data[3 + i % (size - 3)];
    if (data[2] & 1) raw.pixels.resize(raw.pixels.size() / 2);  // a short buffer is refused, not read
    check(raw, data[2] & 2);
    eng::Image decoded;
    if (kv1::data::decode_image(std::span<const uint8_t>(data, size), decoded, nullptr) && decoded.width <= 4096 &&
        decoded.height <= 4096)
        check(decoded, false);
    return 0;
}
