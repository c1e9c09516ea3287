/*
 * Checks the reader against bytes laid out by hand and against a file from the fixture writer, and
 * the suffix rule against a table of names. hand_env builds the valid file that the fault cases
 * then shorten or spoil at one float. Because its offsets do not come from the writer, a layout
 * mistake shared by writer and reader would still show.
 */
#include "Game/Data/Maps/placement_file.h"

#include <gtest/gtest.h>

#include <limits>

#include "Game/Data/Maps/map_test_bytes.h"
#include "Tools/fixtures/map_writer.h"

namespace kv1::data {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Count at 0; record i at 4 + 640 i: label 0, object 256, a 512, b 524, unread 536, transform
// 548, unread 612..640.
test::Bytes hand_env(int records) {
    test::Bytes b;
    b.u32(uint32_t(records));
    for (int i = 0; i < records; ++i) {
        b.name("label " + std::to_string(i), 256).name("Crate_SECTOR", 256);
        b.f32s({1, 2, 3}).f32s({4, 5, 6}).fill(12, 0xFF);  // the unread 12 bytes hold NaNs
        // Values differ between records, so reading from the wrong record shows: record 1 holds
        // 100 to 115.
        for (int k = 0; k < 16; ++k) b.f32(float(k + 100 * i));
        b.fill(28, 0xFF);
    }
    EXPECT_EQ(b.size(), 4u + 640u * size_t(records));
    return b;
}

TEST(PlacementFile, HandLaidFile) {
    auto r = read_obj_env(hand_env(2).b);
    ASSERT_TRUE(r) << r.text();
    ASSERT_EQ(r.value.size(), 2u);
    // The count's 4 bytes plus one record of 640.
    EXPECT_EQ(r.value[1].offset, 644u);
    EXPECT_EQ(r.value[1].label, "label 1");
    EXPECT_EQ(r.value[1].object, "Crate_SECTOR");
    EXPECT_EQ(r.value[0].a, (eng::Vec3{1, 2, 3}));
    EXPECT_EQ(r.value[0].b, (eng::Vec3{4, 5, 6}));
    EXPECT_EQ(r.value[1].transform[0], 100);
    EXPECT_EQ(r.value[1].transform[15], 115);
}

// Each fault changes one thing, so the expected code has a single cause. The count of 100001 has
// no records behind it, which also shows that the limit is tested before the size.
TEST(PlacementFile, SizesAndFaults) {
    EXPECT_TRUE(read_obj_env(test::Bytes().u32(0).b).value.empty());
    EXPECT_EQ(read_obj_env(test::Bytes().u32(0).u8(0).b).code, Result::trailing_bytes);
    EXPECT_EQ(read_obj_env(test::Bytes().u8(0).b).code, Result::short_read);
    EXPECT_EQ(read_obj_env(test::Bytes().u32(100001).b).code, Result::count_out_of_range);
    test::Bytes cut = hand_env(2);
    cut.b.pop_back();
    EXPECT_EQ(read_obj_env(cut.b).code, Result::short_read);
    test::Bytes nan_b = hand_env(1);
    // 528 is the second float of b, which starts at 524.
    nan_b.put_f32(4 + 528, kNaN);
    EXPECT_EQ(read_obj_env(nan_b.b).code, Result::non_finite_geometry);
    test::Bytes nan_t = hand_env(1);
    // 60 bytes into the transform is its sixteenth and last float, so the check must cover the
    // whole array.
    nan_t.put_f32(4 + 548 + 60, kNaN);
    EXPECT_EQ(read_obj_env(nan_t.b).code, Result::non_finite_geometry);
}

// Covers either case of the suffix, digits without an underscore, a bare suffix, and a name that
// is trimmed to nothing.
TEST(PlacementFile, PropNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"House_SECTOR", "House"}, {"tower_12_Sector", "tower"}, {"pipe3_SECTOR", "pipe3"},
        {"_SECTOR", "_SECTOR"},    {"wall", "wall"},             {"12_SECTOR", "12"},
        {"a__7_sector", "a_"},     {"x_SECTORS", "x_SECTORS"},   {"_1_SECTOR", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(strip_sector_suffix(in), out) << in;
}

TEST(PlacementFile, WriterMadeFileReadsBack) {
    std::vector<EnvPlacement> records(3);
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].label = "l" + std::to_string(i);
        records[i].object = "prop" + std::to_string(i);
        records[i].a = {float(i), 0, 0};
        records[i].transform[12] = float(i) * 10;
    }
    auto r = read_obj_env(fixtures::write_obj_env(records));
    ASSERT_TRUE(r) << r.text();
    ASSERT_EQ(r.value.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.value[i].object, records[i].object);
        EXPECT_EQ(r.value[i].a, records[i].a);
        EXPECT_EQ(r.value[i].transform, records[i].transform);
    }
}

}  // namespace
}  // namespace kv1::data
