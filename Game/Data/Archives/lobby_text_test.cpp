/*
 * Checks the lobby texts twice: read from a client folder that the fixtures write to a temporary
 * place, and parsed straight from a literal. The first test covers the path from archive to
 * records, the second the rules for single lines. Expected values of the first come from the same
 * fixtures, so both sides change together.
 */
#include "Game/Data/Archives/lobby_text.h"

#include <gtest/gtest.h>

#include "Game/Data/Archives/client_folder.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace kv1::data {
namespace {

TEST(LobbyText, MapNamesAndNoticeFromTheStandardFolder) {
    fixtures::TempFolder dir("lobby");
    std::string error;
    ASSERT_TRUE(fixtures::standard_client_folder().write(dir.path(), &error)) << error;
    ClientFolder folder;
    ASSERT_TRUE(folder.set_folder(dir.path()));

    std::vector<MapName> names = read_map_names(folder);
    std::vector<MapName> want = fixtures::standard_map_names();
    ASSERT_EQ(names.size(), want.size());  // the comment and the bad line are skipped
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i].id, want[i].id);
        EXPECT_EQ(names[i].texts, want[i].texts) << i;
    }

    auto notice = read_lobby_text(folder, "NOTICE.TXT");
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, fixtures::standard_notice());
    EXPECT_FALSE(read_lobby_text(folder, "missing.txt"));
    // A ClientFolder with no folder set gives an empty list, not an error.
    EXPECT_TRUE(read_map_names(ClientFolder()).empty());
}

TEST(LobbyText, MapNameLines) {
    const char* text =
        "7\tkv_m_a.map\tA\r\n"              // missing texts stay empty
        "\r\n"
        "  8 \t b \t\tc\n"                  // fields are trimmed; an empty one keeps its place
        "-3\tneg\n"
        "x1\tbad id\n"
        "9\n"                               // no texts at all
        "10\t1\t2\t3\t4\t5\t6\t7\n"         // more than six texts
        "11\t1\t2\t3\t4\t5\t6";
    std::vector<MapName> names = parse_map_names(text);
    // Of the eight lines four remain: 7, 8, -3 and 11. The blank line, the id "x1", the line
    // without texts and the one with seven texts are dropped without ending the parse.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0].id, 7);
    EXPECT_EQ(names[0].texts[1], "A");
    EXPECT_EQ(names[0].texts[2], "");
    EXPECT_EQ(names[1].id, 8);
    EXPECT_EQ(names[1].texts[0], "b");
    EXPECT_EQ(names[1].texts[1], "");
    EXPECT_EQ(names[1].texts[2], "c");
    EXPECT_EQ(names[2].id, -3);
    EXPECT_EQ(names[3].id, 11);
    EXPECT_EQ(names[3].texts[5], "6");
}

}  // namespace
}  // namespace kv1::data
