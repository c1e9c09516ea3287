#pragma once
// Match recordings (".replay"): a header with the match's set-up message, then blocks of timed
// messages (zlib-compressed when that helps), then an end mark of two zero uint32.
//
// The writer belongs to one match on the server thread; the readers run on the client. A file
// without its end mark (a server that stopped, a disk that failed) reads as cut short.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Engine/Core/bytes.h"
#include "Engine/Core/crypto.h"
#include "Game/Proto/msg.h"

namespace lkv {

namespace proto {
struct MatchLoad;
}

struct RecordingHeader {
    static constexpr uint32_t kFormatVersion = 2;  // readers take 1 and 2
    static constexpr size_t kServerName = 128, kManifestId = 64, kPackIds = 64, kPackId = 96;

    uint32_t game_version = proto::kProtocolVersion;
    uint32_t match_id = 0;
    uint64_t start_time = 0;  // seconds since 1970 UTC
    std::string server_name;
    std::vector<uint8_t> match_load;  // the whole MatchLoad message, built for soldier id 0
    std::string manifest_id;          // format 2
    std::vector<std::string> pack_ids;

    bool operator==(const RecordingHeader&) const = default;
};

// The header's bytes as the writer puts them: format 2, texts cut to what readers take, at most
// 64 pack ids.
std::vector<uint8_t> recording_header_bytes(const RecordingHeader& header);

// Where a recording's bytes go. Each call says whether it succeeded.
class RecordingSink {
public:
    virtual ~RecordingSink() = default;
    virtual bool write(const uint8_t* data, size_t size) = 0;
    virtual bool flush() = 0;
    virtual bool close() = 0;
};

// A binary file, created (or emptied) on open; null when it cannot be created.
std::unique_ptr<RecordingSink> open_recording_file(const std::filesystem::path& path);
// Appends to the vector, which must outlive the sink.
std::unique_ptr<RecordingSink> open_recording_memory(std::vector<uint8_t>& out);

class RecordingWriter {
public:
    static constexpr size_t kBlockFlushAt = 0x3FFFF;  // a block goes out once it holds more
    static constexpr uint32_t kMaxBlock = 0x4000000;  // raw bytes readers take in one block
    // Finished blocks a background writer holds at most; one more means the disk fell behind.
    static constexpr size_t kQueueBlocks = 8;

    // In place: blocks are compressed and written by the caller. In the background: by a writer
    // task of the recording's own; the caller only hands finished blocks over, never waits for
    // the disk, and a disk that falls kQueueBlocks behind fails the recording.
    enum class Mode { in_place, background };

    RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;
    ~RecordingWriter();

    // Closes any open recording first, then creates the file and writes the header. False when
    // the file cannot be created or its header cannot be written.
    bool open(const std::filesystem::path& path, const RecordingHeader& header, Mode mode = Mode::in_place);
    bool open(std::unique_ptr<RecordingSink> sink, const RecordingHeader& header, std::string name,
              Mode mode = Mode::in_place);

    // Adds one timed message to the block; the block goes out when it passes kBlockFlushAt.
    // Nothing happens without an open file, or once a write has failed.
    void append(uint32_t milliseconds, std::span<const uint8_t> message);
    // Writes the waiting records as one block.
    void flush_block();
    // Replaces a small file beside the recording (its description) once the blocks handed over
    // so far are written: on the writer task in the background (a description that finds the
    // task far behind is left out while the recording is open: a later one follows), else
    // right away.
    void write_beside(const std::filesystem::path& path, std::string text);
    // The last block and the end mark, then the file is closed (a background writer is waited
    // for).
    void close();
    // close without the wait: in the background the last block and the end mark go to the writer
    // task, which closes the file and keeps writing side files until close or the next open.
    // In place it is close.
    void finish();
    // No file open, or a finished one the writer task has closed: its figures are final.
    bool closed() const;
    // The SHA-256 of the whole file, worked out as its bytes went out: once closed, unless a
    // write failed.
    std::optional<eng::crypto::Digest256> file_digest() const;

    // A recording that takes messages: opened, and neither closed nor finished.
    bool is_open() const { return sink_ != nullptr && !finishing_; }
    // Bytes that reached the file: the header, then 8 + stored length per block.
    uint64_t bytes_written() const { return bytes_written_.load(std::memory_order_acquire); }
    // A write failed: the first failure was logged, nothing more is written, and the file has
    // no end mark (readers take it as cut short). Whoever describes the recording must not
    // call it finished.
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    std::string error() const;

private:
    struct Task;

    void store_block(const std::vector<uint8_t>& block);
    bool put(const uint8_t* data, size_t size);
    bool flush_sink();
    void fail(const char* what);
    void stop_task();
    void end_file();

    std::unique_ptr<RecordingSink> sink_;
    bool finishing_ = false;  // finish handed the file to the writer task
    std::unique_ptr<eng::crypto::Sha256> hash_;  // of the bytes that reached the file
    std::optional<eng::crypto::Digest256> digest_;  // set when the file is closed
    std::string name_;
    std::vector<uint8_t> block_;
    // Written by the writer task, read by the owner.
    std::atomic<uint64_t> bytes_written_ = 0;
    std::atomic<bool> failed_ = false;
    mutable std::mutex error_mutex_;
    std::string error_;
    std::unique_ptr<Task> task_;
};

struct TimedMessage {
    uint32_t milliseconds = 0;
    std::vector<uint8_t> bytes;  // one whole message, code byte first
    bool operator==(const TimedMessage&) const = default;
};

// Reads the header from the reader's position; false when it is not a recording header.
bool read_recording_header(eng::net::Reader& in, RecordingHeader& header);

// The header from the file's first 65,536 bytes only; false when the file cannot be read or
// the header is not whole within them.
bool read_recording_info(const std::filesystem::path& path, RecordingHeader& header);

// A whole recording. False with "Not a match recording." when the header does not read.
// Otherwise true, with the messages of every whole block; ended tells whether the end mark was
// reached, and a block that does not inflate to its length ends the reading with "A block of
// the recording is damaged." (the messages before it are kept).
bool read_recording(std::span<const uint8_t> file, RecordingHeader& header, std::vector<TimedMessage>& messages,
                    bool& ended, std::string* error = nullptr);

// A recording's MatchLoad message (its code byte first), read as the game message is: false when
// any field fails to read or a byte is left over.
bool decode_recorded_match_load(std::span<const uint8_t> bytes, proto::MatchLoad& out);

}  // namespace lkv
