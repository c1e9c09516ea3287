#pragma once
// The two gates every pack passes before anything uses it: one pack file read and checked alone
// (size, container, every file's SHA-256, keys and contents), then the packs of one set checked
// together (total size, ids, definitions). The game server runs both over its packs folder, the
// client over the packs a server sent, a recording over cached packs.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Packs/definitions.h"
#include "Game/Packs/loaded_pack.h"

namespace lkv::pack {

// The largest side of a picture in a pack that is loaded.
constexpr uint32_t kMaxPictureSide = 4096;

// Reads one ".lkvpack" file whole and checks it alone. Its size is asked first, so a file over
// 50 MB is never read. On a failure to find or read the file `out` is left as it was.
bool load_pack_file(const std::filesystem::path& path, LoadedPack& out, std::string* error);

// Reads and checks pack files in order, each as load_pack_file does, one file's checks running
// while the next is read. On a pass `out` holds one pack per path, in order. Else false with the
// error of the first path (in order) that fails and its index in `failed` (when given); `out` is
// then empty.
bool load_pack_files(std::span<const std::filesystem::path> paths, std::vector<LoadedPack>& out,
                     std::string* error, size_t* failed = nullptr);

// Checks a pack's bytes alone and, when they pass, moves them into `out` with the whole file's
// SHA-256. On failure `out` holds at most the parsed container, never the bytes or a digest.
bool load_and_check(std::vector<uint8_t> bytes, LoadedPack& out, std::string* error);

// Checks the packs of one set together, in order: their total size, that no id comes twice, and
// each pack's definitions (file names clash across the whole set). `base_names` may be empty.
// An empty set passes.
bool check_all(std::span<const LoadedPack> packs, const BaseNameLookup& base_names, std::string* error);

// The manifest of a set of checked packs: each pack's container, SHA-256 and file size.
eng::json::Value manifest_of(std::span<const LoadedPack> packs);

}  // namespace lkv::pack
