/*
 * Reads a match recording: a header, then blocks that each carry a raw length, a stored length and
 * the bytes, until a raw length of zero. The header is parsed first and decides whether the input
 * counts as a recording at all; the block loop then appends timed messages to one list as each
 * block is unpacked. Trouble after the header does not fail the read: what came before it is kept,
 * and the ended flag and error text tell how reading stopped.
 */
#include <climits>
#include <cstring>
#include <fstream>

#include "Engine/Core/zlib.h"
#include "Game/Proto/recording.h"
#include "Game/Proto/match_to_client.h"
#include "Game/Proto/wire.h"

namespace lkv {

namespace {

// Prefix that read_recording_info loads; a header longer than this is refused there, though
// read_recording takes it.
constexpr size_t kInfoBytes = 65536;
constexpr uint32_t kMaxBlock = RecordingWriter::kMaxBlock;
// Deflate cannot expand a byte to more than about 1032; a block claiming more is damaged, and
// is found so before its raw length is allocated.
constexpr uint64_t kMaxInflateRatio = 1040;

const char* const kNotARecording = "Not a match recording.";
const char* const kDamagedBlock = "A block of the recording is damaged.";

// Inflates a zlib stream into exactly raw bytes; false when it does not make exactly that many
// or its checksum does not match.
bool inflate_block(const uint8_t* stored, uint32_t stored_size, uint32_t raw, std::vector<uint8_t>& out) {
    // A zlib stream has a 2-byte header and a 4-byte checksum, so fewer than 6 bytes cannot be
    // one.
    if (stored_size < 6 || stored_size > INT_MAX) return false;
    // Done in 64 bits so that the product cannot overflow. With 10 stored bytes the limit is (10 +
    // 16) * 1040 = 27040 raw bytes.
    if (uint64_t{raw} > (uint64_t{stored_size} + 16) * kMaxInflateRatio) return false;
    out.resize(raw);
    return eng::zlib::inflate(std::span(stored, stored_size), out);
}

void split_records(const uint8_t* data, size_t size, std::vector<TimedMessage>& messages) {
    eng::net::Reader in(data, size);
    while (in.left() >= 8) {
        const uint32_t ms = in.read<uint32_t>();
        const uint32_t length = in.read<uint32_t>();
        if (length > in.left()) return;  // the rest of this block is dropped
        const uint8_t* p = in.data + in.position;
        messages.push_back(TimedMessage{ms, std::vector<uint8_t>(p, p + length)});
        in.position += length;
    }
}

}  // namespace

// Fills a local header and moves it to out at the end, so a refused header leaves out unchanged;
// the position of in may still have advanced.
bool read_recording_header(eng::net::Reader& in, RecordingHeader& out) {
    if (in.left() < 4 || std::memcmp(in.data + in.position, "LKVR", 4) != 0) return false;
    in.position += 4;
    const uint32_t format = in.read<uint32_t>();
    if (in.failed || (format != 1 && format != 2)) return false;
    RecordingHeader h;
    h.game_version = in.read<uint32_t>();
    h.match_id = in.read<uint32_t>();
    h.start_time = in.read<uint64_t>();
    h.server_name = in.string(RecordingHeader::kServerName);
    const uint32_t load_size = in.read<uint32_t>();
    if (in.failed || load_size > in.left()) return false;
    const uint8_t* load = in.data + in.position;
    h.match_load.assign(load, load + load_size);
    in.position += load_size;
    if (format == 2) {
        h.manifest_id = in.string(RecordingHeader::kManifestId);
        const uint16_t packs = in.read<uint16_t>();
        if (in.failed || packs > RecordingHeader::kPackIds) return false;
        h.pack_ids.resize(packs);
        for (std::string& id : h.pack_ids) id = in.string(RecordingHeader::kPackId);
    }
    if (in.failed) return false;
    out = std::move(h);
    return true;
}

bool read_recording_info(const std::filesystem::path& path, RecordingHeader& header) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::vector<uint8_t> bytes(kInfoBytes);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (file.bad()) return false;
    // A file shorter than the buffer sets eof and fail, not bad, so the buffer is cut to the bytes
    // really read.
    bytes.resize(static_cast<size_t>(file.gcount()));
    eng::net::Reader in(bytes.data(), bytes.size());
    return read_recording_header(in, header);
}

bool read_recording(std::span<const uint8_t> file, RecordingHeader& header, std::vector<TimedMessage>& messages,
                    bool& ended, std::string* error) {
    messages.clear();
    ended = false;
    if (error) error->clear();
    eng::net::Reader in(file.data(), file.size());
    if (!read_recording_header(in, header)) {
        if (error) *error = kNotARecording;
        return false;
    }
    std::vector<uint8_t> raw_bytes;
    while (in.left() >= 8) {
        const uint32_t raw = in.read<uint32_t>();
        const uint32_t stored = in.read<uint32_t>();
        if (raw == 0) {
            ended = true;
            break;
        }
        // Out-of-bounds lengths: the recording was cut short.
        if (raw > kMaxBlock || stored > in.left()) break;
        const uint8_t* block = in.data + in.position;
        // Stepping over the block first leaves the reader at the next block's lengths, however
        // this one is unpacked.
        in.position += stored;
        // Equal lengths mark a block kept uncompressed.
        if (stored == raw) {
            split_records(block, raw, messages);
        } else if (inflate_block(block, stored, raw, raw_bytes)) {
            split_records(raw_bytes.data(), raw_bytes.size(), messages);
        } else {
            if (error) *error = kDamagedBlock;
            break;
        }
    }
    return true;
}

bool decode_recorded_match_load(std::span<const uint8_t> bytes, proto::MatchLoad& out) {
    return proto::decode(bytes, out);
}

}  // namespace lkv
