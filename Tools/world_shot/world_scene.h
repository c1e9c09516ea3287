#pragma once
// The code-built world of the "world" scene, in parts, for scenes that draw it through more than
// the bare renderer (the frame pipe's scene).
#include <string>

#include "Engine/Core/vec3.h"
#include "Game/Render/World/texture_loader.h"
#include "shot.h"

namespace world_shot {

// Where things stand (cm): the eye looks along +Z from behind the floor's near edge.
inline const eng::Vec3 kBox{0, 0, 300};
inline const eng::Vec3 kSunDir{0.6f, -0.7f, 0.4f};
// A shining pool on the floor, drawn only when asked for.
inline const eng::Vec3 kWaterMin{200, 0, 160}, kWaterMax{480, 0, 400};

// Loads the world and places the camera; with water, adds the pool; plain gives the floor and
// the wall one colour each.
bool world_scene_prepare(Context& c, std::string* error, bool water, bool plain = false);
// A flat dark picture of smoke, painted by its alpha (made by the prepare).
const lkv::TextureLoader::Entry* world_scene_smoke();
// The frame's constants, the box's sun shadow, the sky, the level and the box.
void world_scene_opaque(Context& c);
// Sprites, a mark, a ribbon and a line.
void world_scene_effects(Context& c);
void world_scene_finish();

}  // namespace world_shot
