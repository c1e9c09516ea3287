/*
 * Checks the world file reader against bytes laid out by hand and against files made by the
 * fixture writer. The hand-made file pins absolute offsets and exact field values, and it notes
 * where some fields landed so that a test can overwrite one of them and expect a particular result
 * code. Placement records taken from a read file then go through the separate placement check,
 * since reading alone keeps them as raw bytes. The writer-made file covers what the small one
 * leaves out: several sections, auxiliary records and a filled third block.
 */
#include "Game/Data/Maps/world_file.h"

#include <gtest/gtest.h>

#include <limits>

#include "Game/Data/Maps/map_test_bytes.h"
#include "Tools/fixtures/map_writer.h"

namespace kv1::data {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Offsets worked out from the layout: version 0, name 1..257, object list 257 (count 1 and
// one name: 261..517), E at 517, the section body from 521.
struct HandWorld {
    test::Bytes b;
    // These positions are recorded while the file is built, because the text length and the sky
    // names shift everything after them; the fault cases patch bytes through them.
    size_t text_length_at = 0;
    size_t sky_flag_at = 0;
    size_t block0_at = 0;
    size_t light_block_at = 0;
};

// Builds a complete valid file with one section. The size checks between the steps stop a wrong
// field width from silently moving the offsets that the tests state as plain numbers.
HandWorld hand_world(const std::string& text = "ab\0", bool sky = false) {
    HandWorld h;
    test::Bytes& b = h.b;
    b.u8(15).name("town", 256);
    b.u32(1).name("crate", 256);
    EXPECT_EQ(b.size(), 517u);
    b.u32(1);                                   // E
    EXPECT_EQ(b.size(), 521u);                  // section offset
    b.name("sector", 100);                      // 521..621
    b.u32(1);                                   // P = 1
    EXPECT_EQ(b.size(), 625u);                  // placement record offset
    b.f32s({1, 2, 3}).fill(24, 7);              // origin, reserved
    // A 4x4 matrix with the translation in elements 12 to 14, here 10, 20, 30, so a reader that
    // transposed or shifted it would be noticed.
    b.f32s({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1});
    b.f32s({-1, -1, -1, 1, 1, 1}).u32(0);       // bounds, object
    EXPECT_EQ(b.size(), 753u);
    b.u32(0);                                   // Q = 0
    h.block0_at = b.size();
    EXPECT_EQ(h.block0_at, 757u);
    // The item is two array lengths, 1 and 0, with the single value 99 between them: three words,
    // hence the 12 bytes expected as the block's length, counted from 761, just after the item
    // count.
    b.u32(1).u32(1).u32(99).u32(0);             // block 0: one item, arrays of 1 and 0
    // The absent marker stands in place of the count and nothing follows it, so block 2 begins 20
    // bytes after block 0: 757 + 4 + 12 + 4 = 777.
    b.u32(0xFFFFFFFF);                          // block 1 absent
    b.u32(0);                                   // block 2 empty
    EXPECT_EQ(b.size(), 781u);                  // body end
    b.u32(0);                                   // extra names
    h.text_length_at = b.size();
    b.u32(uint32_t(text.size()));
    for (char c : text) b.u8(uint8_t(c));
    h.sky_flag_at = b.size();
    b.u32(sky ? 1 : 0);
    if (sky) {
        for (const char* n : {"ft.jpg", "bk.jpg", "lf.jpg", "rt.jpg", "up.jpg", "dn.jpg"}) b.name(n, 256);
    }
    // The lights come after the names, text and sky rather than inside the section body, which is
    // why a section keeps both body_end and light_offset.
    h.light_block_at = b.size();
    b.u32(1);                                   // one light
    b.u32(3).f32s({0.9f, 0.8f, 0.7f, 1});       // directional, diffuse
    // Completes the 104-byte record: 4 for the type, 16 diffuse, 32 specular and ambient, 12
    // position, 12 direction and 28 for the seven remaining floats.
    b.fill(32).f32s({0, 0, 0}).f32s({0, -1, 0}).fill(28);
    // The block has a fixed size whatever its light count, so the unused slots are padded: 5,208
    // less the count and one record leaves 5,100 bytes.
    b.fill(5208 - 4 - 104);
    EXPECT_EQ(b.size(), h.light_block_at + 5208);
    b.u8(0xA1).fill(3).fill(8, 0xB2).fill(4, 0xC3);  // tails
    return h;
}

TEST(WorldFile, HandLaidFileKeepsEveryOffset) {
    // The explicit length of 3 keeps the trailing NUL in the file; the reader is expected to strip
    // it and return "ab".
    HandWorld h = hand_world(std::string("ab\0", 3));
    auto r = read_wld(h.b.b);
    ASSERT_TRUE(r) << r.text();
    const WorldFile& w = r.value;
    EXPECT_EQ(w.version, 15);
    EXPECT_EQ(w.name, "town");
    EXPECT_EQ(w.object_names, std::vector<std::string>{"crate"});
    ASSERT_EQ(w.sections.size(), 1u);
    const WorldSection& s = w.sections[0];
    EXPECT_EQ(s.name, "sector");
    EXPECT_EQ(s.offset, 521u);
    ASSERT_EQ(s.placements.size(), 1u);
    EXPECT_EQ(s.placements[0].offset, 625u);
    EXPECT_TRUE(s.aux_records.empty());
    EXPECT_TRUE(s.blocks[0].present);
    EXPECT_EQ(s.blocks[0].count, 1u);
    EXPECT_EQ(s.blocks[0].offset, 761u);
    EXPECT_EQ(s.blocks[0].length, 12u);
    EXPECT_FALSE(s.blocks[1].present);
    EXPECT_EQ(s.blocks[2].count, 0u);
    EXPECT_EQ(s.blocks[2].length, 0u);
    EXPECT_EQ(s.body_end, 781u);
    EXPECT_EQ(w.text, "ab");
    EXPECT_EQ(w.sky_flag, 0u);
    EXPECT_TRUE(w.sky.empty());
    EXPECT_EQ(s.light_offset, h.light_block_at);
    ASSERT_EQ(s.lights.size(), 1u);
    EXPECT_EQ(s.lights[0].offset, h.light_block_at + 4);
    EXPECT_EQ(s.lights[0].type, 3u);
    EXPECT_EQ(s.lights[0].diffuse(), (eng::Vec3{0.9f, 0.8f, 0.7f}));
    EXPECT_EQ(s.lights[0].direction(), (eng::Vec3{0, -1, 0}));
    // The first byte of one tail and the last bytes of the other two are enough to show that the
    // 4, 8 and 4 byte pieces are split at the right places.
    EXPECT_EQ(s.tail_a[0], 0xA1);
    EXPECT_EQ(s.tail_b[7], 0xB2);
    EXPECT_EQ(s.tail_c[3], 0xC3);

    auto p = parse_placement(s.placements[0]);
    ASSERT_TRUE(p) << p.text();
    EXPECT_EQ(p.value.offset, 625u);
    EXPECT_EQ(p.value.origin, (eng::Vec3{1, 2, 3}));
    EXPECT_EQ(p.value.reserved[23], 7);
    EXPECT_EQ(p.value.transform[12], 10);
    EXPECT_EQ(p.value.transform[14], 30);
    EXPECT_EQ(p.value.bounds[5], 1);
    EXPECT_EQ(p.value.object, 0u);

    // Six sky names follow a set sky flag.
    HandWorld with_sky = hand_world("", true);
    auto sky = read_wld(with_sky.b.b);
    ASSERT_TRUE(sky) << sky.text();
    EXPECT_EQ(sky.value.sky, (std::vector<std::string>{"ft.jpg", "bk.jpg", "lf.jpg", "rt.jpg", "up.jpg", "dn.jpg"}));
}

TEST(WorldFile, FaultsGiveTheirCodes) {
    struct Case {
        const char* what;
        void (*spoil)(HandWorld&);
        Result code;
    };
    // Limits are inclusive: an array length of 1,000,000 passes the range check and fails only for
    // lack of data, while 1,000,001 is refused as a count. Only the middle block may be absent.
    // With the sky flag set but no names written, six 256-byte names consume 1,536 of the 5,224
    // bytes left, and the remaining 3,688 cannot hold a light block.
    const Case cases[] = {
        {"one more byte", [](HandWorld& h) { h.b.u8(0); }, Result::trailing_bytes},
        {"one byte short", [](HandWorld& h) { h.b.b.pop_back(); }, Result::short_read},
        {"version 14", [](HandWorld& h) { h.b.b[0] = 14; }, Result::unsupported_version},
        {"block 0 absent", [](HandWorld& h) { h.b.put_u32(h.block0_at, 0xFFFFFFFF); }, Result::count_out_of_range},
        {"block 2 absent", [](HandWorld& h) { h.b.put_u32(h.block0_at + 20, 0xFFFFFFFF); }, Result::count_out_of_range},
        {"array over a million", [](HandWorld& h) { h.b.put_u32(h.block0_at + 4, 1000001); }, Result::count_out_of_range},
        {"array past the end", [](HandWorld& h) { h.b.put_u32(h.block0_at + 4, 1000000); }, Result::short_read},
        {"51 lights", [](HandWorld& h) { h.b.put_u32(h.light_block_at, 51); }, Result::count_out_of_range},
        {"light type 0", [](HandWorld& h) { h.b.put_u32(h.light_block_at + 4, 0); }, Result::malformed_record},
        {"light type 4", [](HandWorld& h) { h.b.put_u32(h.light_block_at + 4, 4); }, Result::malformed_record},
        {"NaN in a light", [](HandWorld& h) { h.b.put_f32(h.light_block_at + 8, kNaN); }, Result::non_finite_geometry},
        {"object names over 100,000", [](HandWorld& h) { h.b.put_u32(257, 100001); }, Result::count_out_of_range},
        {"sections over 10,000", [](HandWorld& h) { h.b.put_u32(517, 10001); }, Result::count_out_of_range},
        {"text over 4,096", [](HandWorld& h) { h.b.put_u32(h.text_length_at, 4097); }, Result::count_out_of_range},
        {"sky flag without names", [](HandWorld& h) { h.b.put_u32(h.sky_flag_at, 2); }, Result::short_read},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh valid file, so exactly one fault is present and the code
        // can be blamed on it.
        HandWorld h = hand_world(std::string("ab\0", 3));
        c.spoil(h);
        EXPECT_EQ(read_wld(h.b.b).code, c.code) << c.what;
    }
    // A NaN in a slot beyond the count is never looked at.
    HandWorld h = hand_world(std::string("ab\0", 3));
    // Skips the light count and the whole first record, then lands on the second float of slot 1,
    // which a count of 1 leaves unused.
    h.b.put_f32(h.light_block_at + 4 + 104 + 8, kNaN);
    EXPECT_TRUE(read_wld(h.b.b));
    EXPECT_EQ(read_wld({}).code, Result::short_read);
}

TEST(WorldFile, TextLengthsAndTrailingNuls) {
    // Exactly 4,096 characters is still allowed; the fault table covers 4,097.
    EXPECT_TRUE(read_wld(hand_world(std::string(4096, 'x')).b.b));
    auto nuls = read_wld(hand_world(std::string(5, '\0')).b.b);
    ASSERT_TRUE(nuls);
    EXPECT_EQ(nuls.value.text, "");
    // Only NULs at the end are dropped. The one between the letters stays, so five stored
    // characters come back as three.
    auto inner = read_wld(hand_world(std::string("a\0b\0\0", 5)).b.b);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner.value.text, std::string("a\0b", 3));
}

TEST(WorldFile, PlacementCheck) {
    HandWorld h = hand_world();
    auto w = read_wld(h.b.b);
    ASSERT_TRUE(w);
    RawRecord record = w.value.sections[0].placements[0];
    // Four 0xFF bytes would be a NaN if read as a float, but bytes 12 to 35 are reserved and take
    // no part in the finite check.
    record.bytes[12] = 0xFF, record.bytes[13] = 0xFF, record.bytes[14] = 0xFF, record.bytes[15] = 0xFF;  // reserved
    EXPECT_TRUE(parse_placement(record));
    // One float from each checked group: the first of the origin, the last of the transform (36 +
    // 60) and the last of the bounds (100 + 20).
    for (size_t at : {size_t(0), size_t(36 + 60), size_t(100 + 20)}) {
        RawRecord bad = record;
        std::memcpy(&bad.bytes[at], &kNaN, 4);
        EXPECT_EQ(parse_placement(bad).code, Result::non_finite_geometry) << at;
    }
    RawRecord cut = record;
    cut.bytes.pop_back();
    EXPECT_EQ(parse_placement(cut).code, Result::malformed_record);
}

TEST(WorldFile, WriterMadeFileReadsBack) {
    fixtures::WldSpec desc;
    desc.name = "writer";
    desc.object_names = {"a", "b"};
    for (int s = 0; s < 3; ++s) {
        fixtures::WldSection section;
        section.name = "section " + std::to_string(s);
        // Counts differ from section to section (1, 2, 3 placements and 0, 1, 2 auxiliary
        // records), so data credited to the wrong section shows up.
        for (int p = 0; p < s + 1; ++p) {
            Placement pl;
            pl.origin = {float(p), 0, 0};
            pl.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(s), float(p), 5, 1};
            pl.object = uint32_t(p % 2);
            section.placements.push_back(pl);
        }
        section.aux_records = uint32_t(s);
        section.blocks[0].items = {{{1, 2}, {3}}};
        section.blocks[1].present = s != 1;
        section.blocks[2].items = {{{4, 5, 6}, {}}, {{}, {}}};
        section.lights = {fixtures::light(1, {1, 1, 1}, {0, 0, 0}), fixtures::light(3, {0.5f, 0.5f, 0.5f}, {1, -1, 0})};
        desc.sections.push_back(section);
    }
    desc.extra_names = {"x"};
    desc.text = "hello";
    desc.sky_flag = 7;
    desc.sky = {"1", "2", "3", "4", "5", "6"};
    auto r = read_wld(fixtures::write_wld(desc));
    ASSERT_TRUE(r) << r.text();
    ASSERT_EQ(r.value.sections.size(), 3u);
    for (int s = 0; s < 3; ++s) {
        const WorldSection& got = r.value.sections[size_t(s)];
        EXPECT_EQ(got.name, desc.sections[size_t(s)].name);
        ASSERT_EQ(got.placements.size(), size_t(s + 1));
        EXPECT_EQ(got.aux_records.size(), size_t(s));
        EXPECT_EQ(got.blocks[1].present, s != 1);
        EXPECT_EQ(got.blocks[2].count, 2u);
        // Twenty bytes are five words: a length and three values for the first item, then a lone
        // zero length for the second.
        EXPECT_EQ(got.blocks[2].length, 4u * 5);
        ASSERT_EQ(got.lights.size(), 2u);
        EXPECT_EQ(got.lights[1].direction(), (eng::Vec3{1, -1, 0}));
        // The last placement of section s has p equal to s, which gives the expected object index
        // s % 2.
        auto p = parse_placement(got.placements.back());
        ASSERT_TRUE(p);
        EXPECT_EQ(p.value.transform[12], float(s));
        EXPECT_EQ(p.value.object, uint32_t(s % 2));
    }
    EXPECT_EQ(r.value.sky.size(), 6u);
    EXPECT_EQ(r.value.text, "hello");
    EXPECT_EQ(r.value.extra_names, std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace kv1::data
