/*
 * Turns a pack held in memory into a folder of ready files on disk. unpack_pack drives it:
 * parse_pack checks the table and points each entry at its body, pack_folder_name folds the
 * digests into the target's name, and the base folders are then tried in turn, with the codec
 * filling a buffer for each file that is missing or has another size. Entries point into the
 * caller's pack, so its bytes must stay alive until unpacking ends.
 */
#include "Engine/Platform/packed_resource.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "Engine/Core/bytes.h"
#include "Engine/Core/log.h"

namespace eng {

namespace {

namespace stdfs = std::filesystem;

// Also the whole hash of a pack with no entries. Changing it renames every target folder, so packs
// already on disk are unpacked again.
constexpr uint64_t kContentSeed = 0x14650FB0739D0383ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

// Going through char8_t makes the bytes read as UTF-8 everywhere; a plain char string would be
// read in the native narrow encoding, which on Windows need not be UTF-8.
stdfs::path utf8_path(std::string_view name) {
    return stdfs::path(std::u8string(name.begin(), name.end()));
}

std::string path_text(const stdfs::path& p) {
    std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

// close() writes out what is still buffered, so a full disk may show only there; the state is
// therefore read after it.
bool write_whole(const stdfs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.close();
    return !f.fail();
}

class StoredDecompressor final : public PackDecompressor {
public:
    bool decompress(std::span<const uint8_t> body, std::span<uint8_t> out) override {
        if (body.size() != out.size()) return false;
        if (!out.empty()) std::memcpy(out.data(), body.data(), out.size());
        return true;
    }
};

class ZlibDecompressor final : public PackDecompressor {
public:
    // The z_stream lives only for this call, so one object can serve many entries. Once
    // inflateInit has succeeded, the loop leaves by break and not by return, so that inflateEnd
    // runs.
    bool decompress(std::span<const uint8_t> body, std::span<uint8_t> out) override {
        z_stream z{};
        if (inflateInit(&z) != Z_OK) return false;
        const uint8_t* in = body.data();
        size_t in_left = body.size();
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());  // entries are capped far below 4 GiB
        int r = Z_OK;
        while (r == Z_OK) {
            // avail_in is narrower than size_t on 64-bit builds, so a huge body is fed in pieces.
            if (z.avail_in == 0 && in_left > 0) {
                uInt n = static_cast<uInt>(std::min<size_t>(in_left, std::numeric_limits<uInt>::max()));
                z.next_in = const_cast<Bytef*>(in);
                z.avail_in = n;
                in += n;
                in_left -= n;
            }
            r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_BUF_ERROR && z.avail_in == 0 && in_left == 0) break;  // body ended early
            if (r == Z_BUF_ERROR && z.avail_out == 0) break;  // more output than the entry's size
        }
        // Both tests are needed: with 6 real bytes, a declared size of 5 fills the buffer before
        // the stream can end, and a declared 7 ends the stream with total_out at 6.
        bool ok = r == Z_STREAM_END && z.total_out == out.size();
        inflateEnd(&z);
        return ok;
    }
};

}  // namespace

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    }
    return true;
}

// Needs two passes: bodies follow the last table row back to back, without offsets, so a body's
// place depends on the stored sizes before it. On false, entries may hold rows already read and
// must not be used.
bool parse_pack(std::span<const uint8_t> pack, std::vector<PackEntry>& entries) {
    entries.clear();
    ByteReader in(pack);
    const std::span<const uint8_t> magic = in.take(8);
    const uint32_t count = in.read<uint32_t>();
    if (in.failed || std::memcmp(magic.data(), "QWNPACK1", 8) != 0) return false;
    // Each entry takes at least 28 bytes of table, so the count cannot ask for more than that.
    entries.reserve(std::min<size_t>(count, in.left() / 28));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t name_length = in.read<uint32_t>();
        // The 24 bytes are the three 64-bit fields after the name. Subtracting, once the first
        // comparison has ruled out going below zero, avoids name_length + 24 wrapping around in 32
        // bits.
        if (in.failed || in.left() < name_length || in.left() - name_length < 24) return false;
        PackEntry e;
        const std::span<const uint8_t> name = in.take(name_length);
        e.name.assign(name.begin(), name.end());
        e.size = in.read<uint64_t>();
        e.stored_size = in.read<uint64_t>();
        e.digest = in.read<uint64_t>();
        // Names come from outside: a folder part would write beside or above the target folder.
        if (!is_plain_file_name(e.name) || e.size > kMaxPackEntrySize) return false;
        entries.push_back(std::move(e));
    }
    for (PackEntry& e : entries) {
        const std::span<const uint8_t> body = in.take(e.stored_size);
        if (in.failed) return false;
        e.body = body.data();
    }
    return true;
}

// The order of the entries counts, since each digest is mixed into the result of those before it;
// names and sizes do not enter.
std::string pack_folder_name(std::string_view stem, const std::vector<PackEntry>& entries) {
    uint64_t h = kContentSeed;
    for (const PackEntry& e : entries) {
        h ^= e.digest;
        h *= kFnvPrime;
    }
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%08llx", static_cast<unsigned long long>(h & 0xFFFFFFFFull));
    return std::string(stem) + "-" + hex;
}

PackCodec stored_pack_codec() {
    return [] { return std::unique_ptr<PackDecompressor>(new StoredDecompressor()); };
}

PackCodec zlib_pack_codec() {
    return [] { return std::unique_ptr<PackDecompressor>(new ZlibDecompressor()); };
}

stdfs::path unpack_pack(std::span<const uint8_t> pack, std::string_view resource_name,
                        std::string_view stem, const std::vector<stdfs::path>& bases,
                        const PackCodec& codec) {
    std::string resource(resource_name);
    std::vector<PackEntry> entries;
    if (!parse_pack(pack, entries)) {
        log::print(log::warn, "Embedded: the %s pack is damaged", resource.c_str());
        return {};
    }
    const std::string folder = pack_folder_name(stem, entries);
    const std::string prefix = std::string(stem) + "-";
    for (const stdfs::path& base : bases) {
        const stdfs::path target = base / utf8_path(folder);
        std::error_code ec;
        stdfs::create_directories(target, ec);  // a failure shows in the writes below
        std::unique_ptr<PackDecompressor> decompressor;
        bool ok = true;
        for (const PackEntry& e : entries) {
            const stdfs::path file = target / utf8_path(e.name);
            if (stdfs::is_regular_file(file, ec) && stdfs::file_size(file, ec) == e.size && !ec) {
                continue;  // contents are not compared: the folder name stands for them
            }
            if (!decompressor) {
                // Calling an empty std::function would throw, so it is treated like a codec that
                // returns null.
                decompressor = codec ? codec() : nullptr;
                if (!decompressor) {
                    ok = false;
                    break;
                }
            }
            std::vector<uint8_t> bytes(static_cast<size_t>(e.size), 0);
            if (!decompressor->decompress(
                    std::span<const uint8_t>(e.body, static_cast<size_t>(e.stored_size)), bytes)) {
                ok = false;
                break;
            }
            // Renamed only once whole, so an interrupted write cannot leave half a file under the
            // final name.
            stdfs::path part = file;
            part += ".part";
            if (!write_whole(part, bytes)) {
                ok = false;
                break;
            }
            stdfs::rename(part, file, ec);
            if (ec) {
                stdfs::remove(part, ec);
                ok = false;
                break;
            }
        }
        decompressor.reset();
        if (!ok) continue;  // files already written here stay
        // Collected first and removed afterwards, because deleting during the walk leaves it
        // unspecified what the iterator still reports. symlink_status does not follow links, so a
        // link to a folder is left alone. Errors are ignored here: the target is already complete.
        std::vector<stdfs::path> stale;
        for (stdfs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = path_text(it->path().filename());
            if (name.starts_with(prefix) &&
                name != folder && it->symlink_status(ec).type() == stdfs::file_type::directory) {
                stale.push_back(it->path());
            }
        }
        for (const stdfs::path& p : stale) stdfs::remove_all(p, ec);
        log::print(log::info, "Embedded: %s ready in %s (%zu files)", resource.c_str(),
                   path_text(target).c_str(), entries.size());
        return target;
    }
    log::print(log::warn, "Embedded: could not unpack %s anywhere", resource.c_str());
    return {};
}

}  // namespace eng
