/*
 * Exercises the archive writer and reader against each other and against damaged input. One small
 * three-entry image serves as the good case, and the damage cases patch single fields of it at
 * known offsets. The file and memory routes are run side by side where both apply, since they must
 * agree on contents and on error codes. Temporary folders hold the files, and the last test reads
 * one archive from several threads.
 */
#include "Game/Data/Archives/archive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Tools/fixtures/temp_folder.h"

namespace kv1::data {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The stream closes when it goes out of scope, so the bytes are flushed before a caller opens the
// path.
void write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The first and third names differ in case and slashes but normalise to one key, and the second
// entry is empty, so duplicates and zero sizes are covered by each user of this image.
Bytes sample_archive() {
    static const Bytes a = bytes_of("first entry"), b, c = bytes_of("third");
    const ArchiveSource sources[] = {{"Object\\Crate.DDS", a}, {"empty.txt", b}, {"object/crate.dds", c}};
    auto table = write_archive_table(sources);
    EXPECT_TRUE(table.ok());
    return table.value;
}

// Low byte first, matching the reader: 1000 is stored as E8 03 00 00.
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(Archive, WrittenTablesReadBackFromFileAndMemory) {
    fixtures::TempFolder dir("archive");
    Bytes table = sample_archive();
    // header, three records, then the data in order
    ASSERT_EQ(table.size(), 12u + 3 * 136 + 11 + 0 + 5);
    EXPECT_EQ(std::memcmp(table.data(), "KVFA", 4), 0);
    write(dir / "a.kvf", table);

    for (auto archive : {Archive::open(dir / "a.kvf"), Archive::from_bytes(table)}) {
        ASSERT_TRUE(archive);
        ASSERT_EQ(archive->entry_count(), 3u);
        EXPECT_EQ(archive->entries()[0].key, "object/crate.dds");
        EXPECT_EQ(archive->entries()[1].size, 0u);
        // The first holder of a key wins; lookups normalise the key.
        ASSERT_EQ(archive->find("OBJECT\\crate.dds"), 0u);
        EXPECT_EQ(archive->find("empty.txt"), 1u);
        EXPECT_FALSE(archive->find("missing"));
        EXPECT_EQ(archive->read(0).value, bytes_of("first entry"));
        EXPECT_TRUE(archive->read(1).ok());
        EXPECT_TRUE(archive->read(1).value.empty());
        EXPECT_EQ(archive->read(2).value, bytes_of("third"));
        EXPECT_EQ(archive->read(3).code, Result::entry_not_found);
    }
}

TEST(Archive, WriterRefusesWhatTheLayoutCannotHold) {
    static const Bytes one = {1};
    std::string long_name(128, 'n');
    const ArchiveSource empty_name[] = {{"", one}};
    const ArchiveSource too_long[] = {{long_name, one}};
    // The explicit length of 3 matters: built from the literal alone, the view would stop at the
    // NUL and hold just "a".
    const ArchiveSource with_nul[] = {{std::string_view("a\0b", 3), one}};
    EXPECT_EQ(write_archive_table(empty_name).code, Result::malformed_record);
    EXPECT_EQ(write_archive_table(too_long).code, Result::malformed_record);
    EXPECT_EQ(write_archive_table(with_nul).code, Result::malformed_record);
    // Now 127 bytes, the longest name that still leaves room for its NUL.
    long_name.pop_back();
    const ArchiveSource longest[] = {{long_name, one}};
    auto ok = write_archive_table(longest);
    ASSERT_TRUE(ok.ok());
    auto back = Archive::from_bytes(ok.value);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->entries()[0].key, long_name);

    // The names repeat on purpose: the writer accepts duplicates, so the count alone decides the
    // result here and at the exact limit below.
    std::vector<ArchiveSource> many(archive_max_entries + 1, ArchiveSource{"a", one});
    EXPECT_EQ(write_archive_table(many).code, Result::count_out_of_range);
    many.pop_back();
    EXPECT_TRUE(write_archive_table(many).ok());

    // More than 4 GiB in total is refused before anything is allocated: the spans share one
    // buffer.
    Bytes block(size_t(64) << 20);
    // 64 blocks of 64 MiB make 4,294,967,296 bytes, one over the limit even before the header and
    // records are added.
    std::vector<ArchiveSource> huge(64, ArchiveSource{"big", block});
    EXPECT_EQ(write_archive_table(huge).code, Result::entry_outside_file);
}

TEST(Archive, DamagedFilesGiveTheirCodes) {
    fixtures::TempFolder dir("archive");
    const Bytes good = sample_archive();
    struct Case {
        const char* what;
        Bytes bytes;
        Result code;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}, Result::short_read});
    cases.push_back({"cut inside the header", Bytes(good.begin(), good.begin() + 11), Result::short_read});
    Bytes b = good;
    b[0] = 'X';
    cases.push_back({"bad magic", b, Result::bad_magic});
    b = good;
    put32(b, 4, 2);
    cases.push_back({"version 2", b, Result::unsupported_version});
    b = good;
    // The table would not fit in the file either, so this also pins down that the limit is tested
    // first.
    put32(b, 8, archive_max_entries + 1);
    cases.push_back({"count above the limit", b, Result::count_out_of_range});
    b = good;
    // A permitted count, but 12 + 1000 * 136 = 136,012 bytes of table cannot lie in a 436-byte
    // file.
    put32(b, 8, 1000);
    cases.push_back({"table past the end", b, Result::header_out_of_range});
    b = good;
    // Records start at 12 and the offset follows the 128-byte name, so this patches byte 412. The
    // entry then runs from 432 to 437, one byte past the end.
    put32(b, 12 + 2 * 136 + 128, uint32_t(good.size()) - 4);  // third entry: 5 bytes at 4 before the end
    cases.push_back({"entry past the end", b, Result::entry_outside_file});
    b = good;
    put32(b, 12 + 128, 0xFFFFFFF0u);
    put32(b, 12 + 132, 0x20);  // offset + size wraps in 32 bits
    cases.push_back({"offset and size wrap", b, Result::entry_outside_file});
    b = good;
    b[12] = 0;
    cases.push_back({"empty name", b, Result::malformed_record});
    b = good;
    // Fills the second record's whole name field, leaving no terminator.
    std::memset(&b[12 + 136], 'q', 128);
    cases.push_back({"name without a NUL", b, Result::malformed_record});

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        std::filesystem::path path = dir / ("case" + std::to_string(i) + ".kvf");
        write(path, cases[i].bytes);
        // Starts as ok, so a failure that forgot to set the code would show up.
        Result code = Result::ok;
        EXPECT_FALSE(Archive::open(path, &code));
        EXPECT_EQ(code, cases[i].code) << result_text(code);
        EXPECT_FALSE(Archive::from_bytes(cases[i].bytes, &code));
        EXPECT_EQ(code, cases[i].code) << result_text(code);
    }

    Result code = Result::ok;
    EXPECT_FALSE(Archive::open(dir / "missing.kvf", &code));
    EXPECT_EQ(code, Result::unreadable);
    EXPECT_FALSE(Archive::open(dir.path(), &code));
    EXPECT_EQ(code, Result::unreadable);

    // A file cut after it was opened: reads past the new end fail as unreadable.
    write(dir / "cut.kvf", good);
    auto archive = Archive::open(dir / "cut.kvf");
    ASSERT_TRUE(archive);
    // The third entry occupies bytes 431 to 436 and loses its last three, while the first ends at
    // 431 and stays readable.
    std::filesystem::resize_file(dir / "cut.kvf", good.size() - 3);
    EXPECT_EQ(archive->read(2).code, Result::unreadable);
    EXPECT_TRUE(archive->read(0).ok());
}

TEST(Archive, ManyThreadsReadOneArchive) {
    fixtures::TempFolder dir("archive");
    std::vector<Bytes> data;
    std::vector<std::string> names;
    for (int i = 0; i < 64; ++i) {
        // Each entry has its own length and fill byte, so bytes taken from a neighbour's range
        // cannot compare equal.
        data.push_back(Bytes(size_t(1000 + i * 97), uint8_t(i)));
        names.push_back("e" + std::to_string(i));
    }
    // Built only once names and data are complete, because the sources hold views that a growing
    // vector could leave dangling.
    std::vector<ArchiveSource> sources;
    for (int i = 0; i < 64; ++i) sources.push_back({names[i], data[i]});
    write(dir / "t.kvf", write_archive_table(sources).value);
    auto archive = Archive::open(dir / "t.kvf");
    ASSERT_TRUE(archive);

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < 64; ++i) {
                    // 7 shares no factor with 64, so each round visits every entry once. Threads
                    // start at different places: in round 0, thread 0 reads 0, 7, 14 and thread 1
                    // reads 13, 20, 27.
                    int e = (i * 7 + t * 13 + round) % 64;
                    auto r = archive->read(uint32_t(e));
                    if (!r.ok() || r.value != data[size_t(e)]) ++wrong;
                }
            }
        });
    }
    // All threads must finish before the count is read and the archive and data they refer to go
    // away.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace kv1::data
