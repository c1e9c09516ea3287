/*
 * Hands the objects in a blur record back through the back end's callbacks, either at once or
 * through a frame slot's list, and on shutdown also clears the hook and deletes the record.
 */
#include "Engine/UI/Widgets/blur_resources.h"

#include "Engine/UI/Style/style_transition.h"

namespace Tessel {

void InitBlurBackend(BlurResources*& record) { record = nullptr; }

void ReleaseBlurResources(BlurResources& r, const BlurReleaser& releaser, bool deferred) {
    int slot = -1;
    // Frame 7 with 3 in flight gives slot 1; a count of 0 is treated as 1 to avoid dividing by
    // zero.
    if (deferred) slot = int(releaser.FrameIndex % (releaser.FramesInFlight ? releaser.FramesInFlight : 1));
    auto release = [&](void*& object) {
        if (object && releaser.Release) releaser.Release(releaser.User, object, slot);
        object = nullptr;
    };
    for (BlurTexture& t : r.Textures) {
        // Must come before release, which nulls the Resource tested here.
        if (t.Resource && releaser.FreeDescriptor) releaser.FreeDescriptor(releaser.User, t.SrvCpu, t.SrvGpu);
        release(t.Resource);
        t = BlurTexture();
    }
    release(r.RootSignature);
    release(r.DownsamplePipeline);
    release(r.BlurPipeline);
    release(r.CompositePipeline);
    release(r.RtvHeap);
}

void ShutdownBlurBackend(BlurResources*& record, const BlurReleaser& releaser) {
    if (!record) return;
    SetBlurHook(nullptr, nullptr);
    ReleaseBlurResources(*record, releaser, true);
    delete record;
    record = nullptr;
}

}  // namespace Tessel
