/*
 * Tests clan-mark loading on a generated client folder, and the ZIP reader on generated archives,
 * both sound and damaged. Each damage case but the truncated one patches a copy of the same valid
 * archive at offsets worked out from ZIP's record sizes, so the cases depend on the fixture's
 * entry order, its five-letter names and the absence of an archive comment.
 */
#include "Game/Data/Archives/clan_marks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Archives/zip.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"
#include "Tools/fixtures/zip_writer.h"

namespace kv1::data {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ClanMarks, RowsOfTheStandardFolder) {
    fixtures::TempFolder dir("clan");
    std::string error;
    ASSERT_TRUE(fixtures::standard_client_folder().write(dir.path(), &error)) << error;
    ClientFolder folder;
    ASSERT_TRUE(folder.set_folder(dir.path()));
    ClanMarks marks;
    ASSERT_TRUE(marks.load(folder));
    for (int row = 0; row < 3; ++row) {
        auto specs = fixtures::standard_clan_marks(row);
        ASSERT_EQ(marks.count(row), int(specs.size()));
        for (size_t i = 0; i < specs.size(); ++i) {
            SCOPED_TRACE(specs[i].name);
            auto picture = marks.picture(row, int(i) + 1);  // stored and deflated entries alternate
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->pixels, fixtures::picture_expected(specs[i]).pixels);
        }
        // Picture numbers start at 1, so 0 and one past the last are both refused.
        EXPECT_FALSE(marks.picture(row, 0));
        EXPECT_FALSE(marks.picture(row, int(specs.size()) + 1));
    }
    EXPECT_EQ(marks.count(3), 0);
    EXPECT_EQ(marks.count(-1), 0);
    EXPECT_FALSE(marks.picture(3, 1));

    // A missing or damaged file empties only its own row.
    std::filesystem::remove(dir / "clan" / "frame.zip");
    // A ZIP's directory sits at its end, so cutting off the tail loses it and the file cannot be
    // opened.
    std::filesystem::resize_file(dir / "clan" / "symbol.zip", 100);
    ClanMarks partial;
    EXPECT_FALSE(partial.load(folder));
    EXPECT_EQ(partial.count(0), 3);
    EXPECT_EQ(partial.count(1), 0);
    EXPECT_EQ(partial.count(2), 0);
    EXPECT_FALSE(partial.picture(1, 1));
    // A ClientFolder that was never set has an empty path, so every row counts as missing.
    EXPECT_FALSE(ClanMarks().load(ClientFolder()));
}

// ZIP fields are little-endian: the lowest byte goes first, whatever the host's byte order.
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

TEST(Zip, ReadsStoredAndDeflatedEntries) {
    Bytes text(5000);
    // The modulus 11 cycles through the letters without the literal's NUL. The repetition is what
    // lets 5000 bytes shrink below 200.
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("clan marks "[i % 11]);
    Bytes zip = fixtures::zip({{"a.txt", text, true}, {"dir/", {}, false}, {"b.bin", {1, 2, 3}, false}, {"empty", {}, true}});
    ZipReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(zip, &error)) << error;
    ASSERT_EQ(reader.entries().size(), 4u);
    EXPECT_LT(reader.entries()[0].compressed_size, 200u);
    EXPECT_EQ(reader.extract(0, &error), text);
    EXPECT_TRUE(reader.entries()[1].is_directory());
    EXPECT_EQ(reader.extract(2, &error), (Bytes{1, 2, 3}));
    // An empty entry must give an engaged optional holding no bytes, which differs from a failed
    // extraction.
    EXPECT_EQ(reader.extract(3, &error), Bytes{});
    EXPECT_FALSE(reader.extract(4, &error));
    // The standard check value of CRC-32 for the digits 1 to 9.
    EXPECT_EQ(crc32(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xCBF43926u);
}

TEST(Zip, DamagedFilesAreRefused) {
    Bytes text(3000, 'z');
    const Bytes good = fixtures::zip({{"a.txt", text, true}, {"b.txt", {'h', 'i'}, false}});
    ZipReader probe;
    ASSERT_TRUE(probe.open(good, nullptr));
    // Without a comment the end record is exactly 22 bytes. Before it lie two directory records of
    // 46 fixed bytes plus a 5-byte name, 102 bytes together.
    const size_t end = good.size() - 22;
    const size_t directory = end - (46 + 5) * 2;
    const size_t local_b = probe.entries()[1].local_offset;

    struct Case {
        const char* what;
        Bytes bytes;
        bool opens;  // the directory reads, the entry does not
    };
    std::vector<Case> cases;
    // 21 bytes is one short of the smallest end record.
    cases.push_back({"too short", Bytes(good.begin(), good.begin() + 21), false});
    Bytes b = good;
    b[end] = 'Q';
    cases.push_back({"no end record", b, false});
    b = good;
    // 0xFFFF in the count fields is the ZIP64 mark for a count held elsewhere.
    put16(b, end + 10, 0xFFFF);
    put16(b, end + 8, 0xFFFF);
    cases.push_back({"ZIP64 count", b, false});
    b = good;
    put32(b, end + 16, uint32_t(end));
    cases.push_back({"directory past its end", b, false});
    b = good;
    // Both counts change together, so they still agree and only the missing third record is wrong.
    put16(b, end + 8, 3);
    put16(b, end + 10, 3);
    cases.push_back({"more entries than the directory holds", b, false});
    b = good;
    put16(b, directory + 28, 60000);
    cases.push_back({"name past the directory", b, false});
    b = good;
    // From here the directory stays well formed: open succeeds and the fault shows only in
    // extract.
    put32(b, directory + 16, 0x12345678);
    cases.push_back({"bad checksum", b, true});
    b = good;
    // Offset 24 is the uncompressed size. Deflate cannot expand beyond about 1032 to 1, far less
    // than 16 MiB from this short data.
    put32(b, directory + 24, 16u << 20);
    cases.push_back({"ratio beyond deflate", b, true});
    b = good;
    put32(b, directory + 24, 100u << 20);
    cases.push_back({"entry too large", b, true});
    b = good;
    // Bit 0 of the flags marks an encrypted entry.
    put16(b, directory + 8, 1);
    cases.push_back({"encrypted", b, true});
    b = good;
    put16(b, directory + 10, 14);
    cases.push_back({"unknown method", b, true});
    b = good;
    // A local header takes 30 bytes, so one starting 10 bytes before the directory runs into it.
    put32(b, directory + 42, uint32_t(directory - 10));
    cases.push_back({"local header inside the directory", b, true});
    b = good;
    put32(b, directory + 20, 1u << 30);
    cases.push_back({"data past the directory", b, true});
    b = good;
    // The data inflates to 3000 bytes, so sizes of 3001 and 2999 test a mismatch on either side.
    put32(b, directory + 24, 3001);
    cases.push_back({"inflates short", b, true});
    b = good;
    put32(b, directory + 24, 2999);
    cases.push_back({"inflates long", b, true});
    b = good;
    // The second record starts 51 bytes in, and its checksum lies 16 bytes further on.
    b[directory + 46 + 5 + 16] ^= 1;  // second entry's stored CRC
    cases.push_back({"stored entry checksum", b, true});
    b = good;
    // Raises the local name length from 5 to 255, which moves the place where the entry's data
    // should start.
    b[local_b + 26] = 0xFF;
    cases.push_back({"local name runs on", b, true});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipReader reader;
        std::string error;
        bool opened = reader.open(c.bytes, &error);
        EXPECT_EQ(opened, c.opens) << error;
        if (!opened) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        bool all = true;
        // Once one entry fails, `all &&` skips the remaining calls, so `error` keeps that
        // failure's text.
        for (size_t i = 0; i < reader.entries().size(); ++i) all = all && reader.extract(i, &error).has_value();
        EXPECT_FALSE(all);
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace kv1::data
