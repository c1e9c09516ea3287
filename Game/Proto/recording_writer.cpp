#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <thread>

#include "Engine/Core/files.h"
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

class MemorySink : public RecordingSink {
public:
    explicit MemorySink(std::vector<uint8_t>& out) : out_(out) {}
    bool write(const uint8_t* data, size_t size) override {
        out_.insert(out_.end(), data, data + size);
        return true;
    }
    bool flush() override { return true; }
    bool close() override { return true; }

private:
    std::vector<uint8_t>& out_;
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

std::unique_ptr<RecordingSink> open_recording_memory(std::vector<uint8_t>& out) {
    return std::make_unique<MemorySink>(out);
}

// The background writer: finished blocks wait here in order; the task compresses and writes
// them, and stops once it has written the last one after close asks it to.
struct RecordingWriter::Task {
    struct Job {
        std::vector<uint8_t> block;
        std::filesystem::path beside;  // with a path: a side file's text, not a block
        std::string text;
        bool end = false;  // the end mark, then the file is closed
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    size_t blocks = 0;  // of the jobs
    bool closing = false;
    bool ended = false;  // the end job ran: the file is closed
    std::thread thread;
};

namespace {

void write_side_file(const std::filesystem::path& path, const std::string& text) {
    if (!eng::fs::write_atomic(path, text.data(), text.size()))
        eng::log::print(eng::log::warn, "Recordings: cannot write %s", path.string().c_str());
}

}  // namespace

RecordingWriter::RecordingWriter() = default;
RecordingWriter::~RecordingWriter() { close(); }

bool RecordingWriter::open(const std::filesystem::path& path, const RecordingHeader& header, Mode mode) {
    close();
    std::unique_ptr<RecordingSink> sink = open_recording_file(path);
    if (!sink) return false;
    return open(std::move(sink), header, path.string(), mode);
}

bool RecordingWriter::open(std::unique_ptr<RecordingSink> sink, const RecordingHeader& header, std::string name,
                           Mode mode) {
    close();
    if (!sink) return false;
    sink_ = std::move(sink);
    name_ = std::move(name);
    block_.clear();
    bytes_written_ = 0;
    failed_ = false;
    error_.clear();
    hash_ = std::make_unique<eng::crypto::Sha256>();
    digest_.reset();
    const std::vector<uint8_t> head = recording_header_bytes(header);
    if (!put(head.data(), head.size()) || !flush_sink()) {
        // Without its header the file is useless: the match runs unrecorded.
        sink_->close();
        sink_.reset();
        return false;
    }
    if (mode == Mode::background) {
        task_ = std::make_unique<Task>();
        task_->thread = std::thread([this, task = task_.get()] {
            std::unique_lock lock(task->mutex);
            for (;;) {
                task->wake.wait(lock, [task] { return task->closing || !task->jobs.empty(); });
                if (task->jobs.empty()) return;
                const Task::Job job = std::move(task->jobs.front());
                task->jobs.pop_front();
                lock.unlock();
                if (job.end) {
                    end_file();
                } else if (job.beside.empty()) {
                    store_block(job.block);
                } else {
                    write_side_file(job.beside, job.text);
                }
                lock.lock();
                if (job.end) {
                    task->ended = true;
                } else if (job.beside.empty()) {
                    --task->blocks;
                }
            }
        });
    }
    return true;
}

void RecordingWriter::append(uint32_t milliseconds, std::span<const uint8_t> message) {
    if (!is_open() || failed()) return;
    // A record that could never fit a block readers take is left out.
    if (message.size() > kMaxBlock - 8) return;
    put_u32(block_, milliseconds);
    put_u32(block_, static_cast<uint32_t>(message.size()));
    block_.insert(block_.end(), message.begin(), message.end());
    if (block_.size() > kBlockFlushAt) flush_block();
}

void RecordingWriter::flush_block() {
    if (!is_open() || block_.empty()) return;
    if (failed()) {
        block_.clear();
        return;
    }
    if (!task_) {
        store_block(block_);
        block_.clear();
        return;
    }
    {
        std::lock_guard lock(task_->mutex);
        if (task_->blocks < kQueueBlocks) {
            task_->jobs.push_back({std::move(block_), {}, {}});
            ++task_->blocks;
            task_->wake.notify_one();
        }
    }
    // A block still here found the queue full: the disk cannot keep up, and a recording with a
    // block missing is no recording.
    if (!block_.empty()) fail("the disk fell behind");
    block_ = {};
    block_.reserve(kBlockFlushAt + 1024);
}

void RecordingWriter::write_beside(const std::filesystem::path& path, std::string text) {
    if (task_) {
        std::lock_guard lock(task_->mutex);
        // A description waits behind at most a full queue of blocks; beyond that the owner's
        // later one replaces it anyway. A finished file's has no later one.
        if (task_->jobs.size() < 2 * kQueueBlocks) {
            task_->jobs.push_back({{}, path, std::move(text)});
            task_->wake.notify_one();
            return;
        }
        if (!finishing_) return;
    }
    write_side_file(path, text);
}

void RecordingWriter::store_block(const std::vector<uint8_t>& block) {
    if (failed()) return;
    const uint32_t raw = static_cast<uint32_t>(block.size());
    const std::vector<uint8_t> packed = eng::zlib::compress(block, kZlibQuality);
    const bool use_packed = !packed.empty() && packed.size() < raw;
    const uint8_t* stored = use_packed ? packed.data() : block.data();
    const uint32_t stored_size = use_packed ? static_cast<uint32_t>(packed.size()) : raw;
    // One write per block, so that a failing disk leaves whole blocks counted and nothing more.
    std::vector<uint8_t> out;
    out.reserve(8 + stored_size);
    put_u32(out, raw);
    put_u32(out, stored_size);
    out.insert(out.end(), stored, stored + stored_size);
    if (put(out.data(), out.size())) flush_sink();
}

void RecordingWriter::stop_task() {
    if (!task_) return;
    {
        std::lock_guard lock(task_->mutex);
        task_->closing = true;
        task_->wake.notify_one();
    }
    task_->thread.join();
    task_.reset();
}

void RecordingWriter::close() {
    if (!sink_) return;
    flush_block();
    // From here on the owner's thread alone touches the file; a finished one the task has ended.
    stop_task();
    if (!finishing_) end_file();
    sink_.reset();
    block_.clear();
    finishing_ = false;
}

void RecordingWriter::finish() {
    if (!is_open()) return;
    if (!task_) {
        close();
        return;
    }
    flush_block();
    {
        std::lock_guard lock(task_->mutex);
        task_->jobs.push_back({{}, {}, {}, true});
        task_->wake.notify_one();
    }
    finishing_ = true;
}

bool RecordingWriter::closed() const {
    if (!sink_) return true;
    if (!finishing_) return false;
    std::lock_guard lock(task_->mutex);
    return task_->ended;
}

std::optional<eng::crypto::Digest256> RecordingWriter::file_digest() const {
    if (!closed() || failed()) return std::nullopt;
    return digest_;
}

void RecordingWriter::end_file() {
    if (!failed()) {
        const uint8_t end_mark[8] = {};
        put(end_mark, sizeof end_mark);
    }
    if (!sink_->close() && !failed()) fail("closing the file failed");
    if (!failed()) digest_ = hash_->finish();
}

std::string RecordingWriter::error() const {
    std::lock_guard lock(error_mutex_);
    return error_;
}

bool RecordingWriter::put(const uint8_t* data, size_t size) {
    if (failed()) return false;
    if (!sink_->write(data, size)) {
        fail("a write failed");
        return false;
    }
    hash_->update({data, size});
    bytes_written_.fetch_add(size, std::memory_order_acq_rel);
    return true;
}

bool RecordingWriter::flush_sink() {
    if (failed()) return false;
    if (!sink_->flush()) {
        fail("flushing the file failed");
        return false;
    }
    return true;
}

// The writer task and the owner may both get here: the first failure alone is kept and logged.
void RecordingWriter::fail(const char* what) {
    {
        std::lock_guard lock(error_mutex_);
        if (failed()) return;
        error_ = what;
        failed_.store(true, std::memory_order_release);
    }
    eng::log::print(eng::log::warn, "Recordings: cannot write %s (%s); the recording stops here", name_.c_str(), what);
}

}  // namespace lkv
