/*
 * Turns a prepared texture's mip levels into a 2D device texture, working out each level's row
 * pitch from the format and the level's width.
 */
#include "Game/UI/Kit/texture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lkv::ui {

// Bytes in one row of texels, or of 4x4 blocks for bc1 to bc3, where a partial block counts as
// whole: width 10 gives 3 blocks, so 24 for bc1, 48 for bc3 and 40 uncompressed.
uint32_t level_row_pitch(eng::TextureFormat format, uint32_t width) {
    const uint32_t w = std::max<uint32_t>(width, 1);
    const uint32_t blocks = std::max<uint32_t>((w + 3) / 4, 1);
    switch (format) {
        case eng::TextureFormat::bc1: return blocks * 8;
        case eng::TextureFormat::bc2:
        case eng::TextureFormat::bc3: return blocks * 16;
        default: return 4 * w;
    }
}

std::shared_ptr<eng::Texture> make_texture(eng::Device* device, const kv1::data::PreparedTexture& prepared) {
    if (!device || prepared.levels.empty() || prepared.width == 0 || prepared.height == 0) return nullptr;
    eng::TextureDesc desc;
    desc.kind = eng::TextureKind::tex2d;
    // Preparation yields RGBA8 or a BC format; anything else would not match its level sizes.
    desc.format = eng::is_bc(prepared.format) ? prepared.format : eng::TextureFormat::rgba8;
    desc.width = static_cast<int32_t>(std::min<uint32_t>(prepared.width, INT32_MAX));
    desc.height = static_cast<int32_t>(std::min<uint32_t>(prepared.height, INT32_MAX));
    desc.layers = 1;
    desc.mips = static_cast<int32_t>(prepared.levels.size());
    desc.samples = 1;
    desc.render_target = 0;
    desc.dynamic = 0;
    std::vector<eng::SubresourceData> initial(prepared.levels.size());
    for (size_t level = 0; level < prepared.levels.size(); ++level) {
        // Shifting a 32-bit value by 32 or more is undefined, hence the guard; a width shifted
        // down to 0 is counted as 1 by level_row_pitch.
        const uint32_t w = level < 32 ? prepared.width >> level : 0;
        // Points into prepared's own storage; no texels are copied here.
        initial[level].data = prepared.levels[level].data();
        initial[level].row_pitch = level_row_pitch(desc.format, w);
    }
    return device->create_texture(desc, initial);
}

}  // namespace lkv::ui
