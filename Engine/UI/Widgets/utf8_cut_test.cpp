#include "Engine/UI/Widgets/utf8_cut.h"

#include <gtest/gtest.h>

#include <string>

namespace Tessel {
namespace {

TEST(Utf8CutTest, Table) {
    const std::string ga = "\xEA\xB0\x80";        // three bytes
    const std::string emoji = "\xF0\x9F\x98\x80";  // four bytes
    struct Case {
        std::string text;
        size_t max;
        size_t cut;
    };
    for (const Case& c : {Case{"abcdef", 3, 3}, Case{"abc", 3, 3}, Case{"ab", 5, 2},
                          Case{"a" + ga, 1, 1}, Case{"a" + ga, 2, 1}, Case{"a" + ga, 3, 1}, Case{"a" + ga, 4, 4},
                          Case{emoji + emoji, 7, 4}, Case{emoji + emoji, 4, 4}, Case{emoji, 3, 0},
                          // Malformed: a run of continuation bytes is no character to keep whole.
                          Case{"a\x80\x80\x80\x80\x80", 5, 5}, Case{"\x80\x80", 1, 1}}) {
        EXPECT_EQ(Utf8CutLength(c.text.data(), c.text.size(), c.max), c.cut) << c.text << " / " << c.max;
    }
    EXPECT_EQ(Utf8CutLength(nullptr, 10, 5), 0u);
}

}  // namespace
}  // namespace Tessel
