/*
 * Reads a pack's container from a span of bytes into a Pack record and gives the helpers that
 * name, hash and reach its files. Both forms of parse end in the one that takes a digest function,
 * which goes through the header, id, definitions and file table in stored order and stops at the
 * first broken rule. The record keeps offsets and no file bytes, so callers must hold on to the
 * pack's bytes and pass them to file_bytes.
 */
#include "Game/Packs/pack.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Engine/Core/bytes.h"
#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/error.h"
#include "Game/Packs/key_rules.h"

namespace lkv::pack {

namespace {

// 1 + 2 + 8 + 4 + 32 bytes, in the order the row loop reads them.
constexpr uint64_t kRowFixedBytes = 47;  // library, key length, offset, size, digest
// The 28 is the magic (8) and five 4-byte numbers: format, table end, version, definitions length
// and file count. A streamed load parses once kMaxTableReach bytes have landed, so a new field
// must be added to the reach as well or the parser could read bytes not there yet.
static_assert(kMaxTableReach == 28 + 2 + kMaxIdLength + kMaxDefinitionsBytes + uint64_t(kMaxFiles) * (kRowFixedBytes + kMaxKeyBytes),
              "the reach covers every byte the header and table reads can touch");

using eng::fail;

// A u16-counted text of at most max bytes. A count over max or past the end fails the reader
// without reading the text, so a lying count never sizes anything.
std::string read_text(eng::ByteReader& r, uint64_t max) {
    const uint16_t length = r.read<uint16_t>();
    if (r.failed || length > max || length > r.left()) {
        // Marking the reader lets the row loop read all its fields and test for failure once.
        r.failed = true;
        return {};
    }
    const std::span<const uint8_t> run = r.take(length);
    return std::string(reinterpret_cast<const char*>(run.data()), run.size());
}

}  // namespace

bool valid_pack_id(std::string_view id) {
    if (id.size() < kMinIdLength || id.size() > kMaxIdLength) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::string sha256_hex(std::span<const uint8_t> bytes) {
    const eng::crypto::Digest256 digest = eng::crypto::sha256(bytes);
    return eng::hex_encode(digest);
}

const char* library_name(Library library) {
    switch (library) {
    case Library::Area: return "area";
    case Library::Weapon: return "weapon";
    case Library::Force: return "force";
    case Library::Sound: return "sound";
    case Library::Effect: return "effect";
    case Library::Lobby: return "lobby";
    case Library::Menu: return "menu";
    }
    return "?";
}

// In a pack of 100 bytes, offset 90 with size 10 gives the last ten bytes and size 11 gives
// nothing. A file of size 0 also gives an empty span, so compare with file.size to tell the two
// apart.
std::span<const uint8_t> file_bytes(std::span<const uint8_t> pack, const PackFile& file) {
    // Compared as "room left after the offset" so that a huge offset cannot wrap the sum.
    if (file.offset > pack.size() || file.size > pack.size() - file.offset) return {};
    return pack.subspan(static_cast<size_t>(file.offset), file.size);
}

bool Pack::parse(std::span<const uint8_t> bytes, Pack& out, std::string* error,
                 bool check_hashes) {
    if (!check_hashes) return parse(bytes, out, error, FileDigest{});
    // FileDigest is spelled out because a lambda without captures also converts to bool, which
    // would make the choice between the two overloads ambiguous.
    return parse(bytes, out, error, FileDigest([](std::span<const uint8_t> file) { return eng::crypto::sha256(file); }));
}

bool Pack::parse(std::span<const uint8_t> bytes, Pack& out, std::string* error,
                 const FileDigest& digest_of) {
    out = Pack{};
    const uint64_t total = bytes.size();
    if (total > kMaxPackBytes) return fail(error, "a pack over 50 MB (DL-6)");
    static constexpr char kMagic[8] = {'L', 'K', 'V', 'P', 'A', 'C', 'K', '1'};
    if (total < kMinPackBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return fail(error, "not a pack (it is no LKVPACK1 file)");

    eng::ByteReader r(bytes);
    r.skip(sizeof kMagic);
    // This read and the table end below cannot run short: the pack has at least 24 bytes and these
    // fields end at 16.
    out.format = r.read<uint32_t>();
    if (out.format != kFormat)
        return fail(error, "a pack of another format (" + std::to_string(out.format) + ")");
    const uint32_t table_end = r.read<uint32_t>();
    if (table_end < kMinPackBytes || table_end > total)
        return fail(error, "a pack whose table runs past its end");

    out.id = read_text(r, kMaxIdLength);
    if (r.failed || !valid_pack_id(out.id))
        return fail(error, "a pack id that breaks the rules (NM-9): [a-z0-9_], 3 to 24");

    out.version = r.read<uint32_t>();
    const uint32_t definitions_length = r.read<uint32_t>();
    if (r.failed || definitions_length > kMaxDefinitionsBytes || definitions_length > r.left())
        return fail(error, "a pack whose definitions run past its end");
    const std::span<const uint8_t> definitions = r.take(definitions_length);
    out.definitions.assign(reinterpret_cast<const char*>(definitions.data()), definitions.size());

    if (r.left() < 4) return fail(error, "a pack with more files than one may hold (SC-2)");
    const uint32_t count = r.read<uint32_t>();
    if (count > kMaxFiles) return fail(error, "a pack with more files than one may hold (SC-2)");

    // Every row takes at least its fixed part, so a count the bytes cannot hold sizes nothing.
    out.files.reserve(static_cast<size_t>(std::min<uint64_t>(count, r.left() / kRowFixedBytes)));
    std::set<std::string> seen;
    for (uint32_t i = 0; i < count; ++i) {
        PackFile file;
        const uint8_t library = r.read<uint8_t>();
        file.key = read_text(r, kMaxKeyBytes);
        file.offset = r.read<uint64_t>();
        file.size = r.read<uint32_t>();
        r.read_into(std::span<uint8_t>(file.sha256));
        if (r.failed || library >= kLibraryCount) return fail(error, "a pack whose table is broken");
        // Cast only after the range test above, so the enum holds one of its seven values.
        file.library = static_cast<Library>(library);

        if (!check_key(file.key, out.id, error)) return false;
        // The library is part of the name, so the same key may stand once under weapon and once
        // under sound.
        if (!seen.insert(std::string(library_name(file.library)) + ":" + file.key).second)
            return fail(error, "a pack with the same file twice: " + file.key);
        // The room after the offset, never offset + size: a crafted offset near 2^64 would wrap
        // that sum back inside the pack.
        if (file.offset < table_end || file.offset > total || file.size > total - file.offset)
            return fail(error, "a file that runs past the pack's end: " + file.key);
        // Runs after the range check, so the digest function gets exactly the file's bytes, and an
        // empty span only for a file of size 0.
        if (digest_of) {
            const eng::crypto::Digest256 digest = digest_of(file_bytes(bytes, file));
            if (!eng::crypto::equal_const_time(digest, file.sha256))
                return fail(error, "a file that is not what its table says (its SHA-256): " + file.key);
        }
        out.files.push_back(std::move(file));
    }
    // Rows may end before table_end but not after it. With a table end of 500, rows ending at 480
    // pass and rows ending at 510 are refused. Together with the offset check in the loop, this
    // keeps file bytes from overlapping the table.
    if (r.position > table_end) return fail(error, "a pack whose table is longer than it says");
    return true;
}

}  // namespace lkv::pack
