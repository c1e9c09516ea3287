#pragma once
// The frosted-glass blur of the Direct3D 12 UI back end: the record of its objects (a root
// signature, the downsample, blur and composite pipeline states, a heap of two render-target
// views, three textures) with its shaders. The device holds no record until one is asked for
// (Device12::ui_make_blur); its UI shutdown releases it. Nothing drives the pass yet: who makes
// the textures, copies the frame and composites which panels is left to a later caller.
#include <d3d12.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>

namespace eng {
class Core;
}

namespace Tessel {

// The pixel shaders' constants at b0, 44 words, as the HLSL's Params.
struct BlurParams {
    float step[4];    // xy one blur step in texture units; zw the downsample's diagonal offset
    float scale[4];   // xy full-screen uv to the used region's uv; zw the largest uv sampled
    float rect[4];    // the composite rectangle in framebuffer pixels: x0, y0, x1, y1
    float region[4];  // xy the blurred picture's origin in framebuffer pixels; zw pixels to uv
    float misc[4];    // x corner radius (pixels), y saturation (0 grey, 1 unchanged), z taps (1..12)
    float taps[6][4];  // (offset in steps, weight) pairs, two to a row; tap 0 weighs the centre
};
static_assert(sizeof(BlurParams) == 44 * 4);

struct BlurTexture {
    Microsoft::WRL::ComPtr<ID3D12Resource> resource;
    D3D12_CPU_DESCRIPTOR_HANDLE srv_cpu{};
    D3D12_GPU_DESCRIPTOR_HANDLE srv_gpu{};
    int32_t srv_slot = -1;  // the UI slot behind srv_cpu/srv_gpu; -1 for none
    D3D12_CPU_DESCRIPTOR_HANDLE rtv_cpu{};  // the frame copy (texture 0) has none
    uint32_t width = 0, height = 0;
};

struct BlurResources {
    Microsoft::WRL::ComPtr<ID3D12RootSignature> root_signature;
    Microsoft::WRL::ComPtr<ID3D12PipelineState> down, blur, composite;
    Microsoft::WRL::ComPtr<ID3D12DescriptorHeap> rtv_heap;
    BlurTexture textures[3];  // the frame copy, then the two ping-pong targets
};

// The HLSL of the four entries (VS, PSDown, PSBlur, PSComposite).
const char* blur_shader_text();

// Makes the record's objects on the device, for composites into targets of target_format.
// Nothing when the composite state is there already. A failure releases what was made and
// gives false with the reason in error (a shader's compiler message also goes to the debugger).
bool create_blur_objects(BlurResources& record, ID3D12Device* device, DXGI_FORMAT target_format,
                         std::string& error);

// Releases every object of the record and clears its handles: through the core's fenced release
// list (frames may still read them), or at once when core is null.
void release_blur_objects(BlurResources& record, eng::Core* core);

// Whether the record holds any object.
bool blur_objects_made(const BlurResources& record);

}  // namespace Tessel
