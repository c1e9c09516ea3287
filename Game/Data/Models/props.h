#pragma once
// Single-file models of a match that need a skeleton but no motions or points (the cannon and
// its ball), optionally taking their bones first from a second file.
#include <optional>
#include <string>
#include <string_view>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Models/model.h"

namespace kv {

// The force archives' model `name` (key without extension, looked up lower-cased), its skeleton
// led by the nodes of `bones_name` when that is not empty and loads. Empty on failure, with the
// reason in `error` when given; the reason keeps `name` as the caller wrote it.
std::optional<Model> build_prop_model(const kv1::data::ClientFolder& folder, std::string_view name,
                                      std::string_view bones_name, std::string* error = nullptr);

}  // namespace kv
