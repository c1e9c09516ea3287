#pragma once
// The game's own shaders through eng::Device: "world" (a lit level surface with a skinned figure
// and its sun shadow, drawn with the world bundle's level, model and shadow entries) and "post"
// (that picture through the post bundle's bloom, tone curve and edge smoothing). Every back end
// draws them from the committed bundles, so their pictures compare the compiled code itself.
#include <span>
#include <string>

#include "Engine/Render/device.h"
#include "scenes.h"

namespace devcheck {

std::span<const char* const> game_scene_names();
// One frame of the scene at the device's size, read back before present.
bool draw_game_scene(eng::Device& device, const std::string& name, SceneResult& out, std::string& error);

}  // namespace devcheck
