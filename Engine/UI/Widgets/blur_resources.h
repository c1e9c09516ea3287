#pragma once
// The record of a GPU back end's frosted-glass blur pass and its release. The pass itself belongs
// to a Direct3D 12 back end that this build does not have: no record is ever created here, so the
// back end's pointer stays null and its shutdown only checks it. Objects are opaque handles lent
// by the back end.
#include <cstdint>

namespace Tessel {

struct BlurTexture {
    void* Resource = nullptr;
    uint64_t SrvCpu = 0;  // shader-resource view, CPU and GPU handles
    uint64_t SrvGpu = 0;
    uint64_t RtvCpu = 0;  // render-target view; none for the frame copy
    uint32_t Width = 0;
    uint32_t Height = 0;
};

struct BlurResources {
    void* RootSignature = nullptr;
    void* DownsamplePipeline = nullptr;
    void* BlurPipeline = nullptr;
    void* CompositePipeline = nullptr;
    void* RtvHeap = nullptr;  // two render-target views, for the ping-pong textures
    BlurTexture Textures[3];  // frame copy, ping, pong
};

// How the back end releases what the record holds.
struct BlurReleaser {
    // frame_slot < 0: release now; otherwise append to that frame slot's release list, freed
    // when the slot is reused (frames may still be in flight).
    void (*Release)(void* user, void* object, int frame_slot) = nullptr;
    void (*FreeDescriptor)(void* user, uint64_t cpu, uint64_t gpu) = nullptr;
    void* User = nullptr;
    uint32_t FrameIndex = 0;
    uint32_t FramesInFlight = 1;
};

// The back end's initialisation: no record.
void InitBlurBackend(BlurResources*& record);
// Empties the record; deferred puts every object on the current frame slot's release list.
void ReleaseBlurResources(BlurResources& record, const BlurReleaser& releaser, bool deferred);
// The back end's shutdown: when a record exists, clears the blur hook, releases its objects
// through the frame release lists, frees it and nulls the pointer.
void ShutdownBlurBackend(BlurResources*& record, const BlurReleaser& releaser);

}  // namespace Tessel
