// fuzz_archive: the archive table reader over arbitrary bytes, then every entry read and looked
// up again by its key.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Game/Data/Archives/archive.h"
#include "Game/Data/Archives/asset_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv1::data;
    auto archive = Archive::from_bytes(std::vector<uint8_t>(data, data + size));
    if (!archive) return 0;
    for (uint32_t i = 0; i < archive->entry_count(); ++i) {
        auto bytes = archive->read(i);
        if (!bytes.ok() || bytes.value.size() != archive->entries()[i].size) __builtin_trap();
        if (!archive->find(archive->entries()[i].key)) __builtin_trap();
    }
    AssetLibrary library({archive, archive}, 1);
    for (const auto& [key, handle] : library.list("", "")) {
        if (library.entry_key(handle) != key || !library.read(handle).ok()) __builtin_trap();
        library.find_loose(key + ".x");
        library.find_checked(key);
    }
    return 0;
}
