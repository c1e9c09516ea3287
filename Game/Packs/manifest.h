#pragma once
// The manifest: one JSON document naming a set of packs and numbering everything they add. A
// server sends its compact text to each player; its SHA-256 names the set, so the writer gives
// the same text for the same packs in the same order, on every machine.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Engine/Core/json.h"
#include "Game/Rules/pack_registry.h"

namespace lkv::pack {

struct Pack;

// One pack as the writer sees it: the parsed container (id, version, definitions text) and the
// SHA-256 of the whole file as 64 lower-case hex digits. The pack must outlive the call.
struct ManifestPack {
    const Pack* pack = nullptr;  // never null
    std::string sha256;
};

// Numbers the content of the packs in pack order, the counters running across packs. `sizes`
// holds the file lengths in the same order (a missing one is written as 0). Packs reach this
// only after their definitions passed the checks; a text that does not parse adds no content.
eng::json::Value write_manifest(std::span<const ManifestPack> packs, std::span<const uint32_t> sizes);

// Outside input: empties `out`, then fills it entry by entry. False with one message on the first
// refused entry; `out` then holds what was read before it and is to be thrown away.
bool read_manifest(const eng::json::Value& manifest, Registry::Set& out, std::string* error = nullptr);

}  // namespace lkv::pack
