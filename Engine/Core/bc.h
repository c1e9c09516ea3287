#pragma once
// Block-compressed (BC1, BC2, BC3) texture decoding, shared by the DDS reader and the render back
// ends that must expand compressed levels on cards without DXT support.
#include <cstddef>
#include <cstdint>
#include <span>

namespace eng {

enum class BcFormat : uint8_t { bc1 = 1, bc2 = 2, bc3 = 3 };

// One 8-byte colour block to 16 RGBA8 pixels (64 bytes, row-major). Without four_colours, a
// block whose first colour is not above the second uses three colours and transparent black.
void decode_bc_block(const uint8_t* block, bool four_colours, uint8_t* rgba);

// Overwrites the alpha of 16 RGBA8 pixels from an 8-byte BC2 (explicit) or BC3 (interpolated)
// alpha block. BC1 has no alpha block; nothing happens for it.
void decode_bc_alpha(BcFormat format, const uint8_t* block, uint8_t* rgba);

size_t bc_block_bytes(BcFormat format);                              // 8 or 16
size_t bc_row_pitch(BcFormat format, uint32_t width);                // one row of blocks
size_t bc_level_bytes(BcFormat format, uint32_t width, uint32_t height);

// Decodes one level of width x height pixels into rgba (width * height * 4 bytes, rows
// top-down). Block row r starts r * row_pitch bytes into data. False, with rgba untouched, when
// the data are too short or row_pitch is below one row of blocks.
bool decode_bc_level(BcFormat format, std::span<const uint8_t> data, uint32_t width,
                     uint32_t height, size_t row_pitch, uint8_t* rgba);

}  // namespace eng
