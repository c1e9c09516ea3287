#pragma once
// Spent cartridges: the weapon archives' ".fpd" files, a flat list of triangle corners, made into
// a one-bone, one-piece rigid model whose normals are computed here.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Models/model.h"

namespace kv {

// The model of one ".fpd" file's bytes, without its picture: the texture record has an empty key
// and no entry. `key` is the file's key without ".fpd" ("cartridge/<name>") and only names the
// file in the error text.
std::optional<Model> parse_cartridge(std::span<const uint8_t> bytes, std::string_view key,
                                     std::string* error = nullptr);

// "cartridge/<name>.fpd" of the weapon archives, textured by "cartridge/<name>.jpg" when the
// archives hold it (a missing picture is no failure).
std::optional<Model> load_cartridge(const kv1::data::ClientFolder& folder, std::string_view name,
                                    std::string* error = nullptr);

}  // namespace kv
