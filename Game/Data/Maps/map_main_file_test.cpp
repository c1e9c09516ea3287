/*
 * Checks the main file reader against bytes laid out by hand and against files made by the fixture
 * writer. The hand-made file pins each field to its offset, and the fault test spoils one spot of
 * a fresh copy per case and expects a particular code. Other tests probe the limits of the counts
 * and how far the reader has moved after a failure. The round trip at the end covers several
 * meshes with differing sizes.
 */
#include "Game/Data/Maps/map_main_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Game/Data/Maps/map_test_bytes.h"
#include "Tools/fixtures/map_writer.h"

namespace kv1::data {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One mesh with one group of one triangle, one shape; every field at the offset the layout
// gives it. Returns the offset of the first vertex's second texture coordinates.
struct HandFile {
    test::Bytes bytes;
    size_t uv2_at = 0;
    size_t normal_at = 0;
    size_t index_at = 0;    // first index of the group
    size_t count_at = 0;    // the group's index count
    size_t faces_at = 0;    // the group's triangle count
};

// The size checks on the way tie each section to its offset, so a slip in the layout shows here
// and not as a puzzling failure in a later test. The offsets stored in the result tell tests where
// to spoil a field.
HandFile hand_file() {
    HandFile h;
    test::Bytes& b = h.bytes;
    b.u32(6).u32(1).u32(1);                      // format, version, M
    EXPECT_EQ(b.size(), 12u);
    b.name("mesh one", 256);                     // 12..268
    b.u8(1).u8(2).u8(3).u8(4);                   // tag
    b.fill(8, 0xEE);                             // extra
    b.u32(0xDEADBEEF);                           // param
    b.u32(1).fill(20, 0x20);                     // R = 1, one record
    b.u32(1).name("wall.tga", 256);              // T = 1
    // 12 for the header, 256 + 16 for name, tag, extra and param, 4 + 20 for the record and 4 +
    // 256 for the texture name make 568.
    EXPECT_EQ(b.size(), 568u);
    b.u32(1);                                    // S
    b.name("shape", 256);
    b.u32(3).f32s({0, 0, 0, 1, 0, 0, 0, 1, 0});  // P, points
    b.u32(3).u16(0).u16(1).u16(2);               // N, indices
    b.fill(24, 0x42);                            // info a, b, c
    EXPECT_EQ(b.size(), 902u);
    b.u32(3);                                    // V
    EXPECT_EQ(b.size(), 906u);                   // vertex_offset
    // A vertex is ten floats, 40 bytes, so three of them run from 906 to 1026. Only the offsets
    // inside the first one are kept.
    for (int i = 0; i < 3; ++i) {
        b.f32s({float(i), 2, 3});                // position
        if (i == 0) h.normal_at = b.size();
        b.f32s({0, 1, 0});                       // normal
        b.f32s({0.5f, 0.25f});                   // uv
        if (i == 0) h.uv2_at = b.size();
        b.f32s({1, 2});                          // uv2
    }
    EXPECT_EQ(b.size(), 1026u);
    b.u32(1);                                    // G
    b.u32(0);                                    // texture
    h.count_at = b.size();
    b.u32(3);
    h.index_at = b.size();
    b.u16(0).u16(2).u16(1);
    h.faces_at = b.size();
    b.u32(1).f32s({0, 0, 1});
    EXPECT_EQ(b.size(), 1060u);
    return h;
}

TEST(MapMainFile, HandLaidFileReadsEveryField) {
    HandFile h = hand_file();
    h.bytes.fill(5, 0x99);  // bytes after the last group are not looked at
    auto r = read_map_main(h.bytes.b);
    ASSERT_TRUE(r) << r.text();
    const MapMainFile& f = r.value;
    EXPECT_EQ(f.format, 6u);
    EXPECT_EQ(f.version, 1u);
    // The five bytes added above count towards file_size but not end_offset: 1065 against 1060.
    EXPECT_EQ(f.end_offset, 1060u);
    EXPECT_EQ(f.file_size, 1065u);
    ASSERT_EQ(f.meshes.size(), 1u);
    const MapMesh& m = f.meshes[0];
    EXPECT_EQ(m.name, "mesh one");
    EXPECT_EQ(m.tag, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(m.extra[7], 0xEE);
    // 0xDEADBEEF appears with its lowest byte first, which shows that the file is little-endian.
    EXPECT_EQ(m.param, (std::array<uint8_t, 4>{0xEF, 0xBE, 0xAD, 0xDE}));
    ASSERT_EQ(m.records.size(), 1u);
    EXPECT_EQ(m.records[0][19], 0x20);
    EXPECT_EQ(m.texture_names, std::vector<std::string>{"wall.tga"});
    EXPECT_EQ(m.vertex_offset, 906u);
    ASSERT_EQ(m.vertices.size(), 3u);
    EXPECT_EQ(m.vertices[2].position, (eng::Vec3{2, 2, 3}));
    EXPECT_EQ(m.vertices[1].normal, (eng::Vec3{0, 1, 0}));
    EXPECT_EQ(m.vertices[0].uv[1], 0.25f);
    EXPECT_EQ(m.vertices[0].uv2[1], 2.0f);
    ASSERT_EQ(m.groups.size(), 1u);
    EXPECT_EQ(m.groups[0].texture, 0);
    EXPECT_EQ(m.groups[0].indices, (std::vector<uint16_t>{0, 2, 1}));
    EXPECT_EQ(m.groups[0].face_normals, std::vector<eng::Vec3>{eng::Vec3(0, 0, 1)});
    ASSERT_EQ(f.shapes.size(), 1u);
    EXPECT_EQ(f.shapes[0].name, "shape");
    EXPECT_EQ(f.shapes[0].points[1], (eng::Vec3{1, 0, 0}));
    EXPECT_EQ(f.shapes[0].info_b[15], 0x42);
}

TEST(MapMainFile, FaultsGiveTheirCodes) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*spoil)(HandFile&);
        Result code;
    };
    // Each fault is the smallest that triggers its code. Index 3 is one past the last of three
    // vertices, and 1059 bytes is one short of the full file. Offset 284 is the record count,
    // behind the 12-byte header, the name and 16 more bytes, and 568 is the shape count.
    const Case cases[] = {
        {"NaN second coordinates", [](HandFile& h) { h.bytes.put_f32(h.uv2_at, kNaN); }, Result::non_finite_geometry},
        {"index equal to V", [](HandFile& h) { h.bytes.b[h.index_at] = 3; }, Result::index_outside_vertex_buffer},
        {"triangle count off", [](HandFile& h) { h.bytes.put_u32(h.faces_at, 2); }, Result::malformed_record},
        {"cut in the last normal", [](HandFile& h) { h.bytes.b.resize(1059); }, Result::short_read},
        {"cut in the header", [](HandFile& h) { h.bytes.b.resize(100); }, Result::short_read},
        {"format 7", [](HandFile& h) { h.bytes.put_u32(0, 7); }, Result::unsupported_version},
        {"records over 10,000", [](HandFile& h) { h.bytes.put_u32(12 + 256 + 16, 10001); }, Result::count_out_of_range},
        {"shapes over 10,000", [](HandFile& h) { h.bytes.put_u32(568, 10001); }, Result::count_out_of_range},
    };
    for (const Case& c : cases) {
        // A new file for each case, so that one fault cannot hide or cause another.
        HandFile h = hand_file();
        c.spoil(h);
        EXPECT_EQ(read_map_main(h.bytes.b).code, c.code) << c.what;
    }
    // A NaN normal is the loader's business, not the reader's.
    HandFile h = hand_file();
    // Only a NaN in positions or texture coordinates is refused, so this file must still load.
    h.bytes.put_f32(h.normal_at, kNaN);
    EXPECT_TRUE(read_map_main(h.bytes.b));
}

TEST(MapMainFile, HeaderAndCountLimits) {
    auto code = [](test::Bytes b) { return read_map_main(b.b).code; };
    EXPECT_EQ(code(test::Bytes().u32(6).u32(1)), Result::short_read);  // no mesh count
    // The mesh count is absent here as well, but the version is judged first and decides the code.
    EXPECT_EQ(code(test::Bytes().u32(6).u32(2)), Result::unsupported_version);
    EXPECT_EQ(code(test::Bytes().u32(6)), Result::short_read);
    EXPECT_EQ(code(test::Bytes().u32(6).u32(1).u32(10000)), Result::short_read);  // allowed, but absent
    EXPECT_EQ(code(test::Bytes().u32(6).u32(1).u32(10001)), Result::count_out_of_range);
    // M = 0 and S = 0: empty lists.
    auto empty = read_map_main(test::Bytes().u32(6).u32(1).u32(0).u32(0).b);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty.value.meshes.empty());
    EXPECT_TRUE(empty.value.shapes.empty());
    // Four 32-bit numbers, format, version and the two counts, make the smallest complete file: 16
    // bytes.
    EXPECT_EQ(empty.value.end_offset, 16u);

    // Vertex counts: exactly 1,000,000 passes the limit (then runs short), one more does not.
    test::Bytes one;
    // Everything up to the vertex count: one mesh with 16 bytes of tag, extra and param, and no
    // records, texture names or shapes. The next number appended is therefore read as the vertex
    // count.
    one.u32(6).u32(1).u32(1).name("m", 256).fill(16).u32(0).u32(0).u32(0);
    test::Bytes at_limit = one, over = one;
    at_limit.u32(1000000);
    over.u32(1000001);
    EXPECT_EQ(code(at_limit), Result::short_read);
    EXPECT_EQ(code(over), Result::count_out_of_range);
}

// Checks the position as well as the code, because callers go on reading with the same Reader.
// Faults in the count stop at 4, and faults in an index at 10, after the list.
TEST(MapMainFile, TriangleListReader) {
    struct Case {
        test::Bytes bytes;
        uint32_t vertices;
        Result code;
        size_t position;  // after the call
    };
    std::vector<Case> cases;
    // All 14 bytes for seven indices are there, so only the remainder after dividing by 3 can be
    // at fault.
    cases.push_back({test::Bytes().u32(7).fill(14), 10, Result::malformed_record, 4});
    // 10000002 is a multiple of 3, so the limit alone refuses it.
    cases.push_back({test::Bytes().u32(10000002), 10, Result::count_out_of_range, 4});
    // Six indices need 12 bytes and only 6 follow.
    cases.push_back({test::Bytes().u32(6).u16(0).u16(1).u16(2), 10, Result::short_read, 4});
    // With 10 vertices the highest valid index is 9, which the next case accepts.
    cases.push_back({test::Bytes().u32(3).u16(0).u16(1).u16(10), 10, Result::index_outside_vertex_buffer, 10});
    cases.push_back({test::Bytes().u32(3).u16(0).u16(1).u16(9), 10, Result::ok, 10});
    for (const Case& c : cases) {
        Reader r(c.bytes.b);
        EXPECT_EQ(read_u16_triangles(r, c.vertices).code, c.code);
        EXPECT_EQ(r.position, c.position);
    }
    // The point list moves past the list before checking its floats.
    test::Bytes points;
    points.f32s({1, 2, 3, kNaN, 0, 0});
    Reader r(points.b);
    EXPECT_EQ(read_vec3_list(r, 2).code, Result::non_finite_geometry);
    // Two points of 12 bytes each have been consumed, although the second one is refused.
    EXPECT_EQ(r.position, 24u);
    // A new reader starts again at 0; three points would need 36 bytes and there are 24.
    Reader shortr(points.b);
    EXPECT_EQ(read_vec3_list(shortr, 3).code, Result::short_read);
}

// Gives each mesh different sizes, so that a reader mixing up the headers and the geometry of two
// meshes is caught. Mesh m has m records and 5 + m vertices.
TEST(MapMainFile, WriterMadeFileReadsBack) {
    MapMainFile file;
    file.format = 6;
    file.version = 1;
    for (int m = 0; m < 3; ++m) {
        MapMesh mesh;
        mesh.name = "mesh" + std::to_string(m);
        mesh.tag = {uint8_t(m), 1, 2, 3};
        mesh.texture_names = {"a.dds", "b.jpg"};
        mesh.records.resize(size_t(m));
        for (int v = 0; v < 5 + m; ++v) {
            MapVertex vx;
            vx.position = {float(v), float(m), -1};
            vx.normal = {0, 0, 1};
            vx.uv2[0] = 0.5f;
            mesh.vertices.push_back(vx);
        }
        MapGroup g;
        // Mesh 0 gets texture -1, which checks that the sign survives the trip.
        g.texture = m - 1;
        g.indices = {0, 1, 2, 2, 3, 4};
        // One normal per triangle: the six indices above make two, and the reader refuses any
        // other number.
        g.face_normals = {{0, 0, 1}, {0, 0, -1}};
        // The second group is left at its defaults, so an empty group has to be read back too.
        mesh.groups = {g, MapGroup{}};
        file.meshes.push_back(mesh);
    }
    auto bytes = fixtures::write_map_main(file);
    auto r = read_map_main(bytes);
    ASSERT_TRUE(r) << r.text();
    ASSERT_EQ(r.value.meshes.size(), 3u);
    for (int m = 0; m < 3; ++m) {
        const MapMesh& got = r.value.meshes[size_t(m)];
        const MapMesh& want = file.meshes[size_t(m)];
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.tag, want.tag);
        EXPECT_EQ(got.records.size(), want.records.size());
        EXPECT_EQ(got.texture_names, want.texture_names);
        ASSERT_EQ(got.vertices.size(), want.vertices.size());
        // Compares whole vertices byte by byte, including fields the loop above never set.
        EXPECT_EQ(std::memcmp(got.vertices.data(), want.vertices.data(), got.vertices.size() * sizeof(MapVertex)), 0);
        ASSERT_EQ(got.groups.size(), 2u);
        EXPECT_EQ(got.groups[0].texture, m - 1);
        EXPECT_EQ(got.groups[0].indices, want.groups[0].indices);
        EXPECT_EQ(got.groups[0].face_normals, want.groups[0].face_normals);
        EXPECT_TRUE(got.groups[1].indices.empty());
    }
    // The reader must stop exactly at the end, with no byte from the writer left over.
    EXPECT_EQ(r.value.end_offset, bytes.size());
}

}  // namespace
}  // namespace kv1::data
