/*
 * Checks how cartridge models are parsed from bytes and loaded out of a client folder. The parsing
 * tests take a well-formed file from the fixture writer, some of them damage or resize a copy, and
 * they compare the refusal text or the resulting geometry. The last test writes archives to a
 * temporary folder and goes through load_cartridge, which adds the picture lookup. The layout
 * relied on is a 259-byte head whose last four bytes are the index count, then 2 bytes per index,
 * then 20 bytes per corner.
 */
#include "Game/Data/Models/cartridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Tools/fixtures/cartridge_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace kv {
namespace {

namespace fx = kv1::data::fixtures;
using fx::Bytes;
using fx::CartridgeCorner;
using kv1::data::Kind;

// Reduces a parse to one string for the table of bad files. "parsed" marks an unexpected success
// and "untouched" a refusal that left the error unset, so neither can match an expected message.
std::string error_of(const Bytes& b) {
    std::string error = "untouched";
    if (parse_cartridge(b, "cartridge/sg", &error)) return "parsed";
    return error;
}

// Overwrites the index count at bytes 255 to 258, in the machine's own byte order. b must hold at
// least 259 bytes, so a row may shrink the file that far first but no further.
Bytes with_count(Bytes b, uint32_t count) {
    std::memcpy(b.data() + 255, &count, 4);
    return b;
}

// Cuts the tail off or pads it with zero bytes. The count in the head stays as it was, so count
// and size can be made to disagree.
Bytes sized(Bytes b, size_t size) {
    b.resize(size, 0);
    return b;
}

void expect_near(const eng::Vec3& got, const eng::Vec3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// z starts at 1, so bounds wrongly grown from the origin would show. The texture coordinates
// differ per corner, so a changed corner order would show too.
const std::vector<CartridgeCorner> one_triangle = {{{0, 0, 1}, 0, 0}, {{1, 0, 1}, 1, 0}, {{0, 1, 2}, 0, 1}};

TEST(Cartridge, RefusesBadFilesWithTheirReason) {
    const Bytes good = fx::write_cartridge(one_triangle);  // 259 + 66 bytes
    // 259 + 3 x 22 = 325. The sizes in the table are chosen around this number, so the test stops
    // here if the writer's output has another size.
    ASSERT_EQ(good.size(), 325u);
    Bytes third_byte = good;
    third_byte[2] = '1';
    Bytes no_dot = good;
    no_dot[1] = ',';
    const struct {
        const char* what;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"258 bytes", sized(good, 258), "cartridge/sg.fpd: not a 1.0 file"},
        {"empty", {}, "cartridge/sg.fpd: not a 1.0 file"},
        {"version 1.1", third_byte, "cartridge/sg.fpd: not a 1.0 file"},
        {"version 1,0", no_dot, "cartridge/sg.fpd: not a 1.0 file"},
        {"count 0", with_count(good, 0), "cartridge/sg.fpd: 0 indices do not fit"},
        {"count 0 in 259 bytes", with_count(sized(good, 259), 0), "cartridge/sg.fpd: 0 indices do not fit"},
        {"count 4", with_count(sized(good, 400), 4), "cartridge/sg.fpd: 4 indices do not fit"},
        {"count 3 in 300 bytes", sized(good, 300), "cartridge/sg.fpd: 3 indices do not fit"},
        {"count 3 in 324 bytes", sized(good, 324), "cartridge/sg.fpd: 3 indices do not fit"},
        {"count 6 in 325 bytes", with_count(good, 6), "cartridge/sg.fpd: 6 indices do not fit"},
        // 259 + 22 x count wraps to 255 and to 237 in 32 bits.
        {"count wrapping to 255", with_count(good, 195225786), "cartridge/sg.fpd: 195225786 indices do not fit"},
        {"count wrapping to 237", with_count(good, 0xFFFFFFFFu), "cartridge/sg.fpd: 4294967295 indices do not fit"},
        {"wrapping count, 259 bytes", with_count(sized(good, 259), 195225786),
         "cartridge/sg.fpd: 195225786 indices do not fit"},
    };
    // The rows refuse a count for being zero, for not being a multiple of 3, or for needing more
    // bytes than there are. Count 4 needs 259 + 88 = 347 bytes and has 400, so only the
    // multiple-of-3 rule can refuse it; count 6 needs 391 and has 325. Both wrapping counts are
    // multiples of 3, so that rule alone would let them through.
    for (const auto& c : cases) EXPECT_EQ(error_of(c.bytes), c.error) << c.what;
    EXPECT_FALSE(parse_cartridge(sized(good, 10), "cartridge/sg"));  // no error string wanted
}

TEST(Cartridge, TakesCornersInFileOrderAndIgnoresIndicesAndTrailingBytes) {
    Bytes b = fx::write_cartridge(one_triangle);
    const uint8_t garbage[6] = {0xFF, 0xFF, 0x07, 0x00, 0x99, 0x42};
    // Overwrites all three 16-bit indices, which sit between the head and the corners. The model
    // must still hold 0, 1, 2, which shows that the stored values are not used.
    std::memcpy(b.data() + 259, garbage, sizeof garbage);
    // 325 is the exact size; 331 adds six zero bytes after the last corner.
    for (size_t size : {size_t(325), size_t(331)}) {
        const auto model = parse_cartridge(sized(b, size), "cartridge/sg");
        ASSERT_TRUE(model) << size;
        ASSERT_EQ(model->pieces.size(), 1u);
        const ModelPiece& piece = model->pieces[0];
        EXPECT_EQ(piece.name, "cartridge");
        EXPECT_EQ(piece.texture, 0);
        EXPECT_EQ(piece.indices, (std::vector<uint32_t>{0, 1, 2}));
        ASSERT_EQ(piece.vertices.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const SkinVertex& v = piece.vertices[i];
            EXPECT_EQ(v.position, one_triangle[i].position) << i;
            EXPECT_EQ(v.uv[0], one_triangle[i].u) << i;
            EXPECT_EQ(v.uv[1], one_triangle[i].v) << i;
            EXPECT_EQ(v.bones, (std::array<uint8_t, 4>{0, 0, 0, 0}));
            // Full weight on bone 0, the model's only bone, makes the whole cartridge move
            // rigidly.
            EXPECT_EQ(v.weights, (std::array<uint8_t, 4>{255, 0, 0, 0}));
        }
        EXPECT_EQ(piece.min, (eng::Vec3{0, 0, 1}));
        EXPECT_EQ(piece.max, (eng::Vec3{1, 1, 2}));
    }
}

TEST(Cartridge, IsOneRigidBoneWithoutPointsOrAnimations) {
    const auto model = parse_cartridge(fx::write_cartridge(fx::sample_cartridge_corners()), "cartridge/sg");
    ASSERT_TRUE(model);
    ASSERT_EQ(model->bones.size(), 1u);
    EXPECT_EQ(model->bones[0].name, "cartridge");
    EXPECT_EQ(model->bones[0].parent, -1);
    EXPECT_EQ(model->bones[0].local, Mat4{});
    EXPECT_EQ(model->bones[0].inverse_bind, Mat4{});
    ASSERT_EQ(model->textures.size(), 1u);
    EXPECT_EQ(model->textures[0].key, "");
    EXPECT_FALSE(model->textures[0].entry);
    EXPECT_EQ(model->textures[0].kind, Kind::weapon);
    EXPECT_TRUE(model->points.empty());
    EXPECT_TRUE(model->animations.empty());
    EXPECT_FALSE(model->muzzle);
    const Bounds box = model->bounds();
    const float half = std::sqrt(3.0f) / 2;  // a hexagon's corners reach y = sin 60 deg
    expect_near(box.min, {-1, -half, 0}, "min");
    expect_near(box.max, {1, half, 4}, "max");
    // Per side the sample writes a side quad (6 corners), a bottom cap and a top cap (3 each):
    // caps face along the axis, side corners straight out from it.
    const auto& vertices = model->pieces[0].vertices;
    // Six sides of 12 corners each.
    ASSERT_EQ(vertices.size(), 72u);
    for (size_t i = 0; i < vertices.size(); ++i) {
        const eng::Vec3& p = vertices[i].position;
        const size_t j = i % 12;
        // j is the place within one side's 12 corners: 0 to 5 the side quad, 6 to 8 the bottom
        // cap, 9 to 11 the top cap. Corner 20 has j = 8 and so must face down. Side corners lie at
        // distance 1 from the axis, so (x, y, 0) is already a unit vector and needs no division.
        const eng::Vec3 want = j < 6 ? eng::Vec3{p.x, p.y, 0} : eng::Vec3{0, 0, j < 9 ? -1.0f : 1.0f};
        expect_near(vertices[i].normal, want, "sample normal");
    }
}

// Each row gives one triangle and the normals wanted at its three corners. The side row works out
// as (-3, -4, 0) x (-3, -4, 2) = (-8, 6, 0), of length 10, hence (-0.8, 0.6, 0); its first corner
// gives (3, 4) / 5 = (0.6, 0.8).
TEST(Cartridge, ComputesNormalsByFaceAndAxis) {
    const struct {
        const char* what;
        std::vector<CartridgeCorner> corners;
        eng::Vec3 normals[3];
    } cases[] = {
        // |n.z| = 1: every corner takes the face normal, wherever it lies.
        {"cap at z = 5", {{{3, 4, 5}}, {{4, 4, 5}}, {{3, 5, 5}}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
        {"cap facing down", {{{0, 0, 5}}, {{0, 1, 5}}, {{1, 0, 5}}}, {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}}},
        // A side face, n = (-0.8, 0.6, 0): the corner off the axis points away from it, the two
        // on the axis take the face normal.
        {"side", {{{3, 4, 0}}, {{0, 0, 0}}, {{0, 0, 2}}}, {{0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}, {-0.8f, 0.6f, 0}}},
        // Degenerate: face normal (0, 0, 0); side corners still point away from the axis.
        {"degenerate off axis", {{{3, 4, 1}}, {{3, 4, 1}}, {{3, 4, 1}}}, {{0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}}},
        {"degenerate on axis", {{{0, 0, 1}}, {{0, 0, 1}}, {{0, 0, 1}}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    };
    for (const auto& c : cases) {
        const auto model = parse_cartridge(fx::write_cartridge(c.corners), "cartridge/sg");
        ASSERT_TRUE(model) << c.what;
        for (int i = 0; i < 3; ++i) expect_near(model->pieces[0].vertices[i].normal, c.normals[i], c.what);
    }
    // Each triangle has its own face normal.
    std::vector<CartridgeCorner> two = {{{0, 0, 5}}, {{1, 0, 5}}, {{0, 1, 5}},
                                        {{0, 0, 5}}, {{0, 1, 5}}, {{1, 0, 5}}};
    const auto model = parse_cartridge(fx::write_cartridge(two), "cartridge/sg");
    ASSERT_TRUE(model);
    expect_near(model->pieces[0].vertices[0].normal, {0, 0, 1}, "first");
    // Corners 0 and 3 share a position but their triangles wind opposite ways, so normals must not
    // be merged or averaged across equal positions.
    expect_near(model->pieces[0].vertices[3].normal, {0, 0, -1}, "second");
}

TEST(Cartridge, LoadsFromTheWeaponArchivesWithOrWithoutItsPicture) {
    fx::TempFolder dir("cartridge");
    fx::FolderBuilder builder;
    // A client folder needs area and lobby folders, so each gets a dummy entry although no
    // cartridge is read from them.
    builder.add_entry(Kind::area, "a.kvf", "a.txt", {'a'});
    builder.add_entry(Kind::lobby, "l.kvf", "l.txt", {'l'});
    const Bytes file = fx::write_cartridge(fx::sample_cartridge_corners());
    builder.add_entry(Kind::weapon, "w.kvf", "cartridge/cartridge_sg.fpd", file);
    // The picture is only two bytes long, so loading has to succeed without decoding it.
    builder.add_entry(Kind::weapon, "w.kvf", "cartridge/cartridge_sg.jpg", {0xFF, 0xD8});
    builder.add_entry(Kind::weapon, "w.kvf", "cartridge/bare.fpd", file);
    // Cut to 300 bytes while its head still says 72 indices, which need 259 + 72 x 22 = 1843.
    builder.add_entry(Kind::weapon, "w.kvf", "cartridge/broken.fpd", sized(file, 300));
    // A good file in another kind of archive must count as missing.
    builder.add_entry(Kind::force, "f.kvf", "cartridge/elsewhere.fpd", file);
    std::string error;
    ASSERT_TRUE(builder.write(dir.path(), &error)) << error;
    kv1::data::ClientFolder folder;
    ASSERT_TRUE(folder.set_folder(dir.path()));

    const auto textured = load_cartridge(folder, "cartridge_sg", &error);
    ASSERT_TRUE(textured) << error;
    EXPECT_EQ(textured->textures[0].key, "cartridge/cartridge_sg.jpg");
    ASSERT_TRUE(textured->textures[0].entry);
    // Resolves the handle back to a name, which shows that it points at the picture and not at the
    // model beside it.
    EXPECT_EQ(folder.entry_name(Kind::weapon, *textured->textures[0].entry), "cartridge/cartridge_sg.jpg");
    EXPECT_EQ(textured->textures[0].kind, Kind::weapon);
    const auto parsed = parse_cartridge(file, "cartridge/cartridge_sg");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(textured->pieces[0].vertices.size(), parsed->pieces[0].vertices.size());

    // A missing picture is no failure: the model still loads, with its one texture left without
    // key or entry.
    const auto bare = load_cartridge(folder, "bare", &error);
    ASSERT_TRUE(bare) << error;
    EXPECT_EQ(bare->textures[0].key, "");
    EXPECT_FALSE(bare->textures[0].entry);

    const struct {
        const char* name;
        const char* error;
    } failures[] = {
        {"missing", "cartridge/missing.fpd is not in the weapon archives"},
        {"elsewhere", "cartridge/elsewhere.fpd is not in the weapon archives"},
        {"broken", "cartridge/broken.fpd: 72 indices do not fit"},
    };
    for (const auto& f : failures) {
        // Cleared so that a message left by the previous round cannot pass for this one.
        error.clear();
        EXPECT_FALSE(load_cartridge(folder, f.name, &error)) << f.name;
        EXPECT_EQ(error, f.error) << f.name;
    }
}

}  // namespace
}  // namespace kv
