// DDS: BC1-BC3 (FourCC DXT1-DXT5) and uncompressed 24- and 32-bit RGB(A) with channel masks.
#include <algorithm>
#include <bit>
#include <cstring>

#include "Engine/Core/bc.h"
#include "Engine/Core/error.h"
#include "Engine/Core/image_codec.h"

namespace eng::image {

namespace {

constexpr size_t header_bytes = 128;  // "DDS " and the 124-byte header
constexpr uint32_t pf_alpha_pixels = 0x1;
constexpr uint32_t pf_fourcc = 0x4;
constexpr uint32_t pf_rgb = 0x40;

uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool fail(std::string* error, const char* text) {
    assign_error(error, text);
    return false;
}

// Channel value scaled to 8 bits; a missing channel reads as `missing`.
uint8_t channel(uint32_t pixel, uint32_t mask, uint8_t missing) {
    if (mask == 0) return missing;
    int shift = std::countr_zero(mask);
    int bits = std::popcount(mask >> shift);
    uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return uint8_t(v >> (bits - 8));
    return uint8_t(v * 255 / ((1u << bits) - 1));
}

}  // namespace

bool parse_dds(std::span<const uint8_t> bytes, DdsFile& out, std::string* error) {
    out = DdsFile{};
    if (bytes.size() < header_bytes || std::memcmp(bytes.data(), "DDS ", 4) != 0)
        return fail(error, "not a DDS picture");
    const uint8_t* h = bytes.data();
    uint32_t height = u32(h + 12), width = u32(h + 16), mips = u32(h + 28);
    uint32_t pf_flags = u32(h + 80), fourcc = u32(h + 84), bits = u32(h + 88);
    if (!size_allowed(width, height)) return fail(error, "DDS picture size out of range");

    if (pf_flags & pf_fourcc) {
        auto code = [](const char* s) { return u32(reinterpret_cast<const uint8_t*>(s)); };
        if (fourcc == code("DXT1")) {
            out.format = TextureFormat::bc1;
        } else if (fourcc == code("DXT2") || fourcc == code("DXT3")) {
            out.format = TextureFormat::bc2;
        } else if (fourcc == code("DXT4") || fourcc == code("DXT5")) {
            out.format = TextureFormat::bc3;
        } else {
            return fail(error, "DDS pixel format not supported");
        }
    } else if ((pf_flags & pf_rgb) && (bits == 24 || bits == 32)) {
        out.format = TextureFormat::rgba8;
        out.bits_per_pixel = bits;
        out.masks[0] = u32(h + 92);
        out.masks[1] = u32(h + 96);
        out.masks[2] = u32(h + 100);
        out.masks[3] = (pf_flags & pf_alpha_pixels) ? u32(h + 104) : 0;
        if (bits == 24) {
            for (uint32_t& m : out.masks) m &= 0xFFFFFFu;
        }
        if ((out.masks[0] | out.masks[1] | out.masks[2]) == 0)
            return fail(error, "DDS pixel format not supported");
    } else {
        return fail(error, "DDS pixel format not supported");
    }
    out.width = width;
    out.height = height;

    uint32_t full_chain = uint32_t(std::bit_width(std::max(width, height)));
    uint32_t levels = std::clamp<uint32_t>(mips, 1, full_chain);
    size_t offset = header_bytes;
    for (uint32_t i = 0; i < levels; ++i) {
        DdsLevel level;
        level.width = std::max<uint32_t>(1, width >> i);
        level.height = std::max<uint32_t>(1, height >> i);
        size_t size;
        if (out.format == TextureFormat::rgba8) {
            level.row_pitch = size_t(level.width) * (bits / 8);
            size = level.row_pitch * level.height;
        } else {
            level.row_pitch = bc_row_pitch(out.format, level.width);
            size = bc_level_bytes(out.format, level.width, level.height);
        }
        if (bytes.size() - offset < size) break;  // keep the levels that are wholly there
        level.bytes = bytes.subspan(offset, size);
        offset += size;
        out.levels.push_back(level);
    }
    if (out.levels.empty()) {
        out = DdsFile{};
        return fail(error, "truncated DDS picture");
    }
    return true;
}

bool decode_dds_level(const DdsFile& file, size_t index, Image& out, std::string* error) {
    out = Image{};
    if (index >= file.levels.size()) return fail(error, "DDS level missing");
    const DdsLevel& level = file.levels[index];
    std::vector<uint8_t> pixels(size_t(level.width) * level.height * 4);
    if (file.format == TextureFormat::rgba8) {
        size_t step = file.bits_per_pixel / 8;
        if (level.bytes.size() < level.row_pitch * level.height) return fail(error, "truncated DDS picture");
        for (size_t y = 0; y < level.height; ++y) {
            const uint8_t* row = level.bytes.data() + y * level.row_pitch;
            for (size_t x = 0; x < level.width; ++x) {
                const uint8_t* s = row + x * step;
                uint32_t v = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 |
                             (step == 4 ? uint32_t(s[3]) << 24 : 0);
                uint8_t* d = &pixels[(y * level.width + x) * 4];
                d[0] = channel(v, file.masks[0], 0);
                d[1] = channel(v, file.masks[1], 0);
                d[2] = channel(v, file.masks[2], 0);
                d[3] = channel(v, file.masks[3], 255);
            }
        }
    } else if (!decode_bc_level(file.format, level.bytes, level.width, level.height,
                                level.row_pitch, pixels.data())) {
        return fail(error, "truncated DDS picture");
    }
    out.width = int32_t(level.width);
    out.height = int32_t(level.height);
    out.pixels = std::move(pixels);
    return true;
}

bool decode_dds(std::span<const uint8_t> bytes, Image& out, std::string* error) {
    DdsFile file;
    if (!parse_dds(bytes, file, error)) {
        out = Image{};
        return false;
    }
    return decode_dds_level(file, 0, out, error);
}

}  // namespace eng::image
