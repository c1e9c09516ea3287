#pragma once
// Content pack files (".lkvpack"): the container's layout, the parsed record and the small helpers
// every pack rule shares. Packs come from game servers to every joining player, so the parser
// trusts nothing in them: each size and count is checked against the bytes really there before it
// is used, and a pack is refused with one message that names the first rule it breaks.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/crypto.h"

namespace lkv::pack {

// The older client's data folders a pack's file may go to, numbered as stored in a table row.
enum class Library : uint8_t { Area = 0, Weapon = 1, Force = 2, Sound = 3, Effect = 4, Lobby = 5, Menu = 6 };
constexpr uint32_t kLibraryCount = 7;

// Limits of the container.
constexpr uint64_t kMaxPackBytes = 52'428'800;  // 50 MiB, "50 MB" to players
constexpr uint64_t kMinPackBytes = 24;
constexpr uint32_t kMaxDefinitionsBytes = 524'288;
constexpr uint32_t kMaxFiles = 4'096;
constexpr uint32_t kMaxKeyBytes = 120;
constexpr uint32_t kMinIdLength = 3;
constexpr uint32_t kMaxIdLength = 24;
constexpr uint32_t kFormat = 1;
// The parser reads a pack's bytes only inside this many leading bytes (header, id, definitions,
// the largest table) and inside the files' own ranges, which it reaches only for their digests.
constexpr uint64_t kMaxTableReach =
    8 + 4 + 4 + (2 + kMaxIdLength) + 4 + 4 + kMaxDefinitionsBytes + 4 + uint64_t(kMaxFiles) * (47 + kMaxKeyBytes);

// Gives the SHA-256 of a file's bytes inside a pack; lets a caller take digests as bytes arrive.
using FileDigest = std::function<eng::crypto::Digest256(std::span<const uint8_t>)>;

// One table row: where a file's bytes lie in the pack and what they should hash to.
struct PackFile {
    Library library = Library::Area;
    std::string key;
    uint64_t offset = 0;
    uint32_t size = 0;
    std::array<uint8_t, 32> sha256{};
};

// A parsed pack. It holds no file bytes: the caller keeps the pack's bytes and reaches each file
// through file_bytes.
struct Pack {
    uint32_t format = kFormat;
    std::string id;
    uint32_t version = 1;
    std::string definitions;
    std::vector<PackFile> files;

    // Checks the container and every key; with check_hashes also every file's SHA-256. On failure
    // writes the message of the first broken check through error (when given) and returns false;
    // out then holds what was read before that check.
    static bool parse(std::span<const uint8_t> bytes, Pack& out, std::string* error,
                      bool check_hashes);
    // The same checks in the same order, each file's digest taken by digest_of (called in table
    // order for each row that passed its other checks); an empty digest_of checks no digest.
    static bool parse(std::span<const uint8_t> bytes, Pack& out, std::string* error,
                      const FileDigest& digest_of);
};

// 3 to 24 characters of a-z, 0-9 and "_".
bool valid_pack_id(std::string_view id);
// 64 lower-case hex digits: how a pack is named on the wire and in the client's cache.
std::string sha256_hex(std::span<const uint8_t> bytes);
// "area", "weapon", ... "menu"; "?" for any other number.
const char* library_name(Library library);
// The file's bytes inside the pack's bytes; empty when they do not all lie there.
std::span<const uint8_t> file_bytes(std::span<const uint8_t> pack, const PackFile& file);

}  // namespace lkv::pack
