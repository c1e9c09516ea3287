#pragma once
// Prepared pictures into device textures: the UI art, the world's texture loader and the frame
// pipe all upload through here.
#include <memory>

#include "Engine/Render/device.h"
#include "Game/Data/Archives/texture.h"

namespace lkv::ui {

// Every level of the prepared picture in its own format, no layers, no render target. Null when
// there is no device, no level or no size, or when the device refuses.
std::shared_ptr<eng::Texture> make_texture(eng::Device* device, const kv1::data::PreparedTexture& prepared);

// Bytes between rows of a level (rows of 4 x 4 blocks for the BC formats) for a level that is
// `width` texels wide; width below 1 counts as 1.
uint32_t level_row_pitch(eng::TextureFormat format, uint32_t width);

}  // namespace lkv::ui
