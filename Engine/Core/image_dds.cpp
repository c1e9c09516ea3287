// DDS: BC1-BC3 (FourCC DXT1-DXT5) and uncompressed 24- and 32-bit RGB(A) with channel masks.
#include <algorithm>
#include <bit>
#include <cstring>

#include "Engine/Core/bc.h"
#include "Engine/Core/bytes.h"
#include "Engine/Core/error.h"
#include "Engine/Core/image_codec.h"

namespace eng::image {

namespace {

constexpr size_t header_bytes = 128;  // "DDS " and the 124-byte header
constexpr uint32_t pf_alpha_pixels = 0x1;
constexpr uint32_t pf_fourcc = 0x4;
constexpr uint32_t pf_rgb = 0x40;

// A FourCC as the header holds it.
uint32_t fourcc_code(const char (&text)[5]) {
    return ByteReader(reinterpret_cast<const uint8_t*>(text), 4).read<uint32_t>();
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
    ByteReader h(bytes.first(header_bytes));
    h.skip(12);  // magic, header size, flags
    const uint32_t height = h.read<uint32_t>(), width = h.read<uint32_t>();
    h.skip(8);  // pitch, depth
    const uint32_t mips = h.read<uint32_t>();
    h.skip(48);  // reserved, pixel format size
    const uint32_t pf_flags = h.read<uint32_t>(), fourcc = h.read<uint32_t>(), bits = h.read<uint32_t>();
    uint32_t masks[4];  // red, green, blue, alpha
    for (uint32_t& m : masks) m = h.read<uint32_t>();
    if (!size_allowed(width, height)) return fail(error, "DDS picture size out of range");

    if (pf_flags & pf_fourcc) {
        if (fourcc == fourcc_code("DXT1")) {
            out.format = TextureFormat::bc1;
        } else if (fourcc == fourcc_code("DXT2") || fourcc == fourcc_code("DXT3")) {
            out.format = TextureFormat::bc2;
        } else if (fourcc == fourcc_code("DXT4") || fourcc == fourcc_code("DXT5")) {
            out.format = TextureFormat::bc3;
        } else {
            return fail(error, "DDS pixel format not supported");
        }
    } else if ((pf_flags & pf_rgb) && (bits == 24 || bits == 32)) {
        out.format = TextureFormat::rgba8;
        out.bits_per_pixel = bits;
        out.masks[0] = masks[0];
        out.masks[1] = masks[1];
        out.masks[2] = masks[2];
        out.masks[3] = (pf_flags & pf_alpha_pixels) ? masks[3] : 0;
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
            ByteReader row(level.bytes.subspan(y * level.row_pitch, level.width * step));
            for (size_t x = 0; x < level.width; ++x) {
                uint32_t v = row.read<uint16_t>();
                v |= uint32_t(row.read<uint8_t>()) << 16;
                if (step == 4) v |= uint32_t(row.read<uint8_t>()) << 24;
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
