/*
 * Checks the recording writer and reader against each other, and each against a hand-made
 * counterpart. Byte strings built by small helpers put chosen versions, lengths and damage before
 * the reader, while sinks held in memory give the writer a disk that fills up, fails to flush or
 * stops answering. What the writer left is then read back and compared with the messages sent.
 * Where a writer runs in the background, its task and the test thread share the sink's bytes, so a
 * test closes the writer, or sees it closed, before it looks at them.
 */
#include "Game/Proto/recording.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "Engine/Core/files.h"
#include "Engine/Core/zlib.h"
#include "Game/Proto/match_to_client.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using lkv::RecordingHeader;
using lkv::RecordingWriter;
using lkv::TimedMessage;

// --- A raw writer of the file format, independent of the production writer. ---

void u16(Bytes& b, uint16_t v) { eng::net::put(b, v); }
void u32(Bytes& b, uint32_t v) { eng::net::put(b, v); }
void u64(Bytes& b, uint64_t v) { eng::net::put(b, v); }
void text(Bytes& b, std::string_view s) { eng::net::put_string(b, s); }
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// The comma fold runs from left to right, so the order of the arguments is the order of the parts
// in the file.
template <class... Parts>
Bytes cat_bytes(const Parts&... parts) {
    Bytes out;
    (append(out, parts), ...);
    return out;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes the fields without cutting them to the reader's limits, so that a test can make a header
// the reader must refuse. Format 1 ends after match_load; a pack_count of zero or more is written
// in place of the real number of ids.
Bytes raw_header(uint32_t format, const RecordingHeader& h, int pack_count = -1) {
    Bytes b = {'L', 'K', 'V', 'R'};
    u32(b, format);
    u32(b, h.game_version);
    u32(b, h.match_id);
    u64(b, h.start_time);
    text(b, h.server_name);
    u32(b, static_cast<uint32_t>(h.match_load.size()));
    append(b, h.match_load);
    if (format >= 2) {
        text(b, h.manifest_id);
        u16(b, static_cast<uint16_t>(pack_count < 0 ? h.pack_ids.size() : pack_count));
        for (const std::string& id : h.pack_ids) text(b, id);
    }
    return b;
}

// Lays out records the way split_records takes them apart: time, length, bytes. Each record costs
// 8 bytes beyond its message, so messages of 25 and 14 bytes make 2 * 8 + 39 = 55.
Bytes records(const std::vector<TimedMessage>& messages) {
    Bytes b;
    for (const TimedMessage& m : messages) {
        u32(b, m.milliseconds);
        u32(b, static_cast<uint32_t>(m.bytes.size()));
        append(b, m.bytes);
    }
    return b;
}

Bytes zlib(const Bytes& raw) { return eng::zlib::compress(raw, 6); }

// One block: raw records stored as they are, or compressed.
Bytes raw_block(const Bytes& raw, bool compress, uint32_t claimed_raw = 0) {
    // Uncompressed, both lengths come out equal, which is how the reader knows to take the bytes
    // as they are. A claimed_raw other than 0 replaces only the raw length and leaves the stored
    // bytes intact.
    const Bytes stored = compress ? zlib(raw) : raw;
    Bytes b;
    u32(b, claimed_raw ? claimed_raw : static_cast<uint32_t>(raw.size()));
    u32(b, static_cast<uint32_t>(stored.size()));
    append(b, stored);
    return b;
}

// A raw length of 0 and a stored length of 0, four bytes each; the reader stops at the first.
Bytes end_mark() { return Bytes(8, 0); }

RecordingHeader sample_header() {
    RecordingHeader h;
    h.game_version = 25;
    h.match_id = 4242;
    h.start_time = 1700000000;
    h.server_name = "This PC";
    lkv::proto::MatchLoad load;
    load.seed = 77;
    load.players.resize(2);
    h.match_load = lkv::proto::encode(load);
    h.manifest_id = std::string(64, 'a');
    h.pack_ids = {"one:abcd", "two:ef01"};
    return h;
}

TimedMessage msg(uint32_t ms, uint8_t code, size_t size, uint8_t fill = 0) {
    Bytes b(size, fill);
    if (size > 0) b[0] = code;
    return TimedMessage{ms, std::move(b)};
}

struct Read {
    bool ok = false;
    RecordingHeader header;
    std::vector<TimedMessage> messages;
    bool ended = false;
    std::string error;
};

Read read_all(const Bytes& file) {
    Read r;
    r.ok = lkv::read_recording(file, r.header, r.messages, r.ended, &r.error);
    return r;
}

// A folder for one test, removed with its contents at the end of the scope. A writer with a file
// in it should be declared later, so that it closes before the folder goes.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("proto_recording_" + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path file(const char* name) const { return path_ / name; }

private:
    fs::path path_;
};

// A disk that takes each write only while the test's gate is open.
struct DiskGate {
    Bytes disk;
    std::mutex mutex;
    std::condition_variable wake;
    bool stuck = false;

    // Keeps a plain pointer, so the gate must outlive the writer that owns the sink; the tests
    // declare the gate first.
    struct Sink : lkv::RecordingSink {
        DiskGate* gate;
        explicit Sink(DiskGate* g) : gate(g) {}
        bool write(const uint8_t* data, size_t size) override {
            // The wait releases the mutex, which lets the test open the gate, and takes it again
            // before the bytes are added.
            std::unique_lock lock(gate->mutex);
            // Hang guard only: the tests open the gate long before.
            gate->wake.wait_for(lock, std::chrono::seconds(60), [this] { return !gate->stuck; });
            gate->disk.insert(gate->disk.end(), data, data + size);
            return true;
        }
        bool flush() override { return true; }
        bool close() override { return true; }
    };
    std::unique_ptr<Sink> sink() { return std::make_unique<Sink>(this); }
};

Bytes file_bytes(const fs::path& p) {
    auto b = eng::fs::read_file(p);
    return b ? *b : Bytes{};
}

// --- The production writer into the reader. ---

TEST(Recording, WriterToReader) {
    TempDir dir;
    const fs::path path = dir.file("4242.replay");
    const RecordingHeader header = sample_header();
    std::vector<TimedMessage> sent;
    {
        RecordingWriter w;
        ASSERT_TRUE(w.open(path, header));
        EXPECT_TRUE(w.is_open());
        // These three messages of 40, 41 and 42 bytes become the first block, because flush_block
        // ends it before the larger traffic; its raw length is checked below.
        for (uint32_t i = 0; i < 3; ++i) sent.push_back(msg(i * 50, 80, 40 + i, static_cast<uint8_t>(i)));
        for (const TimedMessage& m : sent) w.append(m.milliseconds, m.bytes);
        w.flush_block();  // a round's end
        // Enough traffic to pass the block limit on its own.
        for (uint32_t i = 0; i < 3000; ++i) {
            sent.push_back(msg(1000 + i, 84, 100, static_cast<uint8_t>(i % 7)));
            w.append(sent.back().milliseconds, sent.back().bytes);
        }
        sent.push_back(msg(999999, 89, 1));
        w.append(sent.back().milliseconds, sent.back().bytes);
        w.close();
        EXPECT_FALSE(w.is_open());
        EXPECT_FALSE(w.failed());
        EXPECT_EQ(w.bytes_written(), fs::file_size(path));
        w.append(1, Bytes{1});  // closed: nothing happens
        w.flush_block();
    }
    const Bytes file = file_bytes(path);
    const Read r = read_all(file);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.ended);
    EXPECT_TRUE(r.error.empty());
    EXPECT_EQ(r.header, header);
    EXPECT_EQ(r.messages, sent);

    // The blocks really are compressed, and the file ends with the end mark.
    const Bytes head = lkv::recording_header_bytes(header);
    ASSERT_GT(file.size(), head.size() + 8);
    eng::net::Reader in(file.data() + head.size(), file.size() - head.size());
    const uint32_t raw = in.read<uint32_t>();
    const uint32_t stored = in.read<uint32_t>();
    EXPECT_EQ(raw, 3 * 8 + 40 + 41 + 42u);
    EXPECT_LT(stored, raw);
    EXPECT_EQ(Bytes(file.end() - 8, file.end()), end_mark());

    lkv::RecordingHeader info;
    ASSERT_TRUE(lkv::read_recording_info(path, info));
    EXPECT_EQ(info, header);
}

TEST(Recording, HeaderOnlyFileIsCompleteAndEmpty) {
    TempDir dir;
    const fs::path path = dir.file("1.replay");
    {
        RecordingWriter w;
        ASSERT_TRUE(w.open(path, sample_header()));
    }  // the destructor closes
    const Read written = read_all(file_bytes(path));
    ASSERT_TRUE(written.ok);
    EXPECT_TRUE(written.ended);
    EXPECT_TRUE(written.messages.empty());

    const Read raw = read_all(cat_bytes(raw_header(2, sample_header()), end_mark()));
    ASSERT_TRUE(raw.ok);
    EXPECT_TRUE(raw.ended);
    EXPECT_TRUE(raw.messages.empty());
    EXPECT_EQ(raw.header, sample_header());
}

TEST(Recording, WriterCutsTheHeaderToWhatReadersTake) {
    RecordingHeader h = sample_header();
    h.server_name = std::string(200, 's');
    h.manifest_id = std::string(80, 'm');
    // With the two ids of the sample this makes 72; the writer keeps the first 64, so index 63
    // below is one of the 100-byte ids, cut to 96.
    for (int i = 0; i < 70; ++i) h.pack_ids.push_back(std::string(100, 'p'));
    const Bytes head = lkv::recording_header_bytes(h);
    eng::net::Reader in(head.data(), head.size());
    RecordingHeader back;
    ASSERT_TRUE(lkv::read_recording_header(in, back));
    EXPECT_EQ(back.server_name.size(), 128u);
    EXPECT_EQ(back.manifest_id.size(), 64u);
    ASSERT_EQ(back.pack_ids.size(), 64u);
    EXPECT_EQ(back.pack_ids[63].size(), 96u);
}

// --- Files made by the raw writer. ---

TEST(Recording, VersionOneFileHasNoPackSection) {
    // h has a manifest id and pack ids, but raw_header leaves them out for format 1; the reader
    // must leave both fields empty rather than take block bytes for them.
    RecordingHeader h = sample_header();
    const std::vector<TimedMessage> sent = {msg(0, 79, 5), msg(16, 80, 60)};
    const Read r = read_all(cat_bytes(raw_header(1, h), raw_block(records(sent), true), end_mark()));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.ended);
    EXPECT_TRUE(r.header.manifest_id.empty());
    EXPECT_TRUE(r.header.pack_ids.empty());
    EXPECT_EQ(r.header.match_load, h.match_load);
    EXPECT_EQ(r.header.server_name, h.server_name);
    EXPECT_EQ(r.messages, sent);
}

TEST(Recording, HeadersThatAreRefused) {
    const RecordingHeader h = sample_header();
    Bytes bad_magic = raw_header(2, h);
    bad_magic[0] = 'X';
    Bytes version3 = raw_header(2, h);
    // The format follows the 4 magic bytes, lowest byte first, so changing byte 4 alone turns 2
    // into 3.
    version3[4] = 3;
    Bytes version0 = raw_header(2, h);
    version0[4] = 0;
    RecordingHeader long_name = h;
    // 129, 97 and 65 are each one past what the reader takes: 128 name bytes, 96 bytes for a pack
    // id and 64 ids. sixty_four stands right at the last limit and must pass.
    long_name.server_name = std::string(129, 'n');
    RecordingHeader long_pack = h;
    long_pack.pack_ids = {std::string(97, 'p')};
    RecordingHeader many_packs = h;
    many_packs.pack_ids = std::vector<std::string>(65, "p");
    RecordingHeader sixty_four = h;
    sixty_four.pack_ids = std::vector<std::string>(64, "p");
    const Bytes full = raw_header(2, h);
    // The two accepted rows have neither blocks nor an end mark: a whole header is enough for
    // read_recording to return true. Taking 2 bytes off the end cuts the last pack id, so its
    // string cannot be read in full.
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
    } cases[] = {
        {"bad magic", bad_magic, false},
        {"format 3", version3, false},
        {"format 0", version0, false},
        {"server name of 129 bytes", raw_header(2, long_name), false},
        {"pack id of 97 bytes", raw_header(2, long_pack), false},
        {"65 pack ids", raw_header(2, many_packs), false},
        {"64 pack ids", raw_header(2, sixty_four), true},
        {"set-up message longer than the file", Bytes(full.begin(), full.begin() + 40 + 8), false},
        {"cut inside the pack ids", Bytes(full.begin(), full.end() - 2), false},
        {"empty", Bytes{}, false},
        {"whole", full, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = read_all(c.bytes);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.error, c.ok ? "" : "Not a match recording.");
    }
}

TEST(Recording, CutShortAndDamagedFiles) {
    const Bytes head = raw_header(2, sample_header());
    const std::vector<TimedMessage> first = {msg(1, 80, 50), msg(2, 81, 30)};
    const std::vector<TimedMessage> second = {msg(3, 82, 25), msg(4, 83, 14)};
    const Bytes block1 = raw_block(records(first), true);
    const Bytes block2 = raw_block(records(second), true);
    Bytes damaged2 = block2;
    // Hits the middle of the stored stream, past the 8 length bytes. A stream of 30 bytes makes a
    // block of 38, and 8 + 19 - 4 = 23 is the same as 8 + 15.
    damaged2[8 + damaged2.size() / 2 - 4] ^= 0x5A;
    Bytes bad_checksum = block2;
    // The last byte belongs to the stream's checksum, so the data still inflates to the right
    // length and only the sum is off.
    bad_checksum.back() ^= 0x01;
    // The records take 55 bytes and the block claims 56, so inflating cannot make exactly the
    // claimed length.
    const Bytes wrong_length = raw_block(records(second), true, static_cast<uint32_t>(records(second).size() + 1));
    // The real length, 55, fits in the lowest byte, so bytes 1 and 2 are already 0. The reader
    // checks this length before it looks at the data and stops as for a file cut short, without an
    // error text.
    Bytes huge = raw_block(records(second), false);
    huge[0] = 0x01;
    huge[3] = 0x04;  // raw length 0x04000001: past the 64 MiB bound
    Bytes no_zlib_header = block2;
    no_zlib_header[8] = 0x00;
    // The last record of a block claims more bytes than the block holds.
    Bytes overlong = records({msg(5, 84, 10), msg(6, 85, 10)});
    // Counted from the end: 10 message bytes, then the 4-byte length before them. Two records of
    // 18 bytes make 36, so index 22 is the low byte of the second length, which goes from 10 to
    // 200.
    overlong[overlong.size() - 10 - 4] = 200;
    std::vector<TimedMessage> with_first_of_overlong = first;
    with_first_of_overlong.push_back(msg(5, 84, 10));
    std::vector<TimedMessage> all = first;
    all.insert(all.end(), second.begin(), second.end());
    std::vector<TimedMessage> overlong_then_second = with_first_of_overlong;
    overlong_then_second.insert(overlong_then_second.end(), second.begin(), second.end());
    const char* damaged = "A block of the recording is damaged.";

    // The header is whole in each row, so ok is true throughout. Lengths past the end or the limit
    // give ended false and no error; a stream that does not inflate gives the damaged text as
    // well; a bad record in a good block costs only the rest of that block, and the next one is
    // still read.
    struct Case {
        const char* name;
        Bytes file;
        std::vector<TimedMessage> messages;
        bool ended;
        std::string error;
    } cases[] = {
        {"whole", cat_bytes(head, block1, block2, end_mark()), all, true, ""},
        {"cut inside the second block", cat_bytes(head, block1, Bytes(block2.begin(), block2.end() - 3)), first, false, ""},
        {"cut inside a block's lengths", cat_bytes(head, block1, Bytes(block2.begin(), block2.begin() + 5)), first, false, ""},
        {"no end mark", cat_bytes(head, block1, block2), all, false, ""},
        {"second block damaged", cat_bytes(head, block1, damaged2, end_mark()), first, false, damaged},
        {"checksum off", cat_bytes(head, block1, bad_checksum, end_mark()), first, false, damaged},
        {"no zlib header", cat_bytes(head, block1, no_zlib_header, end_mark()), first, false, damaged},
        {"raw length off by one", cat_bytes(head, block1, wrong_length, end_mark()), first, false, damaged},
        {"raw length past 64 MiB", cat_bytes(head, block1, huge, end_mark()), first, false, ""},
        {"stored as it is", cat_bytes(head, raw_block(records(first), false), block2, end_mark()), all, true, ""},
        {"record past its block", cat_bytes(head, block1, raw_block(overlong, false), block2, end_mark()),
         overlong_then_second, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = read_all(c.file);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.messages, c.messages);
        EXPECT_EQ(r.ended, c.ended);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(Recording, InfoReadsOnlyTheFirst64KiB) {
    TempDir dir;
    RecordingHeader small = sample_header();
    RecordingHeader large = sample_header();
    // 70000 bytes of match_load pass the 65536 that read_recording_info loads, so the length check
    // fails on the prefix; read_recording gets the whole file and accepts it.
    large.match_load.assign(70000, 0x4E);
    write_file(dir.file("small.replay"), cat_bytes(raw_header(2, small), end_mark()));
    const Bytes large_file = cat_bytes(raw_header(2, large), end_mark());
    write_file(dir.file("large.replay"), large_file);

    RecordingHeader info;
    EXPECT_TRUE(lkv::read_recording_info(dir.file("small.replay"), info));
    EXPECT_EQ(info, small);
    EXPECT_FALSE(lkv::read_recording_info(dir.file("large.replay"), info));
    EXPECT_FALSE(lkv::read_recording_info(dir.file("missing.replay"), info));
    const Read r = read_all(large_file);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.header, large);
}

// --- The writer's disk fails. ---

// Takes bytes until its capacity is used, then refuses every write; after a number of flushes
// (none: unlimited) every flush fails.
class FlakySink : public lkv::RecordingSink {
public:
    // out and writes are not owned and must outlive the writer that takes the sink. writes, when
    // given, counts the calls to write, the refused ones too.
    FlakySink(Bytes* out, size_t capacity, int flushes = -1, int* writes = nullptr)
        : out_(out), capacity_(capacity), flushes_(flushes), writes_(writes) {}
    bool write(const uint8_t* data, size_t size) override {
        if (writes_) ++*writes_;
        if (out_->size() + size > capacity_) {
            // The stored bytes stop at capacity_, so with out empty at the start this cannot wrap
            // below zero. With a capacity of 10 and a longer header, 10 bytes are kept and the
            // write fails.
            const size_t room = capacity_ - out_->size();
            out_->insert(out_->end(), data, data + room);  // a partial write, as a full disk does
            return false;
        }
        out_->insert(out_->end(), data, data + size);
        return true;
    }
    bool flush() override {
        if (flushes_ < 0) return true;
        return flushes_-- > 0;
    }
    bool close() override { return true; }

private:
    Bytes* out_;
    size_t capacity_;
    int flushes_;
    int* writes_;
};

// Fault mended: the writer went on as if every write had succeeded, and the ".info" called the
// recording finished.
TEST(Recording, WriterStopsAtTheFirstFailedWrite) {
    const RecordingHeader header = sample_header();
    const size_t head = lkv::recording_header_bytes(header).size();
    Bytes disk;
    int write_calls = 0;
    RecordingWriter w;
    ASSERT_TRUE(w.open(std::make_unique<FlakySink>(&disk, head + 200, -1, &write_calls), header, "test.replay"));
    EXPECT_FALSE(w.failed());

    std::mt19937 noise(7);
    // 119 of the 120 bytes are noise, which deflate cannot usefully shrink: two such messages hold
    // 238 bytes of it, more than the 200 that the disk has beyond the header. The fixed seed makes
    // each run the same.
    const auto random_msg = [&](uint32_t ms) {
        TimedMessage m = msg(ms, 80, 120);
        for (size_t i = 1; i < m.bytes.size(); ++i) m.bytes[i] = static_cast<uint8_t>(noise());
        return m;
    };
    const TimedMessage fits = msg(5, 79, 20);
    w.append(fits.milliseconds, fits.bytes);
    w.flush_block();  // a small block that fits
    EXPECT_FALSE(w.failed());
    const uint64_t after_first = w.bytes_written();
    w.append(6, random_msg(6).bytes);
    w.append(7, random_msg(7).bytes);
    w.flush_block();  // runs out of room
    EXPECT_TRUE(w.failed());
    EXPECT_FALSE(w.error().empty());
    // The failed block is not counted, although a part of it did reach the disk.
    EXPECT_EQ(w.bytes_written(), after_first);

    // Nothing more reaches the disk: no further block, no end mark.
    const int writes = write_calls;
    for (uint32_t i = 0; i < 100; ++i) w.append(100 + i, random_msg(i).bytes);
    w.flush_block();
    w.close();
    // FlakySink counts refused calls too, so an equal count shows that the writer did not even
    // try.
    EXPECT_EQ(write_calls, writes);
    EXPECT_TRUE(w.failed());  // still told after the close, for the ".info"

    // What reached the disk reads as a recording cut short.
    const Read r = read_all(disk);
    // The unfinished block's stored length runs past the end of the file, so the reader stops
    // there and keeps the block before it.
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(r.messages, std::vector<TimedMessage>{fits});

    // A new recording starts clean.
    Bytes disk2;
    ASSERT_TRUE(w.open(std::make_unique<FlakySink>(&disk2, 1 << 20), header, "next.replay"));
    EXPECT_FALSE(w.failed());
    w.close();
    EXPECT_TRUE(read_all(disk2).ended);
}

TEST(Recording, WriterFailuresAtOpenAndFlush) {
    const RecordingHeader header = sample_header();
    Bytes disk;
    RecordingWriter w;
    // The header itself does not fit: the match runs unrecorded.
    EXPECT_FALSE(w.open(std::make_unique<FlakySink>(&disk, 10), header, "a.replay"));
    EXPECT_FALSE(w.is_open());

    // Writes pass, the flush fails.
    Bytes disk2;
    // The one flush allowed is used up by open, so flush_block meets the first failing one. The
    // block's bytes were taken, yet the writer counts as failed and close adds no end mark.
    ASSERT_TRUE(w.open(std::make_unique<FlakySink>(&disk2, 1 << 20, 1), header, "b.replay"));
    // Round brackets: 200 bytes of value 80, not the two bytes 200 and 80.
    w.append(1, Bytes(200, 80));
    w.flush_block();
    EXPECT_TRUE(w.failed());
    w.close();
    EXPECT_FALSE(read_all(disk2).ended);

    TempDir dir;
    EXPECT_FALSE(w.open(dir.file("no/such/folder/c.replay"), header));
}

TEST(Recording, WriterOnAFullDevice) {
    // On Linux this device opens normally and refuses what is written with the error of a full
    // disk.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    RecordingWriter w;
    // The header sits in the stream's buffer until the flush, which the device refuses.
    EXPECT_FALSE(w.open("/dev/full", sample_header()));
    EXPECT_FALSE(w.is_open());
}

// --- The writer task. ---

// The same records through either mode make the same file, blocks and end mark alike.
TEST(Recording, BackgroundWriterWritesTheSameBytes) {
    const RecordingHeader header = sample_header();
    std::mt19937 noise(11);
    std::vector<TimedMessage> sent;
    for (uint32_t i = 0; i < 6000; ++i) {
        sent.push_back(msg(i * 8, 84, 60 + i % 90));
        for (size_t k = 1; k < sent.back().bytes.size(); k += 3) sent.back().bytes[k] = uint8_t(noise() % 8);
    }
    Bytes files[2];
    uint64_t counted[2] = {};
    for (int background = 0; background < 2; ++background) {
        RecordingWriter w;
        const auto mode = background ? RecordingWriter::Mode::background : RecordingWriter::Mode::in_place;
        ASSERT_TRUE(w.open(std::make_unique<FlakySink>(&files[background], 64 << 20), header, "same.replay", mode));
        for (size_t i = 0; i < sent.size(); ++i) {
            w.append(sent[i].milliseconds, sent[i].bytes);
            // Flushes after 1000, 2000 and so on up to 6000 messages, so the last falls right
            // before close and leaves close no records to put in a block.
            if (i % 1000 == 999) w.flush_block();  // round ends between the full blocks
        }
        w.close();
        EXPECT_FALSE(w.failed());
        counted[background] = w.bytes_written();
    }
    EXPECT_EQ(files[0], files[1]);
    EXPECT_EQ(counted[1], files[1].size());
    const Read r = read_all(files[1]);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.messages, sent);
}

// A disk that stops answering after the header: the owner never waits for it, the queue holds
// at most kQueueBlocks blocks, and the recording fails; once the disk answers again the file
// holds whole blocks and no end mark.
TEST(Recording, BackgroundWriterFailsWhenTheDiskFallsBehind) {
    DiskGate gate;
    Bytes& disk = gate.disk;
    std::mutex& mutex = gate.mutex;
    std::condition_variable& wake = gate.wake;
    bool& stuck = gate.stuck;
    auto sink = gate.sink();
    const RecordingHeader header = sample_header();
    RecordingWriter w;
    ASSERT_TRUE(w.open(std::move(sink), header, "slow.replay", RecordingWriter::Mode::background));
    {
        // The gate shuts only after open has returned, so the header is let through and the disk
        // later reads as a recording.
        std::lock_guard lock(mutex);
        stuck = true;
    }
    std::vector<TimedMessage> sent;
    // The task may hold one block, stuck in write, while kQueueBlocks more wait in the queue; the
    // next one finds no place, hence the + 2, whatever the timing.
    for (uint32_t i = 0; i < RecordingWriter::kQueueBlocks + 2; ++i) {
        sent.push_back(msg(i, 80, 50));
        w.append(sent.back().milliseconds, sent.back().bytes);
        w.flush_block();
    }
    EXPECT_TRUE(w.failed());
    EXPECT_EQ(w.error(), "the disk fell behind");
    for (uint32_t i = 0; i < 50; ++i) w.append(100 + i, msg(100 + i, 80, 50).bytes);  // ignored
    w.flush_block();
    {
        std::lock_guard lock(mutex);
        stuck = false;
    }
    // Without this the sink would sleep on until its time limit, since changing stuck does not by
    // itself rouse a waiting thread.
    wake.notify_all();
    w.close();
    EXPECT_TRUE(w.failed());
    EXPECT_EQ(w.bytes_written(), disk.size());
    const Read r = read_all(disk);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.ended);
    EXPECT_TRUE(r.error.empty());
    // How many blocks got through depends on when the task took the first one, so the test asks
    // for a leading part of sent, not a fixed number. The bound also keeps the range below inside
    // sent.
    ASSERT_LE(r.messages.size(), size_t(RecordingWriter::kQueueBlocks + 1));
    EXPECT_EQ(r.messages, std::vector<TimedMessage>(sent.begin(), sent.begin() + ptrdiff_t(r.messages.size())));
}

// A write the task makes fails: the owner learns it, and nothing more reaches the disk.
TEST(Recording, BackgroundWriterStopsAtAFailedWrite) {
    const RecordingHeader header = sample_header();
    // Room for 100 bytes of blocks: the first message makes 28 raw bytes and fits, the 200-byte
    // messages of noise after it do not.
    const size_t head = lkv::recording_header_bytes(header).size();
    Bytes disk;
    RecordingWriter w;
    ASSERT_TRUE(w.open(std::make_unique<FlakySink>(&disk, head + 100), header, "full.replay",
                       RecordingWriter::Mode::background));
    const TimedMessage fits = msg(5, 79, 20);
    w.append(fits.milliseconds, fits.bytes);
    w.flush_block();
    std::mt19937 noise(3);
    // Fewer blocks than the queue holds: the disk, not the queue, fails this recording.
    for (uint32_t i = 0; i + 1 < RecordingWriter::kQueueBlocks; ++i) {
        TimedMessage m = msg(10 + i, 80, 200);
        for (size_t k = 1; k < m.bytes.size(); ++k) m.bytes[k] = uint8_t(noise());
        w.append(m.milliseconds, m.bytes);
        w.flush_block();
    }
    // The write fails on the task's thread, at a moment the owner cannot know; after close the
    // outcome is settled, so the checks come here.
    w.close();
    EXPECT_TRUE(w.failed());
    EXPECT_EQ(w.error(), "a write failed");
    const Read r = read_all(disk);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(r.messages, std::vector<TimedMessage>{fits});
}

// finish hands the end of the file to the writer task: the owner does not wait for a disk that
// is stuck, takes no more messages, and learns from closed() when the file is whole; a side
// file written after it waits for the end; the digest is the whole file's. In place, finish
// is close. A file whose write failed has no digest.
TEST(Recording, FinishingLeavesTheEndToTheTask) {
    const RecordingHeader header = sample_header();
    const TimedMessage first = msg(5, 79, 300), late = msg(6, 80, 20);
    {
        TempDir dir;
        RecordingWriter w;
        ASSERT_TRUE(w.open(dir.file("in_place.replay"), header));
        w.append(first.milliseconds, first.bytes);
        w.finish();
        EXPECT_FALSE(w.is_open());
        EXPECT_TRUE(w.closed());
        const Bytes file = file_bytes(dir.file("in_place.replay"));
        ASSERT_TRUE(w.file_digest());
        EXPECT_EQ(*w.file_digest(), eng::crypto::sha256(file));
        EXPECT_TRUE(read_all(file).ended);
    }

    TempDir dir;
    DiskGate gate;
    Bytes& disk = gate.disk;
    std::mutex& mutex = gate.mutex;
    std::condition_variable& wake = gate.wake;
    bool& stuck = gate.stuck;
    auto sink = gate.sink();
    RecordingWriter w;
    ASSERT_TRUE(w.open(std::move(sink), header, "gate.replay", RecordingWriter::Mode::background));
    {
        std::lock_guard lock(mutex);
        stuck = true;
    }
    w.append(first.milliseconds, first.bytes);
    w.finish();  // returns with the disk stuck
    // The end of the file still waits behind the gate: the writer takes no more messages, yet is
    // not closed and has no digest to give.
    EXPECT_FALSE(w.is_open());
    EXPECT_FALSE(w.closed());
    EXPECT_FALSE(w.file_digest());
    w.append(late.milliseconds, late.bytes);  // ignored
    w.flush_block();
    {
        std::lock_guard lock(mutex);
        stuck = false;
    }
    wake.notify_all();
    // 6000 rounds of 10 ms give the task up to 60 seconds. Calling close here would wait for the
    // task and hide whether closed() turns true by itself.
    for (int i = 0; i < 6000 && !w.closed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(w.closed());
    EXPECT_EQ(w.bytes_written(), disk.size());
    w.write_beside(dir.file("gate.info"), "done");
    w.close();  // waits for the side file
    EXPECT_EQ(file_bytes(dir.file("gate.info")), (Bytes{'d', 'o', 'n', 'e'}));
    ASSERT_TRUE(w.file_digest());
    EXPECT_EQ(*w.file_digest(), eng::crypto::sha256(disk));
    const Read r = read_all(disk);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.messages, std::vector<TimedMessage>{first});

    Bytes full;
    RecordingWriter failing;
    // The 10 bytes past the header take a block's two lengths and at most 2 bytes of its data, so
    // the write fails though the message is nearly all zeros.
    ASSERT_TRUE(failing.open(std::make_unique<FlakySink>(&full, lkv::recording_header_bytes(header).size() + 10),
                             header, "full.replay", RecordingWriter::Mode::background));
    failing.append(first.milliseconds, first.bytes);
    failing.finish();
    // finish may return before the write has failed; close waits for the task, so the checks after
    // it see the outcome.
    failing.close();
    EXPECT_TRUE(failing.failed());
    EXPECT_FALSE(failing.file_digest());
}

// Calling open on a writer that is still open ends the first file properly, end mark included, so
// a.replay can be read while b.replay is being recorded.
TEST(Recording, ReopeningClosesThePreviousFile) {
    TempDir dir;
    RecordingWriter w;
    ASSERT_TRUE(w.open(dir.file("a.replay"), sample_header()));
    w.append(1, Bytes{79, 0, 0, 0, 0});
    ASSERT_TRUE(w.open(dir.file("b.replay"), sample_header()));
    const Read a = read_all(file_bytes(dir.file("a.replay")));
    EXPECT_TRUE(a.ended);
    EXPECT_EQ(a.messages.size(), 1u);
}

}  // namespace
