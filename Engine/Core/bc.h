#pragma once
// Block-compressed (BC1, BC2, BC3) texture decoding, shared by the DDS reader and the render back
// ends that must expand compressed levels on cards without DXT support.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Engine/Core/texture_format.h"

namespace eng {

// One 8-byte colour block to 16 RGBA8 pixels (64 bytes, row-major). Without four_colours, a
// block whose first colour is not above the second uses three colours and transparent black.
void decode_bc_block(const uint8_t* block, bool four_colours, uint8_t* rgba);

// Overwrites the alpha of 16 RGBA8 pixels from an 8-byte BC2 (explicit) or BC3 (interpolated)
// alpha block. Other formats have no alpha block; nothing happens for them.
void decode_bc_alpha(TextureFormat format, const uint8_t* block, uint8_t* rgba);

// 8 for BC1, 16 for BC2 and BC3; 0 for other formats, whose pitch and level size are 0 too.
size_t bc_block_bytes(TextureFormat format);
size_t bc_row_pitch(TextureFormat format, uint32_t width);  // one row of blocks
size_t bc_level_bytes(TextureFormat format, uint32_t width, uint32_t height);

// Decodes one level of width x height pixels into rgba (width * height * 4 bytes, rows
// top-down). Block row r starts r * row_pitch bytes into data. False, with rgba untouched, when
// the data are too short, row_pitch is below one row of blocks or the format is not BC1-3.
bool decode_bc_level(TextureFormat format, std::span<const uint8_t> data, uint32_t width,
                     uint32_t height, size_t row_pitch, uint8_t* rgba);

}  // namespace eng
