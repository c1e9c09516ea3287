/*
 * Exercises saving, loading, deleting and locating the sign-in file on a POSIX system, with real
 * files in temporary folders. It relies on sealing leaving the token bytes unchanged there, so raw
 * bytes can be written to a file and read back as a token. One test changes the process's umask
 * and another its environment, and both put the old value back.
 */
#include "Game/Client/Web/sign_in_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "Engine/Core/files.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using kv1::data::fixtures::TempFolder;

// Keeps only the permission bits and drops the file type. A file that cannot be examined gives 0,
// which fails a comparison with 0600.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The stream is a temporary, so it is flushed and closed when the statement ends, before the file
// is loaded.
void put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(SignInFile, WrittenOwnerOnlyAndReadBack) {
    TempFolder dir("signin");
    const fs::path path = dir / "data" / "session.dat";
    // Restored before the first assertion, since a failed ASSERT leaves the test at once and the
    // umask holds for the whole process.
    const mode_t old_umask = ::umask(0);  // even a careless umask leaves others out
    const bool saved = lkv::save_sign_in(path, "0123456789abcdef0123456789abcdef");
    ::umask(old_umask);
    ASSERT_TRUE(saved);
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(lkv::load_sign_in(path), "0123456789abcdef0123456789abcdef");
    EXPECT_FALSE(fs::exists(fs::path(path.string() + ".tmp")));

    // A new token replaces the old one, still owner-only.
    ASSERT_TRUE(lkv::save_sign_in(path, "fedcba"));
    EXPECT_EQ(lkv::load_sign_in(path), "fedcba");
    EXPECT_EQ(mode_of(path), 0600u);

    // An empty token deletes the file and reports success.
    EXPECT_TRUE(lkv::save_sign_in(path, ""));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(lkv::load_sign_in(path), "");
    lkv::forget_sign_in(path);  // missing: ignored
    lkv::forget_sign_in({});
}

TEST(SignInFile, DamagedFilesAreNoSignIn) {
    TempFolder dir("signin");
    struct Case {
        const char* what;
        std::string bytes;
        std::string token;
    };
    // The two long rows sit on either side of the 8192-byte limit. The NUL row passes its length,
    // as the text would otherwise end after "ab".
    const Case cases[] = {
        {"good", "abc123", "abc123"},
        {"exactly 8192 bytes", std::string(8192, 'k'), std::string(8192, 'k')},
        {"8193 bytes", std::string(8193, 'k'), ""},
        {"empty", "", ""},
        {"line feed inside", "abc\r\nX-Evil: 1", ""},
        {"trailing line feed", "abc\n", ""},
        {"NUL byte", std::string("ab\0c", 4), ""},
        {"space", "ab c", ""},
        {"high bytes", "ab\xc3\xa9", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir / "session.dat";
        put(path, c.bytes);
        EXPECT_EQ(lkv::load_sign_in(path), c.token);
    }
    // A folder exists at its path but cannot be read as a file.
    fs::create_directories(dir / "folder.dat");
    EXPECT_EQ(lkv::load_sign_in(dir / "folder.dat"), "");
    EXPECT_EQ(lkv::load_sign_in(dir / "missing.dat"), "");
    EXPECT_EQ(lkv::load_sign_in({}), "");
}

TEST(SignInFile, TokensThatCouldBendARequestAreNotWritten) {
    TempFolder dir("signin");
    const fs::path path = dir / "session.dat";
    ASSERT_TRUE(lkv::save_sign_in(path, "good"));
    EXPECT_FALSE(lkv::save_sign_in(path, "bad\r\nX: y"));
    EXPECT_FALSE(lkv::save_sign_in(path, std::string(8193, 'k')));
    EXPECT_EQ(lkv::load_sign_in(path), "good");  // the old file stays
    EXPECT_FALSE(lkv::save_sign_in({}, "good"));
}

TEST(SignInFile, LivesInTheUsersDataFolderNotBesideTheProgram) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Copied, because setenv may invalidate the pointer getenv returned.
    const std::string saved = xdg ? xdg : "";
    ::setenv("XDG_DATA_HOME", "/home/me/data", 1);
    EXPECT_EQ(lkv::sign_in_path(false), fs::path("/home/me/data/Quorvane/Quorvane/session.dat"));
    EXPECT_EQ(lkv::sign_in_path(true), fs::path("/home/me/data/Quorvane/Quorvane/session-test.dat"));
    if (xdg) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
