#pragma once
// The frame's dynamic lights and the lamps' coronas: the pieces draw_lamps is made of, for the
// world and its tests.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Core/vec3.h"
#include "Game/Render/FramePipe/frame_pipe.h"

namespace lkv {

// The frame pipe shades at most this many lights; the list never holds more.
constexpr size_t kFrameLightCap = 24;

// How much a light adds at the eye: its brightest channel over its reach, falling with the
// squared distance (the frame pipe's own ranking).
float light_priority(const FramePipe::Light& light, const eng::Vec3& eye);

// Appends the light; a full list gives its weakest place to a stronger light, else keeps its 24.
void add_frame_light(std::vector<FramePipe::Light>& lights, const FramePipe::Light& light, const eng::Vec3& eye);

// A lamp's colour (blue in the low byte, then green, then red) scaled so its brightest channel is
// 1; near-white lamps take a warm white.
eng::Vec3 lamp_colour(uint32_t colour);

}  // namespace lkv
