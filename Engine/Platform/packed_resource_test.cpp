/*
 * Checks pack reading and unpacking against real folders under the system's temporary directory.
 * make_pack writes the byte layout by hand, so tests can build a valid pack and then change single
 * bytes at known offsets: the table starts at byte 12, and for a first entry named a.bin the name
 * starts at 16 and the unpacked size at 21. The PackTest fixture gives each of its tests a fresh
 * root, while PackBases only asks for paths and needs none.
 */
#include "Engine/Platform/packed_resource.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

namespace eng {
namespace {

namespace stdfs = std::filesystem;

// The digest is whatever number a test picks; nothing derives it from the contents, so either can
// change alone.
struct FileSpec {
    std::string name;
    std::string contents;
    uint64_t digest;
};

// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(std::vector<uint8_t>& b, uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// compressBound gives the worst case to allocate; compress then sets n to the length really used,
// and the buffer is cut to that.
std::vector<uint8_t> zlib_body(const std::string& s) {
    uLongf n = compressBound(static_cast<uLong>(s.size()));
    std::vector<uint8_t> out(n);
    compress(out.data(), &n, reinterpret_cast<const Bytef*>(s.data()), static_cast<uLong>(s.size()));
    out.resize(n);
    return out;
}

// Bodies are kept aside while the table is written, because they belong after its last row and in
// the same order. Each row gives the length of the contents, then that of the body; the two are
// equal when zlib is false.
std::vector<uint8_t> make_pack(const std::vector<FileSpec>& files, bool zlib) {
    std::vector<uint8_t> pack = {'Q', 'W', 'N', 'P', 'A', 'C', 'K', '1'};
    put32(pack, static_cast<uint32_t>(files.size()));
    std::vector<std::vector<uint8_t>> bodies;
    for (const FileSpec& f : files) {
        bodies.push_back(zlib ? zlib_body(f.contents) : std::vector<uint8_t>(f.contents.begin(), f.contents.end()));
        put32(pack, static_cast<uint32_t>(f.name.size()));
        pack.insert(pack.end(), f.name.begin(), f.name.end());
        put64(pack, f.contents.size());
        put64(pack, bodies.back().size());
        put64(pack, f.digest);
    }
    for (const auto& b : bodies) pack.insert(pack.end(), b.begin(), b.end());
    return pack;
}

// A file that cannot be opened reads as an empty string, so comparing it with real contents fails
// the test.
std::string read_text(const stdfs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The process id and the test's name in root keep parallel runs apart; SetUp also clears what an
// earlier run with the same id may have left.
class PackTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = stdfs::temp_directory_path() /
               ("pack_test_" + std::to_string(getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        stdfs::remove_all(root);
        stdfs::create_directories(root);
    }
    void TearDown() override { stdfs::remove_all(root); }
    stdfs::path root;
};

// With no entries the hash stays at its start value, whose low 32 bits are 739d0383. The folder is
// made even though nothing goes into it.
TEST_F(PackTest, EmptyPackGivesTheSeedFolder) {
    auto pack = make_pack({}, false);
    stdfs::path out = unpack_pack(pack, "ANGLE_PACK", "angle", {root / "a"}, stored_pack_codec());
    EXPECT_EQ(out, root / "a" / "angle-739d0383");
    EXPECT_TRUE(stdfs::is_directory(out));
}

// Makes four calls on one base, each building on what the one before left: first unpacking, reuse,
// repair of one file, then a pack with another digest.
TEST_F(PackTest, UnpacksZlibBodiesOnceAndRemovesStaleSiblings) {
    const std::vector<FileSpec> files = {{"libEGL.so", std::string(5000, 'e'), 11},
                                         {"libGLESv2.so", "gles body", 22}};
    auto pack = make_pack(files, true);
    stdfs::path base = root / "runtime";
    stdfs::create_directories(base / "angle-old" / "deep");
    std::ofstream(base / "angle-old" / "deep" / "x") << "x";
    stdfs::create_directories(base / "angle-empty");
    stdfs::create_directories(base / "angle-");  // the stem and "-" alone is a sibling too
    // This folder and the next two items must survive: "angle" and "anglex" lack the dash after
    // the stem, and "angle-file" has the prefix but is not a folder.
    stdfs::create_directories(base / "angle");
    stdfs::create_directories(base / "anglex");
    std::ofstream(base / "angle-file") << "a file, not a folder";

    stdfs::path out = unpack_pack(pack, "ANGLE_PACK", "angle", {base}, zlib_pack_codec());
    ASSERT_EQ(out.parent_path(), base);
    EXPECT_EQ(out.filename().string(), pack_folder_name("angle", [&] {
                  std::vector<PackEntry> e;
                  parse_pack(pack, e);
                  return e;
              }()));
    EXPECT_EQ(read_text(out / "libEGL.so"), files[0].contents);
    EXPECT_EQ(read_text(out / "libGLESv2.so"), "gles body");
    EXPECT_FALSE(stdfs::exists(out / "libEGL.so.part"));
    EXPECT_FALSE(stdfs::exists(base / "angle-old"));
    EXPECT_FALSE(stdfs::exists(base / "angle-empty"));
    EXPECT_FALSE(stdfs::exists(base / "angle-"));
    EXPECT_TRUE(stdfs::exists(base / "angle"));
    EXPECT_TRUE(stdfs::exists(base / "anglex"));
    EXPECT_TRUE(stdfs::exists(base / "angle-file"));

    // A file of the right size is trusted, whatever it holds: no codec is even made.
    std::ofstream(out / "libGLESv2.so", std::ios::trunc) << "GLES BODY";
    int made = 0;
    PackCodec counting = [&] {
        ++made;
        return zlib_pack_codec()();
    };
    EXPECT_EQ(unpack_pack(pack, "ANGLE_PACK", "angle", {base}, counting), out);
    EXPECT_EQ(read_text(out / "libGLESv2.so"), "GLES BODY");
    EXPECT_EQ(made, 0);

    // A file of another size is rewritten.
    std::ofstream(out / "libGLESv2.so", std::ios::trunc) << "short";
    EXPECT_EQ(unpack_pack(pack, "ANGLE_PACK", "angle", {base}, counting), out);
    EXPECT_EQ(read_text(out / "libGLESv2.so"), "gles body");
    EXPECT_EQ(made, 1);

    // A changed digest gives a new folder and the old one goes once the new one is complete.
    auto changed = make_pack({files[0], {"libGLESv2.so", "gles body", 23}}, true);
    // Only the second digest differs, 23 instead of 22, while names and contents are the same, so
    // the new path can come only from the hash.
    stdfs::path next = unpack_pack(changed, "ANGLE_PACK", "angle", {base}, zlib_pack_codec());
    ASSERT_FALSE(next.empty());
    EXPECT_NE(next, out);
    EXPECT_FALSE(stdfs::exists(out));
    EXPECT_TRUE(stdfs::exists(next / "libEGL.so"));
}

// A plain file in the place of a parent folder stops creation even for root, whom permission bits
// would not stop.
TEST_F(PackTest, AnUnwritableBaseFallsThroughToTheNext) {
    std::ofstream(root / "blocked") << "a file where a folder should be";
    auto pack = make_pack({{"a.bin", "abc", 1}}, false);
    stdfs::path out = unpack_pack(pack, "ANGLE_PACK", "angle", {root / "blocked" / "runtime", root / "data"},
                                  stored_pack_codec());
    EXPECT_EQ(out.parent_path(), root / "data");
    EXPECT_EQ(read_text(out / "a.bin"), "abc");

    EXPECT_TRUE(unpack_pack(pack, "ANGLE_PACK", "angle", {root / "blocked" / "x"}, stored_pack_codec()).empty());
}

TEST_F(PackTest, ACodecThatFailsOrIsMissingFailsTheCandidate) {
    auto stored = make_pack({{"a.bin", "abc", 1}}, false);
    // zlib cannot read a stored body; the second base has a codec that works.
    EXPECT_TRUE(unpack_pack(stored, "P", "s", {root / "one"}, zlib_pack_codec()).empty());
    // A codec that returns null and, below, an empty PackCodec must end alike: an empty path and
    // no exception.
    EXPECT_TRUE(unpack_pack(stored, "P", "s", {root / "one"}, [] { return std::unique_ptr<PackDecompressor>(); }).empty());
    EXPECT_TRUE(unpack_pack(stored, "P", "s", {root / "one"}, PackCodec()).empty());
    // A zlib body that unpacks to another size than declared.
    auto pack = make_pack({{"a.bin", "abcdef", 1}}, true);
    // 12 bytes of magic and count, 4 of name length and 5 of name lead to the lowest byte of the
    // unpacked size.
    pack[12 + 4 + 5] = 5;  // declared size 5 instead of 6
    EXPECT_TRUE(unpack_pack(pack, "P", "s", {root / "two"}, zlib_pack_codec()).empty());
    pack[12 + 4 + 5] = 7;
    EXPECT_TRUE(unpack_pack(pack, "P", "s", {root / "two"}, zlib_pack_codec()).empty());
}

TEST_F(PackTest, DamagedPacks) {
    auto good = make_pack({{"a.bin", "abc", 1}, {"b.bin", "de", 2}}, false);
    std::vector<PackEntry> entries;
    ASSERT_TRUE(parse_pack(good, entries));
    ASSERT_EQ(entries.size(), 2u);
    // The last body, "de", takes up the final 2 bytes of the pack.
    EXPECT_EQ(entries[1].body, good.data() + good.size() - 2);

    struct Case {
        const char* what;
        std::vector<uint8_t> pack;
    };
    auto one_beyond = good;
    one_beyond.pop_back();
    auto bad_magic = good;
    bad_magic[7] = '2';
    // Byte 11 is the top byte of the count, which becomes 0xFF000002. The reader then takes body
    // bytes for a third row and runs out of data.
    auto huge_count = good;
    huge_count[11] = 0xFF;
    // The first name's length goes from 5 to 255, more than the whole 83-byte pack.
    auto long_name = good;
    long_name[12] = 0xFF;
    // Offset 24 is the fourth byte of the size, so 0x20 there means 0x20000000, twice
    // kMaxPackEntrySize.
    auto oversized = make_pack({{"a.bin", "", 1}}, false);
    oversized[12 + 4 + 5 + 3] = 0x20;  // 512 MiB unpacked
    const Case cases[] = {
        {"empty", {}},
        {"too short", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
        {"bad magic", bad_magic},
        {"last body one byte beyond", one_beyond},
        {"count beyond the table", huge_count},
        {"name beyond the data", long_name},
        {"entry too large", oversized},
        {"table cut short", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(parse_pack(c.pack, entries)) << c.what;
        EXPECT_TRUE(unpack_pack(c.pack, "ANGLE_PACK", "angle", {root}, stored_pack_codec()).empty()) << c.what;
    }
    // Extra bytes after the last body are ignored.
    auto extra = good;
    extra.push_back(0);
    EXPECT_TRUE(parse_pack(extra, entries));
}

TEST_F(PackTest, NamesThatLeaveTheFolderMakeThePackDamaged) {
    const char* names[] = {"../x", "..\\x", "sub/x", "sub\\x", ".", "..", "C:x", "C:\\x", "", "/etc/x",
                           "a\0b"};
    for (const char* n : names) {
        std::string name = n;
        // Built from a const char*, the string stops at the NUL and leaves "a", which would be a
        // valid name; the full three bytes are put back here.
        if (name == "a") name = std::string("a\0b", 3);
        auto pack = make_pack({{name, "evil", 1}}, false);
        std::vector<PackEntry> entries;
        EXPECT_FALSE(parse_pack(pack, entries)) << name;
        stdfs::path base = root / "base";
        EXPECT_TRUE(unpack_pack(pack, "ANGLE_PACK", "angle", {base}, stored_pack_codec()).empty()) << name;
    }
    EXPECT_FALSE(stdfs::exists(root / "x"));
    EXPECT_TRUE(is_plain_file_name("libGLESv2.dll"));
    EXPECT_TRUE(is_plain_file_name("..x"));
    EXPECT_TRUE(is_plain_file_name("a..b"));
}

TEST(PackBases, RuntimeBesideTheProgramFirst) {
    auto bases = unpack_bases();
    ASSERT_GE(bases.size(), 1u);
    EXPECT_EQ(bases[0].filename(), "runtime");
    // The second base exists only if XDG_DATA_HOME or HOME holds an absolute path, so it cannot be
    // demanded.
    if (bases.size() > 1) {
        EXPECT_EQ(bases[1].parent_path().filename(), "Quorvane");
    }
    EXPECT_TRUE(unpack_embedded("ANGLE_PACK", "angle").empty());
}

}  // namespace
}  // namespace eng
