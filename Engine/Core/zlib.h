#pragma once
// Deflate streams through stb's zlib code: compression for recordings and fixtures, inflation
// for ZIP entries and recording blocks.
#include <cstdint>
#include <span>
#include <vector>

namespace eng::zlib {

uint32_t adler32(std::span<const uint8_t> data);

// A zlib stream (header, deflate data, Adler-32); empty on failure. Quality as stb takes it (5-8).
std::vector<uint8_t> compress(std::span<const uint8_t> data, int quality = 8);
// The same without the two-byte header and the checksum: the raw deflate data of a ZIP entry.
std::vector<uint8_t> compress_raw(std::span<const uint8_t> data, int quality = 8);

// Inflates a zlib stream into exactly out.size() bytes: false when the stream is damaged, makes
// another count, or its Adler-32 differs.
bool inflate(std::span<const uint8_t> stream, std::span<uint8_t> out);
// The same for raw deflate data (no header, no checksum: the caller checks its own CRC).
bool inflate_raw(std::span<const uint8_t> data, std::span<uint8_t> out);

}  // namespace eng::zlib
