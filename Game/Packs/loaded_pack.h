#pragma once
// A pack read from disk: the parsed container together with the whole file's bytes, which the
// file table's offsets point into. Held by move only, so the bytes are never copied by accident.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Game/Packs/pack.h"

namespace lkv::pack {

struct LoadedPack {
    Pack pack;
    std::string sha256;  // of the whole file, 64 lower-case hex digits; empty until checked
    std::vector<uint8_t> bytes;

    LoadedPack() = default;
    LoadedPack(const LoadedPack&) = delete;
    LoadedPack& operator=(const LoadedPack&) = delete;
    // A move leaves the source as a fresh pack, not half of one.
    LoadedPack(LoadedPack&& other) noexcept
        : pack(std::exchange(other.pack, Pack{})),
          sha256(std::exchange(other.sha256, {})),
          bytes(std::exchange(other.bytes, {})) {}
    LoadedPack& operator=(LoadedPack&& other) noexcept {
        if (this != &other) {
            pack = std::exchange(other.pack, Pack{});
            sha256 = std::exchange(other.sha256, {});
            bytes = std::exchange(other.bytes, {});
        }
        return *this;
    }
};

}  // namespace lkv::pack
