/*
 * Runs real commands to check that arguments reach a program unchanged, that its output comes back
 * line by line with its exit code, and that a program which cannot be started is reported as a
 * failure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Platform/process.h"

namespace eng {
namespace {

TEST(Process, ArgumentsArriveAsTheyStand) {
    // Blanks, quotes and shell words stay inside their own argument: no shell reads the list.
    const std::vector<std::string> words = {"a folder/with spaces", "\"quoted\" 'too'", "$HOME; rm -rf x", ""};
    // The script prints each argument in brackets on its own line, so the empty word shows as [].
    // The last "sh" becomes $0 and is not printed.
    std::vector<std::string> argv = {"/bin/sh", "-c", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done", "sh"};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<std::string> lines;
    EXPECT_EQ(run_process_lines(argv, [&](const std::string& l) { lines.push_back(l); }), 0);
    ASSERT_EQ(lines.size(), words.size());
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(lines[i], "[" + words[i] + "]");
}

TEST(Process, ExitCodesAndMissingPrograms) {
    EXPECT_EQ(run_process_lines({"/bin/sh", "-c", "exit 3"}, nullptr), 3);
    EXPECT_EQ(run_process_lines({"/nonexistent/program"}, nullptr), -1);
    int error = 0;
    EXPECT_FALSE(start_process({"/nonexistent/program"}, {}, &error));
    EXPECT_NE(error, 0);
    EXPECT_FALSE(start_process({}, {}, &error));
    EXPECT_TRUE(std::filesystem::exists(exe_path()));
}

}  // namespace
}  // namespace eng
