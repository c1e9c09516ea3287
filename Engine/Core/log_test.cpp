/*
 * Exercises the log end to end against real files: a test configures or opens the log, prints, and
 * compares the lines read back from disk. The log's state is shared by the whole process, so the
 * fixture gives each test its own folder and afterwards puts back the default limits and closes
 * the file. Time windows are driven by a fake clock, and a second running copy is imitated with
 * flock on separately opened descriptors.
 */
#include "Engine/Core/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs going on at the same time out of each
        // other's folders.
        dir_ = fs::temp_directory_path() /
               ("log_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        path_ = (dir_ / "game.log").string();
    }
    void TearDown() override {
        // The limits go first: set_limits may still write pending counts to the open file, which
        // the next call then closes before the folder is removed. It also drops a clock that
        // captured a local of the finished test; a print before this point could still call it.
        eng::log::set_limits({});
        eng::log::open("", false);
        fs::remove_all(dir_);
    }
    static std::vector<std::string> lines_of(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::string text = all.str();
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
            lines.push_back(text.substr(start, at - start));
        // A last line without its break is marked, so a line cut short fails the comparison
        // instead of passing for a whole one.
        if (start < text.size()) lines.push_back(text.substr(start) + "<no line break>");
        return lines;
    }
    // The part after "hh:mm:ss ".
    static std::string body(const std::string& line) { return line.size() > 9 ? line.substr(9) : ""; }

    fs::path dir_;
    std::string path_;
};

TEST_F(LogTest, LineHasLocalTimeTagAndMessage) {
    auto hms = [] {
        time_t now = time(nullptr);
        tm parts{};
        localtime_r(&now, &parts);
        char text[16];
        strftime(text, sizeof text, "%H:%M:%S", &parts);
        return std::string(text);
    };
    eng::log::open(path_, false);
    std::string before = hms();
    eng::log::print(eng::log::info, "Server: %d players on %s", 12, "map");
    std::string after = hms();
    eng::log::close();

    auto lines = lines_of(path_);
    ASSERT_EQ(lines.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, std::regex(R"((\d\d:\d\d:\d\d) \[info \] Server: 12 players on map)")))
        << lines[0];
    // The second may tick over between the calls, so the stamp may match the time taken just
    // before or just after the print.
    EXPECT_TRUE(m[1] == before || m[1] == after) << m[1] << " not in " << before << ".." << after;
}

TEST_F(LogTest, LevelTags) {
    eng::log::open(path_, false);
    for (int level : {0, 1, 2, 3, 7, -1}) eng::log::print(level, "x");
    eng::log::close();
    auto lines = lines_of(path_);
    ASSERT_EQ(lines.size(), 6u);
    const char* want[] = {"[debug] x", "[info ] x", "[warn ] x", "[error] x", "[?] x", "[?] x"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(body(lines[i]), want[i]);
}

TEST_F(LogTest, LongMessageIsCutTo2047Bytes) {
    std::string big(3000, 'a');
    // A cycling alphabet shows a shifted or repeated piece, which a run of one letter would hide.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
    eng::log::open(path_, false);
    eng::log::print(eng::log::warn, "%s", big.c_str());
    eng::log::print(eng::log::warn, "after");
    // The crash path measures its message with strnlen rather than vsnprintf, so its cut is a
    // separate case. The short line printed before it shows that a cut line still ends with its
    // break.
    eng::log::print_unlocked_for_crash(eng::log::error, big.c_str());
    eng::log::close();
    auto lines = lines_of(path_);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(body(lines[0]), "[warn ] " + big.substr(0, 2047));
    EXPECT_EQ(body(lines[1]), "[warn ] after");
    EXPECT_EQ(body(lines[2]), "[error] " + big.substr(0, 2047));
}

TEST_F(LogTest, OpenSwitchesFilesAndEmptyPathLeavesNone) {
    std::string second = (dir_ / "second.log").string();
    eng::log::open(path_, false);
    eng::log::print(eng::log::info, "one");
    eng::log::open(second, false);
    eng::log::print(eng::log::info, "two");
    eng::log::open("", false);
    // This must reach neither file: second.log was closed by the open with an empty path.
    eng::log::print(eng::log::info, "three");
    eng::log::close();
    auto first_lines = lines_of(path_);
    auto second_lines = lines_of(second);
    ASSERT_EQ(first_lines.size(), 1u);
    EXPECT_EQ(body(first_lines[0]), "[info ] one");
    ASSERT_EQ(second_lines.size(), 1u);
    EXPECT_EQ(body(second_lines[0]), "[info ] two");

    // Opening truncates; a path that cannot be opened leaves no file and no complaint.
    eng::log::open(path_, false);
    eng::log::close();
    EXPECT_TRUE(lines_of(path_).empty());
    eng::log::open((dir_ / "missing" / "game.log").string(), false);
    eng::log::print(eng::log::info, "lost");
    // Opening creates the file but not its parent folder.
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(LogTest, ConsoleGetsThePlainLineWhenNotATerminal) {
    eng::log::open(path_, true);
    ::testing::internal::CaptureStdout();
    // The log writes straight to the standard output descriptor; the capture redirects that
    // descriptor, so it sees the bytes without any flush of stdio.
    eng::log::print(eng::log::error, "to %s", "both");
    std::string out = ::testing::internal::GetCapturedStdout();
    eng::log::open("", false);
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(\d\d:\d\d:\d\d \[error\] to both\n)"))) << out;
    auto lines = lines_of(path_);
    ASSERT_EQ(lines.size(), 1u);
    // The line is built once and handed to both channels, so even the time stamp must agree.
    EXPECT_EQ(lines[0] + "\n", out);

    ::testing::internal::CaptureStdout();
    eng::log::print(eng::log::info, "quiet");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(LogTest, ThreadsNeverMixLines) {
    constexpr int kThreads = 4;
    constexpr int kLines = 2000;
    eng::log::open(path_, false);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Long lines of one letter per thread make any interleaving visible.
            std::string fill(300 + t * 200, char('a' + t));
            for (int i = 0; i < kLines; ++i) {
                // A third of the lines bypass the mutex. They stay whole because each goes out as
                // one write to a descriptor opened with O_APPEND, so this branch checks that
                // property and not the lock.
                if (i % 3 == 2)
                    eng::log::print_unlocked_for_crash(eng::log::info, (std::to_string(t) + " " + fill).c_str());
                else
                    eng::log::print(eng::log::info, "%d %s", t, fill.c_str());
            }
        });
    }
    // The threads must finish before close, or their remaining lines would find no file and the
    // count would fall short of 8000.
    for (auto& thread : threads) thread.join();
    eng::log::close();

    auto lines = lines_of(path_);
    ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
    int count[kThreads] = {};
    for (const auto& line : lines) {
        std::string b = body(line);
        ASSERT_GT(b.size(), 10u) << line;
        // "[info ] " takes 8 characters, so the thread's digit is at index 8.
        int t = b[8] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        ASSERT_EQ(b, "[info ] " + std::to_string(t) + " " + std::string(300 + t * 200, char('a' + t)));
        ++count[t];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(count[t], kLines);
}

TEST_F(LogTest, RepeatedLinesOfAKindAreCountedAndWrittenOncePerWindow) {
    double now = 100;
    // The clock reads the local now by reference, so the test moves time by changing it. The
    // window starts at the first print, at 100.
    eng::log::set_limits({.lines_per_kind = 3, .window_seconds = 60, .clock = [&now] { return now; }});
    eng::log::open(path_, false);
    for (unsigned i = 1; i <= 7; ++i) eng::log::print(eng::log::info, "Peer %u connected", i);
    // Lines are counted by format, so this one has its own allowance although "Peer %u connected"
    // has used up its three.
    eng::log::print(eng::log::warn, "Peer %u dropped: %s", 4u, "flooding");
    now += 59.5;
    // At 159.5 the window is 59.5 s old, so peer 8 joins peers 4 to 7 as the fifth line left out.
    eng::log::print(eng::log::info, "Peer %u connected", 8u);  // still the first window
    now += 0.5;
    // At 160 the elapsed time equals window_seconds, which is enough to end the window. Peers 9 to
    // 11 then use the new allowance, and 12 to 14 are counted until close writes them.
    eng::log::print(eng::log::info, "Peer %u connected", 9u);  // a new one: the count first
    for (unsigned i = 10; i <= 14; ++i) eng::log::print(eng::log::info, "Peer %u connected", i);
    eng::log::close();  // the second window's count is not lost

    std::vector<std::string> bodies;
    for (const std::string& line : lines_of(path_)) bodies.push_back(body(line));
    const std::vector<std::string> want = {
        "[info ] Peer 1 connected",
        "[info ] Peer 2 connected",
        "[info ] Peer 3 connected",
        "[warn ] Peer 4 dropped: flooding",
        "[info ] 5 more lines of this kind left out in 60 s; the last: Peer 8 connected",
        "[info ] Peer 9 connected",
        "[info ] Peer 10 connected",
        "[info ] Peer 11 connected",
        "[info ] 3 more lines of this kind left out in 60 s; the last: Peer 14 connected",
    };
    EXPECT_EQ(bodies, want);
}

TEST_F(LogTest, TheFileRotatesBeforeALineWouldTakeItPastItsSize) {
    // Each line is "hh:mm:ss [info ] line NN" and a break: 25 bytes, so four fit in 100.
    eng::log::Limits limits;
    limits.rotate_bytes = 100;
    limits.kept_files = 2;
    eng::log::set_limits(limits);
    eng::log::open(path_, false);
    for (int i = 10; i < 24; ++i) eng::log::print(eng::log::info, "line %d", i);
    eng::log::close();

    const auto numbers = [](const std::string& path) {
        std::vector<int> out;
        for (const std::string& line : lines_of(path)) out.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
        return out;
    };
    EXPECT_EQ(numbers(path_ + ".2"), (std::vector<int>{14, 15, 16, 17}));
    EXPECT_EQ(numbers(path_ + ".1"), (std::vector<int>{18, 19, 20, 21}));
    EXPECT_EQ(numbers(path_), (std::vector<int>{22, 23}));
    EXPECT_FALSE(fs::exists(path_ + ".3"));
    for (const char* suffix : {"", ".1", ".2"}) EXPECT_LE(fs::file_size(path_ + suffix), 100u) << suffix;
}

}  // namespace

namespace {

TEST_F(LogTest, ACopyRunningBesideAnotherTakesTheNextNumberedLog) {
    // Another copy holds game.log and game-2.log: neither is cut or written by this one.
    std::vector<int> held;
    for (const char* name : {"game.log", "game-2.log"}) {
        const std::string path = (dir_ / name).string();
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the file is locked.
        std::ofstream(path) << "the other copy's line\n";
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        // A flock lock belongs to the open file description, so a second open in this same process
        // is refused just as another process would be.
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        held.push_back(fd);
    }
    EXPECT_EQ(eng::log::open_own(path_, false), (dir_ / "game-3.log").string());
    eng::log::print(eng::log::info, "third");
    for (const char* name : {"game.log", "game-2.log"}) {
        EXPECT_EQ(lines_of((dir_ / name).string()), std::vector<std::string>{"the other copy's line"}) << name;
    }
    // No close is needed before reading, since the log keeps nothing buffered in the process.
    const auto third = lines_of((dir_ / "game-3.log").string());
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(body(third[0]), "[info ] third");

    // Once the first copy is gone its log is free again, and a new run begins it afresh.
    ::close(held[0]);
    // open_own releases game-3.log itself, then tries the plain name first again. The file is
    // truncated once its lock is taken, so the other copy's line is gone and one line remains.
    EXPECT_EQ(eng::log::open_own(path_, false), path_);
    eng::log::print(eng::log::info, "first again");
    const auto first = lines_of(path_);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(body(first[0]), "[info ] first again");
    ::close(held[1]);

    // A folder that cannot hold a file: no log, and no path said.
    EXPECT_EQ(eng::log::open_own((dir_ / "missing" / "game.log").string(), false), "");
}

}  // namespace
