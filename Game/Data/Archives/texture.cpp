/*
 * Turns picture bytes into PreparedTexture records, with size, pixel levels and alpha flags, and
 * makes a chosen key colour transparent in decoded pictures. load_texture either keeps the blocks
 * of a compressed DDS file as they are or decodes to RGBA and lets prepare_texture build the
 * smaller levels. Both ways end in census, which sets the flags from the alpha of the largest
 * level. The colour key functions change an eng::Image in place, so they have to run before
 * prepare_texture, which copies the pixels.
 */
#include "Game/Data/Archives/texture.h"

#include <algorithm>
#include <cstdlib>

#include "Engine/Core/error.h"
#include "Engine/Core/image_codec.h"

namespace kv1::data {

namespace {

// The pixel loops index by width, height and four bytes per pixel without further checks, so the
// exported functions test this first.
bool well_formed(const eng::Image& p) {
    return !p.empty() && p.pixels.size() == size_t(p.width) * size_t(p.height) * 4;
}

// Sorts pixels by alpha: below 6 transparent, from 250 opaque, the rest partial. More than one
// eighth partial means blended: of 64 pixels, 9 partial give 72 > 64, while 8 give 64 and count as
// cut_out. At most one flag is set, and a fully opaque picture has none.
void census(std::span<const uint8_t> rgba, PreparedTexture& t) {
    size_t transparent = 0, partial = 0, opaque = 0;
    for (size_t i = 3; i < rgba.size(); i += 4) {
        uint8_t a = rgba[i];
        if (a < 6) ++transparent;
        else if (a >= 250) ++opaque;
        else ++partial;
    }
    size_t total = transparent + partial + opaque;
    t.transparent = total > 0 && partial == 0 && opaque == 0;
    t.blended = partial * 8 > total;
    t.cut_out = (opaque > 0 || partial > 0) && partial * 8 <= total && (transparent > 0 || partial > 0);
}

// Averages blocks of 2 x 2 pixels into one. An odd size rounds down, so 5 columns give 2 and the
// last is not read. A side of length 1 stays 1, and the clamped indexes then read the same row or
// column twice.
std::vector<uint8_t> half(const std::vector<uint8_t>& src, uint32_t w, uint32_t h, uint32_t& nw, uint32_t& nh) {
    nw = std::max<uint32_t>(1, w / 2);
    nh = std::max<uint32_t>(1, h / 2);
    std::vector<uint8_t> dst(size_t(nw) * nh * 4);
    for (uint32_t y = 0; y < nh; ++y) {
        uint32_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
        for (uint32_t x = 0; x < nw; ++x) {
            uint32_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            const uint8_t* a = &src[(size_t(y0) * w + x0) * 4];
            const uint8_t* b = &src[(size_t(y0) * w + x1) * 4];
            const uint8_t* c = &src[(size_t(y1) * w + x0) * 4];
            const uint8_t* d = &src[(size_t(y1) * w + x1) * 4];
            uint8_t* o = &dst[(size_t(y) * nw + x) * 4];
            // Adding 2 rounds to nearest: 0, 0, 1, 1 sum to 2 and give 1 instead of 0. The sum is
            // an int, so four bytes of 255 do not overflow.
            for (int k = 0; k < 4; ++k) o[k] = uint8_t((a[k] + b[k] + c[k] + d[k] + 2) / 4);
        }
    }
    return dst;
}

// Each channel may differ by up to the tolerance on its own, and alpha is not looked at. The int
// casts keep the differences signed.
bool within(const uint8_t* p, uint8_t r, uint8_t g, uint8_t b, int tolerance) {
    return std::abs(int(p[0]) - r) <= tolerance && std::abs(int(p[1]) - g) <= tolerance &&
           std::abs(int(p[2]) - b) <= tolerance;
}

}  // namespace

bool decode_image(std::span<const uint8_t> bytes, eng::Image& out, std::string* error) {
    return eng::image::decode(bytes, out, error);
}

PreparedTexture prepare_texture(const eng::Image& picture, bool make_mips) {
    PreparedTexture t;
    if (!well_formed(picture)) return t;
    t.format = eng::TextureFormat::rgba8;
    t.width = uint32_t(picture.width);
    t.height = uint32_t(picture.height);
    census(picture.pixels, t);
    t.levels.push_back(picture.pixels);
    uint32_t w = t.width, h = t.height;
    // Runs until both sides are 1: 8 x 2 gives 4 x 1, 2 x 1 and 1 x 1, four levels with the first.
    while (make_mips && (w > 1 || h > 1)) {
        uint32_t nw, nh;
        t.levels.push_back(half(t.levels.back(), w, h, nw, nh));
        w = nw;
        h = nh;
    }
    return t;
}

bool load_texture(std::span<const uint8_t> bytes, bool keep_compressed, PreparedTexture& out,
                  std::string* error) {
    out = PreparedTexture{};
    eng::image::DdsFile dds;
    // Every condition must hold to keep the blocks. Parse errors are not reported here, because a
    // file that fails falls through to decode_image, which writes its own error.
    if (keep_compressed && bytes.size() >= 4 && bytes[0] == 'D' && bytes[1] == 'D' && bytes[2] == 'S' &&
        bytes[3] == ' ' && eng::image::parse_dds(bytes, dds, nullptr) && eng::is_bc(dds.format)) {
        eng::Image first;
        // Only the largest level is decoded, and just for the alpha flags; the stored levels stay
        // compressed.
        if (!eng::image::decode_dds_level(dds, 0, first, error)) return false;
        out.format = dds.format;
        out.width = dds.width;
        out.height = dds.height;
        for (const auto& level : dds.levels) out.levels.emplace_back(level.bytes.begin(), level.bytes.end());
        census(first.pixels, out);
        return true;
    }
    eng::Image picture;
    if (!decode_image(bytes, picture, error)) return false;
    out = prepare_texture(picture, true);
    // No levels is how prepare_texture reports a picture whose size and pixel data do not fit.
    if (out.levels.empty()) {
        eng::assign_error(error, "the picture is empty");
        return false;
    }
    return true;
}

void apply_colour_key(eng::Image& picture, uint8_t red, uint8_t green, uint8_t blue, int tolerance) {
    if (!well_formed(picture)) return;
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        // Matches anywhere in the picture lose their alpha and keep their colour, unlike in
        // flood_colour_key.
        if (within(&picture.pixels[i], red, green, blue, tolerance)) picture.pixels[i + 3] = 0;
    }
}

// Clears only key-coloured areas that reach the border through side neighbours; an enclosed patch
// of the key colour stays opaque. Works in three steps: mark matching pixels, flood inwards from
// the edges, then recolour and clear what was flooded.
void flood_colour_key(eng::Image& picture, uint8_t red, uint8_t green, uint8_t blue, int tolerance) {
    if (!well_formed(picture)) return;
    const size_t w = size_t(picture.width), h = size_t(picture.height);
    std::vector<uint8_t>& px = picture.pixels;
    std::vector<uint8_t> keyed(w * h), flooded(w * h, 0);
    for (size_t i = 0; i < w * h; ++i) keyed[i] = within(&px[i * 4], red, green, blue, tolerance);

    std::vector<size_t> stack;
    auto seed = [&](size_t i) {
        if (keyed[i] && !flooded[i]) {
            // Marked when pushed, not when popped, so a pixel enters the stack at most once and
            // the flood ends.
            flooded[i] = 1;
            stack.push_back(i);
        }
    };
    for (size_t x = 0; x < w; ++x) {
        seed(x);
        seed((h - 1) * w + x);
    }
    for (size_t y = 0; y < h; ++y) {
        seed(y * w);
        seed(y * w + w - 1);
    }
    while (!stack.empty()) {
        size_t i = stack.back();
        stack.pop_back();
        size_t x = i % w, y = i / w;
        if (x > 0) seed(i - 1);
        if (x + 1 < w) seed(i + 1);
        if (y > 0) seed(i - w);
        if (y + 1 < h) seed(i + w);
    }
    // Unkeyed pixels are never changed, so their colours can be read while writing the rest.
    for (size_t i = 0; i < w * h; ++i) {
        if (!flooded[i]) continue;
        size_t x = i % w, y = i / w;
        int sum[3] = {0, 0, 0}, n = 0;
        auto take = [&](size_t j) {
            // Only pixels that do not match the key count towards the average, so the result does
            // not depend on the order in which pixels are rewritten.
            if (keyed[j]) return;
            for (int k = 0; k < 3; ++k) sum[k] += px[j * 4 + k];
            ++n;
        };
        if (x > 0) take(i - 1);
        if (x + 1 < w) take(i + 1);
        if (y > 0) take(i - w);
        if (y + 1 < h) take(i + w);
        // Red values of 100 and 201 beside the pixel give 301 / 2 = 150. Since half averages
        // colour without regard to alpha, this keeps the key colour from tinting the edges in
        // smaller levels. With no such neighbour the old colour stays, and only alpha changes.
        if (n > 0) {
            for (int k = 0; k < 3; ++k) px[i * 4 + k] = uint8_t(sum[k] / n);
        }
        px[i * 4 + 3] = 0;
    }
}

}  // namespace kv1::data
