#pragma once
// Bodies shown with every part file of their folder at once (the undead), rather than dressed
// from a choice of parts.
#include <optional>
#include <string>
#include <string_view>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Models/model.h"

namespace kv {

// The body folder whose listed name is `name` (byte for byte): all its part files except those
// whose key holds "not use", keeping only pieces whose texture was found. No animations. Runs
// under the calling thread's pack scope.
std::optional<Model> build_model_from_folder(const kv1::data::ClientFolder& folder, std::string_view name,
                                             std::string* error = nullptr);

}  // namespace kv
