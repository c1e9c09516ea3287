#pragma once
// The device scenes: small pictures drawn through eng::Device alone, the same on every back end,
// each with the pixels a check compares (colour and tolerance).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Engine/Core/image.h"
#include "Engine/Render/device.h"
#include "Engine/Render/shader_bundle.h"

namespace devcheck {

struct Probe {
    std::string what;
    int32_t x = 0, y = 0;
    uint8_t rgb[3] = {0, 0, 0};
    int32_t tolerance = 8;
};

struct SceneResult {
    eng::Image picture;
    std::vector<Probe> probes;
};

std::span<const char* const> scene_names();
// One frame of the scene at the device's size, read back before present.
bool draw_scene(eng::Device& device, const eng::ShaderBundle& bundle, const std::string& name,
                SceneResult& out, std::string& error);

// The scenes' shaders: HLSL for Direct3D 11, GLSL ES for OpenGL ES, no compiled entries (the
// caller adds the DXBC that Direct3D 12 draws with). The render demo draws with them too.
const eng::ShaderBundle& source_bundle();

// The nearest 5:6:5 colour, as BC blocks store it.
uint16_t rgb565(const uint8_t c[3]);

// "" when every probe matches, else the first mismatch.
std::string compare_probes(const eng::Image& picture, std::span<const Probe> probes);

}  // namespace devcheck
