#pragma once
// A compiled-in shader set: one HLSL source, the same entry points as GLSL ES texts with their
// binding map, and compiled DXIL and DXBC. Bundles are constant data that live for the whole program: the
// devices use the addresses of their texts as cache keys.
#include <cstdint>

namespace eng {

struct GlslEntry {
    const char* name = nullptr;  // entry point, "vs_..." or "ps_..."
    const char* text = nullptr;  // a complete GLSL ES shader for that one stage
    int32_t version = 300;       // 300, or 310 for a text that needs OpenGL ES 3.1
};

struct DxilEntry {
    const char* name = nullptr;
    const uint8_t* data = nullptr;
    uint64_t size = 0;
};

struct ShaderBundle {
    const char* name = nullptr;
    const char* hlsl = nullptr;
    const GlslEntry* glsl = nullptr;
    uint64_t glsl_count = 0;
    // "t:Tex=0,Lightmap=1;s:Samp=0;b:type_Frame=0": textures, samplers and uniform blocks by
    // register. Null reads as an empty map.
    const char* gl_bindings = nullptr;
    const DxilEntry* dxil = nullptr;
    uint64_t dxil_count = 0;
    // Shader model 5.0 containers of the same entries, which Direct3D 12 also takes: the
    // Direct3D 12 back end draws with these where no DXIL can be made.
    const DxilEntry* dxbc = nullptr;
    uint64_t dxbc_count = 0;
};

}  // namespace eng
