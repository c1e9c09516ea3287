// The join's pack step: the server's manifest in pieces, its check against what the server
// announced, the local cache, the player's consent, the download and the hand-over to the App.
#include <algorithm>
#include <chrono>
#include <system_error>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Engine/Core/strings.h"
#include "Game/Client/Session/session.h"
#include "Game/Packs/pack.h"

namespace lkv {

namespace {

namespace fs = std::filesystem;

// 50 * 1024 * 1024 bytes for all packs of a server together; a total of exactly this much is still
// accepted.
constexpr uint64_t kPacksLimit = 52428800;
constexpr size_t kMaxPacks = 64;

std::string sha256_hex(std::span<const uint8_t> bytes) {
    const auto digest = eng::crypto::sha256(bytes);
    return eng::hex_encode(digest);
}

// Capitals are refused, so callers lower the text first. The hash becomes a file name in the
// cache, and with nothing but hex digits in it a manifest cannot steer the path elsewhere.
bool is_sha256_hex(std::string_view s) {
    if (s.size() != 64) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string quote_id(std::string_view id) { return "\"" + std::string(id) + "\""; }

// A server's text kept to printable ASCII, cut and trimmed.
std::string printable(std::string_view text, size_t cap) {
    std::string out;
    for (char c : text) {
        // Dropped characters do not count towards cap. Trimming comes last, so the result can be
        // shorter than cap.
        if (c >= 32 && c <= 126) out.push_back(c);
        if (out.size() >= cap) break;
    }
    return std::string(eng::trim(out));
}

}  // namespace

// Files each piece under its index; the piece with the highest index closes the manifest. With
// count 3, the arrival of index 2 joins the pieces, so 0 and 1 must have come before it. A
// repeated index simply replaces the earlier bytes.
void Session::on_manifest_part(const proto::ManifestPart& part, double now_s) {
    if (join_step != JoinJoinSent && join_step != JoinManifest) return;
    if (!part.acceptable()) {
        join_failed("The server sent a manifest that cannot be read.");
        return;
    }
    join_step = JoinManifest;
    step_since = now_s;
    // The index is used below without a check of its own, so this must stay behind acceptable().
    manifest_pieces_.resize(part.count);
    manifest_pieces_[part.index] = part.bytes;
    if (part.index + 1 != part.count) return;
    std::vector<uint8_t> whole;
    for (const std::vector<uint8_t>& piece : manifest_pieces_) {
        // A gap shows as an empty piece. A single empty piece is allowed: that is how a server
        // without packs answers.
        if (manifest_pieces_.size() >= 2 && piece.empty()) {
            join_failed("The server's manifest came with a piece missing.");
            return;
        }
        whole.insert(whole.end(), piece.begin(), piece.end());
    }
    manifest_pieces_.clear();
    // The joined bytes go back as the only piece, which is where check_manifest() picks them up.
    manifest_pieces_.emplace_back(std::move(whole));
    check_manifest(now_s);
}

// Decides how the join goes on. Without packs it sends Ready at once; otherwise the manifest has
// to match its announced hash, every entry is checked, the cache is searched, and the join moves
// to use_packs(), to asking the player or to downloading.
void Session::check_manifest(double now_s) {
    std::vector<uint8_t> bytes;
    if (!manifest_pieces_.empty()) bytes = std::move(manifest_pieces_.front());
    manifest_pieces_.clear();
    const std::string announced = server_info ? server_info->manifest_id : std::string();
    if (bytes.empty() && !announced.empty()) {
        join_failed("The server said it has packs and sent no manifest.");
        return;
    }
    if (bytes.empty() || announced.empty()) {
        // No packs on this server.
        if (packs_callback) {
            std::string error;
            if (!packs_callback({}, eng::json::Value(), std::string(), &error)) {
                join_failed(error);
                return;
            }
        }
        join_step = JoinReadySent;
        step_since = now_s;
        send_message(proto::Ready{});
        return;
    }
    // The hash is taken over the raw bytes before they are parsed, so nothing is read from a
    // manifest that was not announced.
    if (sha256_hex(bytes) != announced) {
        join_failed("The server's manifest is not the one it announced.");
        return;
    }
    eng::json::Value parsed;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!eng::json::parse(text, parsed, nullptr, 64)) {
        join_failed("The server's manifest cannot be read.");
        return;
    }
    PackPlan plan;
    uint64_t total = 0;
    // Every entry is checked before the count: an unusable 66th pack is named as one.
    size_t listed = 0;
    const eng::json::Value& packs = parsed.get("packs");
    for (size_t i = 0; packs.is_array() && i < packs.size(); ++i) {
        const eng::json::Value& p = packs.at(i);
        PlannedPack pack;
        pack.id = p.get("id").as_string();
        pack.sha256 = eng::to_lower(p.get("sha256").as_string());
        // Clamped and not just cast: a size of 4294967301 would otherwise wrap to 5 and slip under
        // the limit. As 4294967295 it fails the check of the total.
        pack.size = static_cast<uint32_t>(std::min<uint64_t>(p.get("size").as_uint(0), 0xFFFFFFFFu));
        if (!is_sha256_hex(pack.sha256) || !pack::valid_pack_id(pack.id) || pack.size == 0) {
            join_failed("The server's manifest names a pack that cannot be one.");
            return;
        }
        for (const std::string& blocked : blocked_packs) {
            // Only entries of 64 characters are compared as hashes; shorter ones in the list are
            // passed over here.
            if (blocked.size() == 64 && blocked == pack.sha256) {
                join_failed("This server's pack " + quote_id(pack.id) +
                            " has been taken down by Quorvane: the server cannot be joined with it.");
                return;
            }
        }
        ++listed;
        // Summed in 64 bits, so large 32-bit sizes cannot wrap the total back under the limit.
        total += pack.size;
        if (listed <= kMaxPacks) plan.packs.push_back(std::move(pack));
    }
    if (listed == 0 || listed > kMaxPacks) {
        join_failed("The server's manifest lists no packs it could have.");
        return;
    }
    if (total > kPacksLimit) {
        join_failed("This server's packs are over the 50 MB limit: it cannot be joined.");
        return;
    }
    if (cache_folder.empty()) {
        join_failed("This game has nowhere to keep a server's packs.");
        return;
    }
    std::error_code ec;
    fs::create_directories(cache_folder, ec);
    for (PlannedPack& pack : plan.packs) {
        const fs::path file = cache_folder / (pack.sha256 + ".lkvpack");
        std::error_code size_ec;
        const uint64_t size = fs::file_size(file, size_ec);
        // The size is a cheap first test that saves reading and hashing. A file of another size
        // stays for now and is replaced when the download is renamed over it.
        if (size_ec || size != pack.size) continue;
        const std::optional<std::vector<uint8_t>> held = eng::fs::read_file(file);
        if (held && sha256_hex(*held) == pack.sha256) {
            pack.cached = true;
        } else {
            fs::remove(file, ec);
        }
    }
    for (const PlannedPack& pack : plan.packs)
        if (!pack.cached) plan.bytes_to_download += pack.size;
    manifest = std::move(parsed);
    plan.last_activity = now_s;
    pack_plan = std::move(plan);
    // Nothing missing goes straight on, more than ask_threshold waits for accept_packs() or
    // decline_packs(), and a download of exactly the threshold starts without asking.
    if (pack_plan->bytes_to_download == 0) {
        use_packs();
    } else if (pack_plan->bytes_to_download > ask_threshold) {
        pack_plan->asking = true;
        join_step = JoinAsking;
    } else {
        join_step = JoinDownloading;
        pack_plan->next = 0;
        request_next_pack();
    }
}

void Session::accept_packs() {
    if (!pack_plan || join_step != JoinAsking) return;
    pack_plan->asking = false;
    join_step = JoinDownloading;
    pack_plan->next = 0;
    request_next_pack();
}

void Session::decline_packs() {
    if (!pack_plan) return;
    // disconnect() comes first because it leaves the session Idle; the error and the Failed state
    // written before it would be lost.
    disconnect("download declined");
    join_error = kJoinDeclined;
    state = Failed;
    // The joining modal closes on this event: without it the player is left looking at it.
    join_failed_event = true;
}

// Moves past packs that are already held and asks for the next one, or hands over to use_packs()
// when none is left. The offset is what the buffer already holds, so a repeat after a stall goes
// on from there: with 1000 bytes received it asks from 1000.
void Session::request_next_pack() {
    PackPlan& plan = *pack_plan;
    while (plan.next < plan.packs.size() && plan.packs[plan.next].cached) {
        pack_buffer_.clear();
        ++plan.next;
    }
    if (plan.next >= plan.packs.size()) {
        use_packs();
        return;
    }
    proto::ContentRequest request;
    request.pack = plan.packs[plan.next].sha256;
    request.offset = static_cast<uint32_t>(pack_buffer_.size());
    send_message(request);
    plan.requested_offset = request.offset;
    plan.last_activity = now;
    plan.queue_place = 0;
}

void Session::on_content_chunk(const proto::ContentChunk& chunk, double now_s) {
    if (!pack_plan || join_step != JoinDownloading) return;
    PackPlan& plan = *pack_plan;
    if (plan.next >= plan.packs.size()) return;
    PlannedPack& pack = plan.packs[plan.next];
    // A chunk of another pack, such as a late one, is ignored without ending the join.
    if (chunk.pack != pack.sha256) return;
    if (!chunk.error.empty()) {
        std::string text = printable(chunk.error, proto::ContentChunk::kError);
        join_failed(text.empty() ? std::string("The server stopped sending its packs.") : text);
        return;
    }
    // Any chunk of the current pack counts as a sign of life, even one that the offset check below
    // drops.
    plan.last_activity = now_s;
    // A chunk without bytes is news of the queue. A place other than 0 suspends
    // check_pack_stall(), so waiting in line is not taken for a stall.
    if (chunk.bytes.empty()) {
        plan.queue_place = chunk.queue;
        return;
    }
    plan.queue_place = 0;
    // Chunks must follow each other without gap or overlap; a repeated or early one is dropped.
    // The sum is made in 64 bits because offset plus length could wrap in 32.
    if (chunk.total != pack.size || chunk.offset != pack_buffer_.size() ||
        uint64_t(chunk.offset) + chunk.bytes.size() > chunk.total)
        return;
    if (pack_buffer_.empty()) pack_buffer_.reserve(pack.size);
    pack_buffer_.insert(pack_buffer_.end(), chunk.bytes.begin(), chunk.bytes.end());
    plan.bytes_received += chunk.bytes.size();
    if (pack_buffer_.size() < pack.size) return;
    if (sha256_hex(pack_buffer_) != pack.sha256) {
        // The bad copy no longer counts as received, or the progress would exceed the download's
        // size once the pack is fetched again.
        plan.bytes_received -= std::min<uint64_t>(plan.bytes_received, pack_buffer_.size());
        pack_buffer_.clear();
        // One second chance, from offset 0 as the buffer is empty now. check_pack_stall() uses the
        // same counter, so a bad hash and a stall on one pack together end the join.
        if (plan.retries++ == 0) {
            request_next_pack();
        } else {
            join_failed("The pack " + quote_id(pack.id) +
                        " did not arrive as the server's manifest describes it.");
        }
        return;
    }
    // Written under another name and then renamed, so an interrupted write never leaves a half
    // pack under a .lkvpack name. prune_pack_cache() clears leftover .part files.
    const fs::path part = cache_folder / (pack.sha256 + ".part");
    const fs::path done = cache_folder / (pack.sha256 + ".lkvpack");
    if (!eng::fs::write_atomic(part, std::span<const uint8_t>(pack_buffer_))) {
        join_failed("The pack " + quote_id(pack.id) + " could not be saved: is the disk full?");
        return;
    }
    std::error_code ec;
    fs::rename(part, done, ec);
    if (ec) {
        // Second try for the case where the old file is what stands in the way of the rename.
        fs::remove(done, ec);
        fs::rename(part, done, ec);
        if (ec) {
            join_failed("The pack " + quote_id(pack.id) + " could not be saved.");
            return;
        }
    }
    pack.cached = true;
    pack_buffer_.clear();
    plan.retries = 0;
    ++plan.next;
    request_next_pack();
}

void Session::check_pack_stall() {
    if (!pack_plan || join_step != JoinDownloading || pack_plan->queue_place != 0) return;
    if (now - pack_plan->last_activity <= kPackStallLimit) return;
    // The first stall repeats the request, which also restarts the clock through last_activity;
    // the next one on the same pack ends the join.
    if (pack_plan->retries++ == 0)
        request_next_pack();
    else
        join_failed("The server stopped sending its packs.");
}

void Session::use_packs() {
    if (!pack_plan) return;
    join_step = JoinUsingPacks;
    std::vector<fs::path> files;
    const auto now_time = fs::file_time_type::clock::now();
    for (const PlannedPack& pack : pack_plan->packs) {
        fs::path file = cache_folder / (pack.sha256 + ".lkvpack");
        std::error_code ec;
        // Marks the packs as just used, since prune_pack_cache() deletes the oldest first. A
        // failure only costs them their place in that order.
        fs::last_write_time(file, now_time, ec);
        files.push_back(std::move(file));
    }
    const std::string id = server_info ? server_info->manifest_id : std::string();
    if (!packs_callback) {
        join_failed("This game cannot use a server's packs.");
        return;
    }
    std::string error;
    if (!packs_callback(files, manifest, id, &error)) {
        join_failed(error.empty() ? std::string("This server's packs could not be used.") : error);
        return;
    }
    // Runs while pack_plan is still set, because pruning spares the packs named in it.
    prune_pack_cache();
    join_step = JoinReadySent;
    step_since = now;
    proto::Ready ready;
    ready.manifest_id = id;
    send_message(ready);
}

// Brings the cache down to cache_limit, oldest files first, and removes every .part file on the
// way. The packs of the current plan are kept even if the folder then stays over the limit.
void Session::prune_pack_cache() {
    if (cache_folder.empty()) return;
    struct Held {
        fs::path path;
        uint64_t size;
        fs::file_time_type time;
    };
    std::vector<Held> held;
    uint64_t sum = 0;
    std::error_code ec;
    for (fs::directory_iterator it(cache_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        std::error_code e;
        if (p.extension() == ".part") {
            fs::remove(p, e);
        } else if (p.extension() == ".lkvpack") {
            uint64_t size = fs::file_size(p, e);
            // A file whose size cannot be read counts as the largest possible, so the sum is over
            // the limit and pruning starts; one without a readable time sorts as the oldest.
            if (e) size = UINT64_MAX;
            std::error_code te;
            fs::file_time_type time = fs::last_write_time(p, te);
            if (te) time = fs::file_time_type::min();
            held.push_back({p, size, time});
            // The sum stops at UINT64_MAX instead of wrapping round to a small number that would
            // look within the limit.
            sum = (size > UINT64_MAX - sum) ? UINT64_MAX : sum + size;
        }
    }
    std::sort(held.begin(), held.end(), [](const Held& a, const Held& b) { return a.time < b.time; });
    for (const Held& h : held) {
        if (sum <= cache_limit) break;
        const std::string stem = h.path.stem().string();
        const bool in_plan = pack_plan && std::any_of(pack_plan->packs.begin(), pack_plan->packs.end(),
                                                      [&](const PlannedPack& p) { return p.sha256 == stem; });
        if (in_plan) continue;
        std::error_code e;
        fs::remove(h.path, e);
        // After such a stop the sizes can add up to more than sum, so the subtraction ends at 0
        // and does not wrap.
        sum -= std::min(sum, h.size);
    }
}

}  // namespace lkv
