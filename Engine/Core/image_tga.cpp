// TGA: true-colour and grey pictures, plain (types 2, 3) or run-length coded (types 10, 11).
#include <cstring>

#include "Engine/Core/bytes.h"
#include "Engine/Core/error.h"
#include "Engine/Core/image_codec.h"

namespace eng::image {

namespace {

bool fail(Image& out, std::string* error, const char* text) {
    out = Image{};
    assign_error(error, text);
    return false;
}

// One stored pixel of `size` bytes to RGBA.
void to_rgba(const uint8_t* p, bool grey, uint32_t depth, bool alpha_bit, uint8_t* o) {
    if (grey) {
        o[0] = o[1] = o[2] = p[0];
        o[3] = depth == 16 ? p[1] : 255;
        return;
    }
    switch (depth) {
        case 15:
        case 16: {
            const uint32_t v = ByteReader(p, 2).read<uint16_t>();
            o[0] = uint8_t(((v >> 10) & 31) * 255 / 31);
            o[1] = uint8_t(((v >> 5) & 31) * 255 / 31);
            o[2] = uint8_t((v & 31) * 255 / 31);
            o[3] = (!alpha_bit || (v & 0x8000)) ? 255 : 0;
            break;
        }
        case 24:
            o[0] = p[2];
            o[1] = p[1];
            o[2] = p[0];
            o[3] = 255;
            break;
        default:  // 32
            o[0] = p[2];
            o[1] = p[1];
            o[2] = p[0];
            o[3] = p[3];
            break;
    }
}

}  // namespace

bool decode_tga(std::span<const uint8_t> bytes, Image& out, std::string* error) {
    const size_t header = 18;
    if (bytes.size() < header) return fail(out, error, "not a TGA picture: too short");
    ByteReader h(bytes.first(header));
    const uint32_t id_length = h.read<uint8_t>(), map_type = h.read<uint8_t>(), type = h.read<uint8_t>();
    h.skip(2);  // first colour map index
    const uint32_t map_length = h.read<uint16_t>(), map_entry_bits = h.read<uint8_t>();
    h.skip(4);  // origin
    const int64_t width = h.read<uint16_t>(), height = h.read<uint16_t>();
    const uint32_t depth = h.read<uint8_t>(), descriptor = h.read<uint8_t>();
    bool grey = type == 3 || type == 11;
    bool rle = type == 10 || type == 11;
    if ((type != 2 && type != 3 && type != 10 && type != 11) || map_type > 1)
        return fail(out, error, "not a TGA picture of a kind this program reads");
    if (grey ? (depth != 8 && depth != 16)
             : (depth != 15 && depth != 16 && depth != 24 && depth != 32))
        return fail(out, error, "TGA pixel depth not supported");
    if (!size_allowed(width, height)) return fail(out, error, "TGA picture size out of range");

    // The colour map of a true-colour picture is not used; skip it.
    size_t skip = header + id_length + (map_type ? size_t(map_length) * ((map_entry_bits + 7) / 8) : 0);
    if (skip > bytes.size()) return fail(out, error, "truncated TGA picture");
    const uint8_t* p = bytes.data() + skip;
    size_t left = bytes.size() - skip;
    size_t size = (depth + 7) / 8;
    size_t count = size_t(width) * size_t(height);
    // Checked before allocating: plain data must all be there; coded data need at least one
    // packet per 128 pixels.
    if (!rle && left / size < count) return fail(out, error, "truncated TGA picture");
    if (rle && left / (size + 1) < (count + 127) / 128)
        return fail(out, error, "truncated TGA picture");

    bool alpha_bit = (descriptor & 0x0F) != 0;
    std::vector<uint8_t> pixels(count * 4);
    if (!rle) {
        for (size_t i = 0; i < count; ++i) to_rgba(p + i * size, grey, depth, alpha_bit, &pixels[i * 4]);
    } else {
        size_t i = 0;
        while (i < count) {
            if (left < 1 + size) return fail(out, error, "truncated TGA picture");
            uint32_t packet = *p++;
            --left;
            size_t run = (packet & 0x7F) + 1;
            if (run > count - i) run = count - i;
            if (packet & 0x80) {
                uint8_t rgba[4];
                to_rgba(p, grey, depth, alpha_bit, rgba);
                p += size;
                left -= size;
                for (size_t k = 0; k < run; ++k) std::memcpy(&pixels[(i + k) * 4], rgba, 4);
            } else {
                if (left / size < run) return fail(out, error, "truncated TGA picture");
                for (size_t k = 0; k < run; ++k) to_rgba(p + k * size, grey, depth, alpha_bit, &pixels[(i + k) * 4]);
                p += run * size;
                left -= run * size;
            }
            i += run;
        }
    }

    // Stored bottom-up unless bit 5 says otherwise; bit 4 mirrors left to right.
    size_t w = size_t(width), hh = size_t(height);
    bool bottom_up = (descriptor & 0x20) == 0;
    bool right_to_left = (descriptor & 0x10) != 0;
    if (right_to_left) {
        for (size_t y = 0; y < hh; ++y) {
            uint8_t* row = &pixels[y * w * 4];
            for (size_t x = 0; x < w / 2; ++x) {
                uint8_t t[4];
                std::memcpy(t, row + x * 4, 4);
                std::memcpy(row + x * 4, row + (w - 1 - x) * 4, 4);
                std::memcpy(row + (w - 1 - x) * 4, t, 4);
            }
        }
    }
    if (bottom_up) {
        std::vector<uint8_t> t(w * 4);
        for (size_t y = 0; y < hh / 2; ++y) {
            uint8_t* a = &pixels[y * w * 4];
            uint8_t* b = &pixels[(hh - 1 - y) * w * 4];
            std::memcpy(t.data(), a, w * 4);
            std::memcpy(a, b, w * 4);
            std::memcpy(b, t.data(), w * 4);
        }
    }
    out.width = int32_t(width);
    out.height = int32_t(height);
    out.pixels = std::move(pixels);
    return true;
}

}  // namespace eng::image
