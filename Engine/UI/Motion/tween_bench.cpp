// 10,000 live tweens stepped every frame (the reported time is per frame): the cost of the store's upkeep and lookups.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "Engine/UI/Motion/motion.h"

namespace {

void BM_TenThousandLiveTweens(benchmark::State& state) {
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx);
    ImGui::GetIO().IniFilename = nullptr;
    Tessel::SetAnimationFrameTime(1.0f / 60);
    Tessel::TweenStyle style;
    style.Duration = 0.5f;
    const int count = 10000;
    int frame = 0;
    for (auto _ : state) {
        Tessel::AnimationNewFrame();
        // Every 30 frames each tween gets a new target, so all stay in flight.
        float target = float((frame++ / 30) % 2);
        float sum = 0;
        for (int i = 0; i < count; ++i) {
            sum += Tessel::Animate(ImGuiID(0x9E3779B1u * ImGuiID(i + 1)), target + float(i & 7), style);
        }
        benchmark::DoNotOptimize(sum);
    }
    Tessel::SetAnimationFrameTime(-1);
    ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_TenThousandLiveTweens)->Unit(benchmark::kMillisecond);

}  // namespace
