/*
 * Checks the reader against bytes built by the fixture writer: sample files must come back equal,
 * and damaged ones must fail with an exact reason. Small builders supply a writer or a bare
 * struct, chunk places a raw payload in the file, and the byte setters damage one field at a known
 * offset. error_of folds the outcome into one string, so a failure compares in a single line. The
 * offsets used here follow the layouts the reader expects, so a layout change has to be made in
 * both.
 */
#include "Game/Data/Models/model_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "Tools/fixtures/model_writer.h"

namespace kv {
namespace {

namespace fx = kv1::data::fixtures;
using fx::Bytes;
using fx::ModelLayout;
using fx::ModelMagic;
using fx::ModelWriter;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

std::optional<ModelFile> read(const Bytes& b, std::string* error = nullptr) {
    return read_model_file({b.data(), b.size()}, error);
}

// A refusal that wrote no reason would come back as "untouched", and a success comes back as
// "parsed"; neither can be mistaken for a message of the reader.
std::string error_of(const Bytes& b) {
    std::string error = "untouched";
    if (read(b, &error)) return "parsed";
    return error;
}

// memcpy is used because the offset need not be aligned for the value. The caller keeps at + 4
// within the buffer.
void set_f32(Bytes& b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }
void set_u32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The flag chooses counted over fixed text, and the last number is the count of coordinate sets
// for each vertex.
ModelWriter fxa() { return ModelWriter(ModelLayout{ModelMagic::fxa, true, 1}); }
ModelWriter lma_fixed() { return ModelWriter(ModelLayout{ModelMagic::lma, false, 1}); }

ModelFile::Node node(const std::string& name, const std::string& parent = "") {
    ModelFile::Node n;
    n.name = name;
    n.parent = parent;
    return n;
}

// One submesh of g vertices and the triangle fan over them.
ModelFile::Mesh fan_mesh(uint32_t mesh_node, uint32_t g) {
    ModelFile::Mesh m;
    m.node = mesh_node;
    m.vertex_count = g;
    ModelFile::Submesh s;
    for (uint32_t i = 0; i < g; ++i) s.vertices.push_back({{float(i), 0, 0}, {0, 1, 0}, {0, 0}, i});
    // g vertices give g - 2 triangles: g = 4 gives 0, 1, 2 and 0, 2, 3. Writing i + 1 < g instead
    // of i < g - 1 avoids unsigned wrap at g = 0.
    for (uint32_t i = 1; i + 1 < g; ++i) s.indices.insert(s.indices.end(), {0, i, i + 1});
    m.submeshes.push_back(s);
    return m;
}

ModelFile::MotionPart part(const std::string& name) {
    ModelFile::MotionPart p;
    p.name = name;
    return p;
}

TEST(ModelFile, RoundTripsEveryChunkKindInEveryLayout) {
    struct Case {
        ModelLayout layout;
        const char* what;
    };
    // For FXA and FXM the false flag changes only the motion parts, since the reader takes their
    // nodes, materials and texture names as counted at any version. Zero and eight sets are the
    // ends of the range a mesh header may state.
    const Case cases[] = {
        {{ModelMagic::lma, false, 1}, "LMA fixed"},
        {{ModelMagic::lma, true, 1}, "LMA counted"},
        {{ModelMagic::fxa, true, 1}, "FXA counted"},
        {{ModelMagic::fxa, false, 1}, "FXA fixed motion parts"},
        {{ModelMagic::fxm, true, 2}, "FXM counted, two coordinate sets"},
        {{ModelMagic::fxm, false, 0}, "FXM fixed motion parts, no coordinates"},
        {{ModelMagic::lma, true, 8}, "LMA counted, eight coordinate sets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFile expected = fx::sample_model_file();
        // A file without coordinate sets cannot carry uv, and the reader leaves 0, 0, so the
        // expected vertices are cleared to match.
        if (c.layout.uv_sets == 0) {
            for (auto& sub : expected.meshes[0].submeshes)
                for (auto& v : sub.vertices) v.uv = {};
        }
        const Bytes bytes = fx::write_model_file(expected, c.layout);
        std::string error = "untouched";
        const auto got = read(bytes, &error);
        ASSERT_TRUE(got) << error;
        // Success must not write to the caller's string, not even to empty it.
        EXPECT_EQ(error, "untouched");
        // Compared list by list, so a failure shows which kind of chunk went wrong.
        EXPECT_EQ(got->nodes, expected.nodes);
        EXPECT_EQ(got->materials, expected.materials);
        EXPECT_EQ(got->meshes, expected.meshes);
        EXPECT_EQ(got->motion_parts, expected.motion_parts);
    }
}

TEST(ModelFile, HeaderSizesAndStepsOverUnknownKinds) {
    // Seven bytes are a complete LMA file without chunks, while six are too few; FXA and FXM are
    // complete at six.
    EXPECT_TRUE(read({'L', 'M', 'A', ' ', 0, 0, 0}));
    EXPECT_EQ(*read({'L', 'M', 'A', ' ', 0, 0, 0}), ModelFile{});
    EXPECT_EQ(error_of({'L', 'M', 'A', ' ', 0, 0}), "not an LMA, FXA or FXM file");
    EXPECT_TRUE(read({'F', 'X', 'A', ' ', 0, 0}));
    EXPECT_TRUE(read({'F', 'X', 'M', ' ', 0, 0}));

    // The reader has no case for kinds 5, 9 and 100. Their sizes 33, 3 and 0 must still move the
    // position, or payload bytes would be taken for the next chunk header.
    const Bytes b = fxa().chunk(5, 0, Bytes(33, 0xFF)).chunk(9, 7, Bytes(3, 1)).chunk(100, 0, {}).bytes();
    const auto got = read(b);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, ModelFile{});
}

TEST(ModelFile, TextFields) {
    // A fixed name of 40 letters keeps all 40; "ab" padded with zeros gives "ab".
    const std::string forty(40, 'x');
    const auto fixed = read(lma_fixed().node(node(forty, "ab")).bytes());
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->nodes.at(0).name, forty);
    EXPECT_EQ(fixed->nodes.at(0).parent, "ab");

    // A counted parent name claiming 1000 bytes takes the 6 that are left.
    Bytes payload = fx::model_node_payload(node("n", "parent"), true);
    // The payload ends with the parent's 4-byte length and the 6 letters of "parent", so the
    // length sits 10 bytes before the end.
    set_u32(payload, payload.size() - 10, 1000);
    const auto counted = read(fxa().chunk(fx::model_node, payload).bytes());
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->nodes.at(0).parent, "parent");

    // A counted text stops at its first zero byte.
    Bytes cut = fx::model_node_payload(node(std::string("ab\0cd", 5)), true);
    // The stated length is 5, and all five bytes are consumed before the cut at the zero. The
    // parent's length after them is therefore read from the right place.
    EXPECT_EQ(read(fxa().chunk(fx::model_node, cut).bytes())->nodes.at(0).name, "ab");
}

// Each record is one byte under its limit: 183 against 184 for a node and 79 against 80 for a
// motion part. Neither is stored and neither is an error.
TEST(ModelFile, ShortFixedRecordsAreSteppedOver) {
    Bytes short_node = fx::model_node_payload(node("n"), false);
    short_node.resize(183);
    Bytes short_part = fx::model_motion_part_payload(part("p"), false);
    short_part.resize(79);
    // Texture versions 3 and 4 lie on either side of the counted layout, so both branches meet an
    // empty material list and drop their name.
    const Bytes b = lma_fixed()
                        .chunk(fx::model_node, 2, short_node)
                        .chunk(fx::model_motion_part, 0, short_part)
                        .chunk(fx::model_texture, 3, {'t', 0})  // no material yet
                        .chunk(fx::model_texture, 4, fx::model_texture_payload(0, "u", true))
                        .bytes();
    const auto got = read(b);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, ModelFile{});
}

TEST(ModelFile, TracksFirstPositionAndLastRotationWin) {
    // The competing tracks differ in length, 1 key against 2 for positions and 1 against 3 for
    // rotations, so appending or mixing them would show in the lists.
    const Bytes b = fxa()
                        .motion_part(part("p"))
                        .chunk(fx::model_track, fx::model_position_track_payload({1}, {{1, 2, 3}}))
                        .chunk(fx::model_track, fx::model_position_track_payload({2, 3}, {{4, 5, 6}, {7, 8, 9}}))
                        .chunk(fx::model_track, fx::model_rotation_track_payload({1}, {{1, 0, 0, 0}}))
                        .chunk(fx::model_track, fx::model_rotation_track_payload({5, 6, 7}, {{}, {}, {0, 1, 0, 0}}))
                        .bytes();
    const auto got = read(b);
    ASSERT_TRUE(got);
    const ModelFile::MotionPart& p = got->motion_parts.at(0);
    EXPECT_EQ(p.position_times, std::vector<float>{1});
    EXPECT_EQ(p.positions, (std::vector<eng::Vec3>{{1, 2, 3}}));
    EXPECT_EQ(p.rotation_times, (std::vector<float>{5, 6, 7}));
    EXPECT_EQ(p.rotations.at(2), (ModelFile::Quat{0, 1, 0, 0}));
}

TEST(ModelFile, SkinAndTextureTargets) {
    // Two meshes on node 1: the skin fills the later one.
    ModelFile::Mesh first = fan_mesh(1, 3), second = fan_mesh(1, 4);
    // Four lists fit only the second mesh. Given to the first, with its three vertices, one list
    // would be left over and the file refused. The influences name nodes 1 and 0, so both nodes
    // are written ahead of the skin.
    std::vector<std::vector<ModelFile::Influence>> skin(4, {{1, 0.5f}, {0, 0.5f}});
    // A counted texture name naming material 7 of 2 goes to the last one.
    const Bytes b = fxa()
                        .node(node("a"))
                        .node(node("b", "a"))
                        .mesh(first)
                        .mesh(second)
                        .chunk(fx::model_skin, fx::model_skin_payload(1, skin))
                        .material({"m0", {}}, 0)
                        .material({"m1", {}}, 1)
                        .chunk(fx::model_texture, fx::model_texture_payload(7, "far.dds", true))
                        .chunk(fx::model_texture, fx::model_texture_payload(0, "near.dds", true))
                        .bytes();
    const auto got = read(b);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->meshes.at(0).skin.empty());
    EXPECT_EQ(got->meshes.at(1).skin, skin);
    // "near.dds" comes second in the file but belongs to the first material, which shows that the
    // index decides and not the order.
    EXPECT_EQ(got->materials.at(0).textures, std::vector<std::string>{"near.dds"});
    EXPECT_EQ(got->materials.at(1).textures, std::vector<std::string>{"far.dds"});
}

// Payloads of 0 and 10 bytes cannot hold the 68 that are skipped, yet each adds a material with an
// empty name. The 3-byte texture chunk likewise still adds a name, an empty one.
TEST(ModelFile, ShortMaterialAndTextureChunksStillCount) {
    const Bytes b = fxa()
                        .chunk(fx::model_material, Bytes{})
                        .chunk(fx::model_material, Bytes(10, 0))
                        .chunk(fx::model_texture, Bytes(3, 0))
                        .bytes();
    const auto got = read(b);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->materials.size(), 2u);
    // The index that could not be read is 0.
    EXPECT_EQ(got->materials[0].textures, std::vector<std::string>{""});
}

// Every fault the reader names, each from a file damaged in one place.
TEST(ModelFile, DamagedFilesFailWithTheirReason) {
    const Bytes mesh3 = fx::model_mesh_payload(fan_mesh(0, 3), 1);  // 24 + 12 + 3 x 36 + 12
    const size_t sub = 24;                                          // first submesh header
    const size_t vert = sub + 12;                                   // first vertex
    // Each change works on a fresh copy, so a case carries only its own damage.
    const auto mesh_with = [&](auto change) {
        Bytes p = mesh3;
        change(p);
        return fxa().chunk(fx::model_mesh, p).bytes();
    };
    // The node goes first so that influences on node 0 are valid, and the mesh has three vertices,
    // so a good skin has exactly three lists.
    const auto skinned = [&](const Bytes& skin_payload) {
        return fxa().node(node("a")).chunk(fx::model_mesh, mesh3).chunk(fx::model_skin, skin_payload).bytes();
    };
    const auto skin_bytes = [](const Bytes& lists) {
        Bytes p(4, 0);  // mesh node 0
        p.insert(p.end(), lists.begin(), lists.end());
        return p;
    };
    // The weight starts at 1 + 2 + 2 = 5, and one list with one influence is 9 bytes long.
    const auto one_influence = [](float weight) {
        Bytes b(9, 0);  // count 1, node 0, two bytes not read, the weight
        b[0] = 1;
        std::memcpy(b.data() + 5, &weight, 4);
        return b;
    };
    const auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Bytes ok1 = one_influence(1.0f);

    // With its last byte gone, the chunk states one byte more than is left. The FXA header is 6
    // bytes, hence "at 6" in the reason.
    Bytes cut_chunk = fxa().chunk(fx::model_mesh, mesh3).bytes();
    cut_chunk.pop_back();
    // The empty chunk 9 runs from 7 to 7 + 12 = 19, where chunk 4 starts, so the reason must give
    // the position of the second chunk.
    Bytes cut_second = lma_fixed().chunk(9, 0, {}).chunk(4, 0, Bytes(3, 0)).bytes();
    cut_second.pop_back();
    Bytes nan_scale = fx::model_node_payload(node("n"), false);
    // Two names, the position and the rotation take 40 + 40 + 12 + 16 = 108 bytes, so 116 is the
    // third float of the scale.
    set_f32(nan_scale, 116, kNaN);
    Bytes short_counted_node = fx::model_node_payload(node("n", "p"), true);
    // Keeps the 68 bytes ahead of the name, its 4-byte length and its one letter.
    short_counted_node.resize(68 + 4 + 1);  // the parent's length is missing
    Bytes nan_part = fx::model_motion_part_payload(part("p"), false);
    // The position follows the 40-byte name, so 44 is its second float.
    set_f32(nan_part, 44, kInf);
    Bytes nan_key = fx::model_rotation_track_payload({0, kNaN}, {{}, {}});
    Bytes zero_keys = fx::model_position_track_payload({1}, {{1, 2, 3}});
    // Only the count changes; the 16-byte key stays, so the payload is long enough and the zero
    // itself is what gets refused.
    set_u32(zero_keys, 0, 0);
    // 50 bytes over 3 keys leave a remainder of 2.
    Bytes odd_keys(8 + 50, 0);
    set_u32(odd_keys, 0, 3);
    // 72 bytes divide evenly into 3 keys of 24, which passes the division check and reaches the
    // one on key size.
    Bytes wide_keys(8 + 3 * 24, 0);
    set_u32(wide_keys, 0, 3);

    struct Case {
        const char* what;
        Bytes file;
        std::string error;
    };
    // The order of the reader's checks decides which reason appears. One vertex too many needs 4 ×
    // 36 + 12 = 156 bytes with 120 left, so it stops before any vertex is read. Nine influences
    // come with their full 72 bytes, leaving the count as the only fault. A NaN weight is reported
    // at the following list's count, or as an inexact skin when no list follows. The influence on
    // node 1 fails because that node comes after the skin.
    const Case cases[] = {
        {"five bytes", {'F', 'X', 'A', ' ', 0}, "not an LMA, FXA or FXM file"},
        {"other magic", {'F', 'X', 'B', ' ', 0, 0}, "not an LMA, FXA or FXM file"},
        {"six-byte LMA", {'L', 'M', 'A', ' ', 0, 0}, "not an LMA, FXA or FXM file"},
        {"payload past the end", cut_chunk, "chunk 3 at 6 runs past the end"},
        {"second chunk past the end", cut_second, "chunk 4 at 19 runs past the end"},
        {"five trailing bytes", fxa().node(node("n")).raw(Bytes(5, 0)).bytes(), "5 trailing bytes"},
        {"eleven trailing bytes", fxa().raw(Bytes(11, 0)).bytes(), "11 trailing bytes"},
        {"counted node cut short", fxa().chunk(fx::model_node, Bytes(60, 0)).bytes(), "truncated node"},
        {"counted node without parent", fxa().chunk(fx::model_node, short_counted_node).bytes(), "truncated node"},
        {"NaN scale in a fixed node", lma_fixed().chunk(fx::model_node, nan_scale).bytes(), "truncated node"},
        {"counted motion part cut short", fxa().chunk(fx::model_motion_part, Bytes(81, 0)).bytes(),
         "truncated motion part"},
        {"infinite position in a fixed part", lma_fixed().chunk(fx::model_motion_part, nan_part).bytes(),
         "truncated motion part"},
        {"track first", fxa().chunk(fx::model_track, fx::model_position_track_payload({1}, {{}})).bytes(),
         "track before any motion part"},
        {"track payload under 8", fxa().motion_part(part("p")).chunk(fx::model_track, Bytes(7, 1)).bytes(),
         "empty track"},
        {"track of no keys", fxa().motion_part(part("p")).chunk(fx::model_track, zero_keys).bytes(), "empty track"},
        {"8 + 50 bytes in 3 keys", fxa().motion_part(part("p")).chunk(fx::model_track, odd_keys).bytes(),
         "track does not divide into its keys"},
        {"24-byte keys", fxa().motion_part(part("p")).chunk(fx::model_track, wide_keys).bytes(),
         "track key is 24 bytes"},
        {"NaN key time", fxa().motion_part(part("p")).chunk(fx::model_track, nan_key).bytes(), "truncated track"},
        {"mesh header cut short", fxa().chunk(fx::model_mesh, Bytes(20, 0)).bytes(), "bad mesh header"},
        {"4097 submeshes", mesh_with([](Bytes& p) { set_u32(p, 12, 4097); }), "bad mesh header"},
        {"nine coordinate sets", mesh_with([](Bytes& p) { set_u32(p, 16, 9); }), "bad mesh header"},
        {"index count not a multiple of 3", mesh_with([&](Bytes& p) { set_u32(p, sub + 4, 4); }),
         "bad submesh header"},
        {"submesh header cut short", mesh_with([&](Bytes& p) { p.resize(sub + 10); }), "bad submesh header"},
        {"one vertex too many", mesh_with([&](Bytes& p) { set_u32(p, sub + 8, 4); }),
         "submesh is bigger than the chunk"},
        {"index not below the vertex count", mesh_with([&](Bytes& p) { set_u32(p, p.size() - 4, 3); }),
         "submesh index out of range"},
        {"NaN normal", mesh_with([&](Bytes& p) { set_f32(p, vert + 16, kNaN); }), "truncated submesh"},
        {"infinite uv", mesh_with([&](Bytes& p) { set_f32(p, vert + 28, -kInf); }), "truncated submesh"},
        {"header totals differ", mesh_with([](Bytes& p) { set_u32(p, 4, 4); set_u32(p, 8, 6); }),
         "submeshes hold 3/4 vertices and 3/6 indices"},
        {"skin before any mesh", fxa().chunk(fx::model_skin, skin_bytes(Bytes{})).bytes(),
         "skin for a mesh that is not there"},
        {"skin of another node", fxa().chunk(fx::model_mesh, mesh3).chunk(fx::model_skin, Bytes{5, 0, 0, 0}).bytes(),
         "skin for a mesh that is not there"},
        {"influence count 0", skinned(skin_bytes({0})), "bad influence count"},
        {"influence count 9", skinned(cat({skin_bytes({9}), Bytes(72, 0)})), "bad influence count"},
        {"lists missing", skinned(cat({skin_bytes(Bytes{}), ok1})), "bad influence count"},
        {"list after a NaN weight", skinned(cat({skin_bytes(Bytes{}), one_influence(kNaN), ok1, ok1})),
         "bad influence count"},
        {"influence on the next node",
         fxa().node(node("a")).chunk(fx::model_mesh, mesh3)
             .chunk(fx::model_skin, cat({skin_bytes(Bytes{}), ok1, ok1, Bytes{1, 1, 0, 0, 0, 0, 0, 0, 0}}))
             .node(node("b")).bytes(),
         "influence on a node that is not there"},
        {"byte left over", skinned(cat({skin_bytes(Bytes{}), ok1, ok1, ok1, Bytes{0}})),
         "skin does not cover its mesh exactly"},
        {"last weight NaN", skinned(cat({skin_bytes(Bytes{}), ok1, ok1, one_influence(kNaN)})),
         "skin does not cover its mesh exactly"},
        {"last list cut short", skinned(cat({skin_bytes(Bytes{}), ok1, ok1, Bytes{2}, Bytes(ok1.begin() + 1, ok1.end())})),
         "skin does not cover its mesh exactly"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.file), c.error) << c.what;
        // Reads once more without an error string, so each fault is also reported with nowhere to
        // write the reason.
        EXPECT_FALSE(read(c.file)) << c.what;
    }
}

// Sizes from the file must not wrap: each crafted count below passes a check done in 32 bits
// and would have the reader run far past the end of the bytes.
TEST(ModelFile, CraftedSizesDoNotWrap) {
    // 6 + 12 + 0xFFFFFFF8 is 10 in 32 bits, inside this 26-byte file.
    Bytes chunk = fxa().chunk(9, 0, Bytes(8, 0)).bytes();
    // The size is the second field of the chunk header, 4 bytes after the chunk's start at 6.
    set_u32(chunk, 6 + 4, 0xFFFFFFF8u);
    EXPECT_EQ(error_of(chunk), "chunk 9 at 6 runs past the end");

    const Bytes mesh3 = fx::model_mesh_payload(fan_mesh(0, 3), 1);
    // In the submesh header the index count is at + 4 and the vertex count at + 8; one of them is
    // set to zero below so the other alone makes up the size.
    const size_t sub = 24;
    const uint32_t vertex_size = 36;  // 28 + 8 x one coordinate set
    // G x 36 is 2^32 + 32 when G = 119304648: 32 bytes in 32 bits, and 120 are left.
    const uint32_t g = 119304648u;
    // Guards the premise: if the product did not wrap to a small number, the refusal below would
    // prove nothing about 32-bit sums.
    ASSERT_EQ(uint32_t(g * vertex_size), 32u);
    Bytes many_vertices = mesh3;
    set_u32(many_vertices, sub + 4, 0);
    set_u32(many_vertices, sub + 8, g);
    EXPECT_EQ(error_of(fxa().chunk(fx::model_mesh, many_vertices).bytes()), "submesh is bigger than the chunk");
    // 4F is 2^32 + 8 when F = 1073741826 (a multiple of 3): 8 bytes in 32 bits.
    Bytes many_indices = mesh3;
    // Being a multiple of 3, the count passes the submesh header check and reaches the size
    // comparison.
    set_u32(many_indices, sub + 4, 1073741826u);
    set_u32(many_indices, sub + 8, 0);
    EXPECT_EQ(error_of(fxa().chunk(fx::model_mesh, many_indices).bytes()), "submesh is bigger than the chunk");
}

TEST(ModelFile, ReadsTheWholeFileOrNothing) {
    // Any cut of a good file is refused with a reason or parses to a prefix; it never reads past.
    const Bytes whole = fx::write_model_file(fx::sample_model_file(), {ModelMagic::fxm, true, 2});
    // Covers every proper prefix, from no bytes to one short of the whole. A cut on a chunk
    // boundary parses, as at n = 6, where only the header is left and the result is empty.
    for (size_t n = 0; n < whole.size(); ++n) {
        // Each prefix gets its own buffer, so reading past the cut would leave that buffer instead
        // of finding the rest of the good file.
        const Bytes cut(whole.begin(), whole.begin() + long(n));
        std::string error;
        if (!read(cut, &error)) {
            EXPECT_FALSE(error.empty()) << n;
        }
    }
}

}  // namespace
}  // namespace kv
