/*
 * Checks the crash report from outside the crashing process: for each kind of crash a forked child
 * opens a log, installs the handler and crashes, while the parent waits for the signal and then
 * matches the log line by line. A separate test looks up the reported build id in the executable's
 * own bytes.
 */
#include "Engine/Core/crash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "Engine/Core/files.h"
#include "Engine/Core/log.h"

#if defined(__SANITIZE_ADDRESS__)
#define CRASH_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CRASH_TEST_ASAN 1
#endif
#endif

// Outside any anonymous namespace, so the executable exports them and the report can name them.
namespace crash_fixture {

// The pointer itself is volatile, so the compiler cannot assume it is null and drop or replace the
// faulting store.
int* volatile null_target = nullptr;
volatile int recursion_limit = 1 << 30;

__attribute__((noinline)) void write_null() {
    *null_target = 42;
}

// Each call holds at least 512 bytes, so an 8 MB stack is gone within about 16,000 calls, long
// before the limit. Reading pad after the inner call keeps that call from becoming a jump that
// reuses the frame.
__attribute__((noinline)) int recurse(int depth) {
    volatile char pad[512];
    pad[0] = char(depth);
    if (depth < recursion_limit) return recurse(depth + 1) + pad[0];
    return pad[0];
}

__attribute__((noinline)) void call_abort() {
    std::abort();
}

void overflow_stack() {
    recurse(0);
}

}  // namespace crash_fixture

namespace {

namespace fs = std::filesystem;

// A missing file gives no lines; a last line without a newline still counts.
std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::string text = eng::fs::read_text(path).value_or("");
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

struct CrashCase {
    const char* name;
    void (*crash)();
    int signal;
    // The code and address_line are spliced into regular expressions, hence the escaped
    // parentheses in the cases; the two frame texts are plain substrings.
    const char* code;
    const char* address_line;  // null: none expected
    const char* first_frame;   // text the report's frame #00 contains
    const char* any_frame;     // text some frame contains
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

class CrashReport : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashReport, ChildLogEndsWithTheReport) {
#if defined(CRASH_TEST_ASAN)
    GTEST_SKIP() << "AddressSanitizer owns the fatal signals in this build";
#endif
    const CrashCase& c = GetParam();
    fs::path dir = fs::temp_directory_path() / ("crash_test_" + std::to_string(getpid()) + "_" + c.name);
    fs::create_directories(dir);
    fs::path log_path = dir / "game.log";

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child is meant to die by a signal, so it must not leave a core file each time.
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        eng::log::open(log_path.string(), false);
        eng::log::print(eng::log::info, "before the crash");
        eng::crash::install();
        c.crash();
        // Reached only if the crash function returns. _exit skips the exit handlers copied from
        // the parent, and the parent then fails on a normal exit status.
        _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Ending by the original signal shows that the handler raised it again after reporting.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);

    auto lines = read_lines(log_path);
    // The lines are in memory by now, so a failed check below leaves no directory behind.
    fs::remove_all(dir);
    // At least the marker line, the CRASH line and one frame.
    ASSERT_GE(lines.size(), 3u);
    const std::string prefix = R"(\d\d:\d\d:\d\d \[error\] )";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d\d:\d\d:\d\d \[info \] before the crash)")));
    EXPECT_TRUE(std::regex_match(
        lines[1], std::regex(prefix + "CRASH: exception 0x" + c.code + R"( at 0x[0-9a-f]+ \(build )" +
                             R"(\d{4}-\d\d-\d\d \d\d:\d\d UTC, pdb ([0-9a-f]+|none)\))")))
        << lines[1];
    // Index of the first frame: 2, or 3 when an address line comes between.
    size_t next = 2;
    if (c.address_line) {
        EXPECT_TRUE(std::regex_match(lines[next], std::regex(prefix + c.address_line))) << lines[next];
        ++next;
    }
    ASSERT_LT(next, lines.size()) << "no frames";
    EXPECT_LE(lines.size() - next, 32u);
    const std::regex frame(prefix + R"(  #(\d\d) ([^ ]+)\+0x[0-9a-f]+  ([^ ]+):0)");
    for (size_t i = next; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, frame)) << lines[i];
        // Frame numbers run from 00 without gaps, whichever captured frame the report started at.
        EXPECT_EQ(std::stoul(m[1]), i - next);
    }
    EXPECT_NE(lines[next].find(c.first_frame), std::string::npos) << lines[next];
    bool seen = false;
    for (size_t i = next; i < lines.size(); ++i) seen = seen || lines[i].find(c.any_frame) != std::string::npos;
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    EXPECT_TRUE(seen) << "no frame shows " << c.any_frame << ":\n" << all;
}

// In the abort case the signal is raised inside libc, so frame #00 lies there and call_abort shows
// only further down; no address line is expected.
INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashReport,
    ::testing::Values(
        // Frame #00 is the faulting function in the test program itself.
        CrashCase{"null_write", crash_fixture::write_null, SIGSEGV, "c0000005", R"(  writing address \(nil\))",
                  "write_null", "#00 eng_core_tests+0x"},
        // Runs on the alternate stack, or there would be no report at all.
        CrashCase{"stack_overflow", crash_fixture::overflow_stack, SIGSEGV, "c0000005",
                  R"(  writing address 0x[0-9a-f]+)", "recurse", "recurse"},
        CrashCase{"abort", crash_fixture::call_abort, SIGABRT, "c0000409", nullptr, "libc.so", "call_abort"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the crash test's pattern, this one does not accept "none": the test program must be
// linked with a build id.
TEST(BuildText, TimeAndTheExecutablesOwnBuildId) {
    std::string text = eng::build_text();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d UTC, pdb ([0-9a-f]+))")))
        << text;
    // The id must be the one in the file on disk: its note is "GNU\0" after the three sizes.
    std::string hex = m[1];
    std::string id;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) id += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    // The lengths are explicit because the bytes contain zeros. The header is three little-endian
    // 32-bit values: name size 4, id size, type 3. A 20-byte id gives 04 00 00 00, 14 00 00 00, 03
    // 00 00 00, then the name and the id.
    std::string note("\x04\0\0\0", 4);
    note += char(id.size());
    note += std::string("\0\0\0\x03\0\0\0GNU\0", 11);
    note += id;
    auto exe = eng::fs::read_text("/proc/self/exe");
    ASSERT_TRUE(exe);
    EXPECT_NE(exe->find(note), std::string::npos);
}

}  // namespace
