// The emblem renderer: its shapes, its two point mappings, and what a draw adds to a draw list.
#include "Game/UI/Social/emblem_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/UI/Icons/draw_list_probe.h"
#include "Engine/UI/Icons/icons.h"

namespace lkv {
namespace {

bool same_points(const std::vector<std::vector<ImVec2>>& a, const std::vector<std::vector<ImVec2>>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
        for (size_t k = 0; k < a[i].size(); ++k) {
            if (a[i][k].x != b[i][k].x || a[i][k].y != b[i][k].y) return false;
        }
    }
    return true;
}

ImVec4 bounds(const EmblemShape& s) {
    ImVec4 b(1e30f, 1e30f, -1e30f, -1e30f);
    for (const auto* list : {&s.fills, &s.strokes}) {
        for (const auto& c : *list) {
            for (const ImVec2& p : c) b = ImVec4(std::min(b.x, p.x), std::min(b.y, p.y), std::max(b.z, p.x), std::max(b.w, p.y));
        }
    }
    return b;
}

TEST(EmblemShapes, PointCountsOfEveryShape) {
    // Fill contours' point counts, shape by shape.
    const std::vector<std::vector<size_t>> counts = {
        {48}, {48, 40}, {29}, {22}, {4}, {32}, {4, 4}, {3}, {3}, {4}, {4}, {4}, {5}, {6}, {8}, {10},
        {8}, {24}, {12}, {4}, {6}, {7}, {62}, {27}, {}, {6}, {48}, {7}, {32, 24}, {32}};
    for (int i = 0; i < kVectorShapes; ++i) {
        const EmblemShape s = EmblemRenderer::build_shape(i);
        ASSERT_EQ(s.fills.size(), counts[size_t(i)].size()) << i;
        for (size_t c = 0; c < s.fills.size(); ++c) EXPECT_EQ(s.fills[c].size(), counts[size_t(i)][c]) << i;
        EXPECT_EQ(s.strokes.empty(), i != 24) << i;
    }
    const EmblemShape flake = EmblemRenderer::build_shape(24);
    ASSERT_EQ(flake.strokes.size(), 30u);
    for (const auto& line : flake.strokes) EXPECT_EQ(line.size(), 2u);
    // Out of range: the Circle.
    EXPECT_TRUE(same_points(EmblemRenderer::build_shape(60).fills, EmblemRenderer::build_shape(0).fills));
    EXPECT_TRUE(same_points(EmblemRenderer::build_shape(-3).fills, EmblemRenderer::build_shape(0).fills));
}

TEST(EmblemShapes, NormalisedShapesTouchAllFourSides) {
    for (int i : {2, 12, 13, 14, 15, 22, 26, 29}) {
        const ImVec4 b = bounds(EmblemRenderer::build_shape(i));
        EXPECT_NEAR(b.x, -1, 1e-5) << i;
        EXPECT_NEAR(b.y, -1, 1e-5) << i;
        EXPECT_NEAR(b.z, 1, 1e-5) << i;
        EXPECT_NEAR(b.w, 1, 1e-5) << i;
    }
    // Not normalised: the Four-point star keeps its own extent; the Quarter's corner is (-1, 1).
    EXPECT_EQ(EmblemRenderer::build_shape(3).fills[0][0].x, -1);
    EXPECT_EQ(EmblemRenderer::build_shape(3).fills[0][0].y, 1);
    // A flat shape is left as it is.
    EmblemShape flat;
    flat.fills = {{ImVec2(0, 0.5f), ImVec2(1, 0.5f), ImVec2(2, 0.5f)}};
    flat.normalise();
    EXPECT_EQ(flat.fills[0][2].x, 2);
    EXPECT_EQ(flat.fills[0][2].y, 0.5f);
    // The cache is the same table every time.
    EXPECT_EQ(&EmblemRenderer::shapes(), &EmblemRenderer::shapes());
    EXPECT_TRUE(same_points(EmblemRenderer::shapes()[23].fills, EmblemRenderer::build_shape(23).fills));
}

EmblemLayer layer(uint8_t shape, uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint16_t rot, uint8_t flags = 0) {
    EmblemLayer l;
    l.shape = shape;
    l.x = x;
    l.y = y;
    l.width = w;
    l.height = h;
    l.rotation = rot;
    l.flags = flags;
    return l;
}

TEST(EmblemMapping, RoundTripsMirrorAndBoxHits) {
    const EmblemLayer layers[] = {layer(0, 100, 100, 200, 200, 0), layer(4, 40, 160, 60, 30, 33),
                                  layer(3, 120, 80, 90, 150, 271, 0x10), layer(30, 0, 200, 250, 2, 359)};
    const ImVec2 locals[] = {{-1, -1}, {1, -1}, {0.25f, 0.75f}, {-0.6f, 0.1f}};
    for (const EmblemLayer& l : layers) {
        for (const ImVec2& p : locals) {
            const ImVec2 d = EmblemRenderer::to_design(l, p.x, p.y);
            const ImVec2 back = EmblemRenderer::from_design(l, d.x, d.y);
            EXPECT_NEAR(back.x, p.x, 1e-4) << int(l.shape);
            EXPECT_NEAR(back.y, p.y, 1e-4) << int(l.shape);
        }
    }
    // A mirrored Quarter has its square corner at the bottom right.
    const EmblemLayer quarter = layer(3, 100, 100, 200, 200, 0, 0x10);
    const ImVec2 corner = EmblemRenderer::to_design(quarter, -1, 1);
    EXPECT_NEAR(corner.x, 200, 1e-4);
    EXPECT_NEAR(corner.y, 200, 1e-4);
    EXPECT_NEAR(EmblemRenderer::to_design(layer(3, 100, 100, 200, 200, 0), -1, 1).x, 0, 1e-4);
    // A turn is clockwise on screen: 90 degrees takes the top point to the right.
    const ImVec2 top = EmblemRenderer::to_design(layer(0, 100, 100, 100, 100, 90), 0, -1);
    EXPECT_NEAR(top.x, 150, 1e-3);
    EXPECT_NEAR(top.y, 100, 1e-3);
    // Hits go by the box: the empty corner of a Circle's box still hits.
    const EmblemLayer circle = layer(0, 100, 100, 100, 100, 0);
    EXPECT_TRUE(EmblemRenderer::hits(circle, 148, 148));
    EXPECT_FALSE(EmblemRenderer::hits(circle, 151, 100));
    // Width or height 0 (data that skipped the clamp) has no inside and divides by nothing.
    EXPECT_FALSE(EmblemRenderer::hits(layer(0, 100, 100, 0, 80, 0), 100, 100));
    EXPECT_FALSE(EmblemRenderer::hits(layer(0, 100, 100, 80, 0, 0), 100, 100));
}

TEST(EmblemColour, OpacityClampAndDarkerShade) {
    EmblemLayer l = layer(0, 100, 100, 100, 100, 0);
    l.red = 255;
    l.green = 128;
    l.blue = 7;
    l.alpha = 200;
    EXPECT_EQ(EmblemRenderer::layer_colour(l, 1.0f), 0xc80780ffu);
    EXPECT_EQ(EmblemRenderer::layer_colour(l, 3.0f), 0xc80780ffu);   // above 1 draws as 1
    EXPECT_EQ(EmblemRenderer::layer_colour(l, -2.0f), 0x000780ffu);  // below 0 fully transparent
    EXPECT_EQ(EmblemRenderer::layer_colour(l, 0.5f) >> 24, 100u);
    EXPECT_EQ(EmblemRenderer::layer_colour(l, std::nanf("")) >> 24, 0u);
    // About two sevenths of each colour, truncated; alpha kept.
    EXPECT_EQ(EmblemRenderer::darker(0x80ffffffu), 0x80484848u);
    EXPECT_EQ(EmblemRenderer::darker(0xff0780ffu), 0xff022448u);
}

class EmblemDraw : public Tessel::testing::HeadlessFrame {
protected:
    // The next UI frame, its list empty and anti-aliased.
    void NextFrame() {
        ImGui::EndFrame();
        ImGui::NewFrame();
        list = ImGui::GetForegroundDrawList();
        Antialias(true);
    }
    Emblem emblem_of(std::initializer_list<EmblemLayer> layers) {
        Emblem e;
        e.layers = layers;
        return e;
    }
    EmblemRenderer renderer;
};

TEST_F(EmblemDraw, EmptyEmblemDrawsNothingAndLeavesTheClipStack) {
    const int clips = list->_ClipRectStack.Size, commands = list->CmdBuffer.Size;
    Mark();
    renderer.draw(list, Emblem{}, ImVec2(10, 10), ImVec2(110, 110), 1);
    EXPECT_EQ(Vertices(), 0);
    EXPECT_EQ(list->_ClipRectStack.Size, clips);
    EXPECT_EQ(list->CmdBuffer.Size, commands);
    renderer.draw(nullptr, emblem_of({layer(0, 100, 100, 100, 100, 0)}), ImVec2(0, 0), ImVec2(9, 9), 1);
}

TEST_F(EmblemDraw, WideRectangleCentresTheSquareAndClips) {
    Mark();
    renderer.draw(list, emblem_of({layer(4, 100, 100, 250, 200, 0)}), ImVec2(0, 0), ImVec2(400, 100), 1);
    ASSERT_GT(Vertices(), 0);
    const ImVec4 b = Bounds();
    // R = 50 from the height: a width-250 square spans 125 pixels on each side of x 200.
    EXPECT_NEAR(b.x, 200 - 62.5f, 1.5f);
    EXPECT_NEAR(b.z, 200 + 62.5f, 1.5f);
    EXPECT_NEAR(b.y, 0, 1.5f);
    EXPECT_NEAR(b.w, 100, 1.5f);
    // The layer was drawn under the rectangle's clip, popped afterwards.
    bool clipped = false;
    for (const ImDrawCmd& c : list->CmdBuffer) clipped |= c.ClipRect.x == 0 && c.ClipRect.z == 400 && c.ClipRect.w == 100;
    EXPECT_TRUE(clipped);
    EXPECT_EQ(list->_ClipRectStack.Size, 1);
}

TEST_F(EmblemDraw, RingHasAHoleAndOutlineOnlyStrokes) {
    Mark();
    renderer.draw_layer(list, layer(1, 100, 100, 200, 200, 0), ImVec2(300, 300), 100, 1);
    EXPECT_FALSE(Covers(ImVec2(300, 300)));  // the inner contour is a hole
    EXPECT_TRUE(Covers(ImVec2(300, 218)));   // between the radii
    Mark();
    renderer.draw_layer(list, layer(4, 100, 100, 200, 200, 0, 1), ImVec2(300, 300), 100, 1);
    EXPECT_FALSE(Covers(ImVec2(300, 300)));  // an outlined square is empty inside
    EXPECT_TRUE(Covers(ImVec2(300, 201)));
    // A transparent layer (opacity below 0) adds no solid triangles.
    Mark();
    renderer.draw_layer(list, layer(4, 100, 100, 200, 200, 0), ImVec2(300, 300), 100, -1);
    EXPECT_EQ(SolidArea(), 0.0f);
}

TEST_F(EmblemDraw, SnowflakeIgnoresOutlineAndItsWeightWidens) {
    auto area = [&](uint8_t flags) {
        Mark();
        renderer.draw_layer(list, layer(24, 100, 100, 200, 200, 0, flags), ImVec2(300, 300), 100, 1);
        return SolidArea();
    };
    const float plain = area(0);
    EXPECT_GT(plain, 0);
    EXPECT_NEAR(area(1), plain, plain * 0.01f);  // the outline bit changes nothing
    EXPECT_GT(area(7 << 1), plain * 2);          // weight 7 against 0
}

TEST_F(EmblemDraw, GlyphVerticesAreMovedIntoTheLayer) {
    const ImVec2 c(400, 400);
    const float r = 100;
    Tessel::IconStyle style;
    style.Color = 0xffffffff;
    style.SecondaryColor = EmblemRenderer::darker(0xffffffff);
    style.StrokeWidth = std::max(1.0f, 1.2f * (2 * r / 24));
    style.Variant = Tessel::IconVariant_Solid;
    Mark();
    Tessel::DrawIcon(list, 18, c, 2 * r, style);  // the Skull, as the icon set draws it
    const int n = Vertices();
    ASSERT_GT(n, 0);
    std::vector<ImVec2> plain;
    for (int i = vtx0; i < list->VtxBuffer.Size; ++i) plain.push_back(list->VtxBuffer[i].pos);

    // Shifted right by half the square, turned by 90 degrees and mirrored.
    Mark();
    renderer.draw_layer(list, layer(30, 150, 100, 200, 200, 90, 0x10), c, r, 1);
    ASSERT_EQ(Vertices(), n);
    for (int i = 0; i < n; ++i) {
        const float u = (plain[size_t(i)].x - c.x) / r, v = (plain[size_t(i)].y - c.y) / r;
        // Rot90(-u, v) = (-v, -u), plus the offset (0.5, 0).
        const ImVec2 want(c.x + r * (-v + 0.5f), c.y + r * (-u));
        EXPECT_NEAR(list->VtxBuffer[vtx0 + i].pos.x, want.x, 0.02f) << i;
        EXPECT_NEAR(list->VtxBuffer[vtx0 + i].pos.y, want.y, 0.02f) << i;
    }
    // Width and height 0 (data that skipped the clamp): nothing for a glyph.
    Mark();
    renderer.draw_layer(list, layer(30, 100, 100, 0, 0, 0), c, r, 1);
    EXPECT_EQ(Vertices(), 0);
}

TEST_F(EmblemDraw, BadShapesDrawTheCircleAndOnly24LayersAreDrawn) {
    Mark();
    renderer.draw_layer(list, layer(0, 100, 100, 200, 200, 0), ImVec2(300, 300), 100, 1);
    const int circle = Vertices();
    Mark();
    renderer.draw_layer(list, layer(200, 100, 100, 200, 200, 0), ImVec2(300, 300), 100, 1);
    EXPECT_EQ(Vertices(), circle);
    Emblem many;
    many.layers.assign(30, layer(4, 100, 100, 100, 100, 0));
    Mark();
    renderer.draw(list, many, ImVec2(0, 0), ImVec2(200, 200), 1);
    const int drawn = Vertices();
    many.layers.resize(24);
    Mark();
    renderer.draw(list, many, ImVec2(0, 0), ImVec2(200, 200), 1);
    EXPECT_EQ(Vertices(), drawn);
}

TEST_F(EmblemDraw, AFullDrawListSkipsLayersRatherThanWrapItsIndices) {
    // A directory of busy emblems: without a renderer that takes vertex offsets, one window's
    // list holds 65,536 vertices, and indices past them would wrap into other shapes' vertices.
    Antialias(true);
    Emblem busy;
    for (int i = 0; i < 24; ++i) busy.layers.push_back(layer(uint8_t(30 + i), 100, 100, 250, 250, uint16_t(i * 15)));
    for (int row = 0; row < 80; ++row) {
        renderer.draw(list, busy, ImVec2(0, float(row * 40)), ImVec2(400, float(row * 40 + 400)), 1);
    }
    if (sizeof(ImDrawIdx) == 2) {
        EXPECT_LE(list->VtxBuffer.Size, 65536);
        EXPECT_GT(list->VtxBuffer.Size, 50000);  // it was filled, not refused early
    }
    for (const ImDrawIdx i : list->IdxBuffer) ASSERT_LT(int(i), list->VtxBuffer.Size);
}

TEST_F(EmblemDraw, WithVertexOffsetsEveryLayerOfABusyDirectoryIsDrawn) {
    // As the devices' UI back ends run: the library starts a new vertex offset past 65,536.
    ImGuiIO& io = ImGui::GetIO();
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    list->Flags |= ImDrawListFlags_AllowVtxOffset;
    Antialias(true);
    Emblem busy;
    for (int i = 0; i < 24; ++i) busy.layers.push_back(layer(uint8_t(30 + i), 100, 100, 250, 250, uint16_t(i * 15)));
    list->PushClipRect(ImVec2(0, 0), ImVec2(400, 80 * 40 + 400), false);  // every row on screen
    Mark();
    renderer.draw(list, busy, ImVec2(0, 0), ImVec2(400, 400), 1);
    Mark();
    renderer.draw(list, busy, ImVec2(0, 0), ImVec2(400, 400), 1);
    const int one = Vertices();
    for (int row = 1; row < 80; ++row) {
        renderer.draw(list, busy, ImVec2(0, float(row * 40)), ImVec2(400, float(row * 40 + 400)), 1);
    }
    EXPECT_EQ(Vertices(), 80 * one);
    EXPECT_GT(list->VtxBuffer.Size, 65536);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        for (unsigned i = 0; i < cmd.ElemCount; ++i)
            ASSERT_LT(int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + i)]), list->VtxBuffer.Size);
    }
    list->PopClipRect();
    io.BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
}

TEST_F(EmblemDraw, OnlyWhatTheClipLeavesRoomForIsDrawn) {
    const Emblem e = emblem_of({layer(0, 100, 100, 200, 200, 0), layer(33, 90, 100, 160, 150, 30)});
    list->PushClipRect(ImVec2(100, 100), ImVec2(300, 200), false);
    struct Case {
        const char* what;
        ImVec2 min, max;
        bool drawn;
    };
    const Case cases[] = {
        {"inside", ImVec2(120, 120), ImVec2(180, 180), true},
        {"over the right edge by a pixel", ImVec2(299, 120), ImVec2(359, 180), true},
        {"right of the clip", ImVec2(300, 120), ImVec2(360, 180), false},
        {"above the clip", ImVec2(120, 20), ImVec2(180, 100), false},
        {"below the clip", ImVec2(120, 201), ImVec2(180, 261), false},
        {"no width", ImVec2(150, 120), ImVec2(150, 180), false},
    };
    for (const Case& c : cases) {
        const int clips = list->_ClipRectStack.Size, commands = list->CmdBuffer.Size;
        Mark();
        renderer.draw(list, e, c.min, c.max, 1);
        EXPECT_EQ(Vertices() > 0, c.drawn) << c.what;
        EXPECT_EQ(list->_ClipRectStack.Size, clips) << c.what;
        if (!c.drawn) {
            EXPECT_EQ(list->CmdBuffer.Size, commands) << c.what;
        }
    }
    list->PopClipRect();
}

// A draw gives the triangles its layers make; drawn again, the same in their order and with their
// vertices' values, less those with two corners at one point (which cover no pixel).
TEST_F(EmblemDraw, ARedrawKeepsEveryTriangleThatCoversAnything) {
    Antialias(true);
    using Triangle = std::array<ImDrawVert, 3>;
    const auto triangles_after = [this](int v0, int i0, unsigned base) {
        std::vector<Triangle> out;
        for (int k = i0; k + 2 < list->IdxBuffer.Size; k += 3) {
            Triangle t;
            for (int c = 0; c < 3; ++c) t[size_t(c)] = list->VtxBuffer[v0 + int(list->IdxBuffer[k + c] - base)];
            out.push_back(t);
        }
        return out;
    };
    const auto same_point = [](const ImDrawVert& a, const ImDrawVert& b) { return a.pos.x == b.pos.x && a.pos.y == b.pos.y; };
    const auto same = [](const Triangle& a, const Triangle& b) { return std::memcmp(a.data(), b.data(), sizeof(Triangle)) == 0; };
    Emblem busy;
    for (int i = 0; i < 24; ++i) busy.layers.push_back(layer(uint8_t((i * 7) % 60), uint8_t(40 + (i * 13) % 120), 100, uint8_t(30 + i * 5), 90, uint16_t(i * 15)));
    const Emblem mixed = emblem_of({layer(33, 90, 100, 160, 150, 30), layer(4, 100, 100, 250, 200, 0, 1),
                                    layer(24, 120, 80, 90, 90, 45), layer(7, 60, 140, 80, 60, 300)});
    const Emblem* const emblems[] = {&busy, &mixed};
    for (const Emblem* e : emblems) {
        const ImVec2 min(10, 10), max(58, 58);
        // The layers one by one, as the draw makes them.
        list->_ResetForNewFrame();
        list->PushClipRectFullScreen();
        for (const EmblemLayer& l : e->layers) renderer.draw_layer(list, l, ImVec2(34, 34), 24, 1);
        std::vector<Triangle> made;
        for (const Triangle& t : triangles_after(0, 0, 0)) {
            if (!same_point(t[0], t[1]) && !same_point(t[1], t[2]) && !same_point(t[0], t[2])) made.push_back(t);
        }
        const std::vector<Triangle> all = triangles_after(0, 0, 0);
        // A first draw gives every one, and so do the draws of that frame and the next; drawn
        // on a third frame running, it gives those that cover anything.
        EmblemRenderer warm;
        for (int pass = 0; pass < 3; ++pass) {
            if (pass == 2) NextFrame();
            list->_ResetForNewFrame();
            list->PushClipRectFullScreen();
            warm.draw(list, *e, min, max, 1);
            const std::vector<Triangle> first = triangles_after(0, 0, 0);
            ASSERT_EQ(first.size(), all.size());
            for (size_t k = 0; k < first.size(); ++k) {
                ASSERT_TRUE(same(first[k], all[k])) << "triangle " << k;
            }
        }
        NextFrame();
        warm.draw(list, *e, min, max, 1);
        const std::vector<Triangle> drawn = triangles_after(0, 0, 0);
        ASSERT_EQ(drawn.size(), made.size());
        for (size_t k = 0; k < drawn.size(); ++k) {
            ASSERT_TRUE(same(drawn[k], made[k])) << "triangle " << k;
        }
        if (e == &busy) {
            EXPECT_LT(drawn.size(), all.size());  // the busy one made some to leave out
        }
        // Its vertices are only those the triangles left use, no two alike.
        std::vector<bool> used(size_t(list->VtxBuffer.Size), false);
        for (const ImDrawIdx i : list->IdxBuffer) used[i] = true;
        EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
        std::vector<ImDrawVert> sorted(list->VtxBuffer.begin(), list->VtxBuffer.end());
        const auto bytes_less = [](const ImDrawVert& a, const ImDrawVert& b) { return std::memcmp(&a, &b, sizeof a) < 0; };
        std::sort(sorted.begin(), sorted.end(), bytes_less);
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end(),
                                     [](const ImDrawVert& a, const ImDrawVert& b) { return std::memcmp(&a, &b, sizeof a) == 0; }),
                  sorted.end());
    }
}

// Each draw after the first of a sequence, by a renderer that has drawn the ones before it,
// gives what a renderer drawing it for the first time gives: the same triangles in the same order
// with the same vertices, less those with two corners at one point (which cover no pixel).
TEST_F(EmblemDraw, RedrawsGiveWhatAFirstDrawGives) {
    Antialias(true);
    struct Range {
        std::vector<ImDrawVert> vertices;
        std::vector<int> indices;
    };
    const auto drawn_by = [this](EmblemRenderer& r, const Emblem& e, ImVec2 min, ImVec2 max, float opacity) {
        const int v0 = list->VtxBuffer.Size, i0 = list->IdxBuffer.Size;
        const int base = int(list->_VtxCurrentIdx);
        r.draw(list, e, min, max, opacity);
        Range out;
        out.vertices.assign(list->VtxBuffer.Data + v0, list->VtxBuffer.Data + list->VtxBuffer.Size);
        for (int k = i0; k < list->IdxBuffer.Size; ++k) out.indices.push_back(int(list->IdxBuffer[k]) - base);
        return out;
    };
    // The corners of the triangles that cover anything, three by three.
    const auto covering = [](const Range& r) {
        std::vector<ImDrawVert> out;
        const auto same_point = [](const ImDrawVert& a, const ImDrawVert& b) { return a.pos.x == b.pos.x && a.pos.y == b.pos.y; };
        for (size_t k = 0; k + 2 < r.indices.size(); k += 3) {
            const ImDrawVert& a = r.vertices.at(size_t(r.indices[k]));
            const ImDrawVert& b = r.vertices.at(size_t(r.indices[k + 1]));
            const ImDrawVert& c = r.vertices.at(size_t(r.indices[k + 2]));
            if (same_point(a, b) || same_point(b, c) || same_point(a, c)) continue;
            out.insert(out.end(), {a, b, c});
        }
        return out;
    };
    const Emblem mixed = emblem_of({layer(33, 90, 100, 160, 150, 30), layer(4, 100, 100, 250, 200, 0, 1),
                                    layer(24, 120, 80, 90, 90, 45), layer(7, 60, 140, 80, 60, 300)});
    Emblem moved = mixed;
    moved.layers[2].x += 1;
    struct Step {
        const Emblem* emblem;
        ImVec2 min, max;
        float opacity;
        int where;  // 0 after what the list holds, 1 under a narrower clip rectangle, 2 first in a new frame's list
    };
    const ImVec2 a(10, 10), b(74, 74);
    const std::vector<std::vector<Step>> sequences = {
        {{&mixed, a, b, 1, 0}, {&mixed, a, b, 1, 0}, {&mixed, a, b, 1, 0}},
        {{&mixed, a, b, 1, 0}, {&mixed, a, b, 0.5f, 0}},
        {{&mixed, a, b, 1, 0}, {&moved, a, b, 1, 0}, {&mixed, a, b, 1, 0}},
        {{&mixed, a, b, 1, 0}, {&mixed, ImVec2(10.5f, 10), ImVec2(74.5f, 74), 1, 0}},
        {{&mixed, a, b, 1, 0}, {&mixed, a, ImVec2(74, 90), 1, 0}},
        {{&mixed, a, b, 1, 0}, {&mixed, a, b, 1, 1}, {&mixed, a, b, 1, 0}},
        // The same place in a new frame's list again, then elsewhere in it, then the same place
        // once more.
        {{&mixed, a, b, 1, 2}, {&mixed, a, b, 1, 2}, {&mixed, a, b, 1, 0}, {&mixed, a, b, 1, 2}, {&mixed, a, b, 1, 2}},
    };
    for (size_t n = 0; n < sequences.size(); ++n) {
        EmblemRenderer warm;
        for (size_t k = 0; k < sequences[n].size(); ++k) {
            const Step& step = sequences[n][k];
            if (step.where == 2) NextFrame();
            if (step.where == 1) list->PushClipRect(ImVec2(0, 0), ImVec2(40, 40), true);
            const Range again = drawn_by(warm, *step.emblem, step.min, step.max, step.opacity);
            EmblemRenderer fresh;
            const Range first = drawn_by(fresh, *step.emblem, step.min, step.max, step.opacity);
            if (step.where == 1) list->PopClipRect();
            ASSERT_GT(first.vertices.size(), 0u);
            const std::vector<ImDrawVert> want = covering(first), got = covering(again);
            ASSERT_EQ(got.size(), want.size()) << "sequence " << n << ", draw " << k;
            EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size() * sizeof(ImDrawVert)), 0)
                << "sequence " << n << ", draw " << k;
        }
    }
}

}  // namespace
}  // namespace lkv
