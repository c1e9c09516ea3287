// The blur record's release: what a back end's shutdown hands back, and to which frame slot.
#include "Engine/UI/Widgets/blur_resources.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <utility>
#include <vector>

#include "Engine/UI/Style/style_transition.h"

namespace Tessel {
namespace {

// Collects what the callbacks receive, in call order, so tests can check both content and
// sequence.
struct Released {
    std::vector<std::pair<void*, int>> objects;          // object, frame slot
    std::vector<std::pair<uint64_t, uint64_t>> descriptors;
};

// The captureless lambdas convert to plain function pointers and reach r only through User, so r
// must outlive the returned releaser.
BlurReleaser releaser_for(Released& r, uint32_t frame, uint32_t in_flight) {
    BlurReleaser out;
    out.Release = [](void* user, void* object, int slot) {
        static_cast<Released*>(user)->objects.emplace_back(object, slot);
    };
    out.FreeDescriptor = [](void* user, uint64_t cpu, uint64_t gpu) {
        static_cast<Released*>(user)->descriptors.emplace_back(cpu, gpu);
    };
    out.User = &r;
    out.FrameIndex = frame;
    out.FramesInFlight = in_flight;
    return out;
}

// Does nothing; only its address is compared.
void hook(void*) {}

// The hook's slot belongs to a UI context.
class BlurResourcesTest : public ::testing::Test {
protected:
    BlurResourcesTest() : context_(ImGui::CreateContext()) {}
    ~BlurResourcesTest() override { ImGui::DestroyContext(context_); }
    ImGuiContext* context_;
};

TEST_F(BlurResourcesTest, ShutdownWithoutARecordLeavesTheHook) {
    // Starts from a non-null value so the check proves that InitBlurBackend really writes the
    // pointer. It is never dereferenced.
    BlurResources* record = reinterpret_cast<BlurResources*>(1);
    InitBlurBackend(record);
    EXPECT_EQ(record, nullptr);
    int user = 0;
    SetBlurHook(hook, &user);
    Released r;
    ShutdownBlurBackend(record, releaser_for(r, 0, 3));
    // With a null record the shutdown returns before it touches the hook.
    EXPECT_EQ(GetBlurHook(), &hook);
    EXPECT_TRUE(r.objects.empty());
    SetBlurHook(nullptr, nullptr);
}

TEST_F(BlurResourcesTest, ShutdownClearsTheHookAndDefersEveryObjectToTheCurrentSlot) {
    // Only the addresses serve, as distinct opaque handles. The record itself must come from new,
    // because the shutdown deletes it.
    char objects[8];
    auto* record = new BlurResources;
    record->RootSignature = &objects[0];
    record->DownsamplePipeline = &objects[1];
    record->BlurPipeline = &objects[2];
    record->CompositePipeline = &objects[3];
    record->RtvHeap = &objects[4];
    record->Textures[0] = BlurTexture{&objects[5], 10, 11, 0, 640, 360};
    record->Textures[1] = BlurTexture{&objects[6], 20, 21, 100, 320, 180};
    // The third texture was never made: nothing to release, no descriptor to free.
    int user = 0;
    SetBlurHook(hook, &user);
    Released r;
    ShutdownBlurBackend(record, releaser_for(r, 7, 3));
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(GetBlurHook(), nullptr);
    EXPECT_EQ(GetBlurHookUserData(), nullptr);
    // Five single objects plus two textures.
    ASSERT_EQ(r.objects.size(), 7u);
    for (auto& [object, slot] : r.objects) EXPECT_EQ(slot, 1) << "frame 7 of 3 in flight";
    // Descriptors are freed directly, in texture order, even when the objects are deferred; the
    // callback takes no slot.
    EXPECT_EQ(r.descriptors, (std::vector<std::pair<uint64_t, uint64_t>>{{10, 11}, {20, 21}}));
}

TEST_F(BlurResourcesTest, ImmediateReleaseEmptiesTheRecord) {
    char objects[2];
    BlurResources record;
    record.CompositePipeline = &objects[0];
    // Uses the last texture while the first two are empty, so the loop has to carry on past empty
    // entries.
    record.Textures[2] = BlurTexture{&objects[1], 30, 31, 101, 320, 180};
    Released r;
    // Zero frames in flight does not matter here: an immediate release passes slot -1 without
    // computing a remainder.
    ReleaseBlurResources(record, releaser_for(r, 5, 0), false);
    ASSERT_EQ(r.objects.size(), 2u);
    for (auto& [object, slot] : r.objects) EXPECT_EQ(slot, -1);
    EXPECT_EQ(record.CompositePipeline, nullptr);
    EXPECT_EQ(record.Textures[2].Resource, nullptr);
    // The whole texture entry is reset, not just its resource pointer.
    EXPECT_EQ(record.Textures[2].RtvCpu, 0u);
    // Released twice: nothing more.
    ReleaseBlurResources(record, releaser_for(r, 5, 0), false);
    EXPECT_EQ(r.objects.size(), 2u);
}

}  // namespace
}  // namespace Tessel
