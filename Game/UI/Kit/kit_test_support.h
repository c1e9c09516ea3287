#pragma once
// What the kit's tests share: a draw list of their own inside a headless frame, and reading
// rectangles and colours back from it.
#include <imgui.h>

#include <memory>
#include <vector>

namespace lkv::ui::test {

// An empty draw list ready for full-screen drawing with the font atlas (inside a frame).
inline std::unique_ptr<ImDrawList> fresh_list() {
    auto list = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
    list->_ResetForNewFrame();
    list->PushClipRectFullScreen();
    list->PushTextureID(ImGui::GetIO().Fonts->TexID);
    return list;
}

// Every quad of four vertices (filled rectangles, glyphs, images): its top-left and bottom-right
// corners and its first vertex's colour.
struct Quad {
    ImVec2 min, max;
    uint32_t colour;
};
inline std::vector<Quad> quads(const ImDrawList& list, int first_vertex = 0) {
    std::vector<Quad> out;
    for (int i = first_vertex; i + 3 < list.VtxBuffer.Size; i += 4) {
        out.push_back({list.VtxBuffer[i].pos, list.VtxBuffer[i + 2].pos, list.VtxBuffer[i].col});
    }
    return out;
}

}  // namespace lkv::ui::test
