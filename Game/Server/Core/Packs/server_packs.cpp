/*
 * Loads a folder of packs, describes them in one manifest and sends their bytes to peers in chunks
 * under a shared upload budget. Loading takes a checked way, which turns down the whole set on a
 * fault and installs the definitions in the registry, or a raw way for fault runs, which keeps
 * packs that do not parse. A content request just leaves a PackSend on the peer and its id in
 * transfers_; pace() does the sending later and drops what is finished. A PackSend names its pack
 * by hash, so the pack is looked up afresh at each pace.
 */
#include "Game/Server/Core/server_packs.h"

#include <algorithm>
#include <system_error>

#include "Engine/Core/crypto.h"
#include "Engine/Core/files.h"
#include "Engine/Core/json.h"
#include "Engine/Core/log.h"
#include "Game/Packs/base_names.h"
#include "Game/Packs/layout.h"
#include "Game/Packs/manifest.h"
#include "Game/Packs/model_checks.h"
#include "Game/Packs/pack_set.h"
#include "Game/Rules/pack_registry.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

namespace {

namespace fs = std::filesystem;
namespace pk = lkv::pack;

// 62,914,560 bytes, or 60 MiB. PackFaultHugeSize writes it into the manifest as the size of each
// pack, while ServedPack::size keeps the true one.
constexpr uint32_t kHugeSize = 0x3C00000;
constexpr uint16_t kFaultyCount = 65;

// The ".lkvpack" files of the folder (the extension in exactly these letters), in path order; none
// when the folder is missing or not a folder.
std::vector<fs::path> pack_paths(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return out;
    // The error_code overloads keep a folder that cannot be read from throwing; an error partway
    // ends the listing with the files found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() == ".lkvpack") out.push_back(p);
    }
    // Directory order is unspecified. Sorting makes the size limit, the first error named and the
    // manifest's order the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

// sizes runs parallel to packs and is passed apart from them so that a fault run can state false
// ones. The list holds pointers into packs, which must stay in place until the manifest is
// written.
std::string manifest_text(std::span<const pk::LoadedPack> packs, std::span<const uint32_t> sizes, bool damage) {
    std::vector<pk::ManifestPack> list;
    list.reserve(packs.size());
    for (const pk::LoadedPack& p : packs) list.push_back({&p.pack, p.sha256});
    eng::json::Value manifest = pk::write_manifest(list, sizes);
    if (damage) {
        for (eng::json::Value& weapon : manifest["weapons"].elements) {
            if (weapon.is_object()) weapon["damage"] = 499;
        }
    }
    return manifest.dump();
}

}  // namespace

ServerPacks::ServerPacks() = default;

// Removes just the layout folder; resetting the registry and the map cache is left to unload(),
// which needs the cache passed in.
ServerPacks::~ServerPacks() { pk::remove_tree(layout_folder_); }

// The old set goes before the new one is tried, so a failed load leaves no packs and an empty
// manifest id, not the previous set.
bool ServerPacks::load(const fs::path& folder, MapCache& maps, std::string* error, uint32_t flags) {
    packs_.clear();
    manifest_.clear();
    manifest_id_.clear();
    unload(maps);
    flags_ = flags & 0xFF;
    // These three faults need a manifest or packs that the checks could turn down. The other
    // faults are applied while sending and work on a checked set. The raw way reports success even
    // for an empty folder.
    if (flags_ & (PackFaultRaw | PackFaultHugeSize | PackFaultDamage)) {
        load_raw(folder);
        return true;
    }
    return load_checked(folder, maps, error);
}

// packs_ and manifest_ stay empty until the whole set has passed. The layout folder and the map
// cache are needed earlier, for the model check, and are undone on failure.
bool ServerPacks::load_checked(const fs::path& folder, MapCache& maps, std::string* error) {
    const auto fail = [error](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    // The packs before the one that takes the total past the limit are loaded (a broken one among
    // them is named first); that one and those after it are never read.
    const std::vector<fs::path> paths = pack_paths(folder);
    // Counts the leading packs that fit. With 30 and 25 MiB the total goes from 31,457,280 to
    // 57,671,680, past the limit, and within stays 1.
    size_t within = 0;
    uint64_t total = 0;
    for (; within < paths.size(); ++within) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(paths[within], ec);
        // A file whose size cannot be read counts as 0 and stays among those handed to
        // load_pack_files().
        total += ec ? 0 : uint64_t(size);
        if (total > kMaxTotal) break;
    }
    std::vector<pk::LoadedPack> loaded;
    {
        std::string why;
        size_t failed = 0;
        if (!pk::load_pack_files(std::span(paths).first(within), loaded, &why, &failed))
            return fail(paths[failed].filename().string() + ": " + why);
    }
    if (within < paths.size()) return fail("the packs come to more than 50 MB together (DL-6)");

    pk::BaseIndex index;
    // The checks against game data need both packs and a data folder. Without them check_all()
    // gets an empty lookup, and the layout and model checks are skipped.
    const bool with_data = !loaded.empty() && maps.has_data_folder();
    if (with_data) index.build(maps.client_folder());
    {
        std::string why;
        if (!pk::check_all(loaded, index.built() ? index.lookup() : pk::BaseNameLookup{}, &why)) return fail(why);
    }

    std::vector<uint32_t> sizes;
    for (const pk::LoadedPack& p : loaded) sizes.push_back(uint32_t(p.bytes.size()));
    std::string text = manifest_text(loaded, sizes, false);
    if (text.size() > kMaxManifest) return fail("the packs define more than a manifest can carry");
    pk::Registry::Set set;
    {
        eng::json::Value parsed;
        std::string why;
        // The set to install is read back from the very text that peers are sent, so both sides
        // work from the same definitions, and a manifest that cannot be read fails the load here.
        if (!eng::json::parse(text, parsed, &why) || !pk::read_manifest(parsed, set, &why)) {
            return fail("the manifest: " + why);
        }
    }

    if (with_data) {
        std::string why;
        layout_folder_ = pk::make_layout_folder(&why);
        bool ok = !layout_folder_.empty() && pk::lay_out(layout_folder_, loaded, &why);
        if (ok) {
            // The cache is switched to the new layout before client_folder() is asked for again,
            // so the model check sees the laid-out packs.
            maps.reset(layout_folder_);
            ok = pk::check_models(maps.client_folder(), set, &why);
        }
        if (!ok) {
            unload(maps);
            return fail(why);
        }
    }

    uint64_t bytes = 0;
    for (pk::LoadedPack& p : loaded) {
        ServedPack s;
        s.id = p.pack.id;
        s.sha256 = p.sha256;
        // Size and hash are taken before the bytes are moved out of the loaded pack.
        s.size = uint32_t(p.bytes.size());
        s.bytes = std::move(p.bytes);
        bytes += s.size;
        packs_.push_back(std::move(s));
    }
    {
        const auto paths = pack_paths(folder);
        for (size_t i = 0; i < packs_.size() && i < paths.size(); ++i) packs_[i].path = paths[i];
    }
    manifest_ = std::move(text);
    // Without packs the id stays empty and no registry is installed, though manifest_ still holds
    // the text of an empty manifest.
    if (!packs_.empty()) {
        manifest_id_ = pk::sha256_hex({reinterpret_cast<const uint8_t*>(manifest_.data()), manifest_.size()});
        set.text = manifest_id_;
        // The registry is remembered so that unload() resets the one installed into, whatever
        // pk::registry() returns by then.
        installed_in_ = &pk::registry();
        installed_in_->install(std::move(set));
        eng::log::print(eng::log::info, "Packs: %zu, %.1f MB, manifest %s", packs_.size(), double(bytes) / 1048576.0,
                        manifest_id_.substr(0, 12).c_str());
    }
    return true;
}

// Takes the files as they are: one that cannot be read is skipped, and one that does not parse is
// listed under its file name with empty definitions. No registry is installed and no layout folder
// made.
void ServerPacks::load_raw(const fs::path& folder) {
    std::vector<pk::LoadedPack> loaded;
    std::vector<uint32_t> sizes;
    for (const fs::path& path : pack_paths(folder)) {
        auto bytes = eng::fs::read_file(path);
        if (!bytes) continue;
        pk::LoadedPack p;
        if (!pk::Pack::parse(*bytes, p.pack, nullptr, false)) {
            p.pack = pk::Pack{};
            p.pack.id = path.stem().string();
            p.pack.definitions = "{}";
        }
        p.sha256 = pk::sha256_hex(*bytes);
        sizes.push_back((flags_ & PackFaultHugeSize) ? kHugeSize : uint32_t(bytes->size()));
        ServedPack s;
        s.id = p.pack.id;
        s.sha256 = p.sha256;
        s.size = uint32_t(bytes->size());
        s.path = path;
        s.bytes = std::move(*bytes);
        packs_.push_back(std::move(s));
        loaded.push_back(std::move(p));
    }
    manifest_ = manifest_text(loaded, sizes, (flags_ & PackFaultDamage) != 0);
    if (!packs_.empty()) {
        // Hashed after the false sizes and damage are written in, so the id agrees with manifest_
        // as it stands.
        manifest_id_ = pk::sha256_hex({reinterpret_cast<const uint8_t*>(manifest_.data()), manifest_.size()});
    }
}

// Can be called again at no cost, since each part acts only while there is something to undo.
void ServerPacks::unload(MapCache& maps) {
    if (installed_in_) {
        installed_in_->reset();
        installed_in_ = nullptr;
    }
    if (!layout_folder_.empty()) {
        // The cache lets go of the layout folder before the folder is deleted.
        maps.reset({});
        pk::remove_tree(layout_folder_);
        layout_folder_.clear();
    }
}

uint64_t ServerPacks::total_bytes() const {
    uint64_t total = 0;
    for (const ServedPack& p : packs_) total += p.size;
    return total;
}

std::vector<std::string> ServerPacks::pack_ids() const {
    std::vector<std::string> out;
    out.reserve(packs_.size());
    for (const ServedPack& p : packs_) out.push_back(p.id + ":" + p.sha256);
    return out;
}

// The pointer leads into packs_ and is good until the next load; null means no pack has that hash.
const ServedPack* ServerPacks::find(const std::string& sha256) const {
    for (const ServedPack& p : packs_) {
        if (p.sha256 == sha256) return &p;
    }
    return nullptr;
}

void ServerPacks::send_manifest(Server& server, Peer& peer) {
    // A server without packs sends one empty piece.
    for (lkv::proto::ManifestPart& part : lkv::proto::split_manifest(packs_.empty() ? std::string() : manifest_)) {
        if (flags_ & PackFaultCount) part.count = kFaultyCount;
        // Flips one bit in the middle of the outgoing piece, turning an 'a' (0x61) into 'A'
        // (0x41). The length and the stored manifest are unchanged.
        if ((flags_ & PackFaultManifestByte) && !part.bytes.empty()) part.bytes[part.bytes.size() / 2] ^= 0x20;
        server.send_to(peer.id, lkv::proto::encode(part), true);
    }
}

// Records what the peer wants and sends nothing but refusals. A new request replaces the one under
// way and goes to the back of the order, as its time is new.
void ServerPacks::on_content_request(Server& server, Peer& peer, const lkv::proto::ContentRequest& request) {
    if (request.stop) {
        // The id stays in transfers_ until the next pace() finds no PackSend and drops it.
        peer.pack_send.reset();
        return;
    }
    const ServedPack* pack = find(request.pack);
    const auto refuse = [&](const char* text) {
        lkv::proto::ContentChunk chunk;
        chunk.pack = request.pack;
        chunk.error = text;
        server.send_to(peer.id, lkv::proto::encode(chunk), true);
    };
    if (!pack) return refuse("This server has no such pack.");
    // The end itself is accepted: for a pack of 100,000 bytes, offset 100,000 is taken and
    // completes without a chunk, while 100,001 is refused.
    if (request.offset > pack->size) return refuse("That offset is past the pack's end.");
    const double now = server.now();
    peer.pack_send = PackSend{pack->sha256, request.offset, now, now};
    // An id is listed once, or pace() would serve the peer twice in a tick.
    if (std::find(transfers_.begin(), transfers_.end(), peer.id) == transfers_.end()) transfers_.push_back(peer.id);
}

void ServerPacks::pace(Server& server, double now) {
    // Returning before the refill leaves last_refill_ old, so the next download is credited with
    // the idle time, up to the cap of one second.
    if (transfers_.empty()) return;
    std::vector<Peer*> sending;
    // One pass both drops peers that are gone or finished and collects the rest.
    std::erase_if(transfers_, [&](uint32_t id) {
        Peer* p = server.find_peer(id);
        if (!p || !p->pack_send) return true;
        sending.push_back(p);
        return false;
    });
    if (sending.empty()) return;
    // Oldest request first; the id settles equal times, so places do not change between ticks.
    std::sort(sending.begin(), sending.end(), [](const Peer* a, const Peer* b) {
        if (a->pack_send->requested_at != b->pack_send->requested_at) {
            return a->pack_send->requested_at < b->pack_send->requested_at;
        }
        return a->id < b->id;
    });
    const double rate = double(server.options().pack_upload_kbps) * 128.0;
    // At 80,000 kbit/s the rate is 10,240,000 bytes a second, and a tick of 8.33 ms adds about
    // 85,300. The cap limits a burst to one second's worth, and a negative budget is paid off
    // first.
    budget_ = std::min(rate, budget_ + std::max(now - last_refill_, 0.0) * rate);
    last_refill_ = now;
    const size_t served = server.options().pack_upload_peers;
    for (size_t p = 0; p < sending.size(); ++p) {
        Peer& peer = *sending[p];
        PackSend& send = *peer.pack_send;
        if (p >= served) {
            if (now - send.last_sent > 1.0) {
                lkv::proto::ContentChunk notice;
                notice.pack = send.pack;
                // The place counts from the first peer not served: with four served, the fifth has
                // p = 4 and is told 1. last_sent starts at the request's time, so the first notice
                // comes after more than a second.
                notice.queue = uint16_t(std::min<size_t>(p - served + 1, 65535));
                server.send_to(peer.id, lkv::proto::encode(notice), true);
                send.last_sent = now;
            }
            continue;
        }
        const ServedPack* pack = find(send.pack);
        if (!pack) {
            peer.pack_send.reset();
            continue;
        }
        if (flags_ & PackFaultNoChunks) continue;
        for (size_t n = 0; n < kChunksPerTick; ++n) {
            // The budget is tested for being above 0, not against the chunk's length, so the last
            // chunk may take it below 0 and later ticks wait. The backlog test stops a slow peer
            // from piling up unsent data.
            if (budget_ <= 0 || send.offset >= pack->size || server.pending_reliable(peer.id) > kMaxBacklog) break;
            lkv::proto::ContentChunk chunk;
            chunk.pack = pack->sha256;
            chunk.total = pack->size;
            chunk.offset = send.offset;
            // The last chunk is cut to what is left of the pack.
            const uint32_t length = std::min<uint32_t>(pack->size - send.offset, lkv::proto::ContentChunk::kBytes);
            chunk.bytes.assign(pack->bytes.begin() + send.offset, pack->bytes.begin() + send.offset + length);
            if ((flags_ & PackFaultChunkByte) && !chunk.bytes.empty()) chunk.bytes[0] = uint8_t(~chunk.bytes[0]);
            send.offset += length;
            send.last_sent = now;
            budget_ -= double(length);
            server.send_to(peer.id, lkv::proto::encode(chunk), true);
        }
        // A finished download gives up its place now, so a waiting peer moves up at the next tick.
        if (send.offset >= pack->size) peer.pack_send.reset();
    }
}

}  // namespace lkvs
