#pragma once
// Laying checked packs out as archives in the older client's layout, so the same data readers
// that read the base game read the packs' files: one folder per library, in it one archive
// "x%03zu.kvf" per pack (numbered from 1 in the order given) holding that pack's files of the
// library, each named by its key with "/" turned into "\".
#include <filesystem>
#include <span>
#include <string>

#include "Game/Packs/loaded_pack.h"

namespace lkv::pack {

// A new, empty folder for a lay-out in the system's temporary folder, made exclusively and
// readable by this user only, so another user can neither take its name first nor swap its
// content. Empty with "the packs' folder cannot be made" when it cannot be made.
std::filesystem::path make_layout_folder(std::string* error);

// Lays the packs out in the folder. Whatever the folder held before goes; the folder itself is
// kept (or made with its parents when missing), so a private folder stays private. On failure
// the error text is set and the folder may hold some of the archives.
bool lay_out(const std::filesystem::path& folder, std::span<const LoadedPack> packs,
             std::string* error);

// Removes a lay-out folder with everything in it; links are removed, not followed. An empty path
// does nothing; failures are ignored.
void remove_tree(const std::filesystem::path& path);

}  // namespace lkv::pack
