/*
 * Pins down the kind names, result texts, entry handles and Reader of basics.h, then the key and
 * text helpers of keys.h. The tests need no files: each feeds literals to the functions and
 * compares exact results. The tables of cases hold the edge inputs, such as empty keys, dotted
 * folders and leading dots, so a changed rule shows up as a named failing case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Data/Archives/basics.h"
#include "Game/Data/Archives/keys.h"

namespace kv1::data {
namespace {

TEST(Basics, KindNamesAndResultTexts) {
    const char* names[] = {"area", "weapon", "force", "lobby", "menu", "effect", "sound", "clan", "scr"};
    // The position in names is the numeric value of the kind, so this also fixes the order of
    // Kind. A new kind needs an entry here, since the loop runs up to kind_count.
    for (int k = 0; k < kind_count; ++k) EXPECT_STREQ(kind_name(Kind(k)), names[k]);
    EXPECT_STREQ(kind_name(9), "?");
    EXPECT_STREQ(kind_name(-1), "?");

    EXPECT_STREQ(result_text(Result::ok), "ok");
    EXPECT_STREQ(result_text(Result::entry_outside_file), "archive entry outside the file");
    EXPECT_STREQ(result_text(Result::entry_ambiguous), "archive entry name is ambiguous");
    EXPECT_STREQ(result_text(Result::unreadable), "file could not be read");
    // 4 and 15 stand for numbers that have no text of their own; they must give the fallback text.
    EXPECT_STREQ(result_text(Result(4)), "unknown result");
    EXPECT_STREQ(result_text(Result(15)), "unknown result");

    EntryHandle h = make_entry_handle(7, 0xABCDEF01u);
    // The entry number fills the upper 32 bits and the archive number the lower 32: 0xABCDEF01
    // above, 0x00000007 below.
    EXPECT_EQ(h, 0xABCDEF0100000007ull);
    EXPECT_EQ(handle_archive(h), 7u);
    EXPECT_EQ(handle_entry(h), 0xABCDEF01u);
}

TEST(Basics, ReaderChecksBeforeItAdvances) {
    const uint8_t bytes[] = {1, 0, 0, 0, 'a', 'b', 0, 'z', 'x', 'y', 'w'};
    Reader r(bytes, sizeof bytes);
    uint32_t v = 0;
    ASSERT_EQ(r.u32(v), Result::ok);
    EXPECT_EQ(v, 1u);
    auto s = r.fixed_string(4);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.value, "ab");  // stops at the NUL, the field is used whole
    EXPECT_EQ(r.position, 8u);
    // Three of the eleven bytes are left, so a read of four fails. The position must stay at 8, or
    // the read of three further down would not find "xyw".
    EXPECT_EQ(r.fixed_string(4).code, Result::short_read);
    EXPECT_EQ(r.position, 8u);
    EXPECT_EQ(r.u32(v), Result::short_read);
    EXPECT_EQ(r.position, 8u);
    auto rest = r.fixed_string(3);
    EXPECT_EQ(rest.value, "xyw");  // no NUL: all of the field
    EXPECT_EQ(r.left(), 0u);
}

TEST(Keys, EntryKeyHelpers) {
    EXPECT_EQ(normalize_entry_key("Ground\\Town\\LEVEL1.MAP"), "ground/town/level1.map");
    EXPECT_EQ(normalize_entry_key("A//B"), "a//b");  // only case and separators

    struct Case {
        const char* key;
        const char* file;
        const char* stem;
        const char* folder;
        const char* no_extension;
    };
    // Columns are key, file name, stem, folder and key without extension. Only the last extension
    // goes, so "Town.Tar.GZ" keeps ".Tar", and a key ending in "/" has an empty file name.
    const Case cases[] = {
        {"ground/town.map", "town.map", "town", "ground", "ground/town"},
        {"maps.old/town", "town", "town", "maps.old", "maps.old/town"},
        {"Town.Tar.GZ", "Town.Tar.GZ", "Town.Tar", "", "Town.Tar"},
        {"x/.hidden", ".hidden", ".hidden", "x", "x/.hidden"},
        {"folder/", "", "", "folder", "folder/"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(entry_file_name(c.key), c.file);
        EXPECT_EQ(entry_stem(c.key), c.stem);
        EXPECT_EQ(entry_folder(c.key), c.folder);
        EXPECT_EQ(entry_without_extension(c.key), c.no_extension);
    }

    EXPECT_EQ(pack_prefix("x/desert01/ground/a.map"), "x/desert01/");
    EXPECT_EQ(pack_prefix("x/desert01/"), "x/desert01/");
    // Without the closing "/" the text after "x/" is a file name, not a pack folder.
    EXPECT_EQ(pack_prefix("x/desert01"), "");
    EXPECT_EQ(pack_prefix("x//a"), "");
    EXPECT_EQ(pack_prefix("ground/x/a/b"), "");
    EXPECT_EQ(pack_prefix("X/a/b"), "");  // keys are lowered before they get here
}

TEST(Keys, MapDisplayNames) {
    // The prefix counts only with all five characters: "kv_m_" leaves an empty name, while "kv_m"
    // is kept and shown as "Kv M".
    const std::pair<const char*, const char*> cases[] = {
        {"ground/kv_m_desert_camp.map", "Desert Camp"},
        {"KV_M_Town.MAP", "Town"},
        {"ground\\kv_m_2fort_night.map", "2Fort Night"},
        {"kv_m_", ""},
        {"kv_m", "Kv M"},
        {".map", ".Map"},  // a leading dot is no extension
        {"maps/", ""},
        {"a.b.c", "A.B"},
        {"o'neil_yard", "O'Neil Yard"},
    };
    for (const auto& [key, name] : cases) EXPECT_EQ(map_display_name(key), name) << key;
}

TEST(Keys, MaterialNames) {
    EXPECT_STREQ(material_name(0), "Soil");
    EXPECT_STREQ(material_name(8), "Concret");
    EXPECT_STREQ(material_name(12), "Sand");
    EXPECT_STREQ(material_name(13), "Default");
    EXPECT_STREQ(material_name(-1), "Default");
}

// In the invalid case the literal is split before "cd", because a hex escape takes in all hex
// digits that follow it. Its last byte, 0x80, has no partner and still gives one "?".
TEST(Text, DecodesCodePage949) {
    EXPECT_EQ(decode_text(std::string_view("plain ascii\r\n")), "plain ascii\r\n");
    // EUC-KR syllables and one (the first) that only the full code page 949 has
    EXPECT_EQ(decode_text(std::string_view("\x8c\x63\xb9\xe6 \xc7\xd1\xb1\xb9")), "똠방 한국");
    // Not valid CP949: each non-ASCII pair becomes "?", ASCII kept
    EXPECT_EQ(decode_text(std::string_view("ab\xff\xff" "cd\x80")), "ab?cd?");
    std::vector<uint8_t> bytes = {0xb5, 0xb5, 0xbd, 0xc3};
    // A vector of bytes selects the span overload, which must decode just as the string_view one
    // does.
    EXPECT_EQ(decode_text(bytes), "도시");
}

}  // namespace
}  // namespace kv1::data
