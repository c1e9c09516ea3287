// libFuzzer target: any bytes either fail with a message or parse into a pack whose every
// promise holds: a valid id, bounded definitions and table, keys that pass their rules, and
// file bytes that lie inside the pack. With hashes checked the answer can only get stricter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "Game/Packs/key_rules.h"
#include "Game/Packs/pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using lkv::pack::Pack;
    const std::span<const uint8_t> bytes(data, size);
    Pack pack;
    std::string error;
    const bool ok = Pack::parse(bytes, pack, &error, false);
    Pack quiet;
    if (Pack::parse(bytes, quiet, nullptr, false) != ok) std::abort();
    if (!ok) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    if (pack.format != 1 || !lkv::pack::valid_pack_id(pack.id)) std::abort();
    if (pack.definitions.size() > lkv::pack::kMaxDefinitionsBytes) std::abort();
    if (pack.files.size() > lkv::pack::kMaxFiles) std::abort();
    for (const lkv::pack::PackFile& f : pack.files) {
        if (uint8_t(f.library) >= lkv::pack::kLibraryCount) std::abort();
        if (!lkv::pack::check_key(f.key, pack.id, nullptr)) std::abort();
        const std::span<const uint8_t> file = lkv::pack::file_bytes(bytes, f);
        if (file.size() != f.size) std::abort();
        if (f.size > 0 && (file.data() < data || file.data() + file.size() > data + size)) std::abort();
    }
    Pack hashed;
    error.clear();
    if (Pack::parse(bytes, hashed, &error, true)) {
        if (hashed.files.size() != pack.files.size()) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
