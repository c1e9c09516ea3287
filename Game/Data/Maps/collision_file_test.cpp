/*
 * Checks the collision reader against bytes laid out by hand and against files made by the fixture
 * writer. The hand-made file has one object with one triangle, and its size is asserted at several
 * stages because the fault cases patch it at fixed offsets. Each patch changes one field, so the
 * expected code points to one check in the reader.
 */
#include "Game/Data/Maps/collision_file.h"

#include <gtest/gtest.h>

#include <limits>

#include "Game/Data/Maps/map_test_bytes.h"
#include "Tools/fixtures/map_writer.h"

namespace kv1::data {
namespace {

// Format 0, K 4, name 8..264, tag 264, extra 268, P 276, points from 280, then N, indices,
// F and normals.
test::Bytes hand_collision() {
    test::Bytes b;
    // The header takes 8 bytes, the name 256, the tag 4 and the extra bytes 8, which puts the
    // point count at 276.
    b.u32(6).u32(1).name("block", 256).u8(9).u8(8).u8(7).u8(6).fill(8, 0x11);
    EXPECT_EQ(b.size(), 276u);
    b.u32(3).f32s({0, 0, 0, 2, 0, 0, 0, 0, 2});
    EXPECT_EQ(b.size(), 316u);
    // This count is in indices, not triangles; the triangle count follows at 326.
    b.u32(3).u16(0).u16(2).u16(1);
    b.u32(1).f32s({0, 1, 0});
    EXPECT_EQ(b.size(), 342u);
    return b;
}

TEST(CollisionFile, HandLaidFile) {
    test::Bytes b = hand_collision();
    b.fill(3, 0x77);  // trailing bytes are accepted
    auto r = read_map_collision(b.b);
    ASSERT_TRUE(r) << r.text();
    EXPECT_EQ(r.value.format, 6u);
    EXPECT_EQ(r.value.end_offset, 342u);
    EXPECT_EQ(r.value.file_size, 345u);
    ASSERT_EQ(r.value.objects.size(), 1u);
    const CollisionObject& o = r.value.objects[0];
    EXPECT_EQ(o.name, "block");
    EXPECT_EQ(o.tag, (std::array<uint8_t, 4>{9, 8, 7, 6}));
    EXPECT_EQ(o.extra[0], 0x11);
    EXPECT_EQ(o.vertex_offset, 280u);
    EXPECT_EQ(o.points[1], (eng::Vec3{2, 0, 0}));
    EXPECT_EQ(o.indices, (std::vector<uint16_t>{0, 2, 1}));
    EXPECT_EQ(o.face_normals, std::vector<eng::Vec3>{eng::Vec3(0, 1, 0)});
}

TEST(CollisionFile, FaultsAndEdges) {
    const float inf = std::numeric_limits<float>::infinity();
    auto code = [](const test::Bytes& b) { return read_map_collision(b.b).code; };
    EXPECT_EQ(code(test::Bytes().u32(6)), Result::short_read);
    test::Bytes seven = hand_collision();
    seven.put_u32(0, 7);
    EXPECT_EQ(code(seven), Result::unsupported_version);
    // One more than collision_max_objects; the count is refused before any object is read.
    EXPECT_EQ(code(test::Bytes().u32(6).u32(10001)), Result::count_out_of_range);
    test::Bytes off = hand_collision();
    off.put_u32(326, 2);  // three indices, two triangles
    EXPECT_EQ(code(off), Result::malformed_record);
    test::Bytes far = hand_collision();
    // Points start at 280, so 284 is the y of the first one.
    far.put_f32(284, inf);
    EXPECT_EQ(code(far), Result::non_finite_geometry);
    test::Bytes index = hand_collision();
    // Low byte of the first index, after the index count at 316. With three points the highest
    // valid index is 2.
    index.b[320] = 3;
    EXPECT_EQ(code(index), Result::index_outside_vertex_buffer);
    test::Bytes points = hand_collision();
    points.put_u32(276, 1000001);
    EXPECT_EQ(code(points), Result::count_out_of_range);
    test::Bytes cut = hand_collision();
    // The points occupy 280 to 315, so the cut falls inside the second point.
    cut.b.resize(300);
    EXPECT_EQ(code(cut), Result::short_read);

    auto none = read_map_collision(test::Bytes().u32(6).u32(0).b);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none.value.objects.empty());
    // The twelve bytes stand for tag and extra, and the three zeros are the point, index and
    // triangle counts. An object without geometry is valid.
    auto empty = read_map_collision(test::Bytes().u32(6).u32(1).name("", 256).fill(12).u32(0).u32(0).u32(0).b);
    ASSERT_TRUE(empty) << empty.text();
    EXPECT_TRUE(empty.value.objects[0].points.empty());
}

TEST(CollisionFile, WriterMadeFileReadsBack) {
    CollisionFile file;
    file.format = 6;
    for (int i = 0; i < 4; ++i) {
        CollisionObject o;
        o.name = "o" + std::to_string(i);
        o.tag = {1, 2, 3, uint8_t(i)};
        // Objects get 3, 4, 5 and 6 points, so their records differ in length and each one must
        // end exactly where the next begins.
        for (int p = 0; p < 3 + i; ++p) o.points.push_back({float(p), float(i), 1});
        o.indices = {0, 1, 2};
        o.face_normals = {{0, 0, 1}};
        file.objects.push_back(o);
    }
    auto r = read_map_collision(fixtures::write_collision(file));
    ASSERT_TRUE(r) << r.text();
    ASSERT_EQ(r.value.objects.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.value.objects[i].name, file.objects[i].name);
        EXPECT_EQ(r.value.objects[i].tag, file.objects[i].tag);
        EXPECT_EQ(r.value.objects[i].points, file.objects[i].points);
        EXPECT_EQ(r.value.objects[i].indices, file.objects[i].indices);
    }
}

}  // namespace
}  // namespace kv1::data
