// libFuzzer target: any bytes through the gate a pack passes before it is used. Digests the
// fuzzer cannot forge are left unchecked for a second path, so the content rules (picture headers,
// sound sizes) and the definitions rules (JSON, bounds, file names across a set) see every input
// the container accepts. A refusal always says why; a pack that passes the whole gate keeps its
// bytes and its digest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Packs/content_rules.h"
#include "Game/Packs/definitions.h"
#include "Game/Packs/pack_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lkv::pack;
    const std::span<const uint8_t> bytes(data, size);

    LoadedPack loaded;
    std::string error;
    if (load_and_check(std::vector<uint8_t>(bytes.begin(), bytes.end()), loaded, &error)) {
        if (!error.empty() || loaded.sha256 != sha256_hex(bytes)) std::abort();
        if (loaded.bytes.size() != size || !std::equal(loaded.bytes.begin(), loaded.bytes.end(), data)) std::abort();
    } else if (error.empty() || !loaded.sha256.empty() || !loaded.bytes.empty()) {
        std::abort();
    }

    Pack pack;
    if (!Pack::parse(bytes, pack, nullptr, false)) return 0;
    error.clear();
    if (!check_contents(pack, bytes, &error, kMaxPictureSide)) {
        if (error.empty()) std::abort();
        return 0;
    }
    // The pack twice in one set: the second always breaks the id rule, whatever the first did.
    std::vector<LoadedPack> set(2);
    for (LoadedPack& p : set) {
        p.pack = pack;
        p.bytes.assign(bytes.begin(), bytes.end());
    }
    const BaseNameLookup base = [](Library library, std::string_view name) {
        // A made-up base game: names of 1 to 3 bytes are its files once, pictures per library.
        return BaseNames{name.size() <= 3 ? 1u : 0u, uint64_t(library) % 2};
    };
    error.clear();
    const bool one = check_all(std::span(set).first(1), base, &error);
    if (!one && error.empty()) std::abort();
    error.clear();
    if (check_all(set, base, &error) || error.empty()) std::abort();
    if (one && 2 * uint64_t(size) <= kMaxPackBytes && error != "a second pack with the id " + pack.id + " (NM-9)")
        std::abort();
    return 0;
}
