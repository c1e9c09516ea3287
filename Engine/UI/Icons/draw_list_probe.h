#pragma once
// Test helper: a headless UI frame and readings of what a draw call added to its draw list.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace Tessel::testing {

class HeadlessFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // tests leave no window settings file behind
        io.DisplaySize = ImVec2(1024, 1024);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        list = ImGui::GetForegroundDrawList();
        Antialias(false);
    }
    void TearDown() override {
        ImGui::EndFrame();
        ImGui::DestroyContext();
    }
    void Antialias(bool on) {
        const ImDrawListFlags aa = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill;
        list->Flags = on ? (list->Flags | aa) : (list->Flags & ~aa);
    }
    // Marks where the next drawing starts.
    void Mark() {
        vtx0 = list->VtxBuffer.Size;
        idx0 = list->IdxBuffer.Size;
    }
    int Vertices() const { return list->VtxBuffer.Size - vtx0; }
    int Indices() const { return list->IdxBuffer.Size - idx0; }
    // Vertex of the n-th new index (one draw command, no vertex offset in these tests).
    const ImDrawVert& At(int n) const { return list->VtxBuffer[list->IdxBuffer[idx0 + n]]; }

    // Sum of the new triangles' areas whose three corners are opaque.
    float SolidArea() const {
        float sum = 0;
        for (int i = 0; i + 2 < Indices(); i += 3) {
            const ImDrawVert &a = At(i), &b = At(i + 1), &c = At(i + 2);
            if ((a.col >> 24) == 0 || (b.col >> 24) == 0 || (c.col >> 24) == 0) continue;
            sum += 0.5f * std::fabs((b.pos.x - a.pos.x) * (c.pos.y - a.pos.y) -
                                    (b.pos.y - a.pos.y) * (c.pos.x - a.pos.x));
        }
        return sum;
    }
    // Whether p lies strictly inside a new triangle.
    bool Covers(ImVec2 p) const {
        for (int i = 0; i + 2 < Indices(); i += 3) {
            const ImVec2 a = At(i).pos, b = At(i + 1).pos, c = At(i + 2).pos;
            const float d1 = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            const float d2 = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
            const float d3 = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
            if ((d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0)) return true;
        }
        return false;
    }
    // Bounds of the new vertices.
    ImVec4 Bounds() const {
        ImVec4 b(1e30f, 1e30f, -1e30f, -1e30f);
        for (int i = vtx0; i < list->VtxBuffer.Size; ++i) {
            const ImVec2 p = list->VtxBuffer[i].pos;
            b = ImVec4(std::min(b.x, p.x), std::min(b.y, p.y), std::max(b.z, p.x),
                       std::max(b.w, p.y));
        }
        return b;
    }

    ImDrawList* list = nullptr;
    int vtx0 = 0, idx0 = 0;
};

}  // namespace Tessel::testing
