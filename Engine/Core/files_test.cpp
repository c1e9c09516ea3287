/*
 * Checks the whole-file reads and writes, the folder helpers and ReadOnlyFile against the real
 * file system. The fixture gives each of its tests an empty folder named after the process and the
 * test, and removes it afterwards. Tests set up a state with put(), which writes in place, then
 * act through write() or the eng::fs calls and read the result back. The umask and the environment
 * variables belong to the whole process, so tests that change them put the old values back.
 */
#include "Engine/Core/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("files_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that never reached TearDown may have left this folder behind; removing one that
        // does not exist is no error.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        // A folder without owner rights cannot be emptied, so they are added back first. Errors
        // are dropped here and below, so cleaning up does not throw.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir_, ignored);
    }
    // Truncates and writes the named file itself, with no ".tmp" and no lock, so old contents and
    // leftovers can be set up without the code under test.
    static void put(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static bool write(const fs::path& path, const std::string& text) {
        return eng::fs::write_atomic(path, text.data(), text.size());
    }
    fs::path dir_;
};

TEST_F(FilesTest, RoundTripKeepsEveryByte) {
    std::vector<uint8_t> bytes(100000);
    // The i / 256 term shifts the pattern in each block of 256 bytes, so misplaced data shows:
    // byte 10 is 70, byte 266 is 71.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 256);
    // A UTF-8 byte order mark, a CR LF pair and a zero byte: text handling might drop, translate
    // or stop at these.
    bytes[0] = 0xEF, bytes[1] = 0xBB, bytes[2] = 0xBF, bytes[3] = '\r', bytes[4] = '\n', bytes[5] = 0;
    fs::path path = dir_ / "blob.bin";
    ASSERT_TRUE(eng::fs::write_atomic(path, std::span<const uint8_t>(bytes)));
    auto back = eng::fs::read_file(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytes);
    auto text = eng::fs::read_text(path);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(fs::exists(dir_ / "blob.bin.tmp"));
}

// Pieces (an empty one among them) land one after another, in one file or through the atomic
// writer; a scratch file is only ever new: an existing file or a link at the path is refused
// and left as it was.
TEST_F(FilesTest, PiecesMakeOneFileAndScratchFilesAreOnlyNew) {
    // The empty piece passes through write_all without a system call and must not end the file
    // early.
    const std::vector<uint8_t> a = {1, 2, 3}, b = {}, c(70000, 0x5a);
    const std::span<const uint8_t> pieces[] = {a, b, c};
    std::vector<uint8_t> whole = a;
    whole.insert(whole.end(), c.begin(), c.end());
    ASSERT_TRUE(eng::fs::write_scratch_file(dir_ / "scratch.bin", pieces));
    EXPECT_EQ(eng::fs::read_file(dir_ / "scratch.bin"), whole);
    EXPECT_EQ(fs::status(dir_ / "scratch.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(eng::fs::write_atomic_pieces(dir_ / "atomic.bin", pieces));
    EXPECT_EQ(eng::fs::read_file(dir_ / "atomic.bin"), whole);

    EXPECT_FALSE(eng::fs::write_scratch_file(dir_ / "scratch.bin", std::span(pieces, 1)));
    EXPECT_EQ(eng::fs::read_file(dir_ / "scratch.bin"), whole);
    put(dir_ / "target.txt", "kept");
    fs::create_symlink(dir_ / "target.txt", dir_ / "link.bin");
    // Exclusive creation fails on a link even though its target exists, so nothing is written
    // through it.
    EXPECT_FALSE(eng::fs::write_scratch_file(dir_ / "link.bin", pieces));
    EXPECT_EQ(eng::fs::read_text(dir_ / "target.txt"), "kept");
}

TEST_F(FilesTest, MissingFoldersAreCreated) {
    fs::path path = dir_ / "a" / "b" / "c" / "settings.cfg";
    ASSERT_TRUE(write(path, "x = 1\r\n"));
    // A failed read becomes "?", which differs from the expected text, so it shows as a mismatch
    // and not as a use of an empty optional.
    EXPECT_EQ(eng::fs::read_text(path).value_or("?"), "x = 1\r\n");
}

TEST_F(FilesTest, EmptyFilesAndWhatCannotBeRead) {
    fs::path path = dir_ / "settings.cfg";
    put(path, "old contents");
    // No byte is written, yet the new empty file is still renamed over the old one.
    ASSERT_TRUE(write(path, ""));
    auto empty = eng::fs::read_file(path);
    ASSERT_TRUE(empty.has_value());  // present, length 0
    EXPECT_TRUE(empty->empty());
    ASSERT_TRUE(eng::fs::read_text(path).has_value());

    // A folder can be opened for reading on POSIX; it is the regular-file check after the open
    // that refuses it.
    EXPECT_FALSE(eng::fs::read_file(dir_));
    EXPECT_FALSE(eng::fs::read_text(dir_));
    EXPECT_FALSE(eng::fs::read_file(dir_ / "missing.cfg"));
}

TEST_F(FilesTest, LeftOverTemporaryFileIsIgnoredThenReplaced) {
    fs::path path = dir_ / "settings.cfg";
    fs::path tmp = dir_ / "settings.cfg.tmp";
    put(path, "good");
    put(tmp, std::string(5000, 'z'));  // longer than what comes next: must not survive
    EXPECT_EQ(eng::fs::read_text(path).value_or("?"), "good");
    // If the leftover were not cut to zero once locked, the result would be "new" followed by 4997
    // old z's.
    ASSERT_TRUE(write(path, "new"));
    EXPECT_EQ(eng::fs::read_text(path).value_or("?"), "new");
    EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(FilesTest, FailedWritesLeaveTheOldFile) {
    fs::path path = dir_ / "settings.cfg";
    put(path, "old");

    // The temporary file cannot be created: nothing is touched.
    fs::create_directory(dir_ / "settings.cfg.tmp");
    // Opening a folder for writing fails, which comes before the point where a failure unlinks the
    // ".tmp" name.
    EXPECT_FALSE(write(path, "new"));
    EXPECT_EQ(eng::fs::read_text(path).value_or("?"), "old");
    EXPECT_TRUE(fs::is_directory(dir_ / "settings.cfg.tmp"));
    fs::remove(dir_ / "settings.cfg.tmp");

    // The rename fails (the target is a non-empty folder): the temporary file is removed.
    fs::create_directories(dir_ / "folder" / "inside");
    EXPECT_FALSE(write(dir_ / "folder", "new"));
    EXPECT_TRUE(fs::is_directory(dir_ / "folder" / "inside"));
    EXPECT_FALSE(fs::exists(dir_ / "folder.tmp"));

    // A parent that is a file cannot be created.
    EXPECT_FALSE(write(path / "below.cfg", "new"));
    // The error from creating the parent is dropped inside the writer; the refusal comes from
    // opening "settings.cfg/below.cfg.tmp".
    EXPECT_EQ(eng::fs::read_text(path).value_or("?"), "old");
}

TEST_F(FilesTest, WriterHoldingTheTemporaryFileMakesASecondOneFail) {
    fs::path path = dir_ / "shop.cfg";
    fs::path tmp = dir_ / "shop.cfg.tmp";
    put(path, "old");
    put(tmp, "first writer's half-written data");
    // A flock belongs to the open file, not to the process, so this descriptor conflicts with the
    // one write() opens and no second process is needed.
    int held = ::open(tmp.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    // The writer's lock request does not block. A waiting one would hang here, since this same
    // thread holds the lock.
    EXPECT_FALSE(write(path, "second"));
    EXPECT_EQ(eng::fs::read_text(path).value_or("?"), "old");
    // The first writer's file is neither cut nor removed.
    EXPECT_EQ(eng::fs::read_text(tmp).value_or("?"), "first writer's half-written data");
    ::close(held);
    // Closing the descriptor released the lock, so the half-written leftover can now be taken
    // over, cut and renamed.
    EXPECT_TRUE(write(path, "second"));
    EXPECT_EQ(eng::fs::read_text(path).value_or("?"), "second");
}

TEST_F(FilesTest, ConcurrentWritersNeverLeaveAMixedFile) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 12;
    constexpr size_t kSize = 64 * 1024;
    fs::path path = dir_ / "account.cfg";
    // Starts as a valid payload, the same as thread 0 writes, so a read before the first
    // successful write also passes.
    put(path, std::string(kSize, 'a'));
    std::atomic<int> wins{0};
    std::atomic<int> bad_reads{0};
    // A whole file has the exact size and repeats one letter from 'a' to 'd'; a mix of two
    // writers' data has a second letter.
    auto payload_ok = [](const std::optional<std::string>& text) {
        if (!text || text->size() != kSize) return false;
        char c = (*text)[0];
        return c >= 'a' && c < 'a' + kThreads && text->find_first_not_of(c) == std::string::npos;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string mine(kSize, char('a' + t));
            for (int i = 0; i < kRounds; ++i) {
                // Losing is allowed: another thread may hold the lock, or may have renamed the
                // ".tmp" between this one's open and lock. Only the successes are counted.
                if (write(path, mine)) ++wins;
                // Read after lost rounds too, because the path must lead to a complete file at any
                // moment, whoever wrote it.
                if (!payload_ok(eng::fs::read_text(path))) ++bad_reads;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // How many of the 48 attempts succeed depends on timing, so the test asks only for one.
    EXPECT_GT(wins.load(), 0);
    EXPECT_EQ(bad_reads.load(), 0);
    EXPECT_TRUE(payload_ok(eng::fs::read_text(path)));
}

// Files holding secrets are never readable by others, not even for a moment, whatever the umask
// and whatever mode a left-over ".tmp" has.
TEST_F(FilesTest, WriteWithModeHasThatModeFromTheStart) {
    struct Case {
        const char* what;
        mode_t umask_value;
        bool stale_tmp;
        uint32_t mode;
    };
    // The last two rows need the explicit fchmod: an existing ".tmp" keeps its 0644 whatever mode
    // the open asks for, and umask 0077 would narrow 0640 to 0600.
    const Case cases[] = {
        {"permissive umask", 0000, false, 0600},
        {"usual umask", 0022, false, 0600},
        {"world-readable leftover", 0022, true, 0600},
        {"other mode asked", 0077, false, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir_ / "secret.dat";
        fs::path tmp = path;
        tmp += ".tmp";
        // Takes away the previous round's result, so the checks below see only a file written in
        // this round.
        fs::remove(path);
        if (c.stale_tmp) {
            put(tmp, "old");
            ::chmod(tmp.c_str(), 0644);
        }
        // Put back straight after the write, before an assertion can leave the test.
        const mode_t old_umask = ::umask(c.umask_value);
        const bool written = eng::fs::write_atomic(path, "token", 5, c.mode);
        ::umask(old_umask);
        ASSERT_TRUE(written);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(eng::fs::read_text(path).value_or(""), "token");
    }
    // Without a mode the file follows the umask as before.
    const mode_t old_umask = ::umask(0022);
    ASSERT_TRUE(write(dir_ / "plain.txt", "x"));
    ::umask(old_umask);
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / "plain.txt").c_str(), &info), 0);
    // Created with 0666, from which umask 0022 takes the write bits of group and others: 0644.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(Files, UserDataFolderFollowsXdgThenHome) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Copied because setenv may invalidate what getenv returned. The pointers themselves serve
    // later only to tell whether a variable was set.
    const std::string saved_xdg = xdg ? xdg : "", saved_home = home ? home : "";
    ::setenv("XDG_DATA_HOME", "/data/me", 1);
    // The folder need not exist: the value is returned as it stands, with nothing appended.
    EXPECT_EQ(eng::fs::user_data_folder(), fs::path("/data/me"));
    ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
    ::setenv("HOME", "/home/me", 1);
    EXPECT_EQ(eng::fs::user_data_folder(), fs::path("/home/me/.local/share"));
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_TRUE(eng::fs::user_data_folder().empty());
    if (xdg) ::setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
    if (home) ::setenv("HOME", saved_home.c_str(), 1);
}

TEST(Files, ExeFolderHoldsTheRunningProgram) {
    fs::path folder = eng::fs::exe_folder();
    ASSERT_TRUE(folder.is_absolute()) << folder;
    // The test program is looked for under this file name, so building it under another name fails
    // here.
    EXPECT_TRUE(fs::is_regular_file(folder / "eng_core_tests")) << folder;
}

TEST_F(FilesTest, AnOpenFileKnowsWhenItWasRewrittenInPlace) {
    const fs::path path = dir_ / "match.replay";
    const std::string first(4096, 'o');
    // Truncates the file that is already open elsewhere, whereas write_atomic puts a different
    // file under the name.
    const auto rewrite = [&](const std::string& text) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; };
    const struct {
        const char* what;
        std::function<void()> change;
        bool unchanged;
    } cases[] = {
        {"untouched", [] {}, true},
        {"read by another", [&] { (void)eng::fs::read_file(path); }, true},
        {"replaced under its name", [&] { ASSERT_TRUE(eng::fs::write_atomic(path, first.data(), 10)); }, true},
        {"grown in place", [&] { rewrite(first + "more"); }, false},
        {"cut in place", [&] { rewrite("short"); }, false},
        {"same size in place, another time", [&] {
             // The size stays 4096, so only the time can tell. It is set explicitly because a
             // quick rewrite could get the same timestamp, and set backwards because any
             // difference counts, not just a newer time.
             const auto when = fs::last_write_time(path);
             rewrite(std::string(first.size(), 'n'));
             fs::last_write_time(path, when - std::chrono::seconds(100));
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(eng::fs::write_atomic(path, first.data(), first.size()));
        auto file = eng::fs::ReadOnlyFile::open(path);
        ASSERT_TRUE(file);
        c.change();
        // In the replaced case the path leads to a new file of 10 bytes, but the descriptor still
        // refers to the old one of 4096.
        EXPECT_EQ(file->unchanged(), c.unchanged);
    }
    // A default object holds no descriptor, which counts as an error.
    EXPECT_FALSE(eng::fs::ReadOnlyFile().unchanged());
}

TEST_F(FilesTest, PositionalReadsFromSeveralThreads) {
    std::vector<uint8_t> data(1 << 16);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + (i >> 8));
    ASSERT_TRUE(eng::fs::write_atomic(dir_ / "archive.kvf", data));

    auto file = eng::fs::ReadOnlyFile::open(dir_ / "archive.kvf");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), data.size());
    EXPECT_FALSE(eng::fs::ReadOnlyFile::open(dir_));                // a folder
    EXPECT_FALSE(eng::fs::ReadOnlyFile::open(dir_ / "missing"));

    uint8_t tail[16];
    // Eight bytes arrive before the end, but the span wants 16, and a partly filled span is a
    // failure.
    EXPECT_FALSE(file->read_at(data.size() - 8, tail));  // the file ends first
    EXPECT_TRUE(file->read_at(data.size() - 16, tail));

    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            std::vector<uint8_t> piece(1000);
            // The threads start at 0, 37, 74 and 111 and move by 997, so their reads interleave at
            // different offsets; a shared file position would give them each other's bytes.
            for (uint64_t offset = t * 37; offset + piece.size() <= data.size(); offset += 997) {
                if (!file->read_at(offset, piece) ||
                    !std::equal(piece.begin(), piece.end(), data.begin() + offset))
                    ++bad;
            }
        });
    }
    for (auto& r : readers) r.join();
    EXPECT_EQ(bad, 0);
}

// A whole read in steps: every step hands on all bytes so far in one place that never moves, the
// last step the whole file; a step of 0 is one step; a file cut short after opening fails empty.
TEST_F(FilesTest, WholeReadInSteps) {
    // Over 4 MiB, so the storage is reserved in large-page blocks, and no multiple of the steps
    // below, so the last step is a short one.
    std::vector<uint8_t> data((5 << 20) + 123);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + (i >> 12));
    ASSERT_TRUE(eng::fs::write_atomic(dir_ / "pack", data));
    for (size_t step : {size_t(0), size_t(1) << 20, size_t(3000), data.size() + 1}) {
        SCOPED_TRACE(step);
        auto file = eng::fs::ReadOnlyFile::open(dir_ / "pack");
        ASSERT_TRUE(file);
        // Old contents must be replaced, not added to.
        std::vector<uint8_t> out = {9, 9};
        std::vector<size_t> counts;
        const uint8_t* base = nullptr;
        bool moved = false, wrong = false;
        ASSERT_TRUE(file->read_all(out, step, [&](std::span<const uint8_t> now) {
            // Another thread may still be reading bytes that landed earlier, so growing the vector
            // must not move its storage.
            if (base && now.data() != base) moved = true;
            base = now.data();
            counts.push_back(now.size());
            if (!std::equal(now.begin(), now.end(), data.begin())) wrong = true;
        }));
        EXPECT_EQ(out, data);
        EXPECT_FALSE(moved);
        EXPECT_FALSE(wrong);
        ASSERT_FALSE(counts.empty());
        EXPECT_EQ(counts.back(), data.size());
        EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
        // Rounded up: steps of 1 MiB give five full ones and a sixth of 123 bytes.
        const size_t steps = step == 0 ? 1 : (data.size() + step - 1) / step;
        EXPECT_EQ(counts.size(), steps);
    }

    auto file = eng::fs::ReadOnlyFile::open(dir_ / "pack");
    ASSERT_TRUE(file);
    fs::resize_file(dir_ / "pack", data.size() / 2);  // cut after its size was taken
    std::vector<uint8_t> out = {9};
    // The first two steps of 1 MiB succeed and the third meets the end at about 2.5 MiB; the bytes
    // already read are dropped too. The empty callback is skipped.
    EXPECT_FALSE(file->read_all(out, 1 << 20, {}));
    EXPECT_TRUE(out.empty());
}

TEST_F(FilesTest, PrivateTempFolderIsNewAndOnlyOurs) {
    // The system's temporary folder follows TMPDIR; point it at this test's folder.
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", dir_.c_str(), 1);
    // With nothing masked, the 0700 checked below can only come from how the folder is created.
    const mode_t old_umask = ::umask(0000);

    // A folder of the likely name made by someone else beforehand is neither reused nor removed.
    fs::create_directory(dir_ / "lkv-packs-");
    put(dir_ / "lkv-packs-" / "theirs", "x");

    // All calls are made before the first check, so a failed assertion cannot leave TMPDIR or the
    // umask changed.
    const fs::path first = eng::fs::make_private_temp_folder("lkv-packs-");
    const fs::path second = eng::fs::make_private_temp_folder("lkv-packs-");
    const fs::path bad_prefix = eng::fs::make_private_temp_folder("../escape");
    // An empty prefix is accepted, and the name is then just the six generated characters.
    const fs::path in_parent = eng::fs::make_private_folder(dir_ / "lkv-packs-", "");
    // The parent is not created on demand, unlike the parents of a written file.
    const fs::path no_parent = eng::fs::make_private_folder(dir_ / "absent", "");
    ::setenv("TMPDIR", (dir_ / "missing").c_str(), 1);
    const fs::path no_base = eng::fs::make_private_temp_folder("lkv-packs-");
    ::umask(old_umask);
    if (old) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");

    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(bad_prefix.empty());
    ASSERT_FALSE(in_parent.empty());
    EXPECT_EQ(in_parent.parent_path(), dir_ / "lkv-packs-");
    EXPECT_EQ(fs::status(in_parent).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(dir_ / "lkv-packs-" / "theirs"));
    EXPECT_TRUE(no_parent.empty());
    EXPECT_TRUE(no_base.empty());
    for (const fs::path& made : {first, second}) {
        SCOPED_TRACE(made.string());
        EXPECT_EQ(made.parent_path(), dir_);
        EXPECT_EQ(made.filename().string().rfind("lkv-packs-", 0), 0u);
        EXPECT_EQ(made.filename().string().size(), std::string("lkv-packs-").size() + 6);
        struct stat info {};
        // Looks at the entry itself, so a link to a folder would not pass for one.
        ASSERT_EQ(::lstat(made.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u);  // even under a permissive umask
        EXPECT_EQ(info.st_uid, ::getuid());
        EXPECT_TRUE(fs::is_empty(made));
    }
    EXPECT_EQ(eng::fs::read_text(dir_ / "lkv-packs-" / "theirs").value_or(""), "x");
}

}  // namespace
