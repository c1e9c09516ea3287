#pragma once
// The menus' pictures of soldiers, from the App's model stage; without a stage every picture is
// empty and nothing is loading. Main thread only; never waits for the stage's worker.
#include <cstdint>
#include <span>

#include "Game/UI/Kit/draw.h"

namespace lkv {

class App;

// A still picture of the force's soldier; empty while it is being made.
ui::Image force_portrait(App& app, uint8_t force);
// The soldier of the force turned by the degrees given, wearing the parts listed.
ui::Image soldier_image(App& app, uint8_t force, float turn_degrees, std::span<const uint16_t> parts);
// True while that soldier's models are missing or still being built.
bool soldier_loading(App& app, uint8_t force, std::span<const uint16_t> parts);

}  // namespace lkv
