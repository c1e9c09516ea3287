#include "Game/Packs/pack_set.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/error.h"
#include "Engine/Core/files.h"
#include "Game/Packs/content_rules.h"
#include "Game/Packs/manifest.h"

namespace lkv::pack {

namespace {

using eng::fail;

// Below this the whole-file digest is not worth a thread of its own.
constexpr size_t kParallelDigestBytes = 1 << 20;

// From this size on a pack file is checked while it is read, a step at a time.
constexpr size_t kStreamBytes = size_t(2) << 20;
constexpr size_t kReadStep = size_t(1) << 20;
// Files read ahead of their checks in a set, each with two helper threads.
constexpr size_t kFilesInFlight = 4;

// How far the reading of one file has come, for the threads that check bytes as they land.
class Landing {
public:
    void landed(std::span<const uint8_t> bytes) {
        {
            std::lock_guard lock(mutex_);
            base_ = bytes.data();
            count_ = bytes.size();
        }
        moved_.notify_all();
    }
    void ended() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        moved_.notify_all();
    }
    // Waits until at least `need` leading bytes are in place and returns them all; empty when
    // the reading ended first (it failed, or the work is no longer wanted).
    std::span<const uint8_t> wait(size_t need) {
        std::unique_lock lock(mutex_);
        moved_.wait(lock, [&] { return count_ >= need || ended_; });
        if (count_ < need) return {};
        return {base_, count_};
    }

private:
    std::mutex mutex_;
    std::condition_variable moved_;
    const uint8_t* base_ = nullptr;
    size_t count_ = 0;
    bool ended_ = false;
};

// The checks of load_and_check, run while the bytes are still arriving: each file's digest waits
// for that file's bytes only, the whole-file digest follows the reading. The reading is the
// caller's (read), so it may go on to the next file while these checks finish; on a failed read
// it all stops and is dropped. Held where it was made: the helpers point into it.
class StreamedCheck {
public:
    explicit StreamedCheck(size_t size) : size_(size) {}
    StreamedCheck(const StreamedCheck&) = delete;
    StreamedCheck& operator=(const StreamedCheck&) = delete;
    // Whatever ends the work, the helpers are let go before their futures wait for them.
    ~StreamedCheck() { landing_.ended(); }

    // Starts the helpers; false (and nothing started) when no thread can be had.
    bool start() {
        try {
            whole_digest_ = std::async(std::launch::async, [this] { return digest_whole(); });
            checks_ = std::async(std::launch::async, [this] { return check(); });
        } catch (const std::system_error&) {
            landing_.ended();
            if (whole_digest_.valid()) whole_digest_.wait();
            return false;
        }
        return true;
    }

    // Reads the file's bytes, the helpers checking each step as it lands.
    void read(const eng::fs::ReadOnlyFile& file) {
        read_ = file.read_all(bytes_, kReadStep, [&](std::span<const uint8_t> now) { landing_.landed(now); });
        // A failed read wakes every waiter; after a whole read nothing waits any more.
        landing_.ended();
    }

    // Waits for the checks. False with read_failed set and `out` alone when the file could not be
    // read whole; else what load_and_check returns for the same bytes, with `out` as it leaves it.
    bool finish(LoadedPack& out, std::string* error, bool& read_failed) {
        const bool passed = checks_.get();
        std::string digest = whole_digest_.get();
        if (!read_) {
            read_failed = true;
            return false;
        }
        // Left as load_and_check leaves it: reset, then the parsed pack; bytes and digest only on a pass.
        out = LoadedPack{};
        out.pack = std::move(parsed_);
        if (!passed) return fail(error, std::move(message_));
        out.sha256 = std::move(digest);
        out.bytes = std::move(bytes_);
        return true;
    }

private:
    std::string digest_whole() {
        eng::crypto::Sha256 hash;
        size_t done = 0;
        while (done < size_ && !refused_.load(std::memory_order_relaxed)) {
            const std::span<const uint8_t> now = landing_.wait(done + 1);
            if (now.empty()) return {};
            hash.update(now.subspan(done));
            done = now.size();
        }
        return done == size_ ? eng::hex_encode(hash.finish()) : std::string{};
    }

    bool check() {
        // The parser reads its header and table from the leading bytes only; beyond them it
        // reaches a file's bytes through the digest, which waits for that file.
        const std::span<const uint8_t> head =
            landing_.wait(static_cast<size_t>(std::min<uint64_t>(size_, kMaxTableReach)));
        if (head.empty()) return false;
        const std::span<const uint8_t> whole(head.data(), size_);  // only landed parts are read
        const FileDigest digest_of = [&](std::span<const uint8_t> bytes) {
            if (!bytes.empty()) {
                const size_t end = static_cast<size_t>(bytes.data() - whole.data()) + bytes.size();
                if (landing_.wait(end).empty()) return eng::crypto::Digest256{};  // dropped anyway
            }
            return eng::crypto::sha256(bytes);
        };
        if (!Pack::parse(whole, parsed_, &message_, digest_of) ||
            landing_.wait(size_).empty() ||  // the content rules look anywhere in a file
            !check_contents(parsed_, whole, &message_, kMaxPictureSide)) {
            refused_ = true;
            return false;
        }
        return true;
    }

    const size_t size_;
    Landing landing_;
    std::atomic<bool> refused_{false};  // the whole-file digest is not needed after a refusal
    Pack parsed_;
    std::string message_;
    std::vector<uint8_t> bytes_;
    bool read_ = false;
    // Last, so they are waited for first.
    std::future<std::string> whole_digest_;
    std::future<bool> checks_;
};

// One pack file opened and its size checked, as load_pack_file begins; nothing when it fails,
// with `out` reset when the file grew past the limit after its size was asked.
std::optional<eng::fs::ReadOnlyFile> open_pack_file(const std::filesystem::path& path, LoadedPack& out,
                                                    std::string* error) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return fail(error, "it cannot be read"), std::nullopt;
    if (size > kMaxPackBytes) return fail(error, "a pack over 50 MB (DL-6)"), std::nullopt;
    std::optional<eng::fs::ReadOnlyFile> file = eng::fs::ReadOnlyFile::open(path);
    if (!file) return fail(error, "it cannot be read"), std::nullopt;
    if (file->size() > kMaxPackBytes) {
        // It grew after its size was asked. Refused as the parser refuses it, without reading
        // or making room for it.
        out = LoadedPack{};
        return fail(error, "a pack over 50 MB (DL-6)"), std::nullopt;
    }
    return file;
}

// An open pack file read and checked whole on this thread, for files too small to stream or when
// no helper thread can be had.
bool read_then_check(const eng::fs::ReadOnlyFile& file, LoadedPack& out, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!file.read_all(bytes, 0, {})) return fail(error, "it cannot be read");
    return load_and_check(std::move(bytes), out, error);
}

bool finish_streamed(StreamedCheck& work, LoadedPack& out, std::string* error) {
    bool read_failed = false;
    const bool passed = work.finish(out, error, read_failed);
    if (read_failed) return fail(error, "it cannot be read");
    return passed;
}

}  // namespace

bool load_pack_file(const std::filesystem::path& path, LoadedPack& out, std::string* error) {
    std::optional<eng::fs::ReadOnlyFile> file = open_pack_file(path, out, error);
    if (!file) return false;
    if (file->size() >= kStreamBytes) {
        StreamedCheck work(static_cast<size_t>(file->size()));
        if (work.start()) {
            work.read(*file);
            return finish_streamed(work, out, error);
        }
    }
    return read_then_check(*file, out, error);
}

bool load_pack_files(std::span<const std::filesystem::path> paths, std::vector<LoadedPack>& out,
                     std::string* error, size_t* failed) {
    out.clear();
    std::vector<LoadedPack> packs(paths.size());
    // Files read whose checks still run, oldest first, with their indexes. The reading goes on
    // ahead of the checks, so the last file's checks start as early as they can.
    std::deque<std::pair<size_t, std::unique_ptr<StreamedCheck>>> pending;
    size_t failed_index = 0;
    std::string why;
    const auto finish_oldest = [&] {
        auto [index, work] = std::move(pending.front());
        pending.pop_front();
        if (finish_streamed(*work, packs[index], &why)) return true;
        failed_index = index;
        return false;
    };
    // An earlier file's failure comes first: every check still running is taken before this one's.
    const auto refuse = [&](size_t index) {
        std::string own = std::move(why);
        failed_index = index;
        while (!pending.empty() && pending.front().first < index) {
            if (!finish_oldest()) {
                own = std::move(why);
                break;
            }
        }
        if (failed) *failed = failed_index;
        if (error) *error = std::move(own);
        return false;
    };
    for (size_t i = 0; i < paths.size(); ++i) {
        std::optional<eng::fs::ReadOnlyFile> file = open_pack_file(paths[i], packs[i], &why);
        if (!file) return refuse(i);
        if (file->size() >= kStreamBytes) {
            if (pending.size() == kFilesInFlight && !finish_oldest()) return refuse(failed_index);
            auto work = std::make_unique<StreamedCheck>(static_cast<size_t>(file->size()));
            if (work->start()) {
                work->read(*file);
                pending.emplace_back(i, std::move(work));
                continue;
            }
        }
        if (!read_then_check(*file, packs[i], &why)) return refuse(i);
    }
    while (!pending.empty()) {
        if (!finish_oldest()) return refuse(failed_index);
    }
    out = std::move(packs);
    return true;
}

bool load_and_check(std::vector<uint8_t> bytes, LoadedPack& out, std::string* error) {
    out = LoadedPack{};
    // The whole file's digest and the per-file digests read the same bytes and nothing else, so
    // the whole file is hashed beside the parse rather than after it: one pass's time, not two.
    std::future<std::string> whole;
    if (bytes.size() >= kParallelDigestBytes && bytes.size() <= kMaxPackBytes) {
        const std::span<const uint8_t> view(bytes);
        try {
            whole = std::async(std::launch::async, [view] { return sha256_hex(view); });
        } catch (const std::system_error&) {
            // No thread to be had: the digest is taken after the checks instead.
        }
    }
    // A future of std::async waits for its task when destroyed, so every return below leaves the
    // helper done with the bytes before they are freed.

    if (!Pack::parse(bytes, out.pack, error, true)) return false;
    if (!check_contents(out.pack, bytes, error, kMaxPictureSide)) return false;
    out.sha256 = whole.valid() ? whole.get() : sha256_hex(bytes);
    out.bytes = std::move(bytes);
    return true;
}

bool check_all(std::span<const LoadedPack> packs, const BaseNameLookup& base_names, std::string* error) {
    uint64_t total = 0;
    std::set<std::string> ids;
    std::set<std::string> seen;  // file names across the whole set
    for (const LoadedPack& loaded : packs) {
        total += loaded.bytes.size();
        if (total > kMaxPackBytes) return fail(error, "the packs come to more than 50 MB together (DL-6)");
        const std::string& id = loaded.pack.id;
        if (!ids.insert(id).second) return fail(error, "a second pack with the id " + id + " (NM-9)");
        eng::json::Value definitions;
        if (!eng::json::parse(loaded.pack.definitions, definitions, nullptr, 64))
            return fail(error, id + ": its definitions cannot be read");
        std::string message;
        if (!check_definitions(loaded.pack, definitions, base_names, seen, &message))
            return fail(error, id + ": " + message);
    }
    return true;
}

eng::json::Value manifest_of(std::span<const LoadedPack> packs) {
    std::vector<ManifestPack> entries;
    std::vector<uint32_t> sizes;
    entries.reserve(packs.size());
    sizes.reserve(packs.size());
    for (const LoadedPack& loaded : packs) {
        entries.push_back({&loaded.pack, loaded.sha256});
        // Checked packs are at most 50 MiB, so the size always fits.
        sizes.push_back(static_cast<uint32_t>(loaded.bytes.size()));
    }
    return write_manifest(entries, sizes);
}

}  // namespace lkv::pack
