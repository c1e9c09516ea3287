#include "Game/Packs/pack_set.h"

#include <future>
#include <set>
#include <system_error>
#include <utility>

#include "Engine/Core/files.h"
#include "Game/Packs/content_rules.h"
#include "Game/Packs/manifest.h"

namespace lkv::pack {

namespace {

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Below this the whole-file digest is not worth a thread of its own.
constexpr size_t kParallelDigestBytes = 1 << 20;

}  // namespace

bool load_pack_file(const std::filesystem::path& path, LoadedPack& out, std::string* error) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return fail(error, "it cannot be read");
    if (size > kMaxPackBytes) return fail(error, "a pack over 50 MB (DL-6)");
    std::optional<std::vector<uint8_t>> bytes = eng::fs::read_file(path);
    if (!bytes) return fail(error, "it cannot be read");
    // A file that grew after its size was asked is still held to the limit by the parser.
    return load_and_check(std::move(*bytes), out, error);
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
