#include "Game/Packs/pack_set.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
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
// for that file's bytes only, the whole-file digest follows the reading. On a failed read it all
// stops and is dropped. Returns false and leaves `out` alone when the file cannot be read whole;
// else what load_and_check returns for the same bytes, with `out` as it leaves it.
bool read_and_check(const eng::fs::ReadOnlyFile& file, LoadedPack& out, std::string* error,
                    bool& read_failed) {
    const size_t size = static_cast<size_t>(file.size());
    Landing landing;
    std::atomic<bool> refused{false};  // the whole-file digest is not needed after a refusal

    auto digest_whole = [&]() -> std::string {
        eng::crypto::Sha256 hash;
        size_t done = 0;
        while (done < size && !refused.load(std::memory_order_relaxed)) {
            const std::span<const uint8_t> now = landing.wait(done + 1);
            if (now.empty()) return {};
            hash.update(now.subspan(done));
            done = now.size();
        }
        return done == size ? eng::hex_encode(hash.finish()) : std::string{};
    };

    Pack parsed;
    std::string message;
    auto check = [&]() -> bool {
        // The parser reads its header and table from the leading bytes only; beyond them it
        // reaches a file's bytes through the digest, which waits for that file.
        const std::span<const uint8_t> head = landing.wait(static_cast<size_t>(std::min<uint64_t>(size, kMaxTableReach)));
        if (head.empty()) return false;
        const std::span<const uint8_t> whole(head.data(), size);  // only landed parts are read
        const FileDigest digest_of = [&](std::span<const uint8_t> bytes) {
            if (!bytes.empty()) {
                const size_t end = static_cast<size_t>(bytes.data() - whole.data()) + bytes.size();
                if (landing.wait(end).empty()) return eng::crypto::Digest256{};  // dropped anyway
            }
            return eng::crypto::sha256(bytes);
        };
        if (!Pack::parse(whole, parsed, &message, digest_of) ||
            landing.wait(size).empty() ||  // the content rules look anywhere in a file
            !check_contents(parsed, whole, &message, kMaxPictureSide)) {
            refused = true;
            return false;
        }
        return true;
    };

    std::future<std::string> whole_digest;
    std::future<bool> checks;
    try {
        whole_digest = std::async(std::launch::async, digest_whole);
        checks = std::async(std::launch::async, check);
    } catch (const std::system_error&) {
        // No threads to be had: a plain read, then the checks after it.
        landing.ended();
        if (whole_digest.valid()) whole_digest.wait();
        std::vector<uint8_t> bytes;
        if (!file.read_all(bytes, 0, {})) {
            read_failed = true;
            return false;
        }
        return load_and_check(std::move(bytes), out, error);
    }

    // Whatever ends this function, the helpers are let go before their futures wait for them.
    struct EndOnExit {
        Landing& landing;
        ~EndOnExit() { landing.ended(); }
    } end_on_exit{landing};
    std::vector<uint8_t> bytes;
    const bool read = file.read_all(bytes, kReadStep, [&](std::span<const uint8_t> now) { landing.landed(now); });
    // A failed read wakes every waiter; after a whole read nothing waits any more.
    landing.ended();
    const bool passed = checks.get();
    std::string digest = whole_digest.get();
    if (!read) {
        read_failed = true;
        return false;
    }
    // Left as load_and_check leaves it: reset, then the parsed pack; bytes and digest only on a pass.
    out = LoadedPack{};
    out.pack = std::move(parsed);
    if (!passed) return fail(error, std::move(message));
    out.sha256 = std::move(digest);
    out.bytes = std::move(bytes);
    return true;
}

}  // namespace

bool load_pack_file(const std::filesystem::path& path, LoadedPack& out, std::string* error) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return fail(error, "it cannot be read");
    if (size > kMaxPackBytes) return fail(error, "a pack over 50 MB (DL-6)");
    std::optional<eng::fs::ReadOnlyFile> file = eng::fs::ReadOnlyFile::open(path);
    if (!file) return fail(error, "it cannot be read");
    if (file->size() > kMaxPackBytes) {
        // It grew after its size was asked. Refused as the parser refuses it, without reading
        // or making room for it.
        out = LoadedPack{};
        return fail(error, "a pack over 50 MB (DL-6)");
    }
    if (file->size() >= kStreamBytes) {
        bool read_failed = false;
        const bool passed = read_and_check(*file, out, error, read_failed);
        if (read_failed) return fail(error, "it cannot be read");
        return passed;
    }
    std::vector<uint8_t> bytes;
    if (!file->read_all(bytes, 0, {})) return fail(error, "it cannot be read");
    return load_and_check(std::move(bytes), out, error);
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
