#include "Game/Data/Maps/object_mesh_block.h"

#include <gtest/gtest.h>

#include <limits>

#include "Game/Data/Maps/map_test_bytes.h"
#include "Tools/fixtures/map_writer.h"

namespace kv1::data {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

void vertex(test::Bytes& b, float x, float y, float z, uint32_t colour = 0xFF102030u, float u = 0.5f, float v = 0.25f) {
    b.f32s({x, y, z}).f32s({0, 1, 0}).u32(colour).f32s({u, v});
}

// A block by hand: the u32 at 8 (F) and 16 (frame time), 296 (texture frame time), the table
// 0..k at 300, V and N at 320 + 4k and 324 + 4k, vertices from 328 + 4k, indices, 4 bytes.
test::Bytes hand_block(uint32_t k, uint32_t f_field, uint32_t texture_ms,
                       const std::vector<std::array<float, 3>>& corners, const std::vector<uint16_t>& indices) {
    test::Bytes b;
    b.fill(300);
    b.put_u32(8, f_field);
    b.put_u32(16, 120);
    b.put_u32(296, texture_ms);
    for (uint32_t i = 0; i <= k; ++i) b.u32(i);
    b.fill(320 + 4 * k - b.size());
    b.u32(uint32_t(corners.size())).u32(uint32_t(indices.size()));
    EXPECT_EQ(b.size(), 328 + 4 * size_t(k));
    for (const auto& c : corners) vertex(b, c[0], c[1], c[2]);
    for (uint16_t i : indices) b.u16(i);
    b.u32(0);
    return b;
}

const std::vector<std::array<float, 3>> kTri = {{{0, 0, 0}}, {{10, 0, 0}}, {{0, 10, 0}}};

TEST(MeshBlock, ExactLayoutWithOneTextureFrame) {
    test::Bytes b = hand_block(0, 5, 0, kTri, {0, 1, 2});
    ASSERT_EQ(b.size(), 332u + 36 * 3 + 2 * 3);
    MeshBlock m = read_mesh_block(b.b);
    ASSERT_TRUE(m.valid);
    EXPECT_EQ(m.texture_frames, 1u);
    EXPECT_EQ(m.texture_frame_time, 0.0f);
    EXPECT_TRUE(m.frames.empty());  // F = 5, but the exact layout has no animation frames
    EXPECT_EQ(m.frame_time, 0.0f);
    ASSERT_EQ(m.vertices.size(), 3u);
    EXPECT_EQ(m.vertices[1].position, (eng::Vec3{10, 0, 0}));
    EXPECT_EQ(m.vertices[2].normal, (eng::Vec3{0, 1, 0}));
    EXPECT_EQ(m.vertices[0].uv[0], 0.5f);
    EXPECT_EQ(m.colour, 0xFF102030u);
    EXPECT_EQ(m.indices, (std::vector<uint16_t>{0, 1, 2}));

    EXPECT_FALSE(read_mesh_block(std::vector<uint8_t>(331, 0)).valid);
}

TEST(MeshBlock, TextureTableGivesFramesAndTime) {
    test::Bytes b = hand_block(2, 0, 5, kTri, {0, 1, 2});
    ASSERT_EQ(b.size(), 340u + 36 * 3 + 6);  // counts at 328 and 332
    MeshBlock m = read_mesh_block(b.b);
    ASSERT_TRUE(m.valid);
    EXPECT_EQ(m.texture_frames, 3u);
    EXPECT_FLOAT_EQ(m.texture_frame_time, 0.5f);  // 5 ms is out of range: 500 ms
    b.put_u32(296, 250);
    EXPECT_FLOAT_EQ(read_mesh_block(b.b).texture_frame_time, 0.25f);
}

TEST(MeshBlock, OpenLayoutReadsAnimationFrames) {
    test::Bytes b = hand_block(0, 3, 0, kTri, {0, 1, 2});
    b.b[300 + 4] = 0xAA;  // harmless: the table stops at the first wrong value
    for (int f = 0; f < 3; ++f) {  // F = 3 allows two frames; the third is not read
        b.u32(3).u32(3);
        for (int i = 0; i < 3; ++i) vertex(b, float(f + i), 1, 0, 0, kNaN, 0);  // frames keep NaN coordinates
        b.u16(0).u16(2).u16(1).u32(0);
    }
    MeshBlock m = read_mesh_block(b.b);
    ASSERT_TRUE(m.valid);
    EXPECT_EQ(m.texture_frames, 1u);
    ASSERT_EQ(m.frames.size(), 2u);
    EXPECT_EQ(m.frames[1].vertices[2].position, (eng::Vec3{3, 1, 0}));
    EXPECT_EQ(m.frames[1].indices, (std::vector<uint16_t>{0, 2, 1}));
    EXPECT_TRUE(std::isnan(m.frames[0].vertices[0].uv[0]));
    EXPECT_FLOAT_EQ(m.frame_time, 0.12f);

    // A bad frame ends the list; the base mesh stays.
    test::Bytes bad = hand_block(0, 4, 0, kTri, {0, 1, 2});
    bad.u32(3).u32(3);
    for (int i = 0; i < 3; ++i) vertex(bad, 1, 1, 1);
    bad.u16(0).u16(1).u16(2).u32(0);
    bad.u32(3).u32(3);
    for (int i = 0; i < 3; ++i) vertex(bad, 1, 1, 1);
    bad.u16(0).u16(1).u16(3).u32(0);  // index 3 of 3 vertices
    m = read_mesh_block(bad.b);
    ASSERT_TRUE(m.valid);
    EXPECT_EQ(m.frames.size(), 1u);
    bad.put_u32(16, 7);  // out of range: 33 ms
    EXPECT_FLOAT_EQ(read_mesh_block(bad.b).frame_time, 0.033f);
}

TEST(MeshBlock, FarTrianglesAreDroppedAndBadDataRefused) {
    std::vector<std::array<float, 3>> corners = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{2000000, 0, 0}}};
    MeshBlock m = read_mesh_block(hand_block(0, 0, 0, corners, {0, 3, 2, 0, 1, 2}).b);
    ASSERT_TRUE(m.valid);
    EXPECT_EQ(m.indices, (std::vector<uint16_t>{0, 1, 2}));  // the one reaching x = 2,000,000 goes

    EXPECT_FALSE(read_mesh_block(hand_block(0, 0, 0, corners, {0, 3, 2}).b).valid);  // nothing left

    auto spoilt = [&](void (*spoil)(test::Bytes&)) {
        test::Bytes b = hand_block(0, 0, 0, kTri, {0, 1, 2});
        spoil(b);
        return read_mesh_block(b.b);
    };
    EXPECT_FALSE(spoilt([](test::Bytes& b) { b.put_f32(328 + 36 + 4, kNaN); }).valid);   // position
    EXPECT_FALSE(spoilt([](test::Bytes& b) { b.b[328 + 108] = 3; }).valid);              // index = V
    EXPECT_FALSE(spoilt([](test::Bytes& b) { b.put_u32(324, 4); }).valid);               // N not whole
    EXPECT_FALSE(spoilt([](test::Bytes& b) { b.put_u32(320, 0); }).valid);               // V = 0
    m = spoilt([](test::Bytes& b) {
        b.put_f32(328 + 28, kNaN);        // first vertex's u
        b.put_u32(328 + 24, 0xCDCDCDCD);  // its colour
    });
    ASSERT_TRUE(m.valid);
    EXPECT_EQ(m.vertices[0].uv[0], 0.0f);
    EXPECT_EQ(m.vertices[0].uv[1], 0.0f);
    EXPECT_EQ(m.colour, 0xFFFFFFFFu);
    // Open layout that does not fit the file.
    EXPECT_FALSE(spoilt([](test::Bytes& b) { b.put_u32(320, 100); }).valid);
}

TEST(MeshBlock, WriterMadeBlocksReadBack) {
    fixtures::MeshBlockSpec box = fixtures::box_mesh({0, 0, 0}, {10, 20, 30});
    box.texture_frames = 4;
    box.texture_frame_ms = 100;
    MeshBlock m = read_mesh_block(fixtures::write_mesh_block(box));
    ASSERT_TRUE(m.valid);
    EXPECT_EQ(m.texture_frames, 4u);
    EXPECT_FLOAT_EQ(m.texture_frame_time, 0.1f);
    EXPECT_EQ(m.vertices.size(), 8u);
    EXPECT_EQ(m.indices, box.indices);

    fixtures::MeshBlockSpec flag = fixtures::quad_mesh(10, 10);
    flag.open = true;
    flag.frames = {{flag.vertices, flag.indices}, {flag.vertices, flag.indices}};
    m = read_mesh_block(fixtures::write_mesh_block(flag));
    ASSERT_TRUE(m.valid);
    EXPECT_EQ(m.frames.size(), 2u);
    EXPECT_FLOAT_EQ(m.frame_time, 0.04f);
}

}  // namespace
}  // namespace kv1::data
