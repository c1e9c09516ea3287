#include "Game/UI/Kit/texture.h"

#include <algorithm>
#include <vector>

namespace lkv::ui {

std::shared_ptr<eng::Texture> make_texture(eng::Device& device, const kv1::data::PreparedTexture& prepared) {
    if (prepared.levels.empty() || prepared.width == 0 || prepared.height == 0) return nullptr;
    eng::TextureDesc desc;
    desc.format = prepared.format;
    desc.width = int32_t(prepared.width);
    desc.height = int32_t(prepared.height);
    desc.mips = int32_t(prepared.levels.size());
    std::vector<eng::SubresourceData> levels(prepared.levels.size());
    uint32_t w = prepared.width;
    for (size_t i = 0; i < levels.size(); ++i) {
        levels[i].data = prepared.levels[i].data();
        // Rows of texels, or rows of 4 x 4 blocks for the compressed formats.
        if (eng::is_bc(prepared.format)) {
            levels[i].row_pitch = ((w + 3) / 4) * (prepared.format == eng::TextureFormat::bc1 ? 8u : 16u);
        } else {
            levels[i].row_pitch = w * 4;
        }
        w = std::max(w / 2, 1u);
    }
    return device.create_texture(desc, levels);
}

}  // namespace lkv::ui
