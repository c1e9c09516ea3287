#pragma once
// The client's check of the packs a server sent before anything reads them: each file alone,
// the set together, the server's manifest against the one these packs make, then the lay-out
// into a folder of its own and the model checks over it.
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Rules/pack_registry.h"

namespace kv1::data {
class ClientFolder;
}

namespace lkv::pack {

class BaseIndex;

// Checks the pack files (in the manifest's order) against the server's manifest and lays them out
// in `mounted`, pointing the client folder's pack folder at it. On success `out` holds the set the
// manifest describes. On failure `out` is empty, the client folder points at no pack folder, the
// folder `mounted` is gone and the error text says why in a sentence for the player.
bool check_server_packs(const std::vector<std::filesystem::path>& paths, const eng::json::Value& manifest,
                        kv1::data::ClientFolder& folder, const BaseIndex& base, const std::filesystem::path& mounted,
                        Registry::Set& out, std::string* error);

}  // namespace lkv::pack
