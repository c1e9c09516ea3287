#pragma once
// Pictures of the client folder turned into pixels and into texture levels ready for a device.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Engine/Core/image.h"
#include "Engine/Core/texture_format.h"

namespace kv1::data {

// DDS (first level, decompressed), TGA, PNG, JPEG or BMP into RGBA8, rows top-down.
bool decode_image(std::span<const uint8_t> bytes, eng::Image& out, std::string* error);

struct PreparedTexture {
    // rgba8, bc1, bc2 or bc3: the value a texture description takes as it stands.
    eng::TextureFormat format = eng::TextureFormat::rgba8;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<std::vector<uint8_t>> levels;  // level 0 first; tightly packed rows or blocks
    // Alpha census over level 0: below 6 transparent, from 250 opaque, partial between.
    bool transparent = false;  // no partial and no opaque texel
    bool blended = false;      // more than one texel in eight partial
    bool cut_out = false;      // some opaque or partial, at most one in eight partial, some
                               // transparent or partial
};

// Level 0 from the picture; with mips, further levels down to 1 x 1, each the mean of 2 x 2
// blocks of the level above.
PreparedTexture prepare_texture(const eng::Image& picture, bool make_mips);
// Decodes and prepares a file. A block-compressed DDS keeps its own levels when allowed;
// everything else is decoded and gets mip levels.
bool load_texture(std::span<const uint8_t> bytes, bool keep_compressed, PreparedTexture& out,
                  std::string* error);

// Pixels whose three channels each lie within the tolerance of the key get alpha 0.
void apply_colour_key(eng::Image& picture, uint8_t red, uint8_t green, uint8_t blue, int tolerance);
// Only keyed pixels 4-connected to the border through keyed pixels get alpha 0; they take the
// mean colour of their unkeyed 4-neighbours where they have any, so filtering shows no fringe.
void flood_colour_key(eng::Image& picture, uint8_t red, uint8_t green, uint8_t blue, int tolerance);

}  // namespace kv1::data
