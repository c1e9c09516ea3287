/*
 * Checks the texture list reader with lists typed in as text, and once with a list made by the
 * fixture writer. The tables pair each input with the code it must give, so a new case needs only
 * a new row. Header and count faults are kept apart from line faults, which all run behind the
 * same valid header with a count of 1.
 */
#include "Game/Data/Maps/map_texture_list.h"

#include <gtest/gtest.h>

#include "Tools/fixtures/map_writer.h"

namespace kv1::data {
namespace {

ResultOf<std::vector<TextureListEntry>> parse(const std::string& text) {
    return read_texture_list(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(TextureList, ReadsEntriesUpToTheCount) {
    // The last line has no extension and would fail as malformed, so success shows that reading
    // stops at the count of 2.
    auto r = parse("junk first\n[Mapping Source Count] \t:  2\nWall.JPG\n  floor.dds 3  \nthis line is never parsed\n");
    ASSERT_TRUE(r) << r.text();
    ASSERT_EQ(r.value.size(), 2u);
    EXPECT_EQ(r.value[0].name, "Wall.JPG");
    EXPECT_FALSE(r.value[0].has_number);
    EXPECT_EQ(r.value[1].name, "floor.dds");
    EXPECT_TRUE(r.value[1].has_number);
    EXPECT_EQ(r.value[1].number, 3u);

    // CR LF endings with blank lines between entries.
    r = parse("[Mapping Source Count]:3\r\n\r\na.tga\r\n\r\n\r\nb.bmp 12\r\nc.png");
    ASSERT_TRUE(r) << r.text();
    ASSERT_EQ(r.value.size(), 3u);
    EXPECT_EQ(r.value[2].name, "c.png");

    EXPECT_TRUE(parse("[Mapping Source Count]:0").value.empty());
}

TEST(TextureList, LineForms) {
    struct Case {
        const char* line;
        Result code;
        const char* name;
        bool has_number;
        uint32_t number;
    };
    // Rows that expect an error leave the other fields as fillers. The two large numbers sit on
    // either side of the 32-bit limit: 4294967295 is kept, one more is out of range.
    const Case cases[] = {
        {"a.jpg.png", Result::ok, "a.jpg.png", false, 0},  // ".png" after jpg: the next dot counts
        {"a.jpgfoo", Result::malformed_record, "", false, 0},
        {"a.jpg 12 x", Result::malformed_record, "", false, 0},
        {"a.jpg7", Result::ok, "a.jpg", true, 7},
        {"pic.JPEG \t 42", Result::ok, "pic.JPEG", true, 42},
        {"x", Result::malformed_record, "", false, 0},
        {".dds", Result::malformed_record, "", false, 0},  // a dot in the first place is no separator
        {"b..dds", Result::ok, "b..dds", false, 0},
        {"big.tga 4294967296", Result::count_out_of_range, "", false, 0},
        {"max.tga 4294967295", Result::ok, "max.tga", true, 4294967295u},
    };
    for (const Case& c : cases) {
        auto r = parse(std::string("[Mapping Source Count]:1\n") + c.line);
        EXPECT_EQ(r.code, c.code) << c.line;
        // Values are compared only when both the row and the reader say ok, since a failed read
        // has no entry 0 to look at.
        if (r && c.code == Result::ok) {
            EXPECT_EQ(r.value[0].name, c.name) << c.line;
            EXPECT_EQ(r.value[0].has_number, c.has_number) << c.line;
            EXPECT_EQ(r.value[0].number, c.number) << c.line;
        }
    }
}

TEST(TextureList, HeaderFaults) {
    struct Case {
        const char* text;
        Result code;
    };
    // 100001 is one above texture_list_max_entries, while 99999999999 already fails in the digit
    // parser; both give the same code. In the last row two names stand against a count of 3, which
    // is malformed, not a shorter list.
    const Case cases[] = {
        {"[Mapping Source Count]", Result::malformed_record},   // nothing after it
        {"short", Result::malformed_record},
        {"[mapping source count]:1\na.dds", Result::malformed_record},
        {"[Mapping Source Count] 1\na.dds", Result::malformed_record},
        {"[Mapping Source Count]:  ", Result::malformed_record},
        {"[Mapping Source Count]: x", Result::malformed_record},
        {"[Mapping Source Count]:100001", Result::count_out_of_range},
        {"[Mapping Source Count]:99999999999", Result::count_out_of_range},
        {"[Mapping Source Count]:3\na.dds\nb.dds\n", Result::malformed_record},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.text).code, c.code) << c.text;
}

TEST(TextureList, WriterMadeListReadsBack) {
    // The third entry has the number 0 with has_number set, which must not come back as an entry
    // without a number. Its name also holds a space, which survives because a name ends at its
    // extension and not at white space.
    std::vector<TextureListEntry> entries = {{"ground/a.dds", 0, false}, {"B.TGA", 12, true}, {"c d.png", 0, true}};
    auto r = read_texture_list(fixtures::write_texture_list(entries));
    ASSERT_TRUE(r) << r.text();
    // Stops the test here on a wrong size, so the loop below cannot index past the end.
    ASSERT_EQ(r.value.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.value[i].name, entries[i].name);
        EXPECT_EQ(r.value[i].has_number, entries[i].has_number);
        EXPECT_EQ(r.value[i].number, entries[i].number);
    }
}

}  // namespace
}  // namespace kv1::data
