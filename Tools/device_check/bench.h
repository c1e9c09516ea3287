#pragma once
#include "Engine/Render/device.h"
#include "Engine/Render/shader_bundle.h"

namespace devcheck {

// Prints the figures; non-zero when the bench could not run.
int run_bench(eng::Device& device, const eng::ShaderBundle& bundle, int draws, int frames);

}  // namespace devcheck
