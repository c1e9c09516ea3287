#pragma once
// Device textures from prepared pictures, for the kit's art and the world's textures alike.
#include <memory>

#include "Engine/Render/device.h"
#include "Game/Data/Archives/texture.h"

namespace lkv::ui {

// Every level of the prepared texture in its own format (RGBA8 or block-compressed); empty when
// the texture has no level or the device refuses it.
std::shared_ptr<eng::Texture> make_texture(eng::Device& device, const kv1::data::PreparedTexture& prepared);

}  // namespace lkv::ui
