// A UI frame drawing the whole icon set at 16, 24 and 48 px: with the tessellation cache warm
// (every icon a recoloured copy) and with the cache cleared before the frame (every icon
// tessellated and stored again).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <vector>

#include "Engine/UI/Icons/icons.h"

namespace {

class IconSheet {
public:
    IconSheet() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1920, 1080);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        // 64 icons a list keeps every list inside 16-bit indices at the largest size.
        for (int i = 0; i < kLists; ++i) lists_.push_back(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData()));
    }
    ~IconSheet() {
        for (auto& l : lists_) l->_ClearFreeMemory();
        lists_.clear();
        Tessel::FlushIconCache();
        ImGui::DestroyContext();
    }
    IconSheet(const IconSheet&) = delete;
    IconSheet& operator=(const IconSheet&) = delete;

    // One frame; returns the number of vertices written.
    int Frame() {
        ImGui::NewFrame();
        for (auto& l : lists_) {
            l->_ResetForNewFrame();
            l->PushClipRectFullScreen();
            l->PushTextureID(ImGui::GetIO().Fonts->TexID);
            l->Flags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill;
        }
        const float sizes[3] = {16, 24, 48};
        int vertices = 0;
        for (int s = 0; s < 3; ++s) {
            const float step = sizes[s] + 8;
            for (int id = 0; id < Tessel::IconId_BuiltinCount; ++id) {
                ImDrawList* l = lists_[static_cast<size_t>(s * 4 + id / 64)].get();
                const ImVec2 c(20 + static_cast<float>(id % 32) * step, 20 + static_cast<float>(s * 8 + id / 32) * step);
                Tessel::IconStyle style;
                style.Color = IM_COL32(230, 230, 236, 255);
                style.Variant = static_cast<unsigned>(id % 3);
                Tessel::DrawIcon(l, id, c, sizes[s], style);
            }
        }
        for (auto& l : lists_) vertices += l->VtxBuffer.Size;
        ImGui::EndFrame();
        return vertices;
    }

private:
    static constexpr int kLists = 12;
    std::vector<std::unique_ptr<ImDrawList>> lists_;
};

void BM_IconSheetWarmCache(benchmark::State& state) {
    IconSheet sheet;
    Tessel::FlushIconCache();
    sheet.Frame();  // fills the cache
    int vertices = 0;
    for (auto _ : state) vertices = sheet.Frame();
    state.counters["vertices"] = vertices;
    state.counters["cached"] = Tessel::GetIconCache().Entries.Size;
}
BENCHMARK(BM_IconSheetWarmCache)->Unit(benchmark::kMillisecond);

void BM_IconSheetColdCache(benchmark::State& state) {
    IconSheet sheet;
    int vertices = 0;
    for (auto _ : state) {
        Tessel::FlushIconCache();
        vertices = sheet.Frame();
    }
    state.counters["vertices"] = vertices;
}
BENCHMARK(BM_IconSheetColdCache)->Unit(benchmark::kMillisecond);

}  // namespace
