#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Engine/Core/log.h"
#include "Engine/Core/zlib.h"
#include "Game/Proto/recording.h"


namespace lkv {

namespace {

constexpr uint8_t kMagic[4] = {'L', 'K', 'V', 'R'};
constexpr int kZlibQuality = 6;

void put_u32(std::vector<uint8_t>& out, uint32_t v) { eng::net::put(out, v); }

std::string_view cut(std::string_view text, size_t cap) { return text.substr(0, cap); }

class FileSink : public RecordingSink {
public:
    explicit FileSink(const std::filesystem::path& path) : out_(path, std::ios::binary | std::ios::trunc) {}
    bool good() const { return out_.is_open() && out_.good(); }

    bool write(const uint8_t* data, size_t size) override {
        out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return out_.good();
    }
    bool flush() override {
        out_.flush();
        return out_.good();
    }
    bool close() override {
        out_.close();
        return !out_.fail();
    }

private:
    std::ofstream out_;
};

}  // namespace

std::vector<uint8_t> recording_header_bytes(const RecordingHeader& h) {
    std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
    put_u32(out, RecordingHeader::kFormatVersion);
    put_u32(out, h.game_version);
    put_u32(out, h.match_id);
    eng::net::put(out, h.start_time);
    // Texts are cut to what readers take, or the whole recording would be refused.
    eng::net::put_string(out, cut(h.server_name, RecordingHeader::kServerName));
    put_u32(out, static_cast<uint32_t>(h.match_load.size()));
    out.insert(out.end(), h.match_load.begin(), h.match_load.end());
    eng::net::put_string(out, cut(h.manifest_id, RecordingHeader::kManifestId));
    const size_t packs = std::min(h.pack_ids.size(), RecordingHeader::kPackIds);
    eng::net::put(out, static_cast<uint16_t>(packs));
    for (size_t i = 0; i < packs; ++i) eng::net::put_string(out, cut(h.pack_ids[i], RecordingHeader::kPackId));
    return out;
}

std::unique_ptr<RecordingSink> open_recording_file(const std::filesystem::path& path) {
    auto sink = std::make_unique<FileSink>(path);
    if (!sink->good()) return nullptr;
    return sink;
}

RecordingWriter::~RecordingWriter() { close(); }

bool RecordingWriter::open(const std::filesystem::path& path, const RecordingHeader& header) {
    close();
    std::unique_ptr<RecordingSink> sink = open_recording_file(path);
    if (!sink) return false;
    return open(std::move(sink), header, path.string());
}

bool RecordingWriter::open(std::unique_ptr<RecordingSink> sink, const RecordingHeader& header, std::string name) {
    close();
    if (!sink) return false;
    sink_ = std::move(sink);
    name_ = std::move(name);
    block_.clear();
    bytes_written_ = 0;
    failed_ = false;
    error_.clear();
    const std::vector<uint8_t> head = recording_header_bytes(header);
    if (!put(head.data(), head.size()) || !flush_sink()) {
        // Without its header the file is useless: the match runs unrecorded.
        sink_->close();
        sink_.reset();
        return false;
    }
    return true;
}

void RecordingWriter::append(uint32_t milliseconds, std::span<const uint8_t> message) {
    if (!sink_ || failed_) return;
    // A record that could never fit a block readers take is left out.
    if (message.size() > kMaxBlock - 8) return;
    put_u32(block_, milliseconds);
    put_u32(block_, static_cast<uint32_t>(message.size()));
    block_.insert(block_.end(), message.begin(), message.end());
    if (block_.size() > kBlockFlushAt) flush_block();
}

void RecordingWriter::flush_block() {
    if (!sink_ || failed_ || block_.empty()) return;
    const uint32_t raw = static_cast<uint32_t>(block_.size());
    const std::vector<uint8_t> packed = eng::zlib::compress(block_, kZlibQuality);
    const bool use_packed = !packed.empty() && packed.size() < raw;
    const uint8_t* stored = use_packed ? packed.data() : block_.data();
    const uint32_t stored_size = use_packed ? static_cast<uint32_t>(packed.size()) : raw;
    // One write per block, so that a failing disk leaves whole blocks counted and nothing more.
    std::vector<uint8_t> out;
    out.reserve(8 + stored_size);
    put_u32(out, raw);
    put_u32(out, stored_size);
    out.insert(out.end(), stored, stored + stored_size);
    if (put(out.data(), out.size())) flush_sink();
    block_.clear();
}

void RecordingWriter::close() {
    if (!sink_) return;
    flush_block();
    if (!failed_) {
        const uint8_t end_mark[8] = {};
        put(end_mark, sizeof end_mark);
    }
    if (!sink_->close() && !failed_) fail("closing the file failed");
    sink_.reset();
    block_.clear();
}

bool RecordingWriter::put(const uint8_t* data, size_t size) {
    if (failed_) return false;
    if (!sink_->write(data, size)) {
        fail("a write failed");
        return false;
    }
    bytes_written_ += size;
    return true;
}

bool RecordingWriter::flush_sink() {
    if (failed_) return false;
    if (!sink_->flush()) {
        fail("flushing the file failed");
        return false;
    }
    return true;
}

void RecordingWriter::fail(const char* what) {
    if (failed_) return;
    failed_ = true;
    error_ = what;
    block_.clear();
    eng::log::print(eng::log::warn, "Recordings: cannot write %s (%s); the recording stops here", name_.c_str(), what);
}

}  // namespace lkv
