/*
 * Builds packs in memory with the fixture writer and checks that Pack::parse takes the good ones
 * and refuses the rest with an exact message. Most tests go one way: contents are changed, written
 * to bytes, parsed, and the outcome is read as one string through parse_error. Packs with a
 * planned fault come ready-made from write_broken_pack, while the limit tests write a valid pack
 * that lies just at a bound. A parsed row holds only a place in the pack, so the same bytes go to
 * file_bytes to get a file back, and that call has its own bounds tests.
 */
#include "Game/Packs/pack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tools/fixtures/pack_writer.h"

namespace {

namespace fx = kv1::data::fixtures;
using lkv::pack::Library;
using lkv::pack::Pack;
using Bytes = std::vector<uint8_t>;

// Folds both outcomes into one string, so a test needs a single comparison. Success gives the
// marker "(parsed)" and not an empty string, because an empty string would otherwise hide a
// refusal that came without a message.
std::string parse_error(const Bytes& bytes, bool check_hashes = true) {
    Pack pack;
    std::string error;
    if (Pack::parse(bytes, pack, &error, check_hashes)) return "(parsed)";
    return error;
}

TEST(Pack, ParsesWhatTheBuilderWrites) {
    const fx::PackContents contents = fx::sample_pack_contents();
    const Bytes bytes = fx::write_pack(contents);
    Pack pack;
    std::string error;
    ASSERT_TRUE(Pack::parse(bytes, pack, &error, true)) << error;
    EXPECT_EQ(pack.format, 1u);
    EXPECT_EQ(pack.id, "mypack");
    EXPECT_EQ(pack.version, 1u);
    EXPECT_EQ(pack.definitions, contents.definitions);
    ASSERT_EQ(pack.files.size(), contents.files.size());
    // Rows are compared by index, so parsing must keep the order in which the files were written.
    // The fixture holds the library as a plain number, hence the cast.
    for (size_t i = 0; i < contents.files.size(); ++i) {
        const lkv::pack::PackFile& f = pack.files[i];
        EXPECT_EQ(uint8_t(f.library), contents.files[i].library);
        EXPECT_EQ(f.key, contents.files[i].key);
        const auto got = lkv::pack::file_bytes(bytes, f);
        EXPECT_EQ(Bytes(got.begin(), got.end()), contents.files[i].bytes);
    }
}

// Each broken form gives the message of the first rule it breaks, and only that.
TEST(Pack, RefusesEachBrokenForm) {
    using F = fx::PackFault;
    // Whole messages are compared, so a change of wording in the parser has to be made here too.
    // Faults that share a message reach one rule from different sides: TableEndLow and
    // TableEndPastEnd both break the bounds on the table's end. No row may give "(parsed)".
    const struct {
        F fault;
        const char* message;
    } cases[] = {
        {F::OverSize, "a pack over 50 MB (DL-6)"},
        {F::Short, "not a pack (it is no LKVPACK1 file)"},
        {F::Magic, "not a pack (it is no LKVPACK1 file)"},
        {F::Format, "a pack of another format (2)"},
        {F::TableEndLow, "a pack whose table runs past its end"},
        {F::TableEndPastEnd, "a pack whose table runs past its end"},
        {F::IdShort, "a pack id that breaks the rules (NM-9): [a-z0-9_], 3 to 24"},
        {F::IdLong, "a pack id that breaks the rules (NM-9): [a-z0-9_], 3 to 24"},
        {F::IdCharacter, "a pack id that breaks the rules (NM-9): [a-z0-9_], 3 to 24"},
        {F::IdPastEnd, "a pack id that breaks the rules (NM-9): [a-z0-9_], 3 to 24"},
        {F::DefinitionsOver, "a pack whose definitions run past its end"},
        {F::DefinitionsPastEnd, "a pack whose definitions run past its end"},
        {F::NoFileCount, "a pack with more files than one may hold (SC-2)"},
        {F::TooManyFiles, "a pack with more files than one may hold (SC-2)"},
        {F::RowCut, "a pack whose table is broken"},
        {F::Library, "a pack whose table is broken"},
        {F::KeyTooLong, "a pack whose table is broken"},
        {F::KeyOutside, "a key outside x/mypack/ (NM-1): x/other/icon.tga"},
        {F::DuplicateKey, "a pack with the same file twice: x/mypack/icon.tga"},
        {F::OffsetInTable, "a file that runs past the pack's end: x/mypack/icon.tga"},
        {F::OffsetPastEnd, "a file that runs past the pack's end: x/mypack/icon.tga"},
        {F::SizePastEnd, "a file that runs past the pack's end: x/mypack/ground/arena.val"},
        {F::OffsetWraps, "a file that runs past the pack's end: x/mypack/icon.tga"},
        {F::FlippedHash, "a file that is not what its table says (its SHA-256): x/mypack/icon.tga"},
        {F::TableLonger, "a pack whose table is longer than it says"},
    };
    for (const auto& c : cases) {
        const Bytes bytes = fx::write_broken_pack(c.fault);
        EXPECT_EQ(parse_error(bytes), c.message) << "fault " << int(c.fault);
        Pack pack;
        // The error pointer may be null. Each fault is parsed again without one, since every
        // refusal that writes a message must first see whether there is somewhere to put it.
        EXPECT_FALSE(Pack::parse(bytes, pack, nullptr, true)) << "fault " << int(c.fault);
    }
}

// The cases just inside each limit, and the shapes the container allows.
TEST(Pack, AcceptsWhatTheLimitsAllow) {
    // Starts each case from a fresh sample and applies one change, so a failure points at the
    // limit named in that row and not at something left over from another.
    const auto pack_with = [](auto change) {
        fx::PackContents contents = fx::sample_pack_contents();
        change(contents);
        return contents;
    };
    const struct {
        const char* what;
        fx::PackContents contents;
    } cases[] = {
        {"exactly 50 MiB", pack_with([](fx::PackContents& s) { s.pad_to = 52'428'800; })},
        {"50 MiB less one", pack_with([](fx::PackContents& s) { s.pad_to = 52'428'799; })},
        {"3-character id", pack_with([](fx::PackContents& s) {
             s.id = "a_1";
             // The first 9 characters are "x/mypack/", so "x/mypack/icon.tga" becomes
             // "x/a_1/icon.tga". The keys have to move with the id, or the pack would be refused
             // for a key outside its own folder.
             for (auto& f : s.files) f.key = "x/a_1/" + f.key.substr(9);
         })},
        {"24-character id", pack_with([](fx::PackContents& s) {
             s.id = std::string(24, 'z');
             for (auto& f : s.files) f.key = "x/" + s.id + "/" + f.key.substr(9);
         })},
        {"512 KiB of definitions",
         pack_with([](fx::PackContents& s) { s.definitions = std::string(524'288, ' '); })},
        {"no files", pack_with([](fx::PackContents& s) { s.files.clear(); })},
        {"spare bytes after the rows", pack_with([](fx::PackContents& s) { s.spare_after_table = 9; })},
        {"one key in two libraries", pack_with([](fx::PackContents& s) {
             // Two files count as the same only when both library and key match. Here the keys are
             // equal and the libraries are 0 and 6, so the pack is allowed.
             s.files = {{0, "x/mypack/a.dds", {1}, {}, {}, false},
                        {6, "x/mypack/a.dds", {2}, {}, {}, false}};
         })},
        {"files sharing bytes", pack_with([](fx::PackContents& s) {
             s.files.resize(1);
             s.files.push_back(s.files[0]);
             // The second row is a copy of the first. It needs another library, or the pair would
             // be refused as the same file twice.
             s.files[1].library = 6;
         })},
        {"a 120-byte key", pack_with([](fx::PackContents& s) {
             // The folder takes 9 bytes and ".tga" takes 4, so 107 letters bring the key to 120: 9
             // + 107 + 4.
             s.files[0].key = "x/mypack/" + std::string(120 - 9 - 4, 'k') + ".tga";
         })},
    };
    for (const auto& c : cases) {
        Pack pack;
        std::string error;
        EXPECT_TRUE(Pack::parse(fx::write_pack(c.contents), pack, &error, true)) << c.what << ": " << error;
    }
}

// The message must print the number as unsigned. 4,000,000,000 is above 2,147,483,647, the largest
// signed 32-bit value, so a signed conversion would show a negative number.
TEST(Pack, FormatNumberIsNamed) {
    fx::PackContents contents = fx::sample_pack_contents();
    contents.format = 0;
    EXPECT_EQ(parse_error(fx::write_pack(contents)), "a pack of another format (0)");
    contents.format = 4'000'000'000u;
    EXPECT_EQ(parse_error(fx::write_pack(contents)), "a pack of another format (4000000000)");
}

// Writes every row for real, on both sides of the limit: 4,096 files parse and 4,097 do not. The
// files are empty and their keys differ by number, so neither the size limit nor the duplicate
// rule can answer first.
TEST(Pack, FileCountLimitWithRealRows) {
    for (uint32_t count : {4'096u, 4'097u}) {
        fx::PackContents contents;
        for (uint32_t i = 0; i < count; ++i)
            contents.files.push_back({3, fx::pack_key(contents, "s/" + std::to_string(i) + ".wav"), {}, {}, {}, false});
        Pack pack;
        std::string error;
        const bool ok = Pack::parse(fx::write_pack(contents), pack, &error, true);
        if (count == 4'096u) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(pack.files.size(), 4'096u);
        } else {
            EXPECT_EQ(error, "a pack with more files than one may hold (SC-2)");
        }
    }
}

// A table end equal to the pack's size leaves room only for empty files placed at the very end.
TEST(Pack, TableEndAtTheEnd) {
    fx::PackContents contents;
    contents.files = {{1, "x/mypack/empty.kvm", {}, {}, {}, false}};
    EXPECT_EQ(parse_error(fx::write_pack(contents)), "(parsed)");
    // The row now claims one byte that the pack does not have. With size 0 the file starts and
    // ends exactly at the pack's end, which is allowed; with size 1 it would end one byte beyond.
    contents.files[0].size = 1;
    EXPECT_EQ(parse_error(fx::write_pack(contents)), "a file that runs past the pack's end: x/mypack/empty.kvm");
}

// With check_hashes false the layout rules still run, but a wrong SHA-256 goes unreported. A
// caller that passes false therefore learns nothing about whether the files are intact.
TEST(Pack, HashesAreCheckedOnlyWhenAsked) {
    const Bytes bytes = fx::write_broken_pack(fx::PackFault::FlippedHash);
    EXPECT_EQ(parse_error(bytes, false), "(parsed)");
    EXPECT_NE(parse_error(bytes, true), "(parsed)");
    // A changed byte of the file itself, not of its row, is caught as well.
    Bytes changed = fx::write_pack(fx::sample_pack_contents());
    // Flips one bit of the pack's last byte, which belongs to arena.val. The length stays the
    // same, so every layout rule still holds and only the hash can tell.
    changed.back() ^= 0x40;
    EXPECT_EQ(parse_error(changed, false), "(parsed)");
    EXPECT_EQ(parse_error(changed, true),
              "a file that is not what its table says (its SHA-256): x/mypack/ground/arena.val");
}

// Every prefix of a good pack is refused with a message and read within its bytes.
TEST(Pack, EveryCutIsRefused) {
    const Bytes whole = fx::write_pack(fx::sample_pack_contents());
    // Stops before whole.size(), because the full length is the good pack itself. Length 0 is
    // included.
    for (size_t n = 0; n < whole.size(); ++n) {
        // Each prefix gets its own vector of exactly n bytes, so a read beyond the cut is out of
        // bounds for the vector and not a quiet read of the rest of the good pack.
        const Bytes cut(whole.begin(), whole.begin() + n);
        const std::string error = parse_error(cut);
        EXPECT_NE(error, "(parsed)") << n;
        EXPECT_FALSE(error.empty()) << n;
    }
}

// Walks the edges of a 100-byte pack. A range that does not fit gives an empty result, never a
// shortened one: 90 + 11 = 101 yields nothing, while 90 + 10 = 100 yields all 10 bytes.
TEST(Pack, FileBytesStayInside) {
    const Bytes bytes(100, 7);
    lkv::pack::PackFile f;
    f.offset = 100;
    f.size = 0;
    EXPECT_TRUE(lkv::pack::file_bytes(bytes, f).empty());
    // Just past the end, even with size 0. Working out the room left as 100 - 101 in unsigned
    // numbers would wrap to a huge value, so the offset must be compared first.
    f.offset = 101;
    EXPECT_TRUE(lkv::pack::file_bytes(bytes, f).empty());
    f.offset = 90;
    f.size = 11;
    EXPECT_TRUE(lkv::pack::file_bytes(bytes, f).empty());
    f.size = 10;
    EXPECT_EQ(lkv::pack::file_bytes(bytes, f).size(), 10u);
    // The sum wraps in 64 bits: UINT64_MAX - 15 + 32 comes out as 16, which looks well inside 100.
    // A plain test of offset + size against the length would let this through.
    f.offset = UINT64_MAX - 15;
    f.size = 32;
    EXPECT_TRUE(lkv::pack::file_bytes(bytes, f).empty());
}

TEST(Pack, SmallHelpers) {
    EXPECT_TRUE(lkv::pack::valid_pack_id("abc"));
    EXPECT_TRUE(lkv::pack::valid_pack_id("a_9"));
    // One id for each way to fail: too short, too long, a capital, a dash, a space, and empty.
    for (const char* bad : {"ab", "aaaaaaaaaaaaaaaaaaaaaaaaa", "aBc", "a-c", "a c", ""})
        EXPECT_FALSE(lkv::pack::valid_pack_id(bad)) << bad;
    EXPECT_STREQ(lkv::pack::library_name(Library::Area), "area");
    EXPECT_STREQ(lkv::pack::library_name(Library::Menu), "menu");
    // A value without a name gives "?" and not null, so the result can go straight into text.
    EXPECT_STREQ(lkv::pack::library_name(static_cast<Library>(7)), "?");
    const std::string abc = "abc";
    // This is the well-known SHA-256 test value for "abc", which also pins the output to
    // lower-case hex.
    EXPECT_EQ(lkv::pack::sha256_hex({reinterpret_cast<const uint8_t*>(abc.data()), abc.size()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
